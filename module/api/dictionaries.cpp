// An identifier's data as a dictionary from index tuples to values, through an Arrow table.
#include "module/api/not_implemented.h"
#include "module/api/velto_api.h"

namespace py = pybind11;

namespace rezezez_ado {

py::dict VeltoAPI::get_values(const std::wstring&) { raise_not_implemented(__func__); }
void VeltoAPI::add_values(const std::wstring&, py::dict, py::dict) { raise_not_implemented(__func__); }

}  // namespace rezezez_ado
