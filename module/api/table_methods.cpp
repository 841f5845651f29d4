// The pyarrow table methods.
#include "module/api/not_implemented.h"
#include "module/api/velto_api.h"

namespace py = pybind11;

namespace rezezez_ado {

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

}  // namespace rezezez_ado
