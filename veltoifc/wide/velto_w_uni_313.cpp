// Without the converter (VELTOIFC_WITH_CONVERTER unset) only the class that converts nothing is built.
#include "veltoifc/wide/velto_w_uni_313.h"

#include <memory>

namespace veltoifc_2_21 {

#ifdef VELTOIFC_WITH_CONVERTER
iVeltoW_uni_313asc* iVeltoW_uni_313asc::create(const char* enginePath) {
  return std::make_unique<iVeltoW_uni_313asc>(enginePath).release();
}
#endif

iVeltoW_uni_313uni* iVeltoW_uni_313uni::create(const char* enginePath) {
  return std::make_unique<iVeltoW_uni_313uni>(enginePath).release();
}

}  // namespace veltoifc_2_21
