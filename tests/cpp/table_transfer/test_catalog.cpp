/*
 * Answers the transfer catalog's two queries straight from the engine for tests, and counts each
 * call. Both queries open a VeltoIOHandlerBase on each name and throw the module's not-found error
 * when its handle is zero. Flags then come from the engine's AttributeFlagsGet. The domain query
 * reads each identifier's declaration domain and requires every one of them to match.
 */
#include "test_catalog.h"

#include "module/core/engine_slot.h"
#include "module/core/velto_exception.h"
#include "module/transfer/text_conversions.h"
#include "module/transfer/velto_io_handler_base.h"

namespace transfer_test {
namespace {

using rezezez_ado::VeltoIOHandlerBase;

// A handle on `name`, or the module's not-found error.
void require_handle(const VeltoIOHandlerBase& base, const std::wstring& name) {
  // A zero handle is the only not-found signal checked, so the engine is never asked about such a
  // name.
  if (base.handle() == 0) {
    throw rezezez_ado::ZivozIzException(
        rezezez_ado::kModuleErrorCode,
        "[get_identifier_info] Identifier not found: " + rezezez_ado::wstring_to_utf8(name));
  }
}

}  // namespace

int TestCatalog::identifierFlags(const std::wstring& name) {
  // The count goes up before the lookup, so a name that throws still counts as a query.
  ++flagQueries;
  VeltoIOHandlerBase base(name, nullptr, 0);
  require_handle(base, name);
  int flags = 0;
  rezezez_ado::checked_engine_interface().AttributeFlagsGet(base.handle(), &flags);
  return flags;
}

std::vector<std::wstring> TestCatalog::getSharedIndexDomain(const std::vector<std::wstring>& names) {
  ++domainQueries;
  std::vector<std::wstring> shared;
  bool first = true;
  for (const std::wstring& name : names) {
    VeltoIOHandlerBase base(name, nullptr, 0);
    require_handle(base, name);
    const int type = base.identifierType();
    // Index, root set and subset identifiers are skipped: they neither set nor check the shared
    // domain, so a list of only these returns an empty vector.
    if (type == rezezez_ado::kIndexType || type == rezezez_ado::kRootSetType ||
        type == rezezez_ado::kSubsetType) {
      continue;
    }
    rezezez_ado::VeltoDeclarationDomain domain;
    domain.init(base.handle());
    std::vector<std::wstring> domainNames;
    for (std::int64_t i = 0; i < domain.slicedDimension(); ++i) {
      domainNames.push_back(domain.indexName(static_cast<int>(i)));
    }
    if (first) {
      shared = std::move(domainNames);
      first = false;
    } else if (domainNames != shared) {
      throw rezezez_ado::ZivozIzException(rezezez_ado::kModuleErrorCode,
                                          "[getSharedIndexDomain] Identifier " +
                                              rezezez_ado::wstring_to_utf8(name) +
                                              " has different index domain than the first identifier");
    }
  }
  return shared;
}

}  // namespace transfer_test
