// Single values and set contents as plain Python objects.
#include "module/api/not_implemented.h"
#include "module/api/velto_api.h"

namespace py = pybind11;

namespace rezezez_ado {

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
int VeltoAPI::get_element_number(int, const std::wstring&) { raise_not_implemented(__func__); }

}  // namespace rezezez_ado
