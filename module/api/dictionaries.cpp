// An identifier's data as a dictionary from index tuples to values, through an Arrow table.
#include <arrow/table.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arrow4cxx/arrow_table.h"
#include "arrow4cxx/column_types.h"
#include "module/api/python_date.h"
#include "module/api/transfer_options.h"
#include "module/api/velto_api.h"
#include "module/core/embedded_nul.h"
#include "module/core/engine_codes.h"
#include "module/core/velto_exception.h"
#include "module/transfer/engine_to_table.h"
#include "module/transfer/table_to_engine.h"
#include "module/transfer/text_conversions.h"

namespace py = pybind11;

namespace rezezez_ado {
namespace {

// ---------------------------------------------------------------------------------------------
// Table to dictionary

bool has_dictionary_value(int identifierType) {
  return identifierType == kParameterType || identifierType == kVariableType || identifierType == kType51 ||
         identifierType == kElementValuedType || identifierType == kStringIdentifierType;
}

// The Python objects of one column of the intermediate table. Labels and dates repeat from row to
// row; each distinct one becomes one Python object that every row holding it shares, so a large
// dictionary costs one string per label rather than one per cell.
class ColumnCells {
 public:
  ColumnCells(const arrow4cxx::ArrowTable& table, const arrow4cxx::ColumnInfo& info, int identifierType,
              py::handle datetimeClass)
      : reader_(table.getReadableColumn(info.index)), datetimeClass_(datetimeClass) {
    switch (info.typeCode) {
      case arrow4cxx::ColumnType::String:
      case arrow4cxx::ColumnType::LargeString:
        kind_ = identifierType == kStringIdentifierType ? Kind::Text : Kind::Label;
        break;
      case arrow4cxx::ColumnType::Timestamp:
      case arrow4cxx::ColumnType::Date64:
        kind_ = Kind::DateTime;
        break;
      case arrow4cxx::ColumnType::Int:
        kind_ = Kind::Integer;
        break;
      case arrow4cxx::ColumnType::Double:
        kind_ = Kind::Real;
        break;
      default:
        throw ZivozIzException(kModuleErrorCode, "[copyDataFrametoDict] Unexpected column type " +
                                                     std::to_string(info.typeCode) + " for identifier '" +
                                                     info.name + "'");
    }
  }

  // The cell as a dictionary value: None for a null cell and for an empty text.
  py::object value(std::int64_t row) {
    py::object cell = read(row);
    return cell ? cell : py::none();
  }

  // The cell as a key part: a label ("" for none) or a date-time. A date-time that is missing
  // leaves nothing to tell the row from others, so it fails.
  py::object keyPart(std::int64_t row) {
    py::object cell = read(row);
    if (cell) return cell;
    if (kind_ == Kind::DateTime) {
      throw ZivozIzException(kModuleErrorCode,
                             "[getElementFromRow] Error reading datetime element from row " +
                                 std::to_string(row) + ": " + reader_->getErrorText());
    }
    return py::str("");
  }

 private:
  enum class Kind { Label, Text, DateTime, Integer, Real };

  // The cell's object; empty for a null cell and for an empty text.
  py::object read(std::int64_t row) {
    switch (kind_) {
      case Kind::Label:
      case Kind::Text: {
        const char* data = nullptr;
        const std::int32_t length = reader_->getString(row, data);
        if (length <= 0) return py::object();
        // The bytes live in the table's buffers for the whole call.
        const std::string_view text(data, static_cast<std::size_t>(length));
        if (kind_ == Kind::Text) return py::str(text.data(), text.size());
        auto [entry, added] = labels_.try_emplace(text);
        if (added) entry->second = py::str(text.data(), text.size());
        return entry->second;
      }
      case Kind::DateTime: {
        double seconds = 0;
        const std::tm* fields = nullptr;
        if (!reader_->getDateTime(row, seconds, fields)) return py::object();
        // Whole seconds toward minus infinity, as the record's fields count them: -0.001 is
        // 23:59:59 of the day before, not 00:00:00.
        auto [entry, added] = dates_.try_emplace(static_cast<std::int64_t>(std::floor(seconds)));
        if (added) {
          // The record holds the full year and the month 1 to 12.
          entry->second = datetimeClass_(fields->tm_year, fields->tm_mon, fields->tm_mday, fields->tm_hour,
                                         fields->tm_min, fields->tm_sec);
        }
        return entry->second;
      }
      case Kind::Integer: {
        std::int64_t number = 0;
        if (!reader_->getInt(row, number)) return py::object();
        return py::float_(static_cast<double>(number));
      }
      case Kind::Real: {
        double number = 0;
        if (!reader_->getDouble(row, number)) return py::object();
        return py::float_(number);
      }
    }
    return py::object();
  }

  std::shared_ptr<arrow4cxx::ReadableColumn> reader_;
  py::handle datetimeClass_;  // kept alive by the caller
  Kind kind_ = Kind::Label;
  std::unordered_map<std::string_view, py::object> labels_;
  std::unordered_map<std::int64_t, py::object> dates_;
};

// Keys and values come straight from the table's cells: no element is looked up, so nothing is
// created in a set and labels come back exactly as the engine holds them.
py::dict copyDataFrametoDict(const std::shared_ptr<arrow::Table>& table, const TableLayout& layout) {
  arrow4cxx::ArrowTable reader;
  reader.setTable(table);
  reader.setSchema(table->schema());
  const std::vector<arrow4cxx::ColumnInfo> infos = reader.getColumnInfo();

  for (const int column : layout.valueColumns) {
    const int type = layout.identifierTypes.at(static_cast<std::size_t>(column));
    if (!has_dictionary_value(type)) {
      throw ZivozIzException(kModuleErrorCode, "[copyDataFrametoDict] Invalid identifier type " +
                                                   std::to_string(type) + " for identifier '" +
                                                   infos.at(static_cast<std::size_t>(column)).name + "'");
    }
  }

  const py::object datetimeClass = py::module_::import("datetime").attr("datetime");
  auto cells_of = [&](const std::vector<int>& columns) {
    std::vector<ColumnCells> cells;
    cells.reserve(columns.size());
    for (const int column : columns) {
      const auto at = static_cast<std::size_t>(column);
      cells.emplace_back(reader, infos.at(at), layout.identifierTypes.at(at), datetimeClass);
    }
    return cells;
  };
  std::vector<ColumnCells> keyCells = cells_of(layout.indexColumns);
  std::vector<ColumnCells> valueCells = cells_of(layout.valueColumns);

  py::dict result;
  const std::int64_t rows = table->num_rows();
  const auto keySize = static_cast<py::ssize_t>(keyCells.size());
  for (std::int64_t row = 0; row < rows; ++row) {
    // () for a scalar, the element itself for one index, a tuple otherwise.
    py::object key;
    if (keySize == 1) {
      key = keyCells.front().keyPart(row);
    } else {
      py::tuple parts(keySize);
      for (py::ssize_t k = 0; k < keySize; ++k) {
        PyTuple_SET_ITEM(parts.ptr(), k, keyCells[static_cast<std::size_t>(k)].keyPart(row).release().ptr());
      }
      key = std::move(parts);
    }
    // With several value columns a later one replaces an earlier one under the same key.
    for (ColumnCells& cells : valueCells) {
      if (PyDict_SetItem(result.ptr(), key.ptr(), cells.value(row).ptr()) != 0) throw py::error_already_set();
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Dictionary to table

// One key part into an index column: a label, or a date-time by its fields. Other parts, and parts
// the column refuses, leave the cell null. True when the cell holds an element to look up: a
// non-empty label or a date-time.
bool appendKeyToColumn(const py::handle& part, arrow4cxx::WritableColumn& column, std::int32_t row) {
  if (PyUnicode_Check(part.ptr())) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(part.ptr(), &size);
    if (utf8 == nullptr) throw py::error_already_set();
    return column.setString(row, std::string(utf8, static_cast<std::size_t>(size))) && size > 0;
  }
  if (is_datetime(part)) {
    const CalendarDate date = utc_calendar_date(part);
    std::tm record{};
    record.tm_year = date.year;  // the full year
    record.tm_mon = date.month;  // 1 to 12
    record.tm_mday = date.day;
    record.tm_hour = date.hour;
    record.tm_min = date.minute;
    record.tm_sec = date.second;
    return column.setDateTime(row, record);
  }
  return false;
}

bool isCalendarIndex(const ColumnMapping& index) {
  return index.writeColumn->typeCode == arrow4cxx::ColumnType::Timestamp;
}

ZivozIzException keyPartRefusal(const py::handle& part, const ColumnMapping& index, std::int32_t row,
                                const std::string& identifier) {
  return ZivozIzException(
      kModuleErrorCode,
      "[copyDictToDataFrame] Key part " + std::string(py::repr(part)) + " of type " +
          Py_TYPE(part.ptr())->tp_name + " on row " + std::to_string(row) + " is no " +
          (isCalendarIndex(index) ? "datetime.datetime for calendar index " : "str label for index ") +
          wstring_to_utf8(index.identifierName) + " of identifier '" + identifier + "'");
}

// A key part that can name an element: a str, or for a calendar index a datetime.datetime. Any
// other would leave its cell null and its row passed over after the identifier was emptied, so it
// is refused with the row, the part and the index.
void checkKeyPart(const py::handle& part, const ColumnMapping& index, std::int32_t row,
                  const std::string& identifier) {
  if (PyUnicode_Check(part.ptr()) || (isCalendarIndex(index) && is_datetime(part))) return;
  throw keyPartRefusal(part, index, row, identifier);
}

// The binding layer's cast error for a dictionary value, naming the row, the identifier and the
// value.
py::cast_error cannot_convert(const py::handle& value, std::int32_t row, const std::wstring& identifier,
                              std::string_view targetName) {
  return py::cast_error("[copyDictToDataFrame] Value " + std::string(py::str(py::repr(value))) + " on row " +
                        std::to_string(row) + " cannot be converted to " + std::string(targetName) +
                        " for identifier '" + wstring_to_utf8(identifier) + "'");
}

// The binding layer's conversion of a dictionary value, its cast error as above.
template <class Target>
Target convert_value(const py::handle& value, std::int32_t row, const std::wstring& identifier,
                     std::string_view targetName) {
  try {
    return py::cast<Target>(value);
  } catch (const py::cast_error&) {
    throw cannot_convert(value, row, identifier, targetName);
  }
}

// The numbers take what the binding layer takes, but a value's own conversion (__float__,
// __index__, __int__: Python code) runs once and what it raises passes on as it is. The binding
// layer clears it and tries again, so a KeyboardInterrupt that arrived meanwhile was lost.
const PyNumberMethods* number_methods(const py::handle& value) { return Py_TYPE(value.ptr())->tp_as_number; }

double convert_double(const py::handle& value, std::int32_t row, const std::wstring& identifier) {
  PyObject* object = value.ptr();
  if (PyFloat_Check(object)) return PyFloat_AS_DOUBLE(object);
  const PyNumberMethods* number = number_methods(value);
  // An int's conversion is the interpreter's own unless a subclass defines __float__.
  const bool own = PyLong_Check(object)
                       ? number->nb_float != PyLong_Type.tp_as_number->nb_float
                       : number != nullptr && (number->nb_float != nullptr || number->nb_index != nullptr);
  if (!own && !PyLong_Check(object)) throw cannot_convert(value, row, identifier, "float");
  const double real = PyFloat_AsDouble(object);
  if (real == -1.0 && PyErr_Occurred() != nullptr) {
    if (own) throw py::error_already_set();
    PyErr_Clear();  // an int beyond a double
    throw cannot_convert(value, row, identifier, "float");
  }
  return real;
}

std::int32_t convert_int32(const py::handle& value, std::int32_t row, const std::wstring& identifier) {
  PyObject* object = value.ptr();
  const PyNumberMethods* number = number_methods(value);
  py::object integer;
  if (PyLong_Check(object)) {
    integer = py::reinterpret_borrow<py::object>(value);
  } else if (!PyFloat_Check(object) && number != nullptr && number->nb_index != nullptr) {
    integer = py::reinterpret_steal<py::object>(PyNumber_Index(object));
  } else if (!PyFloat_Check(object) && number != nullptr && number->nb_int != nullptr) {
    integer = py::reinterpret_steal<py::object>(PyNumber_Long(object));
  } else {
    throw cannot_convert(value, row, identifier, "a 32-bit int");
  }
  if (!integer) throw py::error_already_set();
  int overflow = 0;
  const long long result = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
  if (result == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  if (overflow != 0 || result < std::numeric_limits<std::int32_t>::min() ||
      result > std::numeric_limits<std::int32_t>::max()) {
    throw cannot_convert(value, row, identifier, "a 32-bit int");
  }
  return static_cast<std::int32_t>(result);
}

// The table add_values writes, with the identifier of each of its columns.
struct DictTable {
  std::shared_ptr<arrow::Table> table;
  std::vector<std::wstring> identifierNames;
};

// Everything here is checked and built before anything in the engine changes.
DictTable copyDictToDataFrame(VeltoAPI& api, const std::wstring& name, const py::dict& values,
                              const py::dict& mapping, const TransferOptions& options) {
  const std::vector<std::wstring> names = namesWithIndexDomain(api, {name});
  const std::vector<std::wstring> targets = mapped_names(mapping, names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    refuse_embedded_nul("add_values", "Identifier name mapped from " + wstring_to_utf8(names[i]), targets[i]);
  }
  MappedColumns mapped = createColumnMapping(api, createColumnOptions(names, targets, options));

  // The identifier's own record decides how values are written.
  const ColumnMapping& own = mapped.columns.at(static_cast<std::size_t>(mapped.valueColumns.at(0)));
  const std::string identifier = wstring_to_utf8(own.identifierName);
  if (!has_dictionary_value(own.identifierType)) {
    throw ZivozIzException(kModuleErrorCode, "[copyDictToDataFrame] Invalid identifier type " +
                                                 std::to_string(own.identifierType) + " for identifier '" +
                                                 identifier + "'");
  }
  const Py_ssize_t entries = PyDict_Size(values.ptr());
  if (entries > std::numeric_limits<std::int32_t>::max()) {
    throw ZivozIzException(kModuleErrorCode, "[copyDictToDataFrame] Dictionary has " +
                                                 std::to_string(entries) +
                                                 " entries; at most 2147483647 can be transferred");
  }

  arrow4cxx::ArrowTable builder;
  DictTable result;
  addWritableColumns(builder, mapped);
  for (const ColumnMapping& record : mapped.columns) {
    if (!record.writeColumn) {
      throw ZivozIzException(kModuleErrorCode, "[copyDictToDataFrame] No column of type " +
                                                   std::to_string(record.columnType) + " for identifier '" +
                                                   wstring_to_utf8(record.identifierName) + "'");
    }
    result.identifierNames.push_back(record.identifierName);
  }

  const auto indices = static_cast<Py_ssize_t>(mapped.indexColumns.size());
  auto index_record = [&](Py_ssize_t position) -> const ColumnMapping& {
    return mapped.columns[static_cast<std::size_t>(mapped.indexColumns[static_cast<std::size_t>(position)])];
  };
  arrow4cxx::WritableColumn& valueColumn = *own.writeColumn;
  const bool numeric =
      own.identifierType != kElementValuedType && own.identifierType != kStringIdentifierType;
  const bool integer = numeric && own.transferType == TransferType::Integer;

  std::int32_t row = 0;
  Py_ssize_t position = 0;
  PyObject* borrowedKey = nullptr;
  PyObject* borrowedValue = nullptr;
  while (PyDict_Next(values.ptr(), &position, &borrowedKey, &borrowedValue)) {
    // Held: the conversions below may run Python code that changes the dictionary.
    const auto key = py::reinterpret_borrow<py::object>(borrowedKey);
    const auto item = py::reinterpret_borrow<py::object>(borrowedValue);
    // A key that is no tuple is one item; () is the scalar's key.
    const bool isTuple = PyTuple_Check(key.ptr());
    const Py_ssize_t items = isTuple ? PyTuple_GET_SIZE(key.ptr()) : 1;
    if (items != indices) {
      throw ZivozIzException(kModuleErrorCode, "[copyDictToDataFrame] Key with " + std::to_string(items) +
                                                   " items on row " + std::to_string(row) +
                                                   " does not match the " + std::to_string(indices) +
                                                   " indices of identifier '" + identifier + "'");
    }
    // The engine step reads a row's index cells in order and passes the row over at the first one
    // that gives no element; a null date-time cell it reaches fails, after the identifier has been
    // emptied. Fail here instead when the row surely gets that far: every part before the cell
    // names an element, and a missing one is not filtered out.
    bool reached = true;
    for (Py_ssize_t j = 0; j < items; ++j) {
      const py::handle part = isTuple ? PyTuple_GET_ITEM(key.ptr(), j) : key.ptr();
      const ColumnMapping& index = index_record(j);
      checkKeyPart(part, index, row, identifier);
      arrow4cxx::WritableColumn& column = *index.writeColumn;
      const bool present = appendKeyToColumn(part, column, row);
      if (!present && reached && isCalendarIndex(index)) {
        // A str names no date; a reader of the null cell would add no text of its own.
        if (PyUnicode_Check(part.ptr())) throw keyPartRefusal(part, index, row, identifier);
        throw ZivozIzException(
            kModuleErrorCode,
            "[getElementFromRow] Error reading datetime element from row " + std::to_string(row) + ": ");
      }
      reached = reached && present && options.extendMode != ExtendMode::Filter;
    }

    bool written = false;
    if (integer) {
      written = valueColumn.setInt(row, convert_int32(item, row, own.identifierName));
    } else if (numeric) {
      written = valueColumn.setDouble(row, convert_double(item, row, own.identifierName));
    } else {
      const std::string text = convert_value<std::string>(item, row, own.identifierName, "str");
      // Labels keep their cleaning; a text would reach the engine cut.
      if (own.identifierType == kStringIdentifierType && has_embedded_nul(text)) {
        throw ZivozIzException(kModuleErrorCode, "[copyDictToDataFrame] Text on row " + std::to_string(row) +
                                                     " holds an embedded null character and cannot be "
                                                     "stored in identifier '" +
                                                     identifier + "'");
      }
      written = valueColumn.setString(row, text);
    }
    if (!written) {
      throw ZivozIzException(kModuleErrorCode, "[copyDictToDataFrame] Failed to append value on row " +
                                                   std::to_string(row) + " to identifier '" + identifier +
                                                   "': " + valueColumn.getErrorText());
    }
    ++row;
  }

  builder.finish(row);
  result.table = builder.getTable();
  return result;
}

}  // namespace

py::dict VeltoAPI::get_values(const std::wstring& name) {
  refuse_embedded_nul("get_values", "Identifier name", name);
  TableLayout layout;
  // Integers as doubles: a dictionary gives floats for them anyway, and every 64-bit value has one.
  const std::shared_ptr<arrow::Table> table =
      copyVeltoToDataframe(*this, {name}, TransferOptions{}, &layout, IntegerColumns::Double);
  return copyDataFrametoDict(table, layout);
}

void VeltoAPI::add_values(const std::wstring& name, py::dict values, py::dict options) {
  refuse_embedded_nul("add_values", "Identifier name", name);
  // One reading of the options serves both steps.
  const TransferOptions transfer = read_transfer_options(options);
  const py::dict mapping = mapping_dictionary(options);
  const DictTable table = copyDictToDataFrame(*this, name, values, mapping, transfer);
  copyDataframeToVelto(*this, table.table, table.identifierNames, transfer);
}

}  // namespace rezezez_ado
