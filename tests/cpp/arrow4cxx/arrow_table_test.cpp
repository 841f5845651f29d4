/*
 * Checks ArrowTable in both directions with small in-memory Arrow tables. For reading, a table and
 * then its schema are set. The tests compare the column descriptions (type code, category) and the
 * dynamic class of each reader, then read values through readers to see how timestamp units,
 * decimal scales, chunk boundaries and row counts arrive. For writing, writers are added by type
 * code and filled at chosen rows. finish(n) must then pad every column to n rows with nulls or the
 * default, or throw and store nothing when a column cannot be made n rows long. buildSchema must
 * describe the writers without finishing them.
 */
#include "arrow4cxx/arrow_table.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "arrow4cxx/column_types.h"
#include "arrow4cxx/exception.h"

namespace {

using arrow4cxx::ArrowTable;
using arrow4cxx::ColumnInfo;
using arrow4cxx::DefaultValue;
using arrow4cxx::ReadableColumn;
using arrow4cxx::WritableColumn;
namespace Type = arrow4cxx::ColumnType;
namespace Category = arrow4cxx::ColumnCategory;

using Array = std::shared_ptr<arrow::Array>;

// Appends the values in argument order, since a braced list evaluates its elements left to right.
// A failed append or finish is recorded by EXPECT, and the array, possibly null, is still
// returned. The builder is taken by value, so each caller passes a fresh one.
template <class Builder, class... Values>
Array arrayOf(Builder builder, const Values&... values) {
  for (const arrow::Status& status : {builder.Append(values)...})
    EXPECT_TRUE(status.ok()) << status.ToString();
  Array array;
  EXPECT_TRUE(builder.Finish(&array).ok());
  return array;
}

// One field named `name`, typed from the array, holding the array as its single chunk.
std::shared_ptr<arrow::Table> tableOf(const std::string& name, const Array& array) {
  return arrow::Table::Make(arrow::schema({arrow::field(name, array->type())}), {array});
}

// A table object set up for reading, as the module does it: the table, then its own schema.
void readInto(ArrowTable& object, const std::shared_ptr<arrow::Table>& table) {
  // setSchema is what fills the column descriptions and readers; setTable alone leaves them as
  // they were (see SetTableKeepsTheEntriesAndSetSchemaReplacesThem).
  object.setTable(table);
  object.setSchema(table->schema());
}

std::shared_ptr<arrow::Table> emptyTableOf(const std::shared_ptr<arrow::Schema>& schema) {
  // Zero rows with the given fields, which is enough for tests that only look at schema analysis.
  auto table = arrow::Table::MakeEmpty(schema);
  EXPECT_TRUE(table.ok()) << table.status().ToString();
  return *table;
}

// ---- Schema analysis ----

struct AnalysisCase {
  const char* label;
  std::shared_ptr<arrow::DataType> type;
  std::int32_t code;
  std::int32_t category;
  const std::type_info* reader;  // null: no reader for the column
};

class SchemaAnalysis : public testing::TestWithParam<AnalysisCase> {};

// The field under test sits between two others, so its index and name are checked as well.
TEST_P(SchemaAnalysis, GivesCodeCategoryAndReaderKind) {
  const AnalysisCase& c = GetParam();
  // The middle name is non-ASCII UTF-8 and must come back byte for byte.
  const auto schema =
      arrow::schema({arrow::field("first", arrow::int32()), arrow::field("t\xC3\xA9st", c.type),
                     arrow::field("last", arrow::boolean())});
  ArrowTable object;
  readInto(object, emptyTableOf(schema));

  const std::vector<ColumnInfo> infos = object.getColumnInfo();
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[1].index, 1);
  EXPECT_EQ(infos[1].name, "t\xC3\xA9st");
  EXPECT_EQ(infos[1].typeCode, c.code);
  EXPECT_EQ(infos[1].category, c.category);
  EXPECT_EQ(infos[2].index, 2);
  // The field after the one under test keeps its own index and type, so analysing one field does
  // not shift the others.
  EXPECT_EQ(infos[2].typeCode, Type::Bool);

  const std::shared_ptr<ReadableColumn> reader = object.getReadableColumn(1);
  if (c.reader == nullptr) {
    EXPECT_EQ(reader, nullptr);
  } else {
    ASSERT_NE(reader, nullptr);
    // Compares the reader's dynamic class, so a base-class reader would not pass for a specialised
    // one.
    EXPECT_EQ(std::type_index(typeid(*reader)), std::type_index(*c.reader));
  }
}

// Timestamps of every unit, with or without a time zone, all map to code 5. The integer widths get
// codes 101 to 107 in category 2, like int32. A decimal128 lands in category 1, like float64, only
// with a positive scale; scale 0 or a negative scale goes to category 2. The null type gets the
// plain ReadableColumn. Unsupported fields report category -1, no reader and, as the last two
// cases spell out, Arrow's own type id as their code.
INSTANTIATE_TEST_SUITE_P(
    FieldTypes, SchemaAnalysis,
    testing::Values(
        AnalysisCase{"float64", arrow::float64(), 1, 1, &typeid(arrow4cxx::ReadableColumnDouble)},
        AnalysisCase{"int32", arrow::int32(), 2, 2, &typeid(arrow4cxx::ReadableColumnInt)},
        AnalysisCase{"bool", arrow::boolean(), 3, 3, &typeid(arrow4cxx::ReadableColumnBool)},
        AnalysisCase{"utf8", arrow::utf8(), 4, 4, &typeid(arrow4cxx::ReadableColumnString)},
        AnalysisCase{"timestamp_s", arrow::timestamp(arrow::TimeUnit::SECOND), 5, 5,
                     &typeid(arrow4cxx::ReadableColumnTimestamp)},
        AnalysisCase{"timestamp_ms", arrow::timestamp(arrow::TimeUnit::MILLI), 5, 5,
                     &typeid(arrow4cxx::ReadableColumnTimestamp)},
        AnalysisCase{"timestamp_us", arrow::timestamp(arrow::TimeUnit::MICRO), 5, 5,
                     &typeid(arrow4cxx::ReadableColumnTimestamp)},
        AnalysisCase{"timestamp_ns", arrow::timestamp(arrow::TimeUnit::NANO), 5, 5,
                     &typeid(arrow4cxx::ReadableColumnTimestamp)},
        AnalysisCase{"timestamp_ms_utc", arrow::timestamp(arrow::TimeUnit::MILLI, "UTC"), 5, 5,
                     &typeid(arrow4cxx::ReadableColumnTimestamp)},
        AnalysisCase{"large_utf8", arrow::large_utf8(), 6, 4, &typeid(arrow4cxx::ReadableColumnLargeString)},
        AnalysisCase{"int8", arrow::int8(), 101, 2, &typeid(arrow4cxx::ReadableColumnInt8)},
        AnalysisCase{"int16", arrow::int16(), 102, 2, &typeid(arrow4cxx::ReadableColumnInt16)},
        AnalysisCase{"int64", arrow::int64(), 103, 2, &typeid(arrow4cxx::ReadableColumnInt64)},
        AnalysisCase{"uint8", arrow::uint8(), 104, 2, &typeid(arrow4cxx::ReadableColumnUInt8)},
        AnalysisCase{"uint16", arrow::uint16(), 105, 2, &typeid(arrow4cxx::ReadableColumnUInt16)},
        AnalysisCase{"uint32", arrow::uint32(), 106, 2, &typeid(arrow4cxx::ReadableColumnUInt32)},
        AnalysisCase{"uint64", arrow::uint64(), 107, 2, &typeid(arrow4cxx::ReadableColumnUInt64)},
        AnalysisCase{"float32", arrow::float32(), 110, 1, &typeid(arrow4cxx::ReadableColumnFloat)},
        AnalysisCase{"date32", arrow::date32(), 124, 5, &typeid(arrow4cxx::ReadableColumnDate32)},
        AnalysisCase{"date64", arrow::date64(), 125, 5, &typeid(arrow4cxx::ReadableColumnDate64)},
        AnalysisCase{"decimal128_scale_0", arrow::decimal128(10, 0), 131, 2,
                     &typeid(arrow4cxx::ReadableColumnDecimal128)},
        AnalysisCase{"decimal128_scale_2", arrow::decimal128(10, 2), 131, 1,
                     &typeid(arrow4cxx::ReadableColumnDecimal128)},
        AnalysisCase{"decimal128_scale_minus_2", arrow::decimal128(10, -2), 131, 2,
                     &typeid(arrow4cxx::ReadableColumnDecimal128)},
        AnalysisCase{"null", arrow::null(), 140, 1, &typeid(ReadableColumn)},
        AnalysisCase{"binary", arrow::binary(), 14, -1, nullptr},
        AnalysisCase{"dictionary", arrow::dictionary(arrow::int32(), arrow::utf8()), 29, -1, nullptr},
        AnalysisCase{"half_float", arrow::float16(), 10, -1, nullptr},
        AnalysisCase{"decimal256", arrow::decimal256(40, 2),
                     static_cast<std::int32_t>(arrow::Type::DECIMAL256), -1, nullptr},
        AnalysisCase{"list", arrow::list(arrow::int32()), static_cast<std::int32_t>(arrow::Type::LIST), -1,
                     nullptr}),
    [](const testing::TestParamInfo<AnalysisCase>& info) { return std::string(info.param.label); });

// The unit of a timestamp field reaches its reader: 1970-01-02 01:01:01 in each unit, with a
// fraction below the second that the reader drops.
struct UnitCase {
  const char* label;
  arrow::TimeUnit::type unit;
  std::int64_t stored;
};

class TimestampUnit : public testing::TestWithParam<UnitCase> {};

TEST_P(TimestampUnit, ReaderDividesByTheUnit) {
  const UnitCase& c = GetParam();
  ArrowTable object;
  readInto(
      object,
      tableOf("t", arrayOf(arrow::TimestampBuilder(arrow::timestamp(c.unit), arrow::default_memory_pool()),
                           c.stored)));
  const auto reader = object.getReadableColumn(0);
  ASSERT_NE(reader, nullptr);
  double seconds = 0;
  const std::tm* fields = nullptr;
  ASSERT_TRUE(reader->getDateTime(0, seconds, fields));
  // 90061 = 86400 + 3600 + 60 + 1, exactly, for every unit: the milli case's .999 and the nano
  // case's .999999999 are cut off, not rounded up to 90062.
  EXPECT_EQ(seconds, 90061.0);
  ASSERT_NE(fields, nullptr);
  // The broken-down fields describe the same instant: day 2, 01:01:01.
  EXPECT_EQ(fields->tm_mday, 2);
  EXPECT_EQ(fields->tm_hour, 1);
  EXPECT_EQ(fields->tm_min, 1);
  EXPECT_EQ(fields->tm_sec, 1);
}

// Each stored value is 90061 seconds in its unit plus a fraction below one second: 999 ms, 1 µs,
// or 999999999 ns.
INSTANTIATE_TEST_SUITE_P(Units, TimestampUnit,
                         testing::Values(UnitCase{"second", arrow::TimeUnit::SECOND, 90061},
                                         UnitCase{"milli", arrow::TimeUnit::MILLI, 90061999},
                                         UnitCase{"micro", arrow::TimeUnit::MICRO, 90061000001},
                                         UnitCase{"nano", arrow::TimeUnit::NANO, 90061999999999}),
                         [](const testing::TestParamInfo<UnitCase>& info) {
                           return std::string(info.param.label);
                         });

// The scale of a decimal field reaches its reader.
struct ScaleCase {
  const char* label;
  std::int32_t scale;
  double asDouble;
};

class DecimalScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(DecimalScale, ReaderScalesTheValue) {
  const ScaleCase& c = GetParam();
  ArrowTable object;
  // The unscaled value 12345 stored in a decimal128(10, scale).
  readInto(object, tableOf("d", arrayOf(arrow::Decimal128Builder(arrow::decimal128(10, c.scale)),
                                        arrow::Decimal128(12345))));
  const auto reader = object.getReadableColumn(0);
  ASSERT_NE(reader, nullptr);
  double value = 0;
  ASSERT_TRUE(reader->getDouble(0, value));
  // getDouble applies the scale: 12345 with scale 2 gives 123.45.
  EXPECT_DOUBLE_EQ(value, c.asDouble);
  std::int64_t unscaled = 0;
  ASSERT_TRUE(reader->getInt(0, unscaled));
  // getInt gives the unscaled integer, whatever the scale.
  EXPECT_EQ(unscaled, 12345);
}

INSTANTIATE_TEST_SUITE_P(Scales, DecimalScale,
                         testing::Values(ScaleCase{"scale_0", 0, 12345.0}, ScaleCase{"scale_2", 2, 123.45}),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                           return std::string(info.param.label);
                         });

TEST(ArrowTableReading, EmptySchemaHasNoColumns) {
  ArrowTable object;
  readInto(object, emptyTableOf(arrow::schema(arrow::FieldVector{})));
  EXPECT_TRUE(object.getColumnInfo().empty());
  // Neither column 0 nor a negative column exists, and both give null rather than failing.
  EXPECT_EQ(object.getReadableColumn(0), nullptr);
  EXPECT_EQ(object.getReadableColumn(-1), nullptr);
  EXPECT_EQ(object.getNumRows(), 0);
}

TEST(ArrowTableReading, IndexOutsideTheEntriesGivesNoReader) {
  ArrowTable object;
  readInto(object, tableOf("a", arrayOf(arrow::Int32Builder(), 1, 2)));
  // INT32_MIN is written as -2147483647 - 1 because 2147483648 alone does not fit an int. Only
  // index 0 of a one-column table gives a reader.
  for (const std::int32_t index : {-1, 1, 2, -2147483647 - 1, 2147483647}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(object.getReadableColumn(index), nullptr);
  }
  EXPECT_NE(object.getReadableColumn(0), nullptr);
}

TEST(ArrowTableReading, EveryCallMakesAReaderWithItsOwnPosition) {
  // One column in two chunks: once a reader has moved to the second, the first is behind it.
  auto column =
      arrow::ChunkedArray::Make({arrayOf(arrow::Int32Builder(), 10, 11), arrayOf(arrow::Int32Builder(), 12)});
  ASSERT_TRUE(column.ok());
  ArrowTable object;
  readInto(object, arrow::Table::Make(arrow::schema({arrow::field("a", arrow::int32())}), {*column}));

  const auto first = object.getReadableColumn(0);
  std::int64_t value = 0;
  // Row 2 lies in the second chunk. After reading it, row 0 of the same reader is refused, so a
  // reader moves only forward.
  ASSERT_TRUE(first->getInt(2, value));
  EXPECT_EQ(value, 12);
  EXPECT_FALSE(first->getInt(0, value));

  // A new call gives a separate reader that starts at the beginning again.
  const auto second = object.getReadableColumn(0);
  EXPECT_NE(second, first);
  ASSERT_TRUE(second->getInt(0, value));
  EXPECT_EQ(value, 10);
}

TEST(ArrowTableReading, RowsComeFromTheTableOnly) {
  const auto table = tableOf("a", arrayOf(arrow::Int32Builder(), 1, 2, 3));
  ArrowTable object;
  EXPECT_EQ(object.getNumRows(), 0);
  // A schema alone gives no rows; the count comes from the stored table.
  object.setSchema(table->schema());
  EXPECT_EQ(object.getNumRows(), 0);
  object.setTable(table);
  EXPECT_EQ(object.getNumRows(), 3);
  // getTable returns the very object that was set.
  EXPECT_EQ(object.getTable(), table);
}

TEST(ArrowTableReading, RowCountsBeyondInt32GiveZero) {
  // Null arrays have no buffers, so tables of any length cost nothing.
  for (const std::int64_t rows :
       {std::int64_t{2147483647}, std::int64_t{2147483648}, std::int64_t{1} << 40}) {
    SCOPED_TRACE(rows);
    ArrowTable object;
    object.setTable(tableOf("n", std::make_shared<arrow::NullArray>(rows)));
    // 2^31 - 1 still fits and is returned as is; 2^31 and 2^40 do not fit an int32 and give 0, not
    // a truncated value.
    EXPECT_EQ(object.getNumRows(), rows == 2147483647 ? 2147483647 : 0);
  }
}

TEST(ArrowTableReading, SetTableKeepsTheEntriesAndSetSchemaReplacesThem) {
  const auto ints = tableOf("a", arrayOf(arrow::Int32Builder(), 1));
  const auto texts = tableOf("s", arrayOf(arrow::StringBuilder(), "x", "y"));
  ArrowTable object;
  readInto(object, ints);
  // setTable after reading keeps the first table's descriptions and schema; only setSchema
  // replaces them.
  object.setTable(texts);
  ASSERT_EQ(object.getColumnInfo().size(), 1u);
  EXPECT_EQ(object.getColumnInfo()[0].name, "a");
  EXPECT_EQ(object.getSchema(), ints->schema());

  object.setSchema(texts->schema());
  ASSERT_EQ(object.getColumnInfo().size(), 1u);
  EXPECT_EQ(object.getColumnInfo()[0].typeCode, Type::String);

  // A null schema clears the descriptions and every reader.
  object.setSchema(nullptr);
  EXPECT_TRUE(object.getColumnInfo().empty());
  EXPECT_EQ(object.getReadableColumn(0), nullptr);
}

TEST(ArrowTableReading, ClearKeepsOnlyTheSchema) {
  const auto table = tableOf("a", arrayOf(arrow::Int32Builder(), 1, 2));
  ArrowTable object;
  readInto(object, table);
  // A writer is added so that clear() can be seen to drop it as well.
  object.addWritableColumn(ColumnInfo{0, 0, Type::Int, "w"}, DefaultValue{});
  object.clear();
  EXPECT_EQ(object.getSchema(), table->schema());
  EXPECT_EQ(object.getTable(), nullptr);
  EXPECT_EQ(object.getNumRows(), 0);
  EXPECT_TRUE(object.getColumnInfo().empty());
  EXPECT_EQ(object.getReadableColumn(0), nullptr);
  // The writer list is empty too: finishing builds a table without columns.
  object.finish(0);
  ASSERT_NE(object.getTable(), nullptr);
  EXPECT_EQ(object.getTable()->num_columns(), 0);
}

TEST(ArrowTableReading, ReadersOutliveClearAndTheTableObject) {
  auto table = tableOf("s", arrayOf(arrow::StringBuilder(), "alpha", "beta", "gamma"));
  auto object = std::make_unique<ArrowTable>();
  readInto(*object, table);
  // The reader is taken before the table, the object's contents and the object itself go away, so
  // it must hold its own reference to the string data.
  const auto reader = object->getReadableColumn(0);
  ASSERT_NE(reader, nullptr);
  table.reset();

  const char* data = nullptr;
  object->clear();
  // getString returns the length and points at bytes that need not end in a NUL, so the check
  // copies exactly 5.
  ASSERT_EQ(reader->getString(0, data), 5);
  EXPECT_EQ(std::string(data, 5), "alpha");
  object.reset();
  ASSERT_EQ(reader->getString(2, data), 5);
  EXPECT_EQ(std::string(data, 5), "gamma");
}

TEST(ArrowTableReading, ReservedSlotsGiveNothing) {
  ArrowTable object;
  EXPECT_EQ(object.reserved1(), nullptr);
  EXPECT_EQ(object.reserved2(), nullptr);
}

// ---- Writers ----

struct WriterCase {
  std::int32_t code;
  const std::type_info* plain;        // without default; null: none
  const std::type_info* withDefault;  // null: none
  // The code the writer reports, which may differ from the one asked for: 110 gives 1, 6 gives 4,
  // 124 gives 125.
  std::int32_t writerCode;
};

// A default that every kind with default can read: the string kinds take `size` bytes at the
// pointer, the timestamp kinds the date-time record at it, the others its first bytes.
struct DefaultFor {
  std::tm dateTime{};
  const char text[4] = "abc";
  DefaultValue value;

  explicit DefaultFor(std::int32_t code) {
    // Full year and month counted from 1, the way the module reads a date-time record (see
    // dateTime below).
    dateTime.tm_year = 1970;
    dateTime.tm_mon = 1;
    dateTime.tm_mday = 1;
    const void* pointer = code == Type::Timestamp ? static_cast<const void*>(&dateTime) : text;
    // Only the string kinds read a size here: the 3 bytes of "abc".
    value.size = (code == Type::String || code == Type::LargeString) ? 3 : 0;
    value.kind = 2;
    // The pointer itself goes into the value bytes, so numeric kinds read the pointer's own bytes
    // as their default; this test never looks at that value.
    std::memcpy(value.value, &pointer, sizeof pointer);
  }
};

class WriterCreation : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterCreation, MakesTheKindForTheCode) {
  const WriterCase& c = GetParam();
  for (const bool withDefault : {false, true}) {
    SCOPED_TRACE(withDefault ? "with default" : "without default");
    const std::type_info* expected = withDefault ? c.withDefault : c.plain;
    ArrowTable object;
    const DefaultFor def(c.code);
    const DefaultValue none{};
    // The first writer takes position 0; a code without writer must leave the next one at 1.
    ASSERT_NE(object.addWritableColumn(ColumnInfo{9, 9, Type::Bool, "before"}, none), nullptr);
    const auto writer =
        object.addWritableColumn(ColumnInfo{7, 7, c.code, "n\xC3\xA4me"}, withDefault ? def.value : none);
    const auto after = object.addWritableColumn(ColumnInfo{9, 9, Type::Bool, "after"}, none);
    ASSERT_NE(after, nullptr);
    if (expected == nullptr) {
      EXPECT_EQ(writer, nullptr);
      // A code without a writer takes no position: "after" gets 1, and the schema lists only two
      // fields.
      EXPECT_EQ(after->position, 1);
      object.buildSchema();
      EXPECT_EQ(object.getSchema()->num_fields(), 2);
      continue;
    }
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(std::type_index(typeid(*writer)), std::type_index(*expected));
    EXPECT_EQ(writer->typeCode, c.writerCode);
    EXPECT_EQ(writer->name, "n\xC3\xA4me");
    // The position comes from the writer list (1 here), not from the 7s in the ColumnInfo.
    EXPECT_EQ(writer->position, 1);
    // A fresh writer has written no row yet, so its last row is -1.
    EXPECT_EQ(writer->getLastRow(), -1);
    EXPECT_EQ(after->position, 2);
  }
}

// Code 110 shares the double writers, 101 to 107 share the int writers, and 6 shares the string
// writers. Codes 124 and 125 both get the Date64 writer and have no with-default kind. Decimal
// 131, null 140, 14, 0 and -1 get no writer at all, with or without a default.
INSTANTIATE_TEST_SUITE_P(
    Codes, WriterCreation,
    testing::Values(
        WriterCase{1, &typeid(arrow4cxx::WritableColumnDouble), &typeid(arrow4cxx::WritableColumnDoubleWD),
                   1},
        WriterCase{110, &typeid(arrow4cxx::WritableColumnDouble), &typeid(arrow4cxx::WritableColumnDoubleWD),
                   1},
        WriterCase{2, &typeid(arrow4cxx::WritableColumnInt), &typeid(arrow4cxx::WritableColumnIntWD), 2},
        WriterCase{101, &typeid(arrow4cxx::WritableColumnInt), &typeid(arrow4cxx::WritableColumnIntWD), 2},
        WriterCase{102, &typeid(arrow4cxx::WritableColumnInt), &typeid(arrow4cxx::WritableColumnIntWD), 2},
        WriterCase{103, &typeid(arrow4cxx::WritableColumnInt), &typeid(arrow4cxx::WritableColumnIntWD), 2},
        WriterCase{104, &typeid(arrow4cxx::WritableColumnInt), &typeid(arrow4cxx::WritableColumnIntWD), 2},
        WriterCase{105, &typeid(arrow4cxx::WritableColumnInt), &typeid(arrow4cxx::WritableColumnIntWD), 2},
        WriterCase{106, &typeid(arrow4cxx::WritableColumnInt), &typeid(arrow4cxx::WritableColumnIntWD), 2},
        WriterCase{107, &typeid(arrow4cxx::WritableColumnInt), &typeid(arrow4cxx::WritableColumnIntWD), 2},
        WriterCase{3, &typeid(arrow4cxx::WritableColumnBool), &typeid(arrow4cxx::WritableColumnBoolWD), 3},
        WriterCase{4, &typeid(arrow4cxx::WritableColumnString), &typeid(arrow4cxx::WritableColumnStringWD),
                   4},
        WriterCase{6, &typeid(arrow4cxx::WritableColumnString), &typeid(arrow4cxx::WritableColumnStringWD),
                   4},
        WriterCase{5, &typeid(arrow4cxx::WritableColumnTimestamp),
                   &typeid(arrow4cxx::WritableColumnTimestampWD), 5},
        WriterCase{124, &typeid(arrow4cxx::WritableColumnDate64), nullptr, 125},
        WriterCase{125, &typeid(arrow4cxx::WritableColumnDate64), nullptr, 125},
        WriterCase{131, nullptr, nullptr, 0}, WriterCase{140, nullptr, nullptr, 0},
        WriterCase{14, nullptr, nullptr, 0}, WriterCase{0, nullptr, nullptr, 0},
        WriterCase{-1, nullptr, nullptr, 0}),
    [](const testing::TestParamInfo<WriterCase>& info) {
      // Test names may not contain '-', so a negative code c is named 1000 - c: -1 becomes
      // code_1001.
      return "code_" + std::to_string(info.param.code < 0 ? 1000 - info.param.code : info.param.code);
    });

// ---- Finishing ----

std::vector<std::string> rowsOf(const arrow::Table& table, int column) {
  // Each row as Arrow's scalar text, across all chunks; a null prints as "null" and a failed
  // scalar as its status text.
  std::vector<std::string> rows;
  const auto& chunks = table.column(column)->chunks();
  for (const auto& chunk : chunks) {
    for (std::int64_t i = 0; i < chunk->length(); ++i) {
      auto scalar = chunk->GetScalar(i);
      rows.push_back(scalar.ok() ? (*scalar)->ToString() : scalar.status().ToString());
    }
  }
  return rows;
}

std::tm dateTime(int year, int month, int day, int hour, int minute, int second) {
  // Fills the fields as given, without mktime's 1900 and zero-based month offsets; the timestamp
  // case below shows dateTime(1970, 1, 1, 0, 0, 1) written as 1970-01-01 00:00:01.
  std::tm record{};
  record.tm_year = year;
  record.tm_mon = month;
  record.tm_mday = day;
  record.tm_hour = hour;
  record.tm_min = minute;
  record.tm_sec = second;
  return record;
}

struct FinishCase {
  const char* label;
  std::int32_t code;
  std::int64_t defaultSize;                          // negative: no default
  std::int64_t defaultInt;                           // the value bytes of a numeric default
  bool (*write)(WritableColumn&, std::int32_t row);  // a value at the row, by the row
  std::shared_ptr<arrow::DataType> type;
  std::vector<std::string> rows;  // rows 0..4 after writing rows 0 and 3 and finishing with 5
};

class Finishing : public testing::TestWithParam<FinishCase> {};

TEST_P(Finishing, PadsToTheRowCountWithNullableFieldsOfTheWrittenType) {
  const FinishCase& c = GetParam();
  ArrowTable object;
  DefaultValue def;
  // A non-negative size means there is a default; a numeric default such as 9 is copied into the
  // first bytes of the value.
  def.size = c.defaultSize;
  std::memcpy(def.value, &c.defaultInt, sizeof c.defaultInt);
  const auto writer = object.addWritableColumn(ColumnInfo{0, 0, c.code, "col"}, def);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(c.write(*writer, 0)) << writer->getErrorText();
  ASSERT_TRUE(c.write(*writer, 3)) << writer->getErrorText();

  // Rows 0 and 3 were written, so finish(5) must fill rows 1, 2 and 4 with null, or with the
  // default when there is one.
  object.finish(5);

  const auto table = object.getTable();
  const auto schema = object.getSchema();
  ASSERT_NE(table, nullptr);
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(table->schema(), schema);
  // Finishing attaches no schema or field metadata.
  EXPECT_EQ(schema->metadata(), nullptr);
  ASSERT_EQ(schema->num_fields(), 1);
  const auto field = schema->field(0);
  EXPECT_EQ(field->name(), "col");
  EXPECT_TRUE(field->type()->Equals(*c.type)) << field->type()->ToString();
  // Fields are nullable even when a default fills the gaps.
  EXPECT_TRUE(field->nullable());
  EXPECT_EQ(field->metadata(), nullptr);
  EXPECT_EQ(table->num_rows(), 5);
  EXPECT_EQ(object.getNumRows(), 5);
  EXPECT_EQ(rowsOf(*table, 0), c.rows);
  // The writer stays listed with an emptied builder, at the row count.
  EXPECT_EQ(writer->getLastRow(), 5);
  EXPECT_EQ(writer->arrayBuilder().length(), 0);
  // Building is not reading: no column descriptions come from finishing.
  EXPECT_TRUE(object.getColumnInfo().empty());
}

// Row 0 gives 0.5 and row 3 gives 3.5.
bool writeDouble(WritableColumn& w, std::int32_t row) { return w.setDouble(row, row + 0.5); }
// Row 0 gives 5 and row 3 gives 35.
bool writeInt(WritableColumn& w, std::int32_t row) { return w.setInt(row, row * 10 + 5); }
// True at row 0 and false at row 3, so false can be told apart from null.
bool writeBool(WritableColumn& w, std::int32_t row) { return w.setBool(row, row == 0); }
// The empty string at row 3 must stay "" and not turn into null.
bool writeString(WritableColumn& w, std::int32_t row) { return w.setString(row, row == 0 ? "zero" : ""); }
bool writeDateTime(WritableColumn& w, std::int32_t row) {
  // Day 1 + row, one second past midnight: 1970-01-01 and 1970-01-04.
  return w.setDateTime(row, dateTime(1970, 1, 1 + row, 0, 0, 1));
}
// Seconds since the epoch: row 3 gives 259200 s, which is 1970-01-04; used for the date32 code.
bool writeSeconds(WritableColumn& w, std::int32_t row) { return w.setDouble(row, 86400.0 * row); }

const std::vector<std::string> kIntRows = {"5", "null", "null", "35", "null"};

// For several codes the written type is not the one asked for: float 110 becomes float64, uint64
// 107 becomes int32, large string becomes utf8, both date codes become date64 and timestamps
// become milliseconds. With defaultSize 0 and 9 in the value bytes, the gaps show 9 instead of
// null.
INSTANTIATE_TEST_SUITE_P(
    WriterKinds, Finishing,
    testing::Values(
        FinishCase{
            "double", 1, -1, 0, &writeDouble, arrow::float64(), {"0.5", "null", "null", "3.5", "null"}},
        FinishCase{
            "float", 110, -1, 0, &writeDouble, arrow::float64(), {"0.5", "null", "null", "3.5", "null"}},
        FinishCase{"int", 2, -1, 0, &writeInt, arrow::int32(), kIntRows},
        FinishCase{"uint64", 107, -1, 0, &writeInt, arrow::int32(), kIntRows},
        FinishCase{"int_with_default", 2, 0, 9, &writeInt, arrow::int32(), {"5", "9", "9", "35", "9"}},
        FinishCase{"bool", 3, -1, 0, &writeBool, arrow::boolean(), {"true", "null", "null", "false", "null"}},
        FinishCase{"string", 4, -1, 0, &writeString, arrow::utf8(), {"zero", "null", "null", "", "null"}},
        FinishCase{
            "large_string", 6, -1, 0, &writeString, arrow::utf8(), {"zero", "null", "null", "", "null"}},
        FinishCase{"timestamp",
                   5,
                   -1,
                   0,
                   &writeDateTime,
                   arrow::timestamp(arrow::TimeUnit::MILLI),
                   {"1970-01-01 00:00:01.000", "null", "null", "1970-01-04 00:00:01.000", "null"}},
        FinishCase{"date32",
                   124,
                   -1,
                   0,
                   &writeSeconds,
                   arrow::date64(),
                   {"1970-01-01", "null", "null", "1970-01-04", "null"}},
        FinishCase{"date64",
                   125,
                   -1,
                   0,
                   &writeDateTime,
                   arrow::date64(),
                   {"1970-01-01", "null", "null", "1970-01-04", "null"}}),
    [](const testing::TestParamInfo<FinishCase>& info) { return std::string(info.param.label); });

TEST(ArrowTableBuilding, FinishWithoutWritersGivesAnEmptyTable) {
  ArrowTable object;
  object.finish(0);
  // Without writers, finish still stores a table and a schema, both with zero columns and the
  // table with zero rows.
  ASSERT_NE(object.getTable(), nullptr);
  ASSERT_NE(object.getSchema(), nullptr);
  EXPECT_EQ(object.getSchema()->num_fields(), 0);
  EXPECT_EQ(object.getTable()->num_columns(), 0);
  EXPECT_EQ(object.getTable()->num_rows(), 0);
  EXPECT_EQ(object.getNumRows(), 0);
}

TEST(ArrowTableBuilding, ColumnsKeepTheirOrderAndDuplicateNames) {
  ArrowTable object;
  const auto first = object.addWritableColumn(ColumnInfo{0, 0, Type::Int, "x"}, DefaultValue{});
  // Two columns share the name x; both are kept, in the order they were added.
  const auto second = object.addWritableColumn(ColumnInfo{0, 0, Type::String, "x"}, DefaultValue{});
  const auto third = object.addWritableColumn(ColumnInfo{0, 0, Type::Double, "y"}, DefaultValue{});
  // Each writer gets a different row first, so every column has its own gap.
  ASSERT_TRUE(first->setInt(1, 4));
  ASSERT_TRUE(second->setString(0, "s"));
  ASSERT_TRUE(third->setDouble(1, 2.5));
  object.finish(2);

  const auto table = object.getTable();
  ASSERT_EQ(table->num_columns(), 3);
  EXPECT_EQ(table->field(0)->name(), "x");
  EXPECT_EQ(table->field(1)->name(), "x");
  EXPECT_EQ(table->field(2)->name(), "y");
  EXPECT_TRUE(table->field(0)->type()->Equals(*arrow::int32()));
  EXPECT_TRUE(table->field(1)->type()->Equals(*arrow::utf8()));
  EXPECT_EQ(rowsOf(*table, 0), (std::vector<std::string>{"null", "4"}));
  EXPECT_EQ(rowsOf(*table, 1), (std::vector<std::string>{"s", "null"}));
  EXPECT_EQ(rowsOf(*table, 2), (std::vector<std::string>{"null", "2.5"}));
  // ValidateFull also checks that the three columns came out equally long.
  EXPECT_TRUE(table->ValidateFull().ok());
}

TEST(ArrowTableBuilding, FinishAfterSetTableKeepsTheStoredTable) {
  const auto stored = tableOf("kept", arrayOf(arrow::Int32Builder(), 1, 2, 3));
  ArrowTable object;
  object.setTable(stored);
  const auto writer = object.addWritableColumn(ColumnInfo{0, 0, Type::Double, "new"}, DefaultValue{});
  ASSERT_TRUE(writer->setDouble(0, 1.0));
  object.finish(2);
  // A table set before finish wins. It stays, the schema stays null because setTable does not set
  // one, and the row count comes from the stored table (3, not 2).
  EXPECT_EQ(object.getTable(), stored);
  EXPECT_EQ(object.getSchema(), nullptr);
  EXPECT_EQ(object.getNumRows(), 3);
  // The writer was finished all the same.
  EXPECT_EQ(writer->getLastRow(), 2);
  EXPECT_EQ(writer->arrayBuilder().length(), 0);
}

// A writer that received a row at or beyond the count would make a column longer than the table.
struct OverrunCase {
  const char* label;
  std::int32_t row;
  std::int32_t numRows;
};

class FinishRefusal : public testing::TestWithParam<OverrunCase> {};

TEST_P(FinishRefusal, NamesTheColumnAndStoresNothing) {
  const OverrunCase& c = GetParam();
  ArrowTable object;
  const auto good = object.addWritableColumn(ColumnInfo{0, 0, Type::Int, "good"}, DefaultValue{});
  const auto bad = object.addWritableColumn(ColumnInfo{0, 0, Type::Double, "pr\xC3\xA9is"}, DefaultValue{});
  const auto last = object.addWritableColumn(ColumnInfo{0, 0, Type::Bool, "last"}, DefaultValue{});
  ASSERT_NE(good, nullptr);
  ASSERT_NE(last, nullptr);
  // Writing at the row succeeds; the refusal only comes at finish.
  ASSERT_TRUE(bad->setDouble(c.row, 2.0));
  try {
    object.finish(c.numRows);
    FAIL() << "finish did not throw";
  } catch (const arrow4cxx::Exception& e) {
    // The message names the column by its UTF-8 name, and wideWhat gives the same name as wide
    // text.
    EXPECT_STREQ(e.what(), "Cannot finish column pr\xC3\xA9is");
    EXPECT_STREQ(e.wideWhat(), L"Cannot finish column pr\u00E9is");
  }
  // Nothing is stored: no table, no schema, no rows.
  EXPECT_EQ(object.getTable(), nullptr);
  EXPECT_EQ(object.getSchema(), nullptr);
  EXPECT_EQ(object.getNumRows(), 0);
  // The writer list is unchanged: a schema of it still has all three fields.
  object.buildSchema();
  EXPECT_EQ(object.getSchema()->num_fields(), 3);
}

// row_0_count_0: even row 0 is too far for a table of no rows.
INSTANTIATE_TEST_SUITE_P(Rows, FinishRefusal,
                         testing::Values(OverrunCase{"row_at_count", 5, 5},
                                         OverrunCase{"row_beyond_count", 7, 5},
                                         OverrunCase{"row_0_count_0", 0, 0}),
                         [](const testing::TestParamInfo<OverrunCase>& info) {
                           return std::string(info.param.label);
                         });

// A column whose skipped rows cannot be filled would come out shorter than the table.
TEST(ArrowTableBuilding, APaddingFailureNamesTheColumnAndStoresNothing) {
  struct Case {
    const char* label;
    std::int32_t code;
    std::int64_t defaultSize;
    const void* defaultPointer;
  };
  // A year of INT32_MAX is far beyond what a millisecond timestamp can hold, so this default
  // cannot be converted.
  const std::tm beyondMilliseconds = dateTime(2147483647, 1, 1, 0, 0, 0);
  const std::vector<Case> cases = {
      {"string default pointing at nothing", Type::String, 4, nullptr},
      {"date-time default beyond milliseconds", Type::Timestamp, 0, &beyondMilliseconds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ArrowTable object;
    DefaultValue def;
    def.size = c.defaultSize;
    // The value bytes hold the pointer; size 4 with a null pointer gives a string default with
    // nothing to read.
    std::memcpy(def.value, &c.defaultPointer, sizeof c.defaultPointer);
    const auto good = object.addWritableColumn(ColumnInfo{0, 0, Type::Int, "good"}, DefaultValue{});
    const auto unfilled = object.addWritableColumn(ColumnInfo{0, 0, c.code, "unfilled"}, def);
    ASSERT_NE(good, nullptr);
    ASSERT_NE(unfilled, nullptr);
    // The writer stands at row 0 with nothing after it, so finish(3) must make the other rows from
    // the default, and that fails.
    ASSERT_TRUE(unfilled->moveToRow(0));
    try {
      object.finish(3);
      FAIL() << "finish did not throw";
    } catch (const arrow4cxx::Exception& e) {
      EXPECT_STREQ(e.what(), "Cannot finish column unfilled");
    }
    EXPECT_EQ(object.getTable(), nullptr);
    EXPECT_EQ(object.getSchema(), nullptr);
  }
}

TEST(ArrowTableBuilding, FailedFinishKeepsAnEarlierSchema) {
  ArrowTable object;
  const auto writer = object.addWritableColumn(ColumnInfo{0, 0, Type::String, "s"}, DefaultValue{});
  object.buildSchema();
  // A schema built before the failed finish must survive it.
  const auto earlier = object.getSchema();
  ASSERT_TRUE(writer->setString(3, "late"));
  EXPECT_THROW(object.finish(2), arrow4cxx::Exception);
  EXPECT_EQ(object.getSchema(), earlier);
  EXPECT_EQ(object.getTable(), nullptr);
}

TEST(ArrowTableBuilding, BuildSchemaLeavesBuildersAndTableAlone) {
  const auto stored = tableOf("kept", arrayOf(arrow::Int32Builder(), 1));
  ArrowTable object;
  readInto(object, stored);
  // Each input code is paired with the type expected below: float to float64, int64 to int32,
  // large string to utf8, date32 to date64.
  const char* codes[] = {"d", "i", "b", "s", "t", "day"};
  const std::int32_t inputs[] = {Type::Float,       Type::Int64,     Type::Bool,
                                 Type::LargeString, Type::Timestamp, Type::Date32};
  std::vector<std::shared_ptr<WritableColumn>> writers;
  for (int i = 0; i < 6; ++i) {
    writers.push_back(object.addWritableColumn(ColumnInfo{0, 0, inputs[i], codes[i]}, DefaultValue{}));
  }
  // Writing row 2 puts three entries in the builder (two gaps and the value); buildSchema must not
  // finish them.
  ASSERT_TRUE(writers[1]->setInt(2, 7));

  object.buildSchema();

  const auto schema = object.getSchema();
  const std::shared_ptr<arrow::DataType> expected[] = {arrow::float64(),
                                                       arrow::int32(),
                                                       arrow::boolean(),
                                                       arrow::utf8(),
                                                       arrow::timestamp(arrow::TimeUnit::MILLI),
                                                       arrow::date64()};
  ASSERT_EQ(schema->num_fields(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(codes[i]);
    EXPECT_EQ(schema->field(i)->name(), codes[i]);
    EXPECT_TRUE(schema->field(i)->type()->Equals(*expected[i])) << schema->field(i)->type()->ToString();
    EXPECT_TRUE(schema->field(i)->nullable());
  }
  EXPECT_EQ(writers[1]->getLastRow(), 2);
  // Still 3: the builder was not emptied, as finish would have done.
  EXPECT_EQ(writers[1]->arrayBuilder().length(), 3);
  // The stored table and its column descriptions are left as they were.
  EXPECT_EQ(object.getTable(), stored);
  ASSERT_EQ(object.getColumnInfo().size(), 1u);
  EXPECT_EQ(object.getColumnInfo()[0].name, "kept");
}

}  // namespace
