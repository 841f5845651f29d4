#include "module/transfer/engine_to_table.h"

#include <arrow/array/builder_base.h>
#include <arrow/array/builder_binary.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "arrow4cxx/arrow_table.h"
#include "arrow4cxx/column_types.h"
#include "module/core/engine_codes.h"
#include "module/core/engine_slot.h"
#include "module/core/velto_exception.h"
#include "module/transfer/text_conversions.h"

namespace rezezez_ado {
namespace {

constexpr std::int32_t kMaxRows = std::numeric_limits<std::int32_t>::max();

// The handler's next value into its current cell; a read that failed raises instead of ending the
// column early, so a table is never returned short.
bool readNext(ColumnMapping& column) {
  IOHandler& handler = *column.handler;
  // A numeric cell is overwritten whole, so only a string cell needs the reset of nextCurrent.
  const bool hasRow =
      handler.stringStorage() ? handler.nextCurrent(nullptr) : handler.nextValue(handler.current(), nullptr);
  if (handler.readFailed()) {
    throw ZivozIzException(kModuleErrorCode, "[copyVeltoToDataframe] error copying data from VELTO: " +
                                                 firstLine(handler.errorMessage()));
  }
  return hasRow;
}

void checkRowCount(std::int32_t row) {
  if (row == kMaxRows) {
    throw ZivozIzException(kModuleErrorCode,
                           "[copyVeltoToDataframe] More than 2147483647 rows to read; a table holds at most "
                           "2147483647");
  }
}

// Rows written before the text columns' data is reserved from what those rows took.
constexpr std::int32_t kTextEstimateRows = 1024;

// Room for at least as many rows as the fullest value column has values, so that the fixed-width
// buffers are not grown by doubling on a long read; a count the engine cannot give reserves nothing.
// The count reserved, or 0.
int reserveRows(MappedColumns& mapped) {
  EngineInterface& engine = checked_engine_interface();
  int rows = 0;
  for (const int position : mapped.valueColumns) {
    const ColumnMapping& column = mapped.columns[static_cast<std::size_t>(position)];
    int count = 0;
    if (column.transferType != TransferType::None && column.handler->slicedDimension() != 0 &&
        engine.ValueCard(column.handler->handle(), &count) == 1) {
      rows = std::max(rows, count);
    }
  }
  if (rows <= 0) return 0;
  for (ColumnMapping& column : mapped.columns) {
    // A refused reservation shows again at the append that needs the room.
    if (column.writeColumn) static_cast<void>(column.writeColumn->arrayBuilder().Reserve(rows));
  }
  return rows;
}

// Once kTextEstimateRows rows are written, the text data of the expected rows at the bytes per row
// so far (with a little slack), so that the data buffers are not grown by doubling: each doubling
// copies the buffer and leaves the old one behind, which costs memory well beyond the table's.
void reserveTextData(MappedColumns& mapped, std::int32_t rowsWritten, int rowsExpected, bool& reserved) {
  if (reserved || rowsWritten < kTextEstimateRows) return;
  reserved = true;
  if (rowsExpected <= rowsWritten) return;
  for (ColumnMapping& column : mapped.columns) {
    if (!column.writeColumn) continue;
    auto* builder = dynamic_cast<arrow::StringBuilder*>(&column.writeColumn->arrayBuilder());
    if (builder == nullptr) continue;
    const double perRow = static_cast<double>(builder->value_data_length()) / rowsWritten;
    const double estimate = perRow * rowsExpected * 1.0625 + 64;
    const auto room = static_cast<std::int64_t>(
        std::min(estimate, static_cast<double>(arrow::StringBuilder::memory_limit())));
    // A refused reservation shows again at the append that needs the room.
    if (room > builder->value_data_capacity()) {
      static_cast<void>(builder->ReserveData(room - builder->value_data_length()));
    }
  }
}

std::int64_t tupleSizeOf(const ValueCell& cell) {
  return std::clamp<std::int64_t>(cell.tupleSize, 0, kMaxIndexPositions);
}

// Whether a's tuple orders before b's: entries compared as integers, the first difference
// deciding.
bool tupleBefore(const ValueCell& a, const ValueCell& b, std::int64_t size) {
  return std::lexicographical_compare(a.tuple, a.tuple + size, b.tuple, b.tuple + size);
}

bool sameTuple(const ValueCell& cell, const int* tuple, std::int64_t size) {
  return std::equal(tuple, tuple + size, cell.tuple);
}

// The row operations, through their quick forms where these take the row.
void appendElement(ColumnMapping& column, std::int32_t row, int element) {
  if (!column.appendKnownLabel(row, element)) column.appendElementToRow(row, element);
}

void appendValue(ColumnMapping& column, std::int32_t row) {
  if (!column.appendKnownValue(row)) column.appendValueToRow(row);
}

void appendElements(MappedColumns& mapped, std::int32_t row, const int* tuple) {
  for (std::size_t k = 0; k < mapped.indexColumns.size(); ++k) {
    appendElement(mapped.columns[static_cast<std::size_t>(mapped.indexColumns[k])], row, tuple[k]);
  }
}

// The identifier's default into the handler's current cell, written at `row`; the cell's own value
// is kept in `saved` meanwhile.
void appendDefault(ColumnMapping& column, std::int32_t row, ValueCell& saved) {
  IOHandler& handler = *column.handler;
  handler.saveCurrent(saved);
  const EngineValue& value = *handler.loadDefaultValue();
  switch (handler.storageType()) {
    case kStorageDouble:
      handler.setDoubleKeepInt(value.real);
      break;
    case kStorageInteger:
      handler.setIntKeepDouble(value.integer);
      break;
    case kStorageString: {
      // The engine's own text: copied at once, whole.
      const wchar_t* text = value.string.text;
      const std::wstring_view view = text ? std::wstring_view(text) : std::wstring_view();
      handler.current().reserveTextUnits(static_cast<int>(std::min<std::size_t>(view.size() + 1, kMaxRows)));
      handler.setText(view);
      break;
    }
    default:
      break;
  }
  column.appendValueToRow(row);
  handler.loadCurrent(saved);
}

// Scratch of writeFetchedRows, kept for the whole read.
struct ColumnBatch {
  std::vector<std::string_view> labels;  // index column k's labels from k * rows on
  std::vector<std::int64_t> bytes;       // of index column k's labels
  struct LabelTable {
    const std::string_view* labels;
    std::size_t size;
  };
  std::vector<LabelTable> known;  // index column k's labels by element
  std::vector<double> doubles;
  std::vector<std::int32_t> integers;
};

// The rows the value column's handler has fetched and not yet delivered, written column by column
// from `row` on for as long as every row would take the quick form of its row operations: labels
// met before, numbers of the handler's own storage (integers within 32 bits), writers of the plain
// kinds with room, rows within the table's bound. The table comes out as row by row, since the
// first row that needs more is left to the row operations. The rows written.
std::int32_t writeFetchedRows(MappedColumns& mapped, ColumnMapping& column, std::int32_t row,
                              ColumnBatch& batch) {
  IOHandler& handler = *column.handler;
  const std::size_t dimension = mapped.indexColumns.size();
  const std::int64_t stride = handler.slicedDimension();
  int n = static_cast<int>(
      std::min<std::int64_t>(handler.bufferedRows(), kMaxRows - static_cast<std::int64_t>(row)));
  if (n <= 0 || static_cast<std::int64_t>(dimension) > stride) return 0;
  if (column.typedWriter != column.writeColumn.get()) return 0;
  const int storage = handler.current().storageType;
  const bool integerStorage = storage == kStorageInteger || storage == kStorageBinary;
  const bool doubles = column.doubleWriter != nullptr && column.transferType == TransferType::Double &&
                       (storage == kStorageDouble || (integerStorage && !column.elementValued));
  const bool integers = column.intWriter != nullptr && column.transferType == TransferType::Integer &&
                        !column.elementValued && integerStorage;
  if (!doubles && !integers) return 0;
  for (std::size_t k = 0; k < dimension; ++k) {
    const ColumnMapping& index = mapped.columns[static_cast<std::size_t>(mapped.indexColumns[k])];
    if (index.stringWriter == nullptr || index.typedWriter != index.writeColumn.get()) return 0;
  }

  // The rows up to the first one that needs more.
  const int* tuples = handler.bufferedTuples();
  const EngineValue* values = handler.bufferedValues();
  const auto capacity = static_cast<std::size_t>(n);
  batch.labels.resize(dimension * capacity);
  batch.known.clear();
  for (std::size_t k = 0; k < dimension; ++k) {
    const auto& known = mapped.columns[static_cast<std::size_t>(mapped.indexColumns[k])].labelByElement;
    batch.known.push_back({known.data(), known.size()});
  }
  // Row by row, so that a row with a label not met yet ends the scan at once.
  std::string_view* labels = batch.labels.data();
  for (int r = 0; r < n; ++r) {
    const int* tuple = tuples + r * stride;
    bool met = true;
    for (std::size_t k = 0; k < dimension && met; ++k) {
      const ColumnBatch::LabelTable& known = batch.known[k];
      const auto slot = static_cast<std::size_t>(tuple[k]);
      met = slot < known.size && known.labels[slot].data() != nullptr;
      if (met) labels[k * capacity + static_cast<std::size_t>(r)] = known.labels[slot];
    }
    if (!met) {
      n = r;
      break;
    }
  }
  const auto rows = static_cast<std::size_t>(n);
  if (doubles) {
    batch.doubles.resize(rows);
    for (std::size_t r = 0; r < rows; ++r) {
      batch.doubles[r] = integerStorage ? static_cast<double>(values[r].integer) : values[r].real;
    }
  } else {
    batch.integers.resize(rows);
    for (int r = 0; r < n; ++r) {
      const std::int64_t value = values[r].integer;
      if (value < std::numeric_limits<std::int32_t>::min() ||
          value > std::numeric_limits<std::int32_t>::max()) {
        n = r;
        break;
      }
      batch.integers[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(value);
    }
  }
  if (n <= 0) return 0;
  batch.bytes.assign(dimension, 0);
  for (std::size_t k = 0; k < dimension; ++k) {
    const std::string_view* texts = labels + k * capacity;
    std::int64_t bytes = 0;
    for (int r = 0; r < n; ++r) bytes += static_cast<std::int64_t>(texts[r].size());
    batch.bytes[k] = bytes;
  }

  // Room first, grown as an append would grow it; a refusal is left to the row operations.
  for (std::size_t k = 0; k < dimension; ++k) {
    ColumnMapping& index = mapped.columns[static_cast<std::size_t>(mapped.indexColumns[k])];
    if (!index.writeColumn->arrayBuilder().Reserve(n).ok() ||
        !index.stringWriter->builder->ReserveData(batch.bytes[k]).ok() ||
        !index.stringWriter->takesNextRows(row, n, batch.bytes[k])) {
      return 0;
    }
  }
  if (!column.writeColumn->arrayBuilder().Reserve(n).ok()) return 0;
  const bool valueRoom =
      doubles ? column.doubleWriter->takesNextRows(row, n, 0) : column.intWriter->takesNextRows(row, n, 0);
  if (!valueRoom) return 0;

  // Every check passed: nothing below can refuse.
  for (std::size_t k = 0; k < dimension; ++k) {
    mapped.columns[static_cast<std::size_t>(mapped.indexColumns[k])].stringWriter->appendTakenRows(
        row, labels + k * capacity, n, batch.bytes[k]);
  }
  if (doubles) {
    column.doubleWriter->appendTakenRows(row, batch.doubles.data(), n, 0);
  } else {
    column.intWriter->appendTakenRows(row, batch.integers.data(), n, 0);
  }
  handler.takeBufferedRows(n);
  return n;
}

// One value column: every value is a row of its own, so nothing is merged.
std::int32_t writeSingleColumn(MappedColumns& mapped, int rowsExpected) {
  ColumnMapping& column = mapped.columns[static_cast<std::size_t>(mapped.valueColumns.front())];
  const ValueCell& current = column.handler->current();
  std::int32_t row = 0;
  bool textReserved = false;
  ColumnBatch batch;
  for (bool hasRow = readNext(column); hasRow; hasRow = readNext(column)) {
    checkRowCount(row);
    reserveTextData(mapped, row, rowsExpected, textReserved);
    appendElements(mapped, row, current.tuple);
    appendValue(column, row);
    ++row;
    row += writeFetchedRows(mapped, column, row, batch);
  }
  return row;
}

// Several value columns over one domain: each row is the smallest tuple any of them holds, with
// the values of every column at that tuple; ties go to the earlier column.
std::int32_t mergeColumns(MappedColumns& mapped, bool writeDefaults, int rowsExpected) {
  std::vector<ColumnMapping*> values;
  for (const int position : mapped.valueColumns) {
    ColumnMapping& column = mapped.columns[static_cast<std::size_t>(position)];
    column.hasRow = readNext(column);
    values.push_back(&column);
  }
  int rowTuple[kMaxIndexPositions] = {};
  bool textReserved = false;
  std::vector<char> pending(values.size(), 0);
  ValueCell saved(kStorageString, kTransferStringCapacity);
  std::int32_t row = 0;
  for (;;) {
    const ValueCell* smallest = nullptr;
    for (const ColumnMapping* column : values) {
      if (!column->hasRow) continue;
      const ValueCell& cell = column->handler->current();
      if (!smallest || tupleBefore(cell, *smallest, tupleSizeOf(cell))) smallest = &cell;
    }
    if (!smallest) break;
    checkRowCount(row);
    reserveTextData(mapped, row, rowsExpected, textReserved);
    const std::int64_t tupleSize = tupleSizeOf(*smallest);
    std::copy_n(smallest->tuple, tupleSize, rowTuple);
    appendElements(mapped, row, rowTuple);
    for (std::size_t n = 0; n < values.size(); ++n) {
      ColumnMapping& column = *values[n];
      pending[n] = 1;
      if (!column.hasRow || !sameTuple(column.handler->current(), rowTuple, tupleSize)) continue;
      appendValue(column, row);
      column.hasRow = readNext(column);
      pending[n] = 0;
    }
    if (writeDefaults) {
      for (std::size_t n = 0; n < values.size(); ++n) {
        if (pending[n]) appendDefault(*values[n], row, saved);
      }
    }
    ++row;
  }
  return row;
}

}  // namespace

std::shared_ptr<arrow::Table> copyVeltoToDataframe(TransferCatalog& catalog,
                                                   const std::vector<std::wstring>& names,
                                                   const TransferOptions& options, TableLayout* layout,
                                                   IntegerColumns integers) {
  const std::vector<std::wstring> allNames = namesWithIndexDomain(catalog, names);
  MappedColumns mapped = createColumnMapping(catalog, createColumnOptions(allNames, allNames, options));
  if (integers == IntegerColumns::Double) {
    for (const int position : mapped.valueColumns) {
      ColumnMapping& column = mapped.columns[static_cast<std::size_t>(position)];
      if (column.transferType == TransferType::Integer && !column.elementValued) {
        column.columnType = arrow4cxx::ColumnType::Double;
        column.transferType = TransferType::Double;
      }
    }
  }

  arrow4cxx::ArrowTable table;
  addWritableColumns(table, mapped);

  const int rowsExpected = reserveRows(mapped);
  std::int32_t rows = 0;
  if (mapped.valueColumns.size() == 1) {
    rows = writeSingleColumn(mapped, rowsExpected);
  } else if (!mapped.valueColumns.empty()) {
    rows = mergeColumns(mapped, options.writeDefaults, rowsExpected);
  }
  table.finish(rows);

  if (layout) {
    layout->indexColumns = mapped.indexColumns;
    layout->valueColumns = mapped.valueColumns;
    layout->identifierTypes.clear();
    for (const ColumnMapping& column : mapped.columns) {
      layout->identifierTypes.push_back(column.identifierType);
    }
  }
  return table.getTable();
}

}  // namespace rezezez_ado
