// The container classes and the identifier record.
#include <pybind11/stl_bind.h>

#include "module/bindings.h"
#include "module/core/identifier_info.h"
#include "module/docstrings.h"
#include "module/opaque_types.h"

namespace py = pybind11;

namespace rezezez_ado {

// Gives each container its own Python class under the name passed here; bind_vector adds list-like
// methods and bind_map dict-like ones, so Python code can use them as a list and a dict.
void bind_containers(py::module_& m) {
  py::bind_vector<std::vector<int>>(m, "int_vector", docs::int_vector);
  py::bind_map<identifier_info_map_t>(m, "all_model_identifiers_map", docs::identifier_map);
}

// Every property here is def_readonly, so Python can read each field of an identifier_info, but
// assigning to any of them raises AttributeError; any change to a record has to happen on the C++
// side.
void bind_identifier_info(py::module_& m) {
  // Property order differs from the field order on purpose: it is the order Python sees.
  py::class_<identifier_info>(m, "identifier_info", docs::identifier_info)
      .def_readonly("me_handle", &identifier_info::me_handle, docs::me_handle)
      .def_readonly("me_type", &identifier_info::me_type, docs::me_type)
      .def_readonly("data_handle", &identifier_info::data_handle, docs::data_handle)
      .def_readonly("velto_type", &identifier_info::velto_type, docs::velto_type)
      .def_readonly("dimension", &identifier_info::dimension, docs::dimension)
      .def_readonly("flags", &identifier_info::flags, docs::flags)
      .def_readonly("storage_type", &identifier_info::storage_type, docs::storage_type)
      .def_readonly("procedure_handle", &identifier_info::procedure_handle, docs::procedure_handle)
      .def_readonly("procedure_args_types", &identifier_info::procedure_args_types,
                    docs::procedure_args_types);
}

}  // namespace rezezez_ado
