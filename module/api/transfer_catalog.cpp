// The API object's answers to the transfers: identifier flags and the shared index domain.
#include "module/api/not_implemented.h"
#include "module/api/velto_api.h"

namespace rezezez_ado {

int VeltoAPI::identifierFlags(const std::wstring& name) { return get_identifier_info(name, true).flags; }

std::vector<std::wstring> VeltoAPI::getSharedIndexDomain(const std::vector<std::wstring>&) {
  raise_not_implemented(__func__);
}

}  // namespace rezezez_ado
