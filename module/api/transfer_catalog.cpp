// The API object's answers to the transfers: identifier flags and the shared index domain.
#include <string>
#include <vector>

#include "module/api/velto_api.h"
#include "module/core/engine_codes.h"
#include "module/core/scoped_identifier_handle.h"
#include "module/core/velto_exception.h"
#include "module/transfer/text_conversions.h"

namespace rezezez_ado {

int VeltoAPI::identifierFlags(const std::wstring& name) { return get_identifier_info(name, true).flags; }

std::vector<std::wstring> VeltoAPI::getSharedIndexDomain(const std::vector<std::wstring>& names) {
  const ScopedIdentifierHandleList handles(*this, names);
  std::vector<std::wstring> domain;
  bool first = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int type = get_identifier_type(handles.handles[i]);
    // Sets and indices say nothing about the domain the values share.
    if (type == kIndexType || type == kRootSetType || type == kSubsetType) continue;
    std::vector<std::wstring> own = get_index_domain_names(handles.handles[i]);
    if (first) {
      domain = std::move(own);
      first = false;
    } else if (own != domain) {
      throw ZivozIzException(kModuleErrorCode, "[getSharedIndexDomain] Identifier " +
                                                   wstring_to_utf8(names[i]) +
                                                   " has different index domain than the first identifier");
    }
  }
  return domain;
}

}  // namespace rezezez_ado
