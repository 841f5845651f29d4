// Entry point of the extension module. pybind11 supplies the interpreter version check, the
// multi-phase initialisation and the refusal of sub-interpreters; this is the module body.
#include <arrow/python/pyarrow.h>
#include <pybind11/pybind11.h>

#include <stdexcept>

#include "module/bindings.h"
#include "module/core/engine_slot.h"
#include "module/docstrings.h"

namespace py = pybind11;

PYBIND11_MODULE(rezezez_ado, m, py::multiple_interpreters::not_supported()) {
  if (arrow::py::import_pyarrow() != 0) throw std::runtime_error("Failed to import pyarrow C++ API");
  m.doc() = rezezez_ado::docs::module;

  rezezez_ado::bind_containers(m);
  rezezez_ado::bind_identifier_info(m);
  rezezez_ado::bind_velto_api(m);
  rezezez_ado::bind_exception_types(m);
  // The engine interface kept for code without an API object goes when the module is torn down.
  m.add_object("_engine_slot_release", py::capsule(+[] { rezezez_ado::release_shared_engine_interface(); }));
  rezezez_ado::register_exception_translator();
}
