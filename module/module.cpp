// Entry point of the extension module. The bindings arrive with the API object.
#include <pybind11/pybind11.h>

namespace py = pybind11;

PYBIND11_MODULE(rezezez_ado, m, py::multiple_interpreters::not_supported()) { static_cast<void>(m); }
