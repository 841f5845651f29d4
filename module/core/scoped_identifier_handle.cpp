#include "module/core/scoped_identifier_handle.h"

#include "module/core/error_report.h"
#include "module/core/velto_api_base.h"
#include "module/core/velto_exception.h"

namespace rezezez_ado {
namespace {

// Deletes through the owner so that the count follows; a failure leaves the handle counted.
void delete_reporting(VeltoAPIBase& owner, int handle) noexcept {
  try {
    owner.delete_identifier_handle(handle);
  } catch (const std::exception& e) {
    report_on_stderr("Error deleting handle: ", e.what());
  } catch (...) {
    report_on_stderr("Error deleting handle: unknown error");
  }
}

}  // namespace

ScopedIdentifierHandle::ScopedIdentifierHandle(VeltoAPIBase& owner, const std::wstring& name)
    : owner(&owner) {
  handle = owner.create_identifier_handle(name);
}

ScopedIdentifierHandle::~ScopedIdentifierHandle() {
  if (handle != -1) delete_reporting(*owner, handle);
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
    if (handle != 0) delete_reporting(*owner, handle);
    handle = 0;
  }
}

}  // namespace rezezez_ado
