// Without the converter (VELTOIFC_WITH_CONVERTER unset) only the class that converts nothing is built.
#include "veltoifc/narrow/velto_a_ccp.h"

#include <memory>

namespace veltoifc_2_21 {

#ifdef VELTOIFC_WITH_CONVERTER
iVeltoA_CCP_314* iVeltoA_CCP_314::create(const char* enginePath) {
  return std::make_unique<iVeltoA_CCP_314>(enginePath).release();
}
#endif

iVeltoA_CCP_313asc* iVeltoA_CCP_313asc::create(const char* enginePath) {
  return std::make_unique<iVeltoA_CCP_313asc>(enginePath).release();
}

#ifdef VELTOIFC_WITH_CONVERTER
iVeltoA_CCP_313uni* iVeltoA_CCP_313uni::create(const char* enginePath) {
  return std::make_unique<iVeltoA_CCP_313uni>(enginePath).release();
}
#endif

}  // namespace veltoifc_2_21
