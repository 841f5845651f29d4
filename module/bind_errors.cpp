// The module's two Python exception types and the translator that raises them. Both carry
// (message, code) as `args`; str() is the message alone and `code` is the code.
#include <pybind11/pybind11.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "module/bindings.h"
#include "module/core/velto_exception.h"
#include "module/docstrings.h"

namespace py = pybind11;

namespace rezezez_ado {
namespace {

// Created once by the module body and never released: the translator raises them for the life of
// the process.
PyObject* velto_exception_type = nullptr;
PyObject* zivoziz_exception_type = nullptr;

py::object steal(PyObject* object) { return py::reinterpret_steal<py::object>(object); }

// Item `index` of the exception's args taken as a tuple; empty with the Python error cleared when
// any step fails.
py::object args_item(PyObject* exception, Py_ssize_t index) {
  const py::object args = steal(PyObject_GetAttrString(exception, "args"));
  const py::object tuple = args ? steal(PySequence_Tuple(args.ptr())) : py::object();
  PyObject* item = tuple ? PyTuple_GetItem(tuple.ptr(), index) : nullptr;
  if (item == nullptr) {
    PyErr_Clear();
    return py::object();
  }
  return py::reinterpret_borrow<py::object>(item);
}

// __str__: str(args[0]), or "" when that fails.
PyObject* exception_str(PyObject* /*unbound*/, PyObject* exception) {
  const py::object message = args_item(exception, 0);
  PyObject* text = message ? PyObject_Str(message.ptr()) : nullptr;
  if (text == nullptr) {
    PyErr_Clear();
    return PyUnicode_FromString("");
  }
  return text;
}

// Getter of the read-only "code": args[1], or None when that fails.
PyObject* exception_code(PyObject* exception, void* /*closure*/) {
  py::object code = args_item(exception, 1);
  return code ? code.release().ptr() : Py_NewRef(Py_None);
}

PyMethodDef exception_str_def{"exception_str", exception_str, METH_O, docs::exception_str};
PyGetSetDef exception_code_def{"code", exception_code, nullptr, docs::exception_code, nullptr};

void check(int status) {
  if (status < 0) throw py::error_already_set();
}

PyObject* checked(PyObject* object) {
  if (object == nullptr) throw py::error_already_set();
  return object;
}

// A new exception type deriving from Exception, named `qualified_name`, with the module's str()
// and "code".
PyObject* make_exception_type(const char* qualified_name, const char* doc) {
  py::object type = steal(checked(PyErr_NewExceptionWithDoc(qualified_name, doc, nullptr, nullptr)));
  // A bare builtin function would not receive the instance: wrap it so that it binds like a method.
  const py::object function = steal(checked(PyCFunction_New(&exception_str_def, nullptr)));
  const py::object method = steal(checked(PyInstanceMethod_New(function.ptr())));
  check(PyObject_SetAttrString(type.ptr(), "__str__", method.ptr()));
  const py::object code =
      steal(checked(PyDescr_NewGetSet(reinterpret_cast<PyTypeObject*>(type.ptr()), &exception_code_def)));
  check(PyObject_SetAttrString(type.ptr(), "code", code.ptr()));
  return type.release().ptr();
}

// Sets `type` as the current error with args (message, code). The message is decoded whole, with
// replacement so that a stray byte never costs the code.
void raise_python_exception(PyObject* type, const VeltoException& error) {
  const std::string& text = error.message();
  const py::object message =
      steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  const py::object code = steal(PyLong_FromLong(error.code()));
  const py::object args = message && code ? steal(PyTuple_Pack(2, message.ptr(), code.ptr())) : py::object();
  if (!args) {
    PyErr_Clear();
    throw std::runtime_error("Could not allocate tuple object!");
  }
  PyErr_SetObject(type, args.ptr());
}

// Other native exceptions pass on to pybind11's own translators.
void translate_velto_exception(std::exception_ptr pending) {
  try {
    if (pending) std::rethrow_exception(pending);
  } catch (const ZivozIzException& error) {
    raise_python_exception(zivoziz_exception_type, error);
  } catch (const VeltoException& error) {
    raise_python_exception(velto_exception_type, error);
  }
}

}  // namespace

void bind_exception_types(py::module_& m) {
  velto_exception_type = make_exception_type("rezezez_ado.VeltoException", docs::velto_exception);
  m.add_object("VeltoException", velto_exception_type);
  zivoziz_exception_type = make_exception_type("zivoziz.ZivozIzException", docs::zivoziz_exception);
  m.add_object("ZivozIzException", zivoziz_exception_type);
}

void register_exception_translator() { py::register_exception_translator(&translate_velto_exception); }

}  // namespace rezezez_ado
