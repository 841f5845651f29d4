/*
 * Creates each UTF-8 interface object on the heap and returns a raw pointer that the caller then
 * owns.
 */
#include "veltoifc/narrow/velto_a_utf8.h"

#include <memory>

namespace veltoifc_2_21 {

iVeltoA_UTF8_314* iVeltoA_UTF8_314::create(const char* enginePath) {
  // A constructor that throws leaves nothing to free here; release() gives up ownership only after
  // construction succeeds.
  return std::make_unique<iVeltoA_UTF8_314>(enginePath).release();
}

iVeltoA_UTF8_313asc* iVeltoA_UTF8_313asc::create(const char* enginePath) {
  return std::make_unique<iVeltoA_UTF8_313asc>(enginePath).release();
}

iVeltoA_UTF8_313uni* iVeltoA_UTF8_313uni::create(const char* enginePath) {
  return std::make_unique<iVeltoA_UTF8_313uni>(enginePath).release();
}

}  // namespace veltoifc_2_21
