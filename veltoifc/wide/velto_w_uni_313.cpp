#include "veltoifc/wide/velto_w_uni_313.h"

#include <memory>

namespace veltoifc_2_21 {

iVeltoW_uni_313asc* iVeltoW_uni_313asc::create(const char* enginePath) {
  return std::make_unique<iVeltoW_uni_313asc>(enginePath).release();
}

iVeltoW_uni_313uni* iVeltoW_uni_313uni::create(const char* enginePath) {
  return std::make_unique<iVeltoW_uni_313uni>(enginePath).release();
}

}  // namespace veltoifc_2_21
