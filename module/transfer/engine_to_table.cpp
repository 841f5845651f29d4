#include "module/transfer/engine_to_table.h"

#include <arrow/array/builder_base.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "arrow4cxx/arrow_table.h"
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

// Room for at least as many rows as the fullest value column has values, so that the fixed-width
// buffers are not grown by doubling on a long read; a count the engine cannot give reserves nothing.
void reserveRows(MappedColumns& mapped) {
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
  if (rows <= 0) return;
  for (ColumnMapping& column : mapped.columns) {
    // A refused reservation shows again at the append that needs the room.
    if (column.writeColumn) static_cast<void>(column.writeColumn->arrayBuilder().Reserve(rows));
  }
}

// Missing index names of the shared domain go in front, in domain order; the caller's stay put.
std::vector<std::wstring> namesWithIndices(TransferCatalog& catalog, const std::vector<std::wstring>& names) {
  const std::vector<std::wstring> domain = catalog.getSharedIndexDomain(names);
  std::vector<std::wstring> all;
  for (const std::wstring& index : domain) {
    if (std::find(names.begin(), names.end(), index) == names.end()) all.push_back(index);
  }
  all.insert(all.end(), names.begin(), names.end());
  return all;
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

void appendElements(MappedColumns& mapped, std::int32_t row, const int* tuple) {
  for (std::size_t k = 0; k < mapped.indexColumns.size(); ++k) {
    mapped.columns[static_cast<std::size_t>(mapped.indexColumns[k])].appendElementToRow(row, tuple[k]);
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

// One value column: every value is a row of its own, so nothing is merged.
std::int32_t writeSingleColumn(MappedColumns& mapped) {
  ColumnMapping& column = mapped.columns[static_cast<std::size_t>(mapped.valueColumns.front())];
  const ValueCell& current = column.handler->current();
  std::int32_t row = 0;
  for (bool hasRow = readNext(column); hasRow; hasRow = readNext(column)) {
    checkRowCount(row);
    appendElements(mapped, row, current.tuple);
    column.appendValueToRow(row);
    ++row;
  }
  return row;
}

// Several value columns over one domain: each row is the smallest tuple any of them holds, with
// the values of every column at that tuple; ties go to the earlier column.
std::int32_t mergeColumns(MappedColumns& mapped, bool writeDefaults) {
  std::vector<ColumnMapping*> values;
  for (const int position : mapped.valueColumns) {
    ColumnMapping& column = mapped.columns[static_cast<std::size_t>(position)];
    column.hasRow = readNext(column);
    values.push_back(&column);
  }
  int rowTuple[kMaxIndexPositions] = {};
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
    const std::int64_t tupleSize = tupleSizeOf(*smallest);
    std::copy_n(smallest->tuple, tupleSize, rowTuple);
    appendElements(mapped, row, rowTuple);
    for (std::size_t n = 0; n < values.size(); ++n) {
      ColumnMapping& column = *values[n];
      pending[n] = 1;
      if (!column.hasRow || !sameTuple(column.handler->current(), rowTuple, tupleSize)) continue;
      column.appendValueToRow(row);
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
                                                   const TransferOptions& options, TableLayout* layout) {
  const std::vector<std::wstring> allNames = namesWithIndices(catalog, names);
  MappedColumns mapped = createColumnMapping(catalog, createColumnOptions(allNames, allNames, options));

  arrow4cxx::ArrowTable table;
  for (std::size_t n = 0; n < mapped.columns.size(); ++n) {
    ColumnMapping& column = mapped.columns[n];
    const arrow4cxx::ColumnInfo info{static_cast<std::int32_t>(n), column.identifierType, column.columnType,
                                     wstring_to_utf8(column.columnName)};
    arrow4cxx::DefaultValue noDefault;
    noDefault.size = -1;
    noDefault.kind = 2;
    column.writeColumn = table.addWritableColumn(info, noDefault);
  }

  reserveRows(mapped);
  std::int32_t rows = 0;
  if (mapped.valueColumns.size() == 1) {
    rows = writeSingleColumn(mapped);
  } else if (!mapped.valueColumns.empty()) {
    rows = mergeColumns(mapped, options.writeDefaults);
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
