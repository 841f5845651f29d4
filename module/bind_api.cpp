// VeltoAPI as Python sees it. Parameters are named for help() but positional only, so that no call
// works by keyword that did not before; no defaults.
#include <pybind11/options.h>
#include <pybind11/stl.h>

#include "module/api/velto_api.h"
#include "module/bindings.h"
#include "module/docstrings.h"

namespace py = pybind11;

namespace rezezez_ado {

void bind_velto_api(py::module_& m) {
  py::class_<VeltoAPI> api(m, "VeltoAPI", docs::velto_api);
  // The engine directory arrives as UTF-8, the project as a wide string.
  api.def(py::init<std::string, std::wstring, bool>(), py::arg("engine_directory"), py::arg("project"),
          py::arg("extended_handle_flags"), py::pos_only(), docs::init)
      .def("add_attribute", &VeltoAPI::add_attribute, py::arg("node"), py::arg("value"), py::arg("attribute"),
           py::pos_only(), docs::add_attribute)
      .def("get_attribute", &VeltoAPI::get_attribute, py::arg("node"), py::arg("attribute"), py::pos_only(),
           docs::get_attribute)
      .def("create_procedure", &VeltoAPI::create_procedure, py::arg("name"), py::pos_only(),
           docs::create_procedure);
  {
    // pybind11 refuses a keyword named like a parameter given positionally, positional-only or not,
    // so naming it would refuse a procedure argument of that name. It stays nameless to pybind11,
    // and the docstring carries the signature help() shows.
    py::options signature_in_docstring;
    signature_in_docstring.disable_function_signatures();
    api.def("run_procedure", &VeltoAPI::run_procedure, docs::run_procedure);
  }
  api.def("create_identifier", &VeltoAPI::create_identifier, py::arg("name"), py::pos_only(),
          docs::create_identifier)
      .def("data_version", &VeltoAPI::data_version, py::arg("name"), py::pos_only(), docs::data_version)
      .def("get_value", &VeltoAPI::get_value, py::arg("name"), py::arg("tuple"), py::pos_only(),
           docs::get_value)
      .def("add_value", &VeltoAPI::add_value, py::arg("name"), py::arg("tuple"), py::arg("value"),
           py::arg("options"), py::pos_only(), docs::add_value)
      .def("get_set_values", &VeltoAPI::get_set_values, py::arg("set_name"), py::pos_only(),
           docs::get_set_values)
      .def("add_set_values", &VeltoAPI::add_set_values, py::arg("set_name"), py::arg("labels"),
           py::pos_only(), docs::add_set_values)
      .def("get_values", &VeltoAPI::get_values, py::arg("name"), py::pos_only(), docs::get_values)
      .def("get_values_dataframe_arrow", &VeltoAPI::get_values_dataframe_arrow, py::arg("name"),
           py::arg("unused"), py::pos_only(), docs::get_values_dataframe_arrow)
      .def("get_multi_values_dataframe_arrow", &VeltoAPI::get_multi_values_dataframe_arrow, py::arg("names"),
           py::arg("unused"), py::arg("write_defaults"), py::pos_only(),
           docs::get_multi_values_dataframe_arrow)
      .def("add_values_dataframe_arrow", &VeltoAPI::add_values_dataframe_arrow, py::arg("name"),
           py::arg("table"), py::arg("options"), py::pos_only(), docs::add_values_dataframe_arrow)
      .def("multi_add_values_dataframe_arrow", &VeltoAPI::multi_add_values_dataframe_arrow, py::arg("table"),
           py::arg("options"), py::pos_only(), docs::multi_add_values_dataframe_arrow)
      .def("add_values", &VeltoAPI::add_values, py::arg("name"), py::arg("values"), py::arg("options"),
           py::pos_only(), docs::add_values)
      .def("identifier_empty", &VeltoAPI::identifier_empty, py::arg("handle"), py::pos_only(),
           docs::identifier_empty)
      .def("get_identifier_cardinality", &VeltoAPI::get_identifier_cardinality, py::arg("handle"),
           py::pos_only(), docs::get_identifier_cardinality)
      .def("get_exposed_identifiers", &VeltoAPI::get_exposed_identifiers, py::arg("set_name"), py::pos_only(),
           docs::get_exposed_identifiers)
      .def("walk_model", &VeltoAPI::walk_model, py::arg("node"), py::arg("set_name"), py::pos_only(),
           docs::walk_model)
      // Returns a reference into the map; the default policy hands Python a copy.
      .def("get_identifier_info", &VeltoAPI::get_identifier_info, py::arg("name"), py::arg("create"),
           py::pos_only(), docs::get_identifier_info)
      .def("clear_identifier_info_map", &VeltoAPI::clear_identifier_info_map,
           docs::clear_identifier_info_map);
}

}  // namespace rezezez_ado
