// Methods whose behaviour arrives later are bound already; until then they raise
// NotImplementedError naming themselves.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace rezezez_ado {

class not_implemented_error : public pybind11::builtin_exception {
 public:
  using pybind11::builtin_exception::builtin_exception;
  void set_error() const override { PyErr_SetString(PyExc_NotImplementedError, what()); }
};

// Throws "[<method>] not implemented yet".
[[noreturn]] inline void raise_not_implemented(std::string_view method) {
  throw not_implemented_error("[" + std::string(method) + "] not implemented yet");
}

}  // namespace rezezez_ado
