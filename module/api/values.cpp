// Single values and set contents as plain Python objects, and the element lookup beside them.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "module/api/python_date.h"
#include "module/api/velto_api.h"
#include "module/core/embedded_nul.h"
#include "module/core/engine_codes.h"
#include "module/core/velto_exception.h"
#include "module/transfer/column_mapping.h"
#include "module/transfer/text_conversions.h"
#include "module/transfer/tuple_check.h"

namespace py = pybind11;

namespace rezezez_ado {
namespace {

// ValueRetrieve's code for a tuple element outside its index set: the value reads as empty.
constexpr int kOutsideIndexSetCode = 124;

// Room for the string values of get_value; longer ones are asked for again at their length.
constexpr int kValueBufferUnits = 1024;

static_assert(sizeof(wchar_t) == 2 || sizeof(wchar_t) == 4, "wide text is UTF-16 or UTF-32");

// A Python tuple as the engine takes it: a copy the engine may read, or no tuple for a scalar.
class EngineTuple {
 public:
  explicit EngineTuple(const std::vector<int>& tuple) : empty_(tuple.empty()) {
    std::copy_n(tuple.begin(), std::min(tuple.size(), elements_.size()), elements_.begin());
  }
  int* data() noexcept { return empty_ ? nullptr : elements_.data(); }

 private:
  std::array<int, kMaxIndexPositions> elements_{};
  bool empty_;
};

std::int64_t sliced_dimension(VeltoAPI& api, int handle) {
  int dimension = 0;
  int sliced = 0;
  api.handle_error(api.engine_interface->AttributeDimension(handle, &dimension, &sliced));
  return sliced;
}

// Wide text as a Python str, decoded in the platform's own byte order: a leading U+FEFF is part of
// the text, not a byte-order mark. An invalid unit raises the interpreter's decoding error.
py::str python_text(std::wstring_view text) {
  int byte_order = std::endian::native == std::endian::little ? -1 : 1;
  const char* bytes = reinterpret_cast<const char*>(text.data());
  const auto size = static_cast<Py_ssize_t>(text.size() * sizeof(wchar_t));
  PyObject* decoded = sizeof(wchar_t) == 4 ? PyUnicode_DecodeUTF32(bytes, size, "strict", &byte_order)
                                           : PyUnicode_DecodeUTF16(bytes, size, "strict", &byte_order);
  if (decoded == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(decoded);
}

ZivozIzException cannot_store(const std::string& value, const std::wstring& name) {
  return ZivozIzException(kModuleErrorCode, "[add_value] Value " + value +
                                                " cannot be stored in integer identifier '" +
                                                wstring_to_utf8(name) + "'");
}

// An int beyond 32 bits arrives as an object; so does anything with an integer index.
bool is_integer_object(const py::object& value) { return PyIndex_Check(value.ptr()) != 0; }

py::int_ integer_index(const py::object& value) {
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::int_>(index);
}

// What a double identifier takes: a float, an int (a bool too), or an int of any size as its float.
double double_value(const PythonValue& value) {
  if (const int* integer = std::get_if<int>(&value)) return *integer;
  if (const py::object* object = std::get_if<py::object>(&value); object && is_integer_object(*object)) {
    const double real = PyLong_AsDouble(integer_index(*object).ptr());
    if (real == -1.0 && PyErr_Occurred() != nullptr) throw py::error_already_set();
    return real;
  }
  return std::get<double>(value);
}

// A float for an integer identifier: truncated toward zero, refused unless that fits 32 bits.
std::int64_t truncated_value(double value, const std::wstring& name) {
  const double truncated = std::trunc(value);
  const bool fits = std::isfinite(value) && truncated >= std::numeric_limits<std::int32_t>::min() &&
                    truncated <= std::numeric_limits<std::int32_t>::max();
  if (!fits) throw cannot_store(shortest_number_text(value), name);
  return static_cast<std::int32_t>(truncated);
}

// An int for an integer identifier: the engine keeps 64 bits, so that is the limit.
std::int64_t integer_value(const PythonValue& value, const std::wstring& name) {
  if (const int* integer = std::get_if<int>(&value)) return *integer;
  const py::object* object = std::get_if<py::object>(&value);
  if (object == nullptr || !is_integer_object(*object)) return std::get<int>(value);
  const py::int_ index = integer_index(*object);
  int overflow = 0;
  const long long integer = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (integer == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  if (overflow != 0) throw cannot_store(py::str(index).cast<std::string>(), name);
  return integer;
}

// The calendar element of a date-like object (its attributes year to second, each cast to int; an
// aware datetime by its UTC instant), looked up in the range set of `handler`'s identifier.
int calendar_element(IOHandler& handler, int flags, const py::object& date) {
  const CalendarDate fields = utc_calendar_date(date);
  const std::wstring range_set = handler.rangeSetName();
  IOHandler range(range_set, kTransferStringCapacity, true, flags);
  int element = 0;
  if (range.isCalendar() &&
      range.dateToElement(fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second,
                          element) != 0 &&
      element != 0) {
    return element;
  }
  throw ZivozIzException(kModuleErrorCode, "[add_value] Date '" +
                                               date_time_text(fields.year, fields.month, fields.day,
                                                              fields.hour, fields.minute, fields.second) +
                                               "' not found in set " + wstring_to_utf8(range_set));
}

// Whether `element` is an element of the set behind `set`: the engine gives members an ordinal.
bool is_member(EngineInterface& engine, int set, int element) {
  int ordinal = 0;
  return engine.SetElementToOrdinal(set, element, &ordinal) == 1;
}

// The set behind a declaration's position: an index's own set, or the set itself.
std::wstring set_name(const std::wstring& declared, int flags) {
  IOHandler index(declared, kTransferStringCapacity, true, flags);
  if (index.identifierType() == kIndexType) {
    const VeltoDeclarationDomain& domain = index.declarationDomain();
    if (domain.slicedDimension() == 1) {
      std::wstring set = domain.indexName(0);
      if (!set.empty()) return set;
    }
  }
  return declared;
}

// Each tuple position names an element of its index's set, which ValueAssign would otherwise
// refuse only after the identifier was emptied. Sets the engine does not give are left to it.
void check_tuple_elements(EngineInterface& engine, IOHandler& handler, int flags,
                          const std::vector<int>& tuple, const std::wstring& name) {
  if (tuple.empty()) return;
  const VeltoDeclarationDomain& domain = handler.declarationDomain();
  if (domain.slicedDimension() != static_cast<std::int64_t>(tuple.size())) return;
  for (std::size_t position = 0; position < tuple.size(); ++position) {
    const int at = static_cast<int>(position);
    const int set = domain.domainHandle(at);
    if (set == 0 || is_member(engine, set, tuple[position])) continue;
    throw ZivozIzException(kModuleErrorCode, "[add_value] Element " + std::to_string(tuple[position]) +
                                                 " at position " + std::to_string(position + 1) +
                                                 " of the tuple for identifier '" + wstring_to_utf8(name) +
                                                 "' not found in set " +
                                                 wstring_to_utf8(set_name(domain.indexName(at), flags)));
  }
}

// A float for an element-valued identifier is an element number (truncated); it must name an
// element of the range set, or be 0 for none.
void check_element_number(EngineInterface& engine, IOHandler& handler, int flags, double value,
                          std::int64_t element, const std::wstring& name) {
  const std::wstring range_set = handler.rangeSetName();
  if (element == 0 || range_set.empty()) return;
  IOHandler range(range_set, kTransferStringCapacity, true, flags);
  if (range.handle() == 0 || is_member(engine, range.handle(), static_cast<int>(element))) return;
  throw ZivozIzException(kModuleErrorCode, "[add_value] Element " + std::to_string(element) + " of value " +
                                               shortest_number_text(value) + " for identifier '" +
                                               wstring_to_utf8(name) + "' not found in set " +
                                               wstring_to_utf8(range_set));
}

// The element of a label in the range set of `handler`'s identifier; the empty label, also once
// cleaned, is element 0.
int labelled_element(IOHandler& handler, int flags, std::wstring label) {
  if (is_blank_element_name(label)) return 0;
  const std::wstring range_set = handler.rangeSetName();
  IOHandler range(range_set, kTransferStringCapacity, true, flags);
  const int element = range.elementFromName(label, true, false);  // cleans `label`
  if (element != 0) return element;
  throw ZivozIzException(kModuleErrorCode, "[add_value] Element '" + wstring_to_utf8(label) +
                                               "' not found in set " + wstring_to_utf8(range_set));
}

// The value of an element-valued identifier: its range set's label, a datetime for a calendar,
// "" for no element or a date the calendar cannot give.
PythonValue element_result(const std::wstring& name, int flags, std::int64_t element) {
  if (element == 0) return std::wstring();
  IOHandler handler(name, kTransferStringCapacity, true, flags);
  const int number = static_cast<int>(element);
  if (!handler.rangeIsCalendar()) return py::object(python_text(handler.rangeElementName(number)));
  IOHandler range(handler.rangeSetName(), kTransferStringCapacity, true, flags);
  CalendarDate d;
  if (range.elementToDate(number, d.year, d.month, d.day, d.hour, d.minute, d.second) == 0) {
    return std::wstring();
  }
  return py::object(
      py::module_::import("datetime").attr("datetime")(d.year, d.month, d.day, d.hour, d.minute, d.second));
}

// The text of a value that must be a str: a str holding a lone surrogate raises the interpreter's
// UnicodeEncodeError, anything else that is no str the bad-variant-access error.
const std::wstring& text_value(const PythonValue& value) {
  if (const py::object* object = std::get_if<py::object>(&value)) raise_if_unencodable(*object);
  return std::get<std::wstring>(value);
}

// What the engine would refuse of a label only after the set was emptied: an empty one, or one
// longer than it keeps.
void refuse_unusable_labels(const std::vector<std::wstring>& labels) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (!labels[i].empty() && labels[i].size() <= kMaxElementName) continue;
    throw ZivozIzException(
        kModuleErrorCode,
        "[add_set_values] Label at position " + std::to_string(i + 1) +
            (labels[i].empty() ? std::string(" is empty")
                               : " is longer than " + std::to_string(kMaxElementName) + " characters"));
  }
}

// "update" by the binding layer's bool rule; absent is false. The value is held while its truth
// value runs, which may change the dictionary.
bool update_option(const py::dict& options) {
  const py::str key("update");
  PyObject* value = PyDict_GetItemWithError(options.ptr(), key.ptr());
  if (value == nullptr) {
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
    return false;
  }
  return py::cast<bool>(py::reinterpret_borrow<py::object>(value));
}

}  // namespace

PythonValue VeltoAPI::get_value(const std::wstring& name, const std::vector<int>& tuple) {
  refuse_embedded_nul("get_value", "Identifier name", name);
  const identifier_info info = get_identifier_info(name, true);
  const int handle = info.data_handle;
  check_tuple_size("get_value", tuple.size(), name, sliced_dimension(*this, handle));
  EngineTuple engine_tuple(tuple);
  const bool element_valued = info.storage_type != kStorageString && info.me_type == kMeElementParameter;
  try {
    if (info.storage_type == kStorageString) {
      return py::object(python_text(read_text(kValueBufferUnits, [&](EngineString& text) {
        return engine_interface->ValueRetrieve(handle, engine_tuple.data(), &text);
      })));
    }
    EngineValue value{};
    handle_error(engine_interface->ValueRetrieve(handle, engine_tuple.data(), &value));
    if (element_valued) return element_result(name, info.flags | kTransferHandlerFlags, value.integer);
    if (info.storage_type == kStorageDouble) return value.real;
    if (info.storage_type == kStorageInteger) return py::object(py::int_(value.integer));
    throw ZivozIzException(kModuleErrorCode,
                           "[get_value] Invalid storage type for identifier '" + wstring_to_utf8(name) + "'");
  } catch (const VeltoException& error) {
    if (error.code() != kOutsideIndexSetCode) throw;
    if (info.storage_type == kStorageString || element_valued) return std::wstring();
    if (info.storage_type == kStorageDouble) return 0.0;
    if (info.storage_type == kStorageInteger) return 0;
    throw;
  }
}

void VeltoAPI::add_value(const std::wstring& name, const std::vector<int>& tuple, PythonValue value,
                         py::dict options) {
  refuse_embedded_nul("add_value", "Identifier name", name);
  const identifier_info info = get_identifier_info(name, true);
  check_tuple_size("add_value", tuple.size(), name, sliced_dimension(*this, info.data_handle));
  const int flags = info.flags | kTransferHandlerFlags;
  IOHandler handler(name, kTransferStringCapacity, true, flags);

  // Everything that can refuse the value does so here, before the identifier is emptied.
  check_tuple_elements(*engine_interface, handler, flags, tuple, name);
  std::wstring text;
  EngineValue engine_value{};
  switch (info.storage_type) {
    case kStorageString:
      text = text_value(value);
      if (has_embedded_nul(text)) {
        throw ZivozIzException(kModuleErrorCode,
                               "[add_value] Text holds an embedded null character and cannot be stored in "
                               "identifier '" +
                                   wstring_to_utf8(name) + "'");
      }
      if (text.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw ZivozIzException(kModuleErrorCode, "[add_value] Text of " + std::to_string(text.size()) +
                                                     " characters is too long for identifier '" +
                                                     wstring_to_utf8(name) + "'");
      }
      engine_value.string = EngineString{static_cast<std::int32_t>(text.size()), text.data()};
      break;
    case kStorageDouble:
      engine_value.real = double_value(value);
      break;
    case kStorageInteger:
      if (const double* real = std::get_if<double>(&value)) {
        engine_value.integer = truncated_value(*real, name);
        check_element_number(*engine_interface, handler, flags, *real, engine_value.integer, name);
      } else if (const py::object* object = std::get_if<py::object>(&value);
                 object != nullptr && !is_integer_object(*object) && !PyUnicode_Check(object->ptr()) &&
                 handler.rangeIsCalendar()) {
        engine_value.integer = calendar_element(handler, flags, *object);
      } else if (info.me_type == kMeElementParameter) {
        engine_value.integer = labelled_element(handler, flags, text_value(value));
      } else {
        engine_value.integer = integer_value(value, name);
      }
      break;
    default:
      throw ZivozIzException(kModuleErrorCode, "[add_value] Invalid type assigned to identifier '" +
                                                   wstring_to_utf8(name) + "'");
  }
  const bool update = update_option(options);

  // Taken again after the last Python code (the value's conversion, a tzinfo, the option's truth
  // value): that code may have cleared the map or walked the model again, deleting the handle
  // looked up first, in this thread or another.
  const identifier_info& current = get_identifier_info(name, true);
  if (current.storage_type != info.storage_type || current.me_type != info.me_type) {
    throw ZivozIzException(kModuleErrorCode, "[add_value] Identifier '" + wstring_to_utf8(name) +
                                                 "' changed while its value was converted");
  }
  const int handle = current.data_handle;
  if (!update) handle_error(engine_interface->IdentifierEmpty(handle));
  EngineTuple engine_tuple(tuple);
  if (info.storage_type == kStorageString) {
    handle_error(engine_interface->ValueAssign(handle, engine_tuple.data(), &engine_value.string));
  } else {
    handle_error(engine_interface->ValueAssign(handle, engine_tuple.data(), &engine_value));
  }
}

py::list VeltoAPI::get_set_values(const std::wstring& set_name) {
  refuse_embedded_nul("get_set_values", "Set name", set_name);
  py::list names;  // "Could not allocate list object!" when the interpreter cannot make one
  const int handle = get_identifier_info(set_name, true).data_handle;
  handle_error(engine_interface->ValueResetHandle(handle));
  const int count = get_value_card(handle);
  for (int ordinal = 1; ordinal <= count; ++ordinal) {
    names.append(python_text(read_text(kElementNameBufferUnits, [&](EngineString& text) {
      return engine_interface->SetOrdinalToName(handle, ordinal, &text);
    })));
  }
  return names;
}

std::vector<int> VeltoAPI::add_set_values(const std::wstring& set_name,
                                          const std::vector<std::wstring>& labels) {
  refuse_embedded_nul("add_set_values", "Set name", set_name);
  // All before the set is emptied: the engine would add a label cut at its NUL, and refuse an
  // empty or overlong one only after the set and every value over it were gone.
  refuse_embedded_nuls("add_set_values", "Label at position", labels);
  refuse_unusable_labels(labels);
  std::vector<int> elements(labels.size(), 0);
  const int handle = get_identifier_info(set_name, true).data_handle;
  handle_error(engine_interface->IdentifierEmpty(handle));
  // Labels go as given; the engine's refusal of one leaves the earlier ones in the set.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    handle_error(engine_interface->SetAddElementRecursive(handle, labels[i].c_str(), &elements[i]));
  }
  return elements;
}

int VeltoAPI::get_element_number(int set_handle, const std::wstring& name) {
  int element = 0;
  int created = 0;
  handle_error(engine_interface->SetElementNumber(set_handle, name.c_str(), 0, &element, &created));
  return element;
}

}  // namespace rezezez_ado
