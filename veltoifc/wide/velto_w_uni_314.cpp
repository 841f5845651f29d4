#include "veltoifc/wide/velto_w_uni_314.h"

#include <memory>

namespace veltoifc_2_21 {

iVeltoW_uni_314* iVeltoW_uni_314::create(const char* enginePath) {
  // Ownership passes to the caller, who frees the object through iFactoryManage::release().
  return std::make_unique<iVeltoW_uni_314>(enginePath).release();
}

}  // namespace veltoifc_2_21
