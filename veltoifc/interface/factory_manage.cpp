#include "veltoifc/interface/factory_manage.h"

namespace veltoifc_2_21 {

void iFactoryManage::release() {
  // The one raw delete: objects handed out by `create` are owned by whoever calls release(), and
  // only the object itself knows its complete type, so it must free itself here.
  delete this;
}

}  // namespace veltoifc_2_21
