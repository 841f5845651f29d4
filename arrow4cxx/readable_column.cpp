/*
 * Readers that hand out one column's values row by row. The base ReadableColumn refuses every
 * getter, recording a text that getErrorText copies out; each typed reader overrides only the
 * getters its Arrow type supports. All typed readers go through a ChunkCursor, which walks the
 * column's chunks forward only. It turns a table row into a row of the current chunk and refuses
 * rows that are null, behind it or past the end, so rows must be asked in non-decreasing order.
 * Date-time readers turn stored values into whole seconds and fill an exchange record through
 * secondsToTm.
 */
#include "arrow4cxx/readable_column.h"

#include <arrow/array.h>
#include <arrow/chunked_array.h>
#include <arrow/table.h>
#include <arrow/util/decimal.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "arrow4cxx/civil_date.h"

namespace arrow4cxx {

namespace {

constexpr const char* kNotDateTime = "Column is not an timestamp column";
constexpr const char* kNotString = "Column is not an string column";
constexpr const char* kNotDouble = "Column is not an double column";
constexpr const char* kNotBool = "Column is not a bool column";
constexpr const char* kNotInteger = "Column is not an integer column";
// Set by getInt when a uint64 or decimal value lies beyond the int64 range.
constexpr const char* kBeyondInt64 = "Column value does not fit a signed 64-bit integer";
constexpr const char* kBeyondDateTime = "Column value out of range for a date-time";

// Room for the longest text a getter stores, taken once so that storing one never allocates.
constexpr std::size_t kErrorTextRoom = std::string_view(kBeyondInt64).size();

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

ReadableColumn::ReadableColumn() { errorText.reserve(kErrorTextRoom); }

ReadableColumn::~ReadableColumn() = default;

// The base reader leaves seconds and fields as they were, unlike the typed date-time readers.
bool ReadableColumn::getDateTime(std::int64_t, double&, const std::tm*&) {
  errorText = kNotDateTime;
  return false;
}

std::int32_t ReadableColumn::getString(std::int64_t, const char*&) {
  errorText = kNotString;
  return 0;
}

// The batch getters store no text on refusal; only their false result tells the caller.
bool ReadableColumn::getStrings(std::int64_t, std::int32_t, std::string_view*) { return false; }

bool ReadableColumn::getDoubles(std::int64_t, std::int32_t, double*, bool*) { return false; }

bool ReadableColumn::getDouble(std::int64_t, double&) {
  errorText = kNotDouble;
  return false;
}

bool ReadableColumn::getBool(std::int64_t, bool&) {
  errorText = kNotBool;
  return false;
}

bool ReadableColumn::getInt(std::int64_t, std::int64_t&) {
  errorText = kNotInteger;
  return false;
}

bool ReadableColumn::isNull(std::int64_t) { return false; }

// A copy of the last refusal's text; a later successful call does not clear it.
std::string ReadableColumn::getErrorText() const { return errorText; }

template <class ArrayType>
ChunkCursor<ArrayType>::ChunkCursor(std::shared_ptr<arrow::Table> table_, std::int32_t columnIndex_)
    : table(std::move(table_)), columnIndex(columnIndex_) {
  // A null table or an index outside its columns leaves column empty, and no chunk is taken.
  if (table && columnIndex >= 0 && columnIndex < table->num_columns()) column = table->column(columnIndex);
  if (column && column->num_chunks() > 0) takeChunk();
}

template <class ArrayType>
void ChunkCursor<ArrayType>::takeChunk() noexcept {
  const std::shared_ptr<arrow::Array>& next = column->chunk(chunkIndex);
  // A column of another Arrow type has no rows for this reader rather than misread ones.
  if (!next || next->type_id() != ArrayType::TypeClass::type_id) {
    chunk.reset();
    chunkLength = 0;
    return;
  }
  // The type id check above guarantees the downcast matches the chunk's real class.
  chunk = std::static_pointer_cast<ArrayType>(next);
  chunkLength = chunk->length();
  // The array classes read here have no other way to be null than their bits.
  validity = chunk->null_bitmap_data();
  validityOffset = chunk->offset();
}

template <class ArrayType>
bool ChunkCursor<ArrayType>::seek(std::int64_t row, std::int64_t& relativeRow) noexcept {
  // Most rows are in the current chunk: one comparison (a row before the chunk wraps to a large
  // unsigned offset and takes the path below).
  const auto inChunk = static_cast<std::uint64_t>(row) - static_cast<std::uint64_t>(rowsBefore);
  // Example with rowsBefore 100 and chunkLength 50: row 120 gives inChunk 20, read at relative row
  // 20; row 90 wraps to a huge value and falls through.
  if (inChunk < static_cast<std::uint64_t>(chunkLength)) {
    const auto at = static_cast<std::int64_t>(inChunk);
    if (!isValid(at)) return false;
    relativeRow = at;
    return true;
  }
  // A row before the current chunk is behind a forward-only reader. Tested before subtracting, so
  // that no row, however negative, can wrap around to one far ahead.
  if (chunkLength == 0 || row < rowsBefore) return false;
  // From here row counts from the start of the current chunk; for row 160 it becomes 60, then the
  // loop moves past the 50-row chunk to rowsBefore 150 and row 10.
  row -= rowsBefore;
  // Each pass drops the current chunk and takes the next; after the last chunk chunkLength stays
  // 0, which ends the loop and refuses the row.
  while (chunkLength != 0 && row >= chunkLength) {
    rowsBefore += chunkLength;
    row -= chunkLength;
    chunkLength = 0;
    chunk.reset();
    ++chunkIndex;
    if (chunkIndex < column->num_chunks()) takeChunk();
  }
  // A null row is refused here after the cursor has moved to its chunk, which isNull relies on.
  if (chunkLength == 0 || !isValid(row)) return false;
  relativeRow = row;
  return true;
}

template <class ArrayType>
bool ChunkCursor<ArrayType>::isNull(std::int64_t row) noexcept {
  std::int64_t at = 0;
  if (seek(row, at)) return false;
  // A refused seek leaves the cursor on the chunk that holds the row, if any.
  const auto inChunk = static_cast<std::uint64_t>(row) - static_cast<std::uint64_t>(rowsBefore);
  // True only for a row inside the current chunk that seek refused, that is one marked null; a row
  // past the end or behind the chunk is not null.
  return inChunk < static_cast<std::uint64_t>(chunkLength);
}

template <class ArrayType>
ReadableColumnInteger<ArrayType>::ReadableColumnInteger(std::shared_ptr<arrow::Table> table,
                                                        std::int32_t columnIndex)
    : cursor(std::move(table), columnIndex) {}

template <class ArrayType>
bool ReadableColumnInteger<ArrayType>::isNull(std::int64_t row) {
  return cursor.isNull(row);
}

template <class ArrayType>
bool ReadableColumnInteger<ArrayType>::getInt(std::int64_t row, std::int64_t& value) {
  using Stored = typename ArrayType::value_type;
  static_assert(std::is_integral_v<Stored>);
  std::int64_t at = 0;
  if (!cursor.seek(row, at)) return false;
  // Value reads the chunk at its relative row; Stored is the array's own width, such as uint8_t
  // for UInt8.
  const Stored stored = cursor.chunk->Value(at);
  // Only uint64 can exceed int64: 2^63 and above are refused, while every other stored type
  // converts exactly.
  if constexpr (std::is_same_v<Stored, std::uint64_t>) {
    if (stored > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      errorText = kBeyondInt64;
      return false;
    }
  }
  value = static_cast<std::int64_t>(stored);
  return true;
}

template <class ArrayType>
ReadableColumnReal<ArrayType>::ReadableColumnReal(std::shared_ptr<arrow::Table> table,
                                                  std::int32_t columnIndex)
    : cursor(std::move(table), columnIndex) {}

template <class ArrayType>
bool ReadableColumnReal<ArrayType>::isNull(std::int64_t row) {
  return cursor.isNull(row);
}

template <class ArrayType>
bool ReadableColumnReal<ArrayType>::getDouble(std::int64_t row, double& value) {
  std::int64_t at = 0;
  if (!cursor.seek(row, at)) return false;
  value = static_cast<double>(cursor.chunk->Value(at));
  return true;
}

template <class ArrayType>
bool ReadableColumnReal<ArrayType>::getDoubles(std::int64_t row, std::int32_t count, double* values,
                                               bool* read) {
  // values and read must each hold count entries; entry i is table row row + i, and the result is
  // true whatever was read.
  std::int32_t i = 0;
  while (i < count) {
    std::int64_t at = 0;
    if (!cursor.seek(row + i, at)) {
      // A refused row, whether null, behind the cursor or past the end, reads as 0 with read
      // false.
      values[i] = 0;
      read[i++] = false;
      continue;
    }
    // The rest of the chunk's rows without a seek each.
    const auto* stored = cursor.chunk->raw_values();
    // The loop stops at the bound lastInChunk gives; the outer seek then carries on from the next
    // row.
    for (const std::int32_t end = cursor.lastInChunk(at, i, count); i < end; ++i, ++at) {
      // Nulls inside the run are caught here, since no seek checks them.
      read[i] = cursor.isValid(at);
      values[i] = read[i] ? static_cast<double>(stored[at]) : 0;
    }
  }
  return true;
}

template <class ArrayType>
ReadableColumnText<ArrayType>::ReadableColumnText(std::shared_ptr<arrow::Table> table,
                                                  std::int32_t columnIndex)
    : cursor(std::move(table), columnIndex) {}

template <class ArrayType>
bool ReadableColumnText<ArrayType>::isNull(std::int64_t row) {
  return cursor.isNull(row);
}

template <class ArrayType>
std::int32_t ReadableColumnText<ArrayType>::getString(std::int64_t row, const char*& data) {
  std::int64_t at = 0;
  if (!cursor.seek(row, at)) return 0;
  // GetView points into the chunk's buffer, so data stays readable only while the table's data
  // lives; a refused row returns 0 and leaves data unchanged.
  const std::string_view view = cursor.chunk->GetView(at);
  data = view.data();
  return static_cast<std::int32_t>(view.size());
}

template <class ArrayType>
bool ReadableColumnText<ArrayType>::getStrings(std::int64_t row, std::int32_t count,
                                               std::string_view* views) {
  std::int32_t i = 0;
  while (i < count) {
    std::int64_t at = 0;
    if (!cursor.seek(row + i, at)) {
      views[i++] = {};
      continue;
    }
    // The rest of the chunk's rows without a seek each; the length as getString gives it.
    const ArrayType& chunk = *cursor.chunk;
    for (const std::int32_t end = cursor.lastInChunk(at, i, count); i < end; ++i, ++at) {
      const std::string_view view = cursor.isValid(at) ? chunk.GetView(at) : std::string_view();
      const auto length = static_cast<std::int32_t>(view.size());
      // A null row and an empty value both give an empty view, as getString returns 0 for both.
      views[i] = length > 0 ? view.substr(0, static_cast<std::size_t>(length)) : std::string_view();
    }
  }
  return true;
}

ReadableColumnBool::ReadableColumnBool(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex)
    : cursor(std::move(table), columnIndex) {}

bool ReadableColumnBool::isNull(std::int64_t row) { return cursor.isNull(row); }

bool ReadableColumnBool::getBool(std::int64_t row, bool& value) {
  std::int64_t at = 0;
  if (!cursor.seek(row, at)) return false;
  value = cursor.chunk->Value(at);
  return true;
}

ReadableColumnDecimal128::ReadableColumnDecimal128(std::shared_ptr<arrow::Table> table,
                                                   std::int32_t columnIndex, std::int32_t scale_)
    : cursor(std::move(table), columnIndex), scale(scale_) {}

bool ReadableColumnDecimal128::isNull(std::int64_t row) { return cursor.isNull(row); }

bool ReadableColumnDecimal128::getDouble(std::int64_t row, double& value) {
  std::int64_t at = 0;
  if (!cursor.seek(row, at)) return false;
  value = arrow::Decimal128(cursor.chunk->GetValue(at)).ToDouble(scale);
  return true;
}

bool ReadableColumnDecimal128::getInt(std::int64_t row, std::int64_t& value) {
  std::int64_t at = 0;
  if (!cursor.seek(row, at)) return false;
  const arrow::Decimal128 stored(cursor.chunk->GetValue(at));
  // Checked here, because the conversion's own refusal builds an error status on the heap.
  if (stored < std::numeric_limits<std::int64_t>::min() ||
      stored > std::numeric_limits<std::int64_t>::max()) {
    errorText = kBeyondInt64;
    return false;
  }
  return stored.ToInteger<std::int64_t>(&value).ok();
}

template <class ArrayType>
ReadableColumnDateTime<ArrayType>::ReadableColumnDateTime(std::shared_ptr<arrow::Table> table,
                                                          std::int32_t columnIndex, std::int64_t divisor_)
    // A unit count below 1 per second would divide by zero or flip the sign; read such values as seconds.
    : divisor(divisor_ > 0 ? divisor_ : 1), cursor(std::move(table), columnIndex) {}

template <class ArrayType>
bool ReadableColumnDateTime<ArrayType>::isNull(std::int64_t row) {
  return cursor.isNull(row);
}

template <class ArrayType>
bool ReadableColumnDateTime<ArrayType>::getDateTime(std::int64_t row, double& seconds,
                                                    const std::tm*& fields) {
  // Set before the seek, so fields points at this reader's record even on refusal, when it still
  // holds whatever the last successful call wrote.
  fields = &record;
  std::int64_t at = 0;
  if (!cursor.seek(row, at)) return false;
  constexpr std::int64_t kSecondsPerValue =
      std::is_same_v<ArrayType, arrow::Date32Array> ? kSecondsPerDay : 1;
  // Floor division keeps an instant before 1970 in its own second: -1 ms is 23:59:59 of the day before.
  const std::int64_t instant =
      floorDiv(static_cast<std::int64_t>(cursor.chunk->Value(at)), divisor) * kSecondsPerValue;
  if (!secondsToTm(instant, record)) {
    errorText = kBeyondDateTime;
    return false;
  }
  seconds = static_cast<double>(instant);
  return true;
}

ReadableColumnTimestamp::ReadableColumnTimestamp(std::shared_ptr<arrow::Table> table,
                                                 std::int32_t columnIndex, std::int64_t divisor)
    : ReadableColumnDateTime(std::move(table), columnIndex, divisor) {}

ReadableColumnDate32::ReadableColumnDate32(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex)
    : ReadableColumnDateTime(std::move(table), columnIndex, 1) {}

ReadableColumnDate64::ReadableColumnDate64(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex)
    : ReadableColumnDateTime(std::move(table), columnIndex, 1000) {}

// The templates are defined in this file, so each array type a reader uses is instantiated here; a
// new type needs a line of its own.
template struct ReadableColumnInteger<arrow::Int8Array>;
template struct ReadableColumnInteger<arrow::UInt8Array>;
template struct ReadableColumnInteger<arrow::Int16Array>;
template struct ReadableColumnInteger<arrow::UInt16Array>;
template struct ReadableColumnInteger<arrow::Int32Array>;
template struct ReadableColumnInteger<arrow::UInt32Array>;
template struct ReadableColumnInteger<arrow::Int64Array>;
template struct ReadableColumnInteger<arrow::UInt64Array>;
template struct ReadableColumnReal<arrow::FloatArray>;
template struct ReadableColumnReal<arrow::DoubleArray>;
template struct ReadableColumnText<arrow::StringArray>;
template struct ReadableColumnText<arrow::LargeStringArray>;
template struct ReadableColumnDateTime<arrow::TimestampArray>;
template struct ReadableColumnDateTime<arrow::Date32Array>;
template struct ReadableColumnDateTime<arrow::Date64Array>;

}  // namespace arrow4cxx
