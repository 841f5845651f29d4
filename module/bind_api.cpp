// VeltoAPI as Python sees it. Positional parameters only, no defaults, no docstrings.
#include <pybind11/stl.h>

#include "module/api/velto_api.h"
#include "module/bindings.h"

namespace py = pybind11;

namespace rezezez_ado {

void bind_velto_api(py::module_& m) {
  py::class_<VeltoAPI>(m, "VeltoAPI")
      // The engine directory arrives as UTF-8, the project as a wide string.
      .def(py::init<std::string, std::wstring, bool>())
      .def("add_attribute", &VeltoAPI::add_attribute)
      .def("get_attribute", &VeltoAPI::get_attribute)
      .def("create_procedure", &VeltoAPI::create_procedure)
      .def("run_procedure", &VeltoAPI::run_procedure)
      .def("create_identifier", &VeltoAPI::create_identifier)
      .def("data_version", &VeltoAPI::data_version)
      .def("get_value", &VeltoAPI::get_value)
      .def("add_value", &VeltoAPI::add_value)
      .def("get_set_values", &VeltoAPI::get_set_values)
      .def("add_set_values", &VeltoAPI::add_set_values)
      .def("get_values", &VeltoAPI::get_values)
      .def("get_values_dataframe_arrow", &VeltoAPI::get_values_dataframe_arrow)
      .def("get_multi_values_dataframe_arrow", &VeltoAPI::get_multi_values_dataframe_arrow)
      .def("add_values_dataframe_arrow", &VeltoAPI::add_values_dataframe_arrow)
      .def("multi_add_values_dataframe_arrow", &VeltoAPI::multi_add_values_dataframe_arrow)
      .def("add_values", &VeltoAPI::add_values)
      .def("identifier_empty", &VeltoAPI::identifier_empty)
      .def("get_identifier_cardinality", &VeltoAPI::get_identifier_cardinality)
      .def("get_exposed_identifiers", &VeltoAPI::get_exposed_identifiers)
      .def("walk_model", &VeltoAPI::walk_model)
      // Returns a reference into the map; the default policy hands Python a copy.
      .def("get_identifier_info", &VeltoAPI::get_identifier_info)
      .def("clear_identifier_info_map", &VeltoAPI::clear_identifier_info_map);
}

}  // namespace rezezez_ado
