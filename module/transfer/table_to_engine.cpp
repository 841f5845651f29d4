#include "module/transfer/table_to_engine.h"

#include <arrow/array.h>
#include <arrow/chunked_array.h>
#include <arrow/table.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arrow4cxx/arrow_table.h"
#include "arrow4cxx/civil_date.h"
#include "arrow4cxx/column_types.h"
#include "module/core/embedded_nul.h"
#include "module/core/engine_codes.h"
#include "module/core/velto_exception.h"
#include "module/core/visible_text.h"
#include "module/transfer/label_cache.h"
#include "module/transfer/number_text.h"
#include "module/transfer/text_conversions.h"
#include "module/transfer/utf8_text.h"
#include "module/transfer/value_cell.h"

namespace rezezez_ado {
namespace {

namespace ColumnType = arrow4cxx::ColumnType;

constexpr std::int64_t kMaxTransferRows = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void fail(std::string message) { throw ZivozIzException(kModuleErrorCode, std::move(message)); }

[[noreturn]] void failCopy(const IOHandler& handler) {
  fail("[copyDataframeToVelto] error copying data to VELTO: " + firstLine(handler.errorMessage()));
}

// Sends what the handler holds; a failure it records, now or earlier, ends the transfer.
void flushChecked(IOHandler& handler) {
  if (!handler.flush()) failCopy(handler);
}

// The handler elements of the column are looked up or added in.
IOHandler& elementHandlerOf(const ColumnMapping& column) {
  return column.rangeHandler ? *column.rangeHandler : *column.handler;
}

// Whether row 0 would fail on the column's kind before any value is read: element columns of a
// kind that carries no element, and dates for a set that is no calendar.
bool refusesElements(const ColumnMapping& column) {
  switch (column.transferType) {
    case TransferType::String:
    case TransferType::Integer:
      return false;
    case TransferType::DateTime:
      return !elementHandlerOf(column).isCalendar();
    default:
      return true;
  }
}

bool refusesValues(const ColumnMapping& column) {
  if (column.transferType == TransferType::None) return true;
  return column.elementValued && refusesElements(column);
}

std::string numberText(double x) { return shortest_number_text(x); }
std::string numberText(std::uint64_t x) { return std::to_string(x); }

[[noreturn]] void failUnstorable(std::string_view valueText, std::int64_t row, const std::string& columnName,
                                 const std::wstring& identifier) {
  fail("[copyDataframeToVelto] Value " + std::string(valueText) + " on row " + std::to_string(row) +
       " of column '" + columnName + "' cannot be stored in identifier '" + wstring_to_utf8(identifier) +
       "'");
}

// Calls `onChunk` with each chunk of the column as an ArrayType and the number of rows before it,
// up to the first chunk of another type: the reader stops there too.
template <class ArrayType, class OnChunk>
void forEachChunk(const arrow::ChunkedArray& column, OnChunk onChunk) {
  std::int64_t rowsBefore = 0;
  for (const auto& chunk : column.chunks()) {
    if (chunk->type_id() != ArrayType::TypeClass::type_id) return;
    onChunk(static_cast<const ArrayType&>(*chunk), rowsBefore);
    rowsBefore += chunk->length();
  }
}

// Calls `onRefused` with each valid value of the column that `refused` picks and its row, in row
// order; the callers' `onRefused` throws, so the first such value ends the scan.
template <class ArrayType, class Refused, class OnRefused>
void scanColumn(const arrow::ChunkedArray& column, Refused refused, OnRefused onRefused) {
  forEachChunk<ArrayType>(column, [&](const ArrayType& array, std::int64_t rowsBefore) {
    const auto* values = array.raw_values();
    const bool hasNulls = array.null_count() != 0;
    for (std::int64_t i = 0; i < array.length(); ++i) {
      if (refused(values[i]) && (!hasNulls || array.IsValid(i))) onRefused(values[i], rowsBefore + i);
    }
  });
}

// What the cell's rounding refuses for integer storage.
bool outsideInteger(double x) noexcept { return !fitsInteger(x); }

// Values the transfer would take in and then refuse in the middle of the rows, found first: reals
// an integer identifier cannot hold, and uint64 values its reader refuses.
void scanUnstorableValues(const arrow::Table& table, const arrow4cxx::ColumnInfo& info,
                          const ColumnMapping& column, bool integerTarget) {
  const arrow::ChunkedArray& data = *table.column(info.index);
  const auto onRefused = [&](auto value, std::int64_t row) {
    failUnstorable(numberText(value), row, info.name, column.identifierName);
  };
  if (info.typeCode == ColumnType::UInt64) {
    scanColumn<arrow::UInt64Array>(
        data,
        [](std::uint64_t x) {
          return x > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        },
        onRefused);
  } else if (integerTarget && info.typeCode == ColumnType::Double) {
    scanColumn<arrow::DoubleArray>(data, outsideInteger, onRefused);
  } else if (integerTarget && info.typeCode == ColumnType::Float) {
    scanColumn<arrow::FloatArray>(
        data, [](float x) { return outsideInteger(x); },
        [&](float value, std::int64_t row) { onRefused(double{value}, row); });
  }
}

// The end of a refusal of a column's kind: its name and Arrow type. A dictionary column (a pandas
// categorical) is read by no transfer; its values' type may be.
std::string columnOfType(const arrow::Table& table, const arrow4cxx::ColumnInfo& info) {
  const arrow::DataType& type = *table.column(info.index)->type();
  std::string text = ": column '" + info.name + "' has Arrow type " + type.ToString();
  if (type.id() == arrow::Type::DICTIONARY) {
    text +=
        "; cast the column to " + static_cast<const arrow::DictionaryType&>(type).value_type()->ToString();
  }
  return text;
}

// Two columns for one identifier would leave one of them unread: the last value column would win,
// a second index column would be ignored.
void refuseSharedIdentifiers(const std::vector<ColumnOptions>& records) {
  std::unordered_map<std::wstring_view, const ColumnOptions*> columnOf;
  columnOf.reserve(records.size());
  for (const ColumnOptions& record : records) {
    const auto [earlier, added] = columnOf.emplace(record.identifierName, &record);
    if (!added) {
      fail("[copyDataframeToVelto] Columns '" + wstring_to_utf8(earlier->second->sourceName) + "' and '" +
           wstring_to_utf8(record.sourceName) + "' both go to identifier '" +
           wstring_to_utf8(record.identifierName) + "'");
    }
  }
}

// Calls `onRefused` with the row of each valid text of the column that holds a NUL, in row order;
// the callers' `onRefused` throws, so the first such text ends the scan.
template <class ArrayType, class OnRefused>
void scanTexts(const arrow::ChunkedArray& column, OnRefused onRefused) {
  forEachChunk<ArrayType>(column, [&](const ArrayType& array, std::int64_t rowsBefore) {
    const std::int64_t rows = array.length();
    // A chunk without rows need not have offsets to read.
    if (rows == 0) return;
    // Most chunks hold no NUL at all: one search over their bytes passes them.
    const auto* first = array.raw_data() + array.value_offset(0);
    const auto* last = array.raw_data() + array.value_offset(rows);
    if (std::find(first, last, 0) == last) return;
    for (std::int64_t i = 0; i < rows; ++i) {
      if (array.IsValid(i) && has_embedded_nul(array.GetView(i))) onRefused(rowsBefore + i);
    }
  });
}

// Calls `onText` with each valid, non-empty text of the column and its row, in row order: the
// texts a value column assigns.
template <class ArrayType, class OnText>
void forEachText(const arrow::ChunkedArray& column, OnText onText) {
  forEachChunk<ArrayType>(column, [&](const ArrayType& array, std::int64_t rowsBefore) {
    const bool hasNulls = array.null_count() != 0;
    for (std::int64_t i = 0; i < array.length(); ++i) {
      if (hasNulls && array.IsNull(i)) continue;
      const std::string_view text = array.GetView(i);
      if (!text.empty()) onText(text, rowsBefore + i);
    }
  });
}

// Whether `text` is certainly a number the cell's conversion takes: std::from_chars reads the same
// syntax more strictly (no blanks or '+' in front, no hexadecimal, no value out of range), so a text
// it reads whole is one. Anything else is left to that conversion.
template <class Number>
bool plainNumber(std::string_view text) noexcept {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

// Texts of a utf8 column that a numeric identifier would take in and then refuse in the middle of
// the rows: each is converted as the cell will convert it, and the first that is no number is
// refused, as the conversion refuses it (std::runtime_error), with its row, column and identifier
// in front of the conversion's own text. A text that is empty once its invalid bytes are dropped is
// passed over, as the rows pass it over. Columns of other types are not looked at.
void scanNumberTexts(const arrow::Table& table, const arrow4cxx::ColumnInfo& info,
                     const ColumnMapping& column, int storage) {
  const arrow::ChunkedArray& data = *table.column(info.index);
  std::wstring wide;  // one buffer for every text
  const auto check = [&](std::string_view text, std::int64_t row) {
    // Plain numbers pass here; only what is left pays for the checks below.
    if (storage == kStorageInteger ? plainNumber<int>(text) : plainNumber<double>(text)) return;
    if (holds_no_character(text)) return;
    try {
      if (storage == kStorageInteger) {
        utf8_to_int(text, wide);
      } else {
        utf8_to_double(text, wide);
      }
    } catch (const std::range_error&) {
      throw;  // the conversion to wide text ran out of memory: not the text's fault
    } catch (const std::runtime_error& e) {
      // The conversion's own error type; a runtime_error's text reaches Python up to a NUL and
      // only as valid UTF-8, so the column name is shown as visible text.
      throw std::runtime_error("[copyDataframeToVelto] Text on row " + std::to_string(row) + " of column '" +
                               visible_text(info.name) + "' cannot be stored in identifier '" +
                               wstring_to_utf8(column.identifierName) + "': " + e.what());
    }
  };
  if (info.typeCode == ColumnType::String) {
    forEachText<arrow::StringArray>(data, check);
  } else if (info.typeCode == ColumnType::LargeString) {
    forEachText<arrow::LargeStringArray>(data, check);
  }
}

// Timestamps beyond what a date-time holds, which the reader refuses while rows are written, as
// values and as calendar elements alike. Only a timestamp unit coarse enough to reach them
// (seconds) needs a look at the values; other columns are not looked at.
void scanDateTimes(const arrow::Table& table, const arrow4cxx::ColumnInfo& info,
                   const ColumnMapping& column) {
  if (info.typeCode != ColumnType::Timestamp) return;
  const arrow::ChunkedArray& data = *table.column(info.index);
  const auto unit = static_cast<std::size_t>(static_cast<const arrow::TimestampType&>(*data.type()).unit());
  constexpr std::array<const char*, 4> kUnitNames = {"s", "ms", "us", "ns"};
  const std::int64_t divisor = unit < arrow4cxx::timeUnitFactor.size() ? arrow4cxx::timeUnitFactor[unit] : 1;
  const auto beyond = [divisor](std::int64_t x) {
    return !arrow4cxx::fitsTm(arrow4cxx::floorDiv(x, divisor));
  };
  if (!beyond(std::numeric_limits<std::int64_t>::min()) &&
      !beyond(std::numeric_limits<std::int64_t>::max())) {
    return;
  }
  scanColumn<arrow::TimestampArray>(data, beyond, [&](std::int64_t value, std::int64_t row) {
    fail("[copyDataframeToVelto] Timestamp " + std::to_string(value) + " " +
         (unit < kUnitNames.size() ? kUnitNames[unit] : "") + " on row " + std::to_string(row) +
         " of column '" + info.name + "' cannot be stored in identifier '" +
         wstring_to_utf8(column.identifierName) + "': it is beyond what a date-time holds");
  });
}

// Texts a string identifier would take only up to their first NUL.
void scanEmbeddedNuls(const arrow::Table& table, const arrow4cxx::ColumnInfo& info,
                      const ColumnMapping& column) {
  const arrow::ChunkedArray& data = *table.column(info.index);
  const auto onRefused = [&](std::int64_t row) {
    fail("[copyDataframeToVelto] Text on row " + std::to_string(row) + " of column '" + info.name +
         "' holds an embedded null character and cannot be stored in identifier '" +
         wstring_to_utf8(column.identifierName) + "'");
  };
  if (info.typeCode == ColumnType::String) {
    scanTexts<arrow::StringArray>(data, onRefused);
  } else if (info.typeCode == ColumnType::LargeString) {
    scanTexts<arrow::LargeStringArray>(data, onRefused);
  }
}

// The column readers stop at a chunk without rows, so such chunks (as concatenating or filtering
// tables leaves behind) are dropped before the rows are read; no data is copied.
std::shared_ptr<arrow::Table> withoutEmptyChunks(const std::shared_ptr<arrow::Table>& table) {
  std::vector<std::shared_ptr<arrow::ChunkedArray>> columns = table->columns();
  bool dropped = false;
  for (std::shared_ptr<arrow::ChunkedArray>& column : columns) {
    arrow::ArrayVector chunks;
    for (const std::shared_ptr<arrow::Array>& chunk : column->chunks()) {
      if (chunk->length() != 0) chunks.push_back(chunk);
    }
    if (chunks.size() == column->chunks().size()) continue;
    column = std::make_shared<arrow::ChunkedArray>(std::move(chunks), column->type());
    dropped = true;
  }
  if (!dropped) return table;
  return arrow::Table::Make(table->schema(), std::move(columns), table->num_rows());
}

// Rows read from a column at once: a string index column reads and hashes their labels, starting
// the fetch of their cache slots before the first is looked up; a real value column reads them
// without a call per row.
constexpr std::int32_t kLookAheadRows = 64;

// One value column as the rows use it.
struct ValueTarget {
  ColumnMapping* column;
  IOHandler* handler;
  IOHandler* rangeHandler;    // null without one
  IOHandler* elementHandler;  // for element-valued columns: where elements are added; else null
  // A real column read kLookAheadRows at a time: the values from the current start and whether
  // each was read, as getValueFromRow reads them.
  bool readAhead = false;
  std::array<double, kLookAheadRows> values{};
  std::array<bool, kLookAheadRows> read{};
};

class TableWriter {
 public:
  TableWriter(MappedColumns& mapped, const TransferOptions& options)
      : mapped_(mapped), strict_(options.validate != 0) {
    // A set has no value per tuple: emptying it would drop its elements and every value over them,
    // and a row's element would be written as its value. "skip" passes such a column over, neither
    // emptied nor read; otherwise it fails before anything changes.
    for (const int position : mapped_.valueColumns) {
      const ColumnMapping& column = mapped_.columns[static_cast<std::size_t>(position)];
      if (column.identifierType != kRootSetType && column.identifierType != kSubsetType) {
        valueColumns_.push_back(position);
      } else if (strict_) {
        fail("[copyDataframeToVelto] Set " + wstring_to_utf8(column.identifierName) +
             " cannot take values from column '" + wstring_to_utf8(column.columnName) + "'");
      }
    }
  }

  // Everything row 0 or the scan would refuse, raised before any identifier is emptied. Value
  // columns that "skip" passes over are left out of the rows. The scans look at every valid cell of
  // a column, also on rows the write then passes over (a null or blank label, a label "filter"
  // drops): what is refused does not depend on which labels the sets hold.
  void checkColumns(const arrow::Table& table, const std::vector<arrow4cxx::ColumnInfo>& infos) {
    for (const int position : mapped_.indexColumns) {
      const auto p = static_cast<std::size_t>(position);
      const ColumnMapping& column = mapped_.columns[p];
      if (refusesElements(column)) {
        fail("[getElementFromRow] Unexpected transfer-type " + std::to_string(column.transferType) +
             " while reading element from row 0" + columnOfType(table, infos[p]));
      }
    }
    for (const int position : valueColumns_) {
      const auto p = static_cast<std::size_t>(position);
      ColumnMapping& column = mapped_.columns[p];
      if (!refusesValues(column)) {
        targets_.push_back({&column,
                            column.handler.get(),
                            column.rangeHandler.get(),
                            column.elementValued ? &elementHandlerOf(column) : nullptr,
                            false,
                            {},
                            {}});
      } else if (strict_) {
        fail("[getValueFromRow] Unexpected transfer-type " + std::to_string(column.transferType) +
             " while reading value from row 0" + columnOfType(table, infos[p]));
      }
    }
    for (const int position : mapped_.indexColumns) {
      const auto p = static_cast<std::size_t>(position);
      scanUnstorableValues(table, infos[p], mapped_.columns[p], false);
      scanDateTimes(table, infos[p], mapped_.columns[p]);
    }
    for (const ValueTarget& target : targets_) {
      const auto p = static_cast<std::size_t>(target.column - mapped_.columns.data());
      const int storage = target.handler->storageType();
      const bool plainValue = !target.column->elementValued;
      scanUnstorableValues(table, infos[p], *target.column, plainValue && storage == kStorageInteger);
      if (plainValue && storage == kStorageString) scanEmbeddedNuls(table, infos[p], *target.column);
      if (plainValue && (storage == kStorageDouble || storage == kStorageInteger)) {
        scanNumberTexts(table, infos[p], *target.column, storage);
      }
      scanDateTimes(table, infos[p], *target.column);
    }
  }

  // Without rows every value column is a target; none is read.
  void takeAllValueColumns() {
    for (const int position : valueColumns_) {
      ColumnMapping& column = mapped_.columns[static_cast<std::size_t>(position)];
      targets_.push_back({&column, column.handler.get(), column.rangeHandler.get(), nullptr, false, {}, {}});
    }
  }

  void emptyValueIdentifiers() {
    for (const int position : valueColumns_) {
      IOHandler& handler = *mapped_.columns[static_cast<std::size_t>(position)].handler;
      if (handler.emptyIdentifier() != 1) {
        handler.captureError();
        failCopy(handler);
      }
    }
  }

  void writeRows(std::int32_t rows) {
    for (const int position : mapped_.indexColumns) {
      ColumnMapping& column = mapped_.columns[static_cast<std::size_t>(position)];
      IndexSource& index = indexes_.emplace_back();
      index.column = &column;
      index.handler = column.handler.get();
      index.elementHandler = &elementHandlerOf(column);
      if (column.transferType == TransferType::String) {
        index.labels.resize(kLookAheadRows);
        index.hashes.resize(kLookAheadRows);
        index.cached.resize(kLookAheadRows);
      }
    }
    for (ValueTarget& target : targets_) {
      target.readAhead = target.column->transferType == TransferType::Double && !target.column->elementValued;
    }
    const std::size_t dimension = indexes_.size();
    std::array<int, kMaxIndexPositions> tuple{};
    for (std::int32_t start = 0; start < rows; start += kLookAheadRows) {
      const std::int32_t end = start + std::min(kLookAheadRows, rows - start);
      for (IndexSource& index : indexes_) readLabels(index, start, end - start);
      for (ValueTarget& target : targets_) readValues(target, start, end - start);
      for (std::int32_t row = start; row < end; ++row) writeRow(row, start, tuple, dimension);
    }
  }

  // One row: its tuple, then each value column's cell queued.
  void writeRow(std::int32_t row, std::int32_t start, std::array<int, kMaxIndexPositions>& tuple,
                std::size_t dimension) {
    if (!readTuple(row, start, tuple)) return;
    for (ValueTarget& target : targets_) {
      ValueCell& cell = target.handler->current();
      bool hasValue = false;
      if (target.readAhead) {
        // getValueFromRow of a real column, the value read already.
        const auto ahead = static_cast<std::size_t>(row - start);
        hasValue = target.read[ahead];
        if (cell.storageType == kStorageDouble) {
          cell.value.real = target.values[ahead];
        } else {
          cell.setFromDouble(target.values[ahead]);
        }
      } else {
        hasValue = target.column->getValueFromRow(row, cell, strict_);
      }
      // An element that extend could not add stops the transfer, as a failed flush does.
      if (target.elementHandler != nullptr && target.elementHandler->errorCode() != 0) {
        failCopy(*target.elementHandler);
      }
      if (!hasValue) continue;
      // After the read: looking up an element may use the handler's own cell.
      std::copy_n(tuple.data(), dimension, cell.tuple);
      const int storage = target.handler->storageType();
      EngineValue* value = cell.storageType == storage ? &cell.value : cell.as(storage);
      if (!target.handler->queueValue(cell, value, false)) {
        // With a tuple the refusal came from sending queued rows (a long text goes alone, after
        // them): the engine's text says why, as after any flush.
        if (target.handler->slicedDimension() != 0) failCopy(*target.handler);
        if (strict_) {
          fail("[copyDataframeToVelto] Failed to assign value on row " + std::to_string(row) +
               " to identifier '" + wstring_to_utf8(target.column->identifierName) + "'");
        }
      }
      if (target.handler->batchFull()) flushBatch(target);
    }
  }

  // What the handlers still hold, each checked: index sets first, then per value column its range
  // set before its values.
  void finish() {
    for (IndexSource& index : indexes_) flushChecked(*index.handler);
    for (ValueTarget& target : targets_) {
      if (target.rangeHandler != nullptr) flushChecked(*target.rangeHandler);
      flushChecked(*target.handler);
    }
  }

 private:
  struct IndexSource {
    ColumnMapping* column = nullptr;
    IOHandler* handler = nullptr;
    IOHandler* elementHandler = nullptr;
    // The labels of the rows from the current start, their hashes and the elements the column's
    // cache held for them then (kNotCached: none); empty when the column is read row by row.
    std::vector<std::string_view> labels;
    std::vector<std::uint64_t> hashes;
    std::vector<std::int64_t> cached;
  };
  static constexpr std::int64_t kNotCached = -1;

  // The labels of `count` rows from `start`, hashed, and the elements the column's cache holds for
  // them (a reader without text leaves the column to the rows).
  static void readLabels(IndexSource& index, std::int32_t start, std::int32_t count) {
    if (index.labels.empty()) return;
    if (!index.column->readColumn->getStrings(start, count, index.labels.data())) {
      index.labels.clear();
      index.hashes.clear();
      return;
    }
    const LabelCache& cache = index.column->labelCache;
    for (std::int32_t i = 0; i < count; ++i) {
      index.hashes[i] = LabelCache::hashOf(index.labels[i]);
      cache.prefetch(index.hashes[i]);
    }
    // Searched together, so that the searches wait for memory side by side rather than one per
    // row. A cached element never changes, so a row may take it as its own lookup would.
    for (std::int32_t i = 0; i < count; ++i) {
      const int* element = cache.find(index.labels[i], index.hashes[i]);
      index.cached[i] = element != nullptr ? *element : kNotCached;
      // A label the column has not met yet is asked of the handler's own cache when its row comes.
      if (element == nullptr) index.elementHandler->prefetchUtf8Name(index.hashes[i]);
    }
  }

  // The values of `count` rows from `start` (a reader that refuses reals leaves the column to the
  // rows).
  static void readValues(ValueTarget& target, std::int32_t start, std::int32_t count) {
    if (target.readAhead &&
        !target.column->readColumn->getDoubles(start, count, target.values.data(), target.read.data())) {
      target.readAhead = false;
    }
  }

  // The row's elements, one per index column; false passes the row over.
  bool readTuple(std::int32_t row, std::int32_t start, std::array<int, kMaxIndexPositions>& tuple) {
    for (std::size_t k = 0; k < indexes_.size(); ++k) {
      IndexSource& index = indexes_[k];
      const auto ahead = static_cast<std::size_t>(row - start);
      int element = 0;
      if (index.labels.empty()) {
        element = index.column->getElementFromRow(row);
      } else if (index.cached[ahead] != kNotCached) {
        // Only a row read through elementOfLabel fills the cache, so the column is prepared.
        element = static_cast<int>(index.cached[ahead]);
      } else {
        element = index.column->elementOfLabel(index.labels[ahead], index.hashes[ahead]);
      }
      if (index.elementHandler->errorCode() != 0) failCopy(*index.elementHandler);
      if (element == 0) return false;
      tuple[k] = element;
    }
    return true;
  }

  // A full batch: the elements its tuples use join their sets first.
  void flushBatch(ValueTarget& target) {
    for (IndexSource& index : indexes_) flushChecked(*index.handler);
    if (target.rangeHandler != nullptr) flushChecked(*target.rangeHandler);
    flushChecked(*target.handler);
  }

  MappedColumns& mapped_;
  const bool strict_;
  std::vector<int> valueColumns_;  // the value columns written: mapped_'s without sets
  std::vector<IndexSource> indexes_;
  std::vector<ValueTarget> targets_;
};

}  // namespace

void copyDataframeToVelto(TransferCatalog& catalog, const std::shared_ptr<arrow::Table>& input,
                          const std::vector<std::wstring>& identifierNames, const TransferOptions& options) {
  const std::shared_ptr<arrow::Table> table = withoutEmptyChunks(input);
  if (table->num_rows() > kMaxTransferRows) {
    fail("[copyDataframeToVelto] Table has " + std::to_string(table->num_rows()) + " rows; at most " +
         std::to_string(kMaxTransferRows) + " can be transferred");
  }
  arrow4cxx::ArrowTable source;
  source.setTable(table);
  source.setSchema(table->schema());
  const std::vector<arrow4cxx::ColumnInfo> infos = source.getColumnInfo();

  std::vector<std::wstring> sourceNames;
  sourceNames.reserve(infos.size());
  for (const arrow4cxx::ColumnInfo& info : infos) sourceNames.push_back(utf8_to_wstring(info.name));
  const std::vector<ColumnOptions> records = createColumnOptions(sourceNames, identifierNames, options);
  refuseSharedIdentifiers(records);
  MappedColumns mapped = createColumnMapping(catalog, records);
  for (std::size_t i = 0; i < mapped.columns.size(); ++i) {
    mapped.columns[i].transferType = transferTypeFromColumnType(infos[i].typeCode);
  }

  const std::int32_t rows = static_cast<std::int32_t>(table->num_rows());
  TableWriter writer(mapped, options);
  if (rows > 0) {
    writer.checkColumns(*table, infos);
  } else {
    writer.takeAllValueColumns();
  }
  if (!options.update) writer.emptyValueIdentifiers();

  for (std::size_t i = 0; i < mapped.columns.size(); ++i) {
    auto reader = source.getReadableColumn(static_cast<std::int32_t>(i));
    // A column no reader takes is refused by the checks above or passed over; it still gets one.
    mapped.columns[i].readColumn = reader ? std::move(reader) : std::make_shared<arrow4cxx::ReadableColumn>();
  }
  writer.writeRows(rows);
  writer.finish();
}

}  // namespace rezezez_ado
