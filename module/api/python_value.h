// A single value as Python passes or receives it, and its caster. The module's rule, in this
// order: a str is text, a float (or a float subclass) is a float, an int that fits 32 bits (a
// bool too) is an integer, anything else the object itself. pybind11's own variant caster would
// let its float caster take every int first. An object with an integer index stays an object:
// its __index__ is Python code, run once by the method, and what it raises (a KeyboardInterrupt
// among others) must pass on rather than be cleared here.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <variant>

namespace rezezez_ado {

using PythonValue = std::variant<std::wstring, double, int, pybind11::object>;

// A str that the binding layer cannot take as wide text holds a lone surrogate, and it stays an
// object. Encoding it raises the interpreter's UnicodeEncodeError, which names the character and
// its position, as add_values' UTF-8 conversion does; any other object passes.
inline void raise_if_unencodable(pybind11::handle value) {
  if (PyUnicode_Check(value.ptr()) && PyUnicode_AsUTF8AndSize(value.ptr(), nullptr) == nullptr) {
    throw pybind11::error_already_set();
  }
}

}  // namespace rezezez_ado

namespace pybind11::detail {

template <>
struct type_caster<rezezez_ado::PythonValue> : variant_caster<rezezez_ado::PythonValue> {
  bool load(handle src, bool /*convert*/) {
    if (!src) return false;
    if (PyUnicode_Check(src.ptr())) {
      make_caster<std::wstring> text;
      if (text.load(src, false)) {
        value = cast_op<std::wstring&&>(std::move(text));
        return true;
      }
    } else if (PyFloat_Check(src.ptr())) {
      value = PyFloat_AsDouble(src.ptr());
      return true;
    } else if (PyLong_Check(src.ptr())) {
      if (make_caster<int> integer; integer.load(src, false)) {
        value = cast_op<int>(integer);
        return true;
      }
    }
    value = reinterpret_borrow<object>(src);
    return true;
  }
};

}  // namespace pybind11::detail
