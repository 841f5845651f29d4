// The identifier map: the model walk, look-ups with their engine handles, and handle creation.
#include "module/api/not_implemented.h"
#include "module/api/velto_api.h"

namespace rezezez_ado {

std::tuple<int, std::vector<int>> VeltoAPI::create_procedure(const std::wstring&) {
  raise_not_implemented(__func__);
}
int VeltoAPI::create_identifier(const std::wstring&) { raise_not_implemented(__func__); }
std::vector<std::wstring> VeltoAPI::get_exposed_identifiers(const std::wstring&) {
  raise_not_implemented(__func__);
}
void VeltoAPI::walk_model(int, const std::wstring&) { raise_not_implemented(__func__); }
identifier_info& VeltoAPI::get_identifier_info(const std::wstring&, bool) { raise_not_implemented(__func__); }
void VeltoAPI::clear_identifier_info_map() { raise_not_implemented(__func__); }

}  // namespace rezezez_ado
