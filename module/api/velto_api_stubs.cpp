// Bodies of the methods whose behaviour arrives later, grouped as they will be split. Each one
// replaces its body here, never its registration.
#include "module/api/not_implemented.h"
#include "module/api/velto_api.h"

namespace py = pybind11;

namespace rezezez_ado {

// Attributes and procedures.
void VeltoAPI::add_attribute(int, const std::wstring&, int) { raise_not_implemented(__func__); }
std::wstring VeltoAPI::get_attribute(int, int) { raise_not_implemented(__func__); }
std::tuple<int, std::vector<int>> VeltoAPI::create_procedure(const std::wstring&) {
  raise_not_implemented(__func__);
}
int VeltoAPI::run_procedure(const std::wstring&, py::kwargs) { raise_not_implemented(__func__); }
int VeltoAPI::create_identifier(const std::wstring&) { raise_not_implemented(__func__); }
int VeltoAPI::data_version(const std::wstring&) { raise_not_implemented(__func__); }

// Single values and set contents.
PythonValue VeltoAPI::get_value(const std::wstring&, const std::vector<int>&) {
  raise_not_implemented(__func__);
}
void VeltoAPI::add_value(const std::wstring&, const std::vector<int>&, PythonValue, py::dict) {
  raise_not_implemented(__func__);
}
py::list VeltoAPI::get_set_values(const std::wstring&) { raise_not_implemented(__func__); }
std::vector<int> VeltoAPI::add_set_values(const std::wstring&, const std::vector<std::wstring>&) {
  raise_not_implemented(__func__);
}

// Dictionaries and tables.
py::dict VeltoAPI::get_values(const std::wstring&) { raise_not_implemented(__func__); }
py::object VeltoAPI::get_values_dataframe_arrow(const std::wstring&, const std::vector<std::wstring>&) {
  raise_not_implemented(__func__);
}
py::object VeltoAPI::get_multi_values_dataframe_arrow(const std::vector<std::wstring>&,
                                                      const std::vector<std::wstring>&, bool) {
  raise_not_implemented(__func__);
}
void VeltoAPI::add_values_dataframe_arrow(const std::wstring&, py::object, py::dict) {
  raise_not_implemented(__func__);
}
void VeltoAPI::multi_add_values_dataframe_arrow(py::object, py::dict) { raise_not_implemented(__func__); }
void VeltoAPI::add_values(const std::wstring&, py::dict, py::dict) { raise_not_implemented(__func__); }

// Identifiers and the model walk.
void VeltoAPI::identifier_empty(int) { raise_not_implemented(__func__); }
int VeltoAPI::get_identifier_cardinality(int) { raise_not_implemented(__func__); }
std::vector<std::wstring> VeltoAPI::get_exposed_identifiers(const std::wstring&) {
  raise_not_implemented(__func__);
}
void VeltoAPI::walk_model(int, const std::wstring&) { raise_not_implemented(__func__); }
identifier_info& VeltoAPI::get_identifier_info(const std::wstring&, bool) { raise_not_implemented(__func__); }
void VeltoAPI::clear_identifier_info_map() { raise_not_implemented(__func__); }

}  // namespace rezezez_ado
