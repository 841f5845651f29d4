#include "module/api/transfer_options.h"

#include <arrow/python/pyarrow.h>

#include <string>
#include <utility>

#include "module/transfer/text_conversions.h"

namespace py = pybind11;

namespace rezezez_ado {
namespace {

// The dictionary's value for `key`, or an empty object when the key is absent. A failing key
// comparison propagates.
py::object find(const py::dict& dictionary, const py::handle& key) {
  PyObject* value = PyDict_GetItemWithError(dictionary.ptr(), key.ptr());
  if (value == nullptr && PyErr_Occurred() != nullptr) throw py::error_already_set();
  return py::reinterpret_borrow<py::object>(value);
}

py::object find(const py::dict& dictionary, const char* key) { return find(dictionary, py::str(key)); }

// pybind11's text conversion: str as UTF-8, bytes and bytearray as they are, else its cast error.
std::string option_text(const py::handle& value) { return py::cast<std::string>(value); }

std::int32_t extend_mode_of(const std::string& text) {
  if (text == "filter") return ExtendMode::Filter;
  if (text == "error") return ExtendMode::Error;
  // "extend" and every other text.
  return ExtendMode::Extend;
}

}  // namespace

TransferOptions read_transfer_options(const py::dict& options) {
  TransferOptions result;
  if (const py::object value = find(options, "extendType"))
    result.extendMode = extend_mode_of(option_text(value));
  if (const py::object value = find(options, "validationType")) {
    result.validate = option_text(value) == "skip" ? 0 : 1;
  }
  // The bool caster converts: None is false, objects with a truth value give it, others fail.
  if (const py::object value = find(options, "update")) result.update = py::cast<bool>(value);
  if (const py::object value = find(options, "writeDefaults")) result.writeDefaults = py::cast<bool>(value);
  return result;
}

py::dict mapping_dictionary(const py::dict& options) {
  const py::object mapping = find(options, "mapping");
  if (!mapping) return py::dict();
  if (PyDict_Check(mapping.ptr())) return py::reinterpret_borrow<py::dict>(mapping);
  return py::dict(mapping);
}

std::vector<std::wstring> mapped_names(const py::dict& mapping, const std::vector<std::wstring>& names) {
  std::vector<std::wstring> result;
  result.reserve(names.size());
  for (const std::wstring& name : names) {
    const std::string utf8 = wstring_to_utf8(name);
    const py::object value = mapping.empty()
                                 ? py::object()
                                 : find(mapping, py::str(utf8.data(), static_cast<py::ssize_t>(utf8.size())));
    result.push_back(value ? utf8_to_wstring(option_text(value)) : name);
  }
  return result;
}

std::shared_ptr<arrow::Table> unwrap_table(const py::handle& table, std::string_view method) {
  if (!arrow::py::is_table(table.ptr())) {
    throw py::type_error("[" + std::string(method) + "] Expected a pyarrow.Table, got " +
                         std::string(Py_TYPE(table.ptr())->tp_name));
  }
  arrow::Result<std::shared_ptr<arrow::Table>> unwrapped = arrow::py::unwrap_table(table.ptr());
  if (!unwrapped.ok()) {
    arrow::py::internal::check_status(unwrapped.status());
    throw py::error_already_set();
  }
  return std::move(unwrapped).ValueUnsafe();
}

py::object wrap_table(const std::shared_ptr<arrow::Table>& table) {
  PyObject* wrapped = arrow::py::wrap_table(table);
  if (wrapped == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(wrapped);
}

std::vector<std::wstring> column_names(const arrow::Table& table) {
  const std::shared_ptr<arrow::Schema>& schema = table.schema();
  std::vector<std::wstring> names;
  names.reserve(static_cast<std::size_t>(schema->num_fields()));
  for (const std::shared_ptr<arrow::Field>& field : schema->fields())
    names.push_back(utf8_to_wstring(field->name()));
  return names;
}

bool is_datetime(const py::handle& object) {
  // Never released: a class object destroyed after the interpreter has gone crashes at exit.
  static PyObject* datetime_class = nullptr;
  if (datetime_class == nullptr) {
    py::object found = py::module_::import("datetime").attr("datetime");
    // The import may have let another thread in; keep the first reference only.
    if (datetime_class == nullptr) datetime_class = found.release().ptr();
  }
  const int result = PyObject_IsInstance(object.ptr(), datetime_class);
  if (result < 0) throw py::error_already_set();
  return result == 1;
}

}  // namespace rezezez_ado
