// Typed readers over one column of an arrow::Table. A reader walks its column forward through the
// chunks; each kind answers the getters that suit its Arrow type and refuses the others with a
// fixed text. Getters report by their result: they never throw and allocate nothing per row.
#pragma once

#include <arrow/type_fwd.h>
#include <arrow/util/bit_util.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

namespace arrow4cxx {

// The reader of a null column: every getter refuses. The kinds override what they can answer.
// Every getter gives false (getString 0) with its outputs untouched for a null value, a row past
// the end or a row before the current chunk, storing no text; a refusal stores its text in
// errorText, which a later success does not clear.
struct ReadableColumn {
  ReadableColumn();
  virtual ~ReadableColumn();

  // seconds: since 1970-01-01 00:00:00 UTC, a whole number; fields: the same instant as an
  // exchange record (month 1..12, full year), valid until the next call on this reader.
  virtual bool getDateTime(std::int64_t row, double& seconds, const std::tm*& fields);
  // data: the value's UTF-8 bytes inside the table's buffer, not terminated; gives the byte count.
  // A null leaves data as it was, an empty value sets it; both give 0.
  virtual std::int32_t getString(std::int64_t row, const char*& data);
  // Rows row .. row + count - 1 as getString reads them, one view per row: the value's bytes when
  // getString gives a positive length, else empty. False, with views and errorText untouched, for a
  // kind without text. One call for many rows, so that a caller can look ahead cheaply.
  virtual bool getStrings(std::int64_t row, std::int32_t count, std::string_view* views);
  virtual bool getDouble(std::int64_t row, double& value);
  // Rows row .. row + count - 1 as getDouble reads them: values[i] the value (0 where getDouble
  // gives false), read[i] its result. False, with outputs and errorText untouched, for a kind that
  // would refuse getDouble.
  virtual bool getDoubles(std::int64_t row, std::int32_t count, double* values, bool* read);
  virtual bool getBool(std::int64_t row, bool& value);
  virtual bool getInt(std::int64_t row, std::int64_t& value);
  // Whether `row` is a null of the column, by its validity bit: false for a row that holds a
  // value, a row past the end or before the current chunk, and every row of a kind without bits.
  // Moves the reader forward as a getter does.
  virtual bool isNull(std::int64_t row);
  virtual std::string getErrorText() const;

  std::string errorText;
};

// The forward position of a reader in its column, over the column's Arrow array class. A column
// index beyond the table, a column without chunks or of another array class: every row is
// missing. A chunk of length 0 ends the column.
template <class ArrayType>
struct ChunkCursor {
  ChunkCursor(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex);

  // True when `row` holds a value; `relativeRow` then receives its position in `chunk`.
  bool seek(std::int64_t row, std::int64_t& relativeRow) noexcept;
  // True when `row` lies in the column and its validity bit says null.
  bool isNull(std::int64_t row) noexcept;
  // Whether position `at` of the current chunk holds a value.
  bool isValid(std::int64_t at) const noexcept {
    return validity == nullptr || arrow::bit_util::GetBit(validity, at + validityOffset);
  }
  // For a batch at index i of count whose row is at position `at` of the current chunk: the index
  // after the batch's last row in this chunk.
  std::int32_t lastInChunk(std::int64_t at, std::int32_t i, std::int32_t count) const noexcept {
    return i + static_cast<std::int32_t>(std::min<std::int64_t>(count - i, chunkLength - at));
  }

  std::shared_ptr<arrow::Table> table;
  std::shared_ptr<arrow::ChunkedArray> column;  // empty when the table has no such column
  std::int32_t columnIndex;
  std::int32_t chunkIndex = 0;
  std::shared_ptr<ArrayType> chunk;
  std::int64_t chunkLength = 0;  // 0: no chunk, every row missing
  std::int64_t rowsBefore = 0;
  // The chunk's validity bits (null: every value valid) and their offset, kept so that a row asks
  // no more of the array than its value.
  const std::uint8_t* validity = nullptr;
  std::int64_t validityOffset = 0;

 private:
  void takeChunk() noexcept;
};

// Integer columns of every width and signedness: getInt. A uint64 value above the int64 range is
// refused rather than handed on negative.
template <class ArrayType>
struct ReadableColumnInteger : ReadableColumn {
  ReadableColumnInteger(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex);
  bool getInt(std::int64_t row, std::int64_t& value) override;
  bool isNull(std::int64_t row) override;
  ChunkCursor<ArrayType> cursor;
};

// float32 and float64 columns: getDouble, widened.
template <class ArrayType>
struct ReadableColumnReal : ReadableColumn {
  ReadableColumnReal(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex);
  bool getDouble(std::int64_t row, double& value) override;
  bool getDoubles(std::int64_t row, std::int32_t count, double* values, bool* read) override;
  bool isNull(std::int64_t row) override;
  ChunkCursor<ArrayType> cursor;
};

// utf8 and large_utf8 columns: getString; a large value's length is given as int32.
template <class ArrayType>
struct ReadableColumnText : ReadableColumn {
  ReadableColumnText(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex);
  std::int32_t getString(std::int64_t row, const char*& data) override;
  bool getStrings(std::int64_t row, std::int32_t count, std::string_view* views) override;
  bool isNull(std::int64_t row) override;
  ChunkCursor<ArrayType> cursor;
};

struct ReadableColumnBool : ReadableColumn {
  ReadableColumnBool(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex);
  bool getBool(std::int64_t row, bool& value) override;
  bool isNull(std::int64_t row) override;
  ChunkCursor<arrow::BooleanArray> cursor;
};

// decimal128: getDouble the scaled value, getInt the unscaled integer (refused when it does not
// fit 64 bits).
struct ReadableColumnDecimal128 : ReadableColumn {
  ReadableColumnDecimal128(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex, std::int32_t scale);
  bool getDouble(std::int64_t row, double& value) override;
  bool getInt(std::int64_t row, std::int64_t& value) override;
  bool isNull(std::int64_t row) override;
  ChunkCursor<arrow::Decimal128Array> cursor;
  std::int32_t scale;
};

// The base of the date-time kinds: the record that getDateTime hands out.
struct ReadableColumnTM : ReadableColumn {
  std::tm record{};
};

// Date-time columns. The stored value becomes whole seconds by floor division (date32 days are
// multiplied by 86400), so instants before 1970 keep their second; sub-second parts and time
// zones are dropped (the value is the UTC instant). `fields` is pointed at `record` before the row
// is looked at. A value whose year does not fit the record is refused with a text.
template <class ArrayType>
struct ReadableColumnDateTime : ReadableColumnTM {
  // divisor: the column's units in one second (1 for date32, whose unit is the day).
  ReadableColumnDateTime(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex, std::int64_t divisor);
  bool getDateTime(std::int64_t row, double& seconds, const std::tm*& fields) override;
  bool isNull(std::int64_t row) override;
  std::int64_t divisor;
  ChunkCursor<ArrayType> cursor;
};

struct ReadableColumnTimestamp : ReadableColumnDateTime<arrow::TimestampArray> {
  ReadableColumnTimestamp(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex,
                          std::int64_t divisor);
};
struct ReadableColumnDate32 : ReadableColumnDateTime<arrow::Date32Array> {
  ReadableColumnDate32(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex);
};
struct ReadableColumnDate64 : ReadableColumnDateTime<arrow::Date64Array> {
  ReadableColumnDate64(std::shared_ptr<arrow::Table> table, std::int32_t columnIndex);
};

using ReadableColumnInt8 = ReadableColumnInteger<arrow::Int8Array>;
using ReadableColumnUInt8 = ReadableColumnInteger<arrow::UInt8Array>;
using ReadableColumnInt16 = ReadableColumnInteger<arrow::Int16Array>;
using ReadableColumnUInt16 = ReadableColumnInteger<arrow::UInt16Array>;
using ReadableColumnInt = ReadableColumnInteger<arrow::Int32Array>;
using ReadableColumnUInt32 = ReadableColumnInteger<arrow::UInt32Array>;
using ReadableColumnInt64 = ReadableColumnInteger<arrow::Int64Array>;
using ReadableColumnUInt64 = ReadableColumnInteger<arrow::UInt64Array>;
using ReadableColumnFloat = ReadableColumnReal<arrow::FloatArray>;
using ReadableColumnDouble = ReadableColumnReal<arrow::DoubleArray>;
using ReadableColumnString = ReadableColumnText<arrow::StringArray>;
using ReadableColumnLargeString = ReadableColumnText<arrow::LargeStringArray>;

// Defined in readable_column.cpp for exactly these array classes.
extern template struct ReadableColumnInteger<arrow::Int8Array>;
extern template struct ReadableColumnInteger<arrow::UInt8Array>;
extern template struct ReadableColumnInteger<arrow::Int16Array>;
extern template struct ReadableColumnInteger<arrow::UInt16Array>;
extern template struct ReadableColumnInteger<arrow::Int32Array>;
extern template struct ReadableColumnInteger<arrow::UInt32Array>;
extern template struct ReadableColumnInteger<arrow::Int64Array>;
extern template struct ReadableColumnInteger<arrow::UInt64Array>;
extern template struct ReadableColumnReal<arrow::FloatArray>;
extern template struct ReadableColumnReal<arrow::DoubleArray>;
extern template struct ReadableColumnText<arrow::StringArray>;
extern template struct ReadableColumnText<arrow::LargeStringArray>;
extern template struct ReadableColumnDateTime<arrow::TimestampArray>;
extern template struct ReadableColumnDateTime<arrow::Date32Array>;
extern template struct ReadableColumnDateTime<arrow::Date64Array>;

}  // namespace arrow4cxx
