// Bodies of the value and table methods, whose behaviour arrives later. Each one moves to its
// own file, never changing its registration.
#include "module/api/not_implemented.h"
#include "module/api/velto_api.h"

namespace py = pybind11;

namespace rezezez_ado {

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

}  // namespace rezezez_ado
