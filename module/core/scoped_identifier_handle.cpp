#include "module/core/scoped_identifier_handle.h"

#include "module/core/error_report.h"
#include "module/core/velto_api_base.h"
#include "module/core/velto_exception.h"

namespace rezezez_ado {
namespace {

// Deletes through the owner so that the count follows; a failure leaves the handle counted.
void delete_counted(VeltoAPIBase& owner, int handle) noexcept {
  delete_reporting("Error deleting handle: ", [&] { owner.delete_identifier_handle(handle); });
}

}  // namespace

ScopedIdentifierHandle::ScopedIdentifierHandle(VeltoAPIBase& owner, const std::wstring& name)
    : owner(&owner) {
  handle = owner.create_identifier_handle(name);
}

ScopedIdentifierHandle::~ScopedIdentifierHandle() {
  if (handle != -1) delete_counted(*owner, handle);
}

ScopedIdentifierHandleList::ScopedIdentifierHandleList(VeltoAPIBase& owner,
                                                       const std::vector<std::wstring>& names)
    : handles(names.size(), 0), owner(&owner) {
  try {
    for (std::size_t i = 0; i < names.size(); ++i) handles[i] = owner.create_identifier_handle(names[i]);
  } catch (...) {
    // The destructor will not run for a constructor that throws.
    delete_all();
    throw;
  }
}

ScopedIdentifierHandleList::~ScopedIdentifierHandleList() { delete_all(); }

void ScopedIdentifierHandleList::delete_all() noexcept {
  for (int& handle : handles) {
    if (handle != 0) delete_counted(*owner, handle);
    handle = 0;
  }
}

}  // namespace rezezez_ado
