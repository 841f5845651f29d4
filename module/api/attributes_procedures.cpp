// Attributes of model nodes, identifier data versions and emptying, and procedure runs.
#include "module/api/not_implemented.h"
#include "module/api/velto_api.h"

namespace py = pybind11;

namespace rezezez_ado {

void VeltoAPI::add_attribute(int, const std::wstring&, int) { raise_not_implemented(__func__); }
std::wstring VeltoAPI::get_attribute(int, int) { raise_not_implemented(__func__); }
int VeltoAPI::run_procedure(const std::wstring&, py::kwargs) { raise_not_implemented(__func__); }
int VeltoAPI::data_version(const std::wstring&) { raise_not_implemented(__func__); }
void VeltoAPI::identifier_empty(int) { raise_not_implemented(__func__); }
int VeltoAPI::get_identifier_cardinality(int) { raise_not_implemented(__func__); }
std::pair<EngineValue, std::vector<int>> VeltoAPI::get_next_value(int) { raise_not_implemented(__func__); }
void VeltoAPI::reset_value_handle(int) { raise_not_implemented(__func__); }

}  // namespace rezezez_ado
