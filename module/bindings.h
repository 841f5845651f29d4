// The parts of the module body, one per concern, called by the entry point in registration order.
#pragma once

#include <pybind11/pybind11.h>

namespace rezezez_ado {

// int_vector, then all_model_identifiers_map (with the views the map binding adds).
void bind_containers(pybind11::module_& m);
// identifier_info: no constructor, read-only properties.
void bind_identifier_info(pybind11::module_& m);
// VeltoAPI: its constructor and methods.
void bind_velto_api(pybind11::module_& m);
// The Python types VeltoException and ZivozIzException.
void bind_exception_types(pybind11::module_& m);
// Turns the native exceptions into those types; registered after everything else so that it is
// consulted before pybind11's own translators.
void register_exception_translator();

}  // namespace rezezez_ado
