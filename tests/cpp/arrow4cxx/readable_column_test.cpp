/*
 * Tests the arrow4cxx column readers over one-column Arrow tables built in memory. Each reader
 * takes a table and a column index, and is then asked for rows through typed getters that return
 * whether a value was produced. A miss is a null, a row past the end, a row behind the reader or
 * an unusable column; it returns false and leaves the error text empty. A getter the kind does not
 * answer, or a value out of range, returns false and stores a text readable through getErrorText.
 * Readers step through the chunks forward only, so the order of row requests changes the results.
 * Parameterized suites share factories that build a fresh reader for each test.
 */
#include "arrow4cxx/readable_column.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arrow4cxx/column_types.h"
#include "arrow_chunks.h"

namespace {

using arrow4cxx::ReadableColumn;

// Exact texts the readers store on refusal; the tests compare them character for character, so
// they must match the library's wording as it is.
constexpr const char* kNotDateTime = "Column is not an timestamp column";
constexpr const char* kNotString = "Column is not an string column";
constexpr const char* kNotDouble = "Column is not an double column";
constexpr const char* kNotBool = "Column is not a bool column";
constexpr const char* kNotInteger = "Column is not an integer column";
constexpr const char* kBeyondInt64 = "Column value does not fit a signed 64-bit integer";
constexpr const char* kBeyondDateTime = "Column value out of range for a date-time";

// Edge values for the cases where a 64-bit result is exactly at, or one past, what getInt can
// return.
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// ---- Tables built with Arrow's builders ----

using standin_test::Chunk;
using standin_test::chunkOf;
using Table = std::shared_ptr<arrow::Table>;

// EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function that
// returns a value. The type is passed to ChunkedArray::Make explicitly so that an empty chunk list
// still gets a type.
Table tableOf(const std::shared_ptr<arrow::DataType>& type, std::vector<Chunk> chunks) {
  auto column = arrow::ChunkedArray::Make(std::move(chunks), type);
  EXPECT_TRUE(column.ok()) << column.status().ToString();
  return arrow::Table::Make(arrow::schema({arrow::field("c", type)}), {*column});
}

// Shorthand for a one-chunk table whose rows are the given values, with nullopt becoming a null.
template <class Builder, class Value>
Table columnOf(const std::shared_ptr<arrow::DataType>& type,
               std::initializer_list<std::optional<Value>> values) {
  return tableOf(type, {chunkOf<Builder, Value>(type, values)});
}

// Each value table below puts its value at row 0 and a null at row 1; row 2 is past the end.
constexpr std::int64_t kValueRow = 0;
// Every readerOf table holds exactly two rows, so row 2 is the first row that does not exist.
constexpr std::int64_t kNullRow = 1;
constexpr std::int64_t kPastEndRow = 2;

using ReaderFactory = std::function<std::shared_ptr<ReadableColumn>()>;

// Returns a factory rather than a reader so that each parameterized test gets a fresh reader with
// no chunk position or error text left over. The capture copies type, value and extra, and extra
// is forwarded to the reader's constructor after the column index 0: a scale for decimals, a unit
// factor for timestamps.
template <class Reader, class Builder, class Value, class... Extra>
ReaderFactory readerOf(std::shared_ptr<arrow::DataType> type, Value value, Extra... extra) {
  return [type, value, extra...] {
    return std::make_shared<Reader>(columnOf<Builder, Value>(type, {value, std::nullopt}), 0, extra...);
  };
}

// ---- getInt ----

struct IntCase {
  // Suite name suffix, also printed by PrintTo in place of the struct's bytes.
  const char* name;
  ReaderFactory make;
  std::int64_t expected;
};
// gtest calls this overload to print a failing parameter, so failures show the case name instead
// of a byte dump.
void PrintTo(const IntCase& c, std::ostream* out) { *out << c.name; }

class IntegerReads : public testing::TestWithParam<IntCase> {};

// The value row must succeed; then the null row and the past-end row must both miss without error
// text.
TEST_P(IntegerReads, GiveTheValueThenMissForNullAndPastTheEnd) {
  const std::shared_ptr<ReadableColumn> reader = GetParam().make();
  std::int64_t value = 0;
  ASSERT_TRUE(reader->getInt(kValueRow, value));
  EXPECT_EQ(value, GetParam().expected);

  for (const std::int64_t row : {kNullRow, kPastEndRow}) {
    SCOPED_TRACE(row);
    // 42 is a sentinel: a miss must leave the output untouched.
    value = 42;
    EXPECT_FALSE(reader->getInt(row, value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(reader->getErrorText(), "");
  }
}

// One case per integer kind at a signed or unsigned limit, showing that each is widened to int64
// without a change of sign.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IntegerReads,
    testing::Values(
        IntCase{"Int8Negative",
                readerOf<arrow4cxx::ReadableColumnInt8, arrow::Int8Builder>(arrow::int8(), std::int8_t{-1}),
                -1},
        IntCase{
            "UInt8Max",
            readerOf<arrow4cxx::ReadableColumnUInt8, arrow::UInt8Builder>(arrow::uint8(), std::uint8_t{255}),
            255},
        IntCase{"Int16Min",
                readerOf<arrow4cxx::ReadableColumnInt16, arrow::Int16Builder>(arrow::int16(),
                                                                              std::int16_t{-32768}),
                -32768},
        IntCase{"UInt16Max",
                readerOf<arrow4cxx::ReadableColumnUInt16, arrow::UInt16Builder>(arrow::uint16(),
                                                                                std::uint16_t{65535}),
                65535},
        IntCase{"Int32Min",
                readerOf<arrow4cxx::ReadableColumnInt, arrow::Int32Builder>(arrow::int32(),
                                                                            std::int32_t{-2147483647 - 1}),
                -2147483648LL},
        IntCase{"UInt32Max",
                readerOf<arrow4cxx::ReadableColumnUInt32, arrow::UInt32Builder>(arrow::uint32(),
                                                                                std::uint32_t{4294967295U}),
                4294967295LL},
        IntCase{"Int64Min",
                readerOf<arrow4cxx::ReadableColumnInt64, arrow::Int64Builder>(arrow::int64(), kInt64Min),
                kInt64Min},
        IntCase{"UInt64AtInt64Max",
                readerOf<arrow4cxx::ReadableColumnUInt64, arrow::UInt64Builder>(
                    arrow::uint64(), static_cast<std::uint64_t>(kInt64Max)),
                kInt64Max},
        IntCase{"Decimal128UnscaledIgnoresScale",
                readerOf<arrow4cxx::ReadableColumnDecimal128, arrow::Decimal128Builder>(
                    arrow::decimal128(10, 2), arrow::Decimal128(12345), 2),
                12345},
        IntCase{"Decimal128Int64Min",
                readerOf<arrow4cxx::ReadableColumnDecimal128, arrow::Decimal128Builder>(
                    arrow::decimal128(38, 0), arrow::Decimal128(kInt64Min), 0),
                kInt64Min}),
    [](const testing::TestParamInfo<IntCase>& info) { return std::string(info.param.name); });

// Values that a signed 64-bit integer cannot hold are refused with a text, never handed on wrapped.
class IntegerRefusals : public testing::TestWithParam<IntCase> {};

// The expected field of IntCase is unused here; each case only has to be refused with kBeyondInt64
// and the output must stay 42.
TEST_P(IntegerRefusals, KeepTheValueAndSayWhy) {
  const std::shared_ptr<ReadableColumn> reader = GetParam().make();
  std::int64_t value = 42;
  EXPECT_FALSE(reader->getInt(kValueRow, value));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(reader->getErrorText(), kBeyondInt64);
}

// Decimal128(high, low) builds high * 2^64 + low. So (0, 2^63) is 2^63, one above the int64
// maximum, and (-1, 2^63 - 1) is -2^64 + 2^63 - 1 = -2^63 - 1, one below the int64 minimum.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IntegerRefusals,
    testing::Values(IntCase{"UInt64Max",
                            readerOf<arrow4cxx::ReadableColumnUInt64, arrow::UInt64Builder>(
                                arrow::uint64(), std::numeric_limits<std::uint64_t>::max()),
                            0},
                    IntCase{"UInt64JustAboveInt64Max",
                            readerOf<arrow4cxx::ReadableColumnUInt64, arrow::UInt64Builder>(
                                arrow::uint64(), static_cast<std::uint64_t>(kInt64Max) + 1),
                            0},
                    IntCase{"Decimal128TwoToThe63",
                            readerOf<arrow4cxx::ReadableColumnDecimal128, arrow::Decimal128Builder>(
                                arrow::decimal128(38, 0), arrow::Decimal128(0, std::uint64_t{1} << 63), 0),
                            0},
                    IntCase{"Decimal128BelowInt64Min",
                            readerOf<arrow4cxx::ReadableColumnDecimal128, arrow::Decimal128Builder>(
                                arrow::decimal128(38, 0),
                                arrow::Decimal128(-1, static_cast<std::uint64_t>(kInt64Max)), 0),
                            0}),
    [](const testing::TestParamInfo<IntCase>& info) { return std::string(info.param.name); });

// ---- getDouble ----

struct DoubleCase {
  const char* name;
  ReaderFactory make;
  double expected;
};
void PrintTo(const DoubleCase& c, std::ostream* out) { *out << c.name; }

class RealReads : public testing::TestWithParam<DoubleCase> {};

// Same pattern as IntegerReads, for getDouble.
TEST_P(RealReads, GiveTheValueThenMissForNullAndPastTheEnd) {
  const std::shared_ptr<ReadableColumn> reader = GetParam().make();
  double value = 0;
  ASSERT_TRUE(reader->getDouble(kValueRow, value));
  // EXPECT_DOUBLE_EQ because a scaled decimal such as 123.45 has no exact binary form.
  EXPECT_DOUBLE_EQ(value, GetParam().expected);

  for (const std::int64_t row : {kNullRow, kPastEndRow}) {
    SCOPED_TRACE(row);
    value = 42;
    EXPECT_FALSE(reader->getDouble(row, value));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(reader->getErrorText(), "");
  }
}

// A decimal's double is the unscaled value divided by 10^scale: 12345 at scale 2 gives 123.45, and
// -7 at scale -2 gives -7 * 100 = -700.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RealReads,
    testing::Values(
        DoubleCase{"Float64",
                   readerOf<arrow4cxx::ReadableColumnDouble, arrow::DoubleBuilder>(arrow::float64(), -2.5),
                   -2.5},
        DoubleCase{"Decimal128Scaled",
                   readerOf<arrow4cxx::ReadableColumnDecimal128, arrow::Decimal128Builder>(
                       arrow::decimal128(10, 2), arrow::Decimal128(12345), 2),
                   123.45},
        DoubleCase{"Decimal128NegativeScale",
                   readerOf<arrow4cxx::ReadableColumnDecimal128, arrow::Decimal128Builder>(
                       arrow::decimal128(10, -2), arrow::Decimal128(-7), -2),
                   -700.0}),
    [](const testing::TestParamInfo<DoubleCase>& info) { return std::string(info.param.name); });

// The float is widened as stored: 0.1f becomes the double nearest to that float, which differs
// from the double literal 0.1.
TEST(FloatReads, WidenTheStoredFloatExactly) {
  const auto reader = readerOf<arrow4cxx::ReadableColumnFloat, arrow::FloatBuilder>(arrow::float32(), 0.1f)();
  double value = 0;
  ASSERT_TRUE(reader->getDouble(kValueRow, value));
  EXPECT_EQ(value, static_cast<double>(0.1f));
  EXPECT_NE(value, 0.1);
  value = 42;
  EXPECT_FALSE(reader->getDouble(kNullRow, value));
  EXPECT_FALSE(reader->getDouble(kPastEndRow, value));
  EXPECT_EQ(value, 42);
}

// ---- getBool ----

TEST(BoolReads, GiveEachBitThenMissForNullAndPastTheEnd) {
  // Rows: 0 true, 1 false, 2 null, 3 past the end. A stored false must succeed, so success cannot
  // be told from the bit's value.
  arrow4cxx::ReadableColumnBool reader(
      columnOf<arrow::BooleanBuilder, bool>(arrow::boolean(), {true, false, std::nullopt}), 0);
  bool value = false;
  ASSERT_TRUE(reader.getBool(0, value));
  EXPECT_TRUE(value);
  ASSERT_TRUE(reader.getBool(1, value));
  EXPECT_FALSE(value);
  for (const std::int64_t row : {2, 3}) {
    SCOPED_TRACE(row);
    value = true;
    EXPECT_FALSE(reader.getBool(row, value));
    EXPECT_TRUE(value);
  }
  // Checked once after all four reads: neither nulls nor past-end rows leave a text.
  EXPECT_EQ(reader.getErrorText(), "");
}

// ---- getString ----

struct StringCase {
  const char* name;
  // Takes the row values, so one test body can give both string kinds the same three rows.
  std::function<std::shared_ptr<ReadableColumn>(std::initializer_list<std::optional<std::string>>)> make;
};
void PrintTo(const StringCase& c, std::ostream* out) { *out << c.name; }

class StringReads : public testing::TestWithParam<StringCase> {};

// A null and an empty string both give 0; only the pointer tells them apart.
TEST_P(StringReads, PointIntoTheTableAndTellNullFromEmptyOnlyByThePointer) {
  // Rows: 0 a six-byte UTF-8 string, 1 null, 2 empty, 3 past the end. The returned length counts
  // bytes, not characters.
  const std::shared_ptr<ReadableColumn> reader =
      GetParam().make({std::string("h\xC3\xA9llo"), std::nullopt, std::string()});
  const char* const untouched = "sentinel";

  const char* data = untouched;
  ASSERT_EQ(reader->getString(0, data), 6);
  EXPECT_EQ(std::string_view(data, 6), "h\xC3\xA9llo");

  data = untouched;
  EXPECT_EQ(reader->getString(1, data), 0);
  // For a null, data still points at the sentinel.
  EXPECT_EQ(data, untouched);

  data = untouched;
  EXPECT_EQ(reader->getString(2, data), 0);
  // For an empty string the length is also 0, but data has been moved off the sentinel. This is
  // how a caller tells empty from null.
  EXPECT_NE(data, untouched);

  data = untouched;
  EXPECT_EQ(reader->getString(3, data), 0);
  EXPECT_EQ(data, untouched);
  EXPECT_EQ(reader->getErrorText(), "");
}

// Builds a reader of the given kind over a one-chunk table of the values.
template <class Reader, class Builder>
std::shared_ptr<ReadableColumn> stringReader(const std::shared_ptr<arrow::DataType>& type,
                                             std::initializer_list<std::optional<std::string>> values) {
  return std::make_shared<Reader>(columnOf<Builder, std::string>(type, values), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StringReads,
    testing::Values(
        StringCase{"Utf8",
                   [](auto values) {
                     return stringReader<arrow4cxx::ReadableColumnString, arrow::StringBuilder>(arrow::utf8(),
                                                                                                values);
                   }},
        StringCase{"LargeUtf8",
                   [](auto values) {
                     return stringReader<arrow4cxx::ReadableColumnLargeString, arrow::LargeStringBuilder>(
                         arrow::large_utf8(), values);
                   }}),
    [](const testing::TestParamInfo<StringCase>& info) { return std::string(info.param.name); });

// ---- getDateTime ----

struct DateTimeCase {
  const char* name;
  std::shared_ptr<arrow::DataType> type;
  // stored is the raw value in the column's own unit (days, milliseconds or the timestamp unit);
  // seconds is the whole-second value getDateTime must report.
  std::int64_t stored;
  std::int64_t seconds;
  // Calendar fields as the reader's record holds them. The cases use a full year and a month
  // counted from 1 (1970, 1), a weekday where the epoch day is 4, and a day of the year counted
  // from 0.
  int year, month, day, hour, minute, second, weekday, dayOfYear;
};
void PrintTo(const DateTimeCase& c, std::ostream* out) { *out << c.name; }

// A date-time reader of the case's type over [stored, null].
std::shared_ptr<arrow4cxx::ReadableColumnTM> dateTimeReader(const std::shared_ptr<arrow::DataType>& type,
                                                            std::int64_t stored) {
  // Picks the reader class from the type id. Any id other than the two date types is taken to be a
  // timestamp, and its unit indexes timeUnitFactor to get the factor the reader is built with.
  switch (type->id()) {
    case arrow::Type::DATE32:
      // stored is narrowed to int32 because a date32 column holds 32-bit day counts.
      return std::make_shared<arrow4cxx::ReadableColumnDate32>(
          columnOf<arrow::Date32Builder, std::int32_t>(type,
                                                       {static_cast<std::int32_t>(stored), std::nullopt}),
          0);
    case arrow::Type::DATE64:
      return std::make_shared<arrow4cxx::ReadableColumnDate64>(
          columnOf<arrow::Date64Builder, std::int64_t>(type, {stored, std::nullopt}), 0);
    default: {
      const auto unit = static_cast<const arrow::TimestampType&>(*type).unit();
      return std::make_shared<arrow4cxx::ReadableColumnTimestamp>(
          columnOf<arrow::TimestampBuilder, std::int64_t>(type, {stored, std::nullopt}), 0,
          arrow4cxx::timeUnitFactor[static_cast<std::size_t>(unit)]);
    }
  }
}

class DateTimeReads : public testing::TestWithParam<DateTimeCase> {};

TEST_P(DateTimeReads, GiveWholeSecondsAndTheCalendarRecord) {
  const DateTimeCase& c = GetParam();
  const auto reader = dateTimeReader(c.type, c.stored);
  // 0.5 is a non-integral start value, so both a missed write and a fractional result would show.
  double seconds = 0.5;
  const std::tm* fields = nullptr;
  ASSERT_TRUE(reader->getDateTime(kValueRow, seconds, fields));
  EXPECT_EQ(seconds, static_cast<double>(c.seconds));
  // The calendar fields are not copied out: fields must point at the reader's own record member,
  // so they live as long as the reader does.
  ASSERT_EQ(fields, &reader->record);
  EXPECT_EQ(fields->tm_year, c.year);
  EXPECT_EQ(fields->tm_mon, c.month);
  EXPECT_EQ(fields->tm_mday, c.day);
  EXPECT_EQ(fields->tm_hour, c.hour);
  EXPECT_EQ(fields->tm_min, c.minute);
  EXPECT_EQ(fields->tm_sec, c.second);
  EXPECT_EQ(fields->tm_wday, c.weekday);
  EXPECT_EQ(fields->tm_yday, c.dayOfYear);
  // The record always reports no daylight saving time.
  EXPECT_EQ(fields->tm_isdst, 0);

  // A null or a row past the end still points `fields` at the record, and touches nothing else.
  for (const std::int64_t row : {kNullRow, kPastEndRow}) {
    SCOPED_TRACE(row);
    seconds = 0.5;
    fields = nullptr;
    EXPECT_FALSE(reader->getDateTime(row, seconds, fields));
    EXPECT_EQ(fields, &reader->record);
    EXPECT_EQ(seconds, 0.5);
    EXPECT_EQ(reader->getErrorText(), "");
  }
}

// Negative values round down to the earlier whole second, not toward zero. -1 ms and -1000 ms both
// give -1, and -1500 ms gives -2. A positive fraction is dropped: 1999999 us gives 1. Date32 is
// days times 86400: 19723 * 86400 = 1704067200.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DateTimeReads,
    testing::Values(
        DateTimeCase{"SecondsEpoch", arrow::timestamp(arrow::TimeUnit::SECOND), 0, 0, 1970, 1, 1, 0, 0, 0, 4,
                     0},
        DateTimeCase{"MillisMinusOne", arrow::timestamp(arrow::TimeUnit::MILLI), -1, -1, 1969, 12, 31, 23, 59,
                     59, 3, 364},
        DateTimeCase{"MillisMinusOneSecond", arrow::timestamp(arrow::TimeUnit::MILLI), -1000, -1, 1969, 12,
                     31, 23, 59, 59, 3, 364},
        DateTimeCase{"MillisMinusOneAndAHalfSeconds", arrow::timestamp(arrow::TimeUnit::MILLI), -1500, -2,
                     1969, 12, 31, 23, 59, 58, 3, 364},
        DateTimeCase{"MicrosDropTheFraction", arrow::timestamp(arrow::TimeUnit::MICRO), 1999999, 1, 1970, 1,
                     1, 0, 0, 1, 4, 0},
        DateTimeCase{"NanosPlusOne", arrow::timestamp(arrow::TimeUnit::NANO), 1, 0, 1970, 1, 1, 0, 0, 0, 4,
                     0},
        DateTimeCase{"NanosMinusOne", arrow::timestamp(arrow::TimeUnit::NANO), -1, -1, 1969, 12, 31, 23, 59,
                     59, 3, 364},
        DateTimeCase{"NoZone", arrow::timestamp(arrow::TimeUnit::SECOND), 1709294400, 1709294400, 2024, 3, 1,
                     12, 0, 0, 5, 60},
        DateTimeCase{"ZoneUtc", arrow::timestamp(arrow::TimeUnit::SECOND, "UTC"), 1709294400, 1709294400,
                     2024, 3, 1, 12, 0, 0, 5, 60},
        DateTimeCase{"ZoneBerlin", arrow::timestamp(arrow::TimeUnit::SECOND, "Europe/Berlin"), 1709294400,
                     1709294400, 2024, 3, 1, 12, 0, 0, 5, 60},
        DateTimeCase{"ZoneOffset", arrow::timestamp(arrow::TimeUnit::SECOND, "+05:30"), 1709294400,
                     1709294400, 2024, 3, 1, 12, 0, 0, 5, 60},
        DateTimeCase{"Date32MinusOne", arrow::date32(), -1, -86400, 1969, 12, 31, 0, 0, 0, 3, 364},
        DateTimeCase{"Date32NewYear2024", arrow::date32(), 19723, 1704067200, 2024, 1, 1, 0, 0, 0, 1, 0},
        DateTimeCase{"Date32LeapDay", arrow::date32(), 19782, 1709164800, 2024, 2, 29, 0, 0, 0, 4, 59},
        DateTimeCase{"Date32Before1970", arrow::date32(), -3532, -305164800, 1960, 5, 1, 0, 0, 0, 0, 121},
        DateTimeCase{"Date64NextDay", arrow::date64(), 86400000, 86400, 1970, 1, 2, 0, 0, 0, 5, 1},
        DateTimeCase{"Date64MinusOne", arrow::date64(), -1, -1, 1969, 12, 31, 23, 59, 59, 3, 364}),
    [](const testing::TestParamInfo<DateTimeCase>& info) { return std::string(info.param.name); });

// Seconds at either int64 limit give a year the record cannot hold. The read fails with
// kBeyondDateTime, fields still points at the record, and seconds keeps its 0.5.
TEST(DateTimeReads, RefuseAYearTheRecordCannotHold) {
  for (const std::int64_t stored : {kInt64Max, kInt64Min}) {
    SCOPED_TRACE(stored);
    const auto reader = dateTimeReader(arrow::timestamp(arrow::TimeUnit::SECOND), stored);
    double seconds = 0.5;
    const std::tm* fields = nullptr;
    EXPECT_FALSE(reader->getDateTime(kValueRow, seconds, fields));
    EXPECT_EQ(fields, &reader->record);
    EXPECT_EQ(seconds, 0.5);
    EXPECT_EQ(reader->getErrorText(), kBeyondDateTime);
  }
}

// ---- Walking the chunks ----

Chunk int32Chunk(std::initializer_list<std::optional<std::int32_t>> values) {
  // One chunk of int32 values for building multi-chunk tables.
  return chunkOf<arrow::Int32Builder, std::int32_t>(arrow::int32(), values);
}

// Two chunks of three rows holding 10..15, so the value at a row is 10 + row.
TEST(ChunkWalk, ReadsAcrossChunksForwardAndNeverBack) {
  arrow4cxx::ReadableColumnInt reader(
      tableOf(arrow::int32(), {int32Chunk({10, 11, 12}), int32Chunk({13, 14, 15})}), 0);
  std::int64_t value = 0;
  for (std::int64_t row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(reader.getInt(row, value));
    EXPECT_EQ(value, 10 + row);
  }
  // Rows of the current chunk may be asked again; a row of an earlier chunk is behind the reader.
  ASSERT_TRUE(reader.getInt(3, value));
  EXPECT_EQ(value, 13);
  value = 42;
  // Row 2 lies in the first chunk, which the reader left when it read row 3: a miss, not an error.
  EXPECT_FALSE(reader.getInt(2, value));
  EXPECT_FALSE(reader.getInt(6, value));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(reader.getErrorText(), "");
}

// Chunks cover rows 0-1, 2, 3-4 and 5-7. The jump to row 6 passes three chunks in one call, and
// row 5 is then readable because it lies in the chunk just reached.
TEST(ChunkWalk, SkipsWholeChunksWhenRowsJumpAhead) {
  arrow4cxx::ReadableColumnInt reader(tableOf(arrow::int32(), {int32Chunk({0, 1}), int32Chunk({2}),
                                                               int32Chunk({3, 4}), int32Chunk({5, 6, 7})}),
                                      0);
  std::int64_t value = 0;
  ASSERT_TRUE(reader.getInt(6, value));
  EXPECT_EQ(value, 6);
  ASSERT_TRUE(reader.getInt(5, value));
  EXPECT_EQ(value, 5);
}

// A row far below the current chunk is behind the reader, however negative: it misses without
// moving the reader, so the rows of the current chunk stay readable.
TEST(ChunkWalk, RowsFarBehindLeaveThePositionAlone) {
  arrow4cxx::ReadableColumnInt reader(
      tableOf(arrow::int32(), {int32Chunk({10, 11, 12}), int32Chunk({13, 14, 15})}), 0);
  std::int64_t value = 0;
  ASSERT_TRUE(reader.getInt(3, value));
  for (const std::int64_t row : {std::int64_t{-1}, kInt64Min}) {
    SCOPED_TRACE(row);
    value = 42;
    EXPECT_FALSE(reader.getInt(row, value));
    EXPECT_EQ(value, 42);
  }
  ASSERT_TRUE(reader.getInt(4, value));
  EXPECT_EQ(value, 14);
}

struct MissingCase {
  const char* name;
  std::function<std::shared_ptr<ReadableColumn>()> make;
  // Each present row must hold a value equal to its row number.
  std::vector<std::int64_t> presentRows;  // read first, in order
  std::vector<std::int64_t> missingRows;  // then each of these misses
};
void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class MissingRows : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingRows, MissWithoutText) {
  const std::shared_ptr<ReadableColumn> reader = GetParam().make();
  std::int64_t value = 0;
  for (const std::int64_t row : GetParam().presentRows) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(reader->getInt(row, value));
    EXPECT_EQ(value, row);
  }
  for (const std::int64_t row : GetParam().missingRows) {
    SCOPED_TRACE(row);
    value = 42;
    EXPECT_FALSE(reader->getInt(row, value));
    EXPECT_EQ(value, 42);
    // A missing row is never reported as null; isNull answers only from a validity bit.
    EXPECT_FALSE(reader->isNull(row));  // missing, not null
  }
  EXPECT_EQ(reader->getErrorText(), "");
}

// Reader over the given column index; the index may be negative or out of range on purpose.
std::shared_ptr<ReadableColumn> intReader(Table table, std::int32_t column) {
  return std::make_shared<arrow4cxx::ReadableColumnInt>(std::move(table), column);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, MissingRows,
    testing::Values(
        MissingCase{"EmptyChunkEndsTheColumn",
                    [] {
                      return intReader(tableOf(arrow::int32(), {int32Chunk({0, 1, 2}), int32Chunk({}),
                                                                int32Chunk({3, 4, 5})}),
                                       0);
                    },
                    {0, 1, 2},
                    {3, 4, 5}},
        MissingCase{
            "EmptyFirstChunk",
            [] { return intReader(tableOf(arrow::int32(), {int32Chunk({}), int32Chunk({0, 1})}), 0); },
            {},
            {0, 1}},
        MissingCase{"NegativeRow",
                    [] { return intReader(tableOf(arrow::int32(), {int32Chunk({0, 1})}), 0); },
                    {},
                    {-1}},
        MissingCase{"NoChunks", [] { return intReader(tableOf(arrow::int32(), {}), 0); }, {}, {0}},
        MissingCase{"ColumnBeyondTheTable",
                    [] { return intReader(tableOf(arrow::int32(), {int32Chunk({0, 1})}), 1); },
                    {},
                    {0, 1}},
        MissingCase{"NegativeColumn",
                    [] { return intReader(tableOf(arrow::int32(), {int32Chunk({0, 1})}), -1); },
                    {},
                    {0}},
        MissingCase{"NoTable", [] { return intReader(nullptr, 0); }, {}, {0}},
        // A reader made for another Arrow type must not reinterpret the column's buffers.
        MissingCase{
            "ColumnOfAnotherType",
            [] { return intReader(columnOf<arrow::Int64Builder, std::int64_t>(arrow::int64(), {0, 1}), 0); },
            {},
            {0, 1}}),
    [](const testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

// The reader holds its own shared_ptr to the table, so dropping the test's copy before the read
// still leaves row 7 readable.
TEST(ChunkWalk, ReaderKeepsItsTableAlive) {
  Table table = tableOf(arrow::int32(), {int32Chunk({7})});
  arrow4cxx::ReadableColumnInt reader(table, 0);
  table.reset();
  std::int64_t value = 0;
  ASSERT_TRUE(reader.getInt(0, value));
  EXPECT_EQ(value, 7);
}

// ---- Which getters each kind answers ----

enum Getter : unsigned { kDateTime = 1, kString = 2, kDouble = 4, kBool = 8, kInt = 16 };

struct KindCase {
  const char* name;
  ReaderFactory make;  // a reader whose row 0 holds a value
  // The set of Getter bits this kind succeeds on; 0 only for the column-less base reader.
  unsigned answers;
};
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class GetterRefusals : public testing::TestWithParam<KindCase> {};

// Every getter a kind does not answer stores its own text and leaves its outputs alone; the ones it
// answers succeed on the same row, and a success does not clear an earlier refusal's text.
TEST_P(GetterRefusals, RefuseEachForeignGetterWithItsText) {
  // A fresh reader must start with empty error text.
  const std::shared_ptr<ReadableColumn> reader = GetParam().make();
  EXPECT_EQ(reader->getErrorText(), "");
  const unsigned answers = GetParam().answers;

  double seconds = 0.5;
  const std::tm* fields = nullptr;
  // The getters run in a fixed order: date-time, string, double, bool, int. Each refusal
  // overwrites the text, so each check reads the text of the call just made.
  const bool dateTime = reader->getDateTime(0, seconds, fields);
  if (answers & kDateTime) {
    EXPECT_TRUE(dateTime);
  } else {
    EXPECT_FALSE(dateTime);
    EXPECT_EQ(seconds, 0.5);
    EXPECT_EQ(fields, nullptr);
    EXPECT_EQ(reader->getErrorText(), kNotDateTime);
  }

  const char* const untouched = "sentinel";
  const char* data = untouched;
  const std::int32_t length = reader->getString(0, data);
  if (answers & kString) {
    // Every string kind in kKinds stores "a" at row 0, so a success gives a length of 1.
    EXPECT_GT(length, 0);
  } else {
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data, untouched);
    EXPECT_EQ(reader->getErrorText(), kNotString);
  }

  double real = 0.5;
  const bool gotDouble = reader->getDouble(0, real);
  if (answers & kDouble) {
    EXPECT_TRUE(gotDouble);
  } else {
    EXPECT_FALSE(gotDouble);
    EXPECT_EQ(real, 0.5);
    EXPECT_EQ(reader->getErrorText(), kNotDouble);
  }

  bool flag = false;
  const bool gotBool = reader->getBool(0, flag);
  if (answers & kBool) {
    EXPECT_TRUE(gotBool);
  } else {
    EXPECT_FALSE(gotBool);
    EXPECT_FALSE(flag);
    EXPECT_EQ(reader->getErrorText(), kNotBool);
  }

  std::int64_t integer = 42;
  const bool gotInt = reader->getInt(0, integer);
  if (answers & kInt) {
    EXPECT_TRUE(gotInt);
  } else {
    EXPECT_FALSE(gotInt);
    EXPECT_EQ(integer, 42);
    EXPECT_EQ(reader->getErrorText(), kNotInteger);
  }

  // The last refusal's text outlives the successes after it.
  const std::string lastText = reader->getErrorText();
  if (answers & kInt) reader->getInt(0, integer);
  if (answers & kDouble) reader->getDouble(0, real);
  if (answers & kString) reader->getString(0, data);
  EXPECT_EQ(reader->getErrorText(), lastText);
  EXPECT_EQ(reader->errorText, lastText);
}

// One reader factory per kind, shared by GetterRefusals and NullBits. Each puts a value at row 0
// and a null at row 1, except Null, which is a bare base ReadableColumn with no table.
const KindCase kKinds[] = {
    KindCase{"Null", [] { return std::make_shared<ReadableColumn>(); }, 0},
    KindCase{"Bool", readerOf<arrow4cxx::ReadableColumnBool, arrow::BooleanBuilder>(arrow::boolean(), true),
             kBool},
    KindCase{"Int8",
             readerOf<arrow4cxx::ReadableColumnInt8, arrow::Int8Builder>(arrow::int8(), std::int8_t{1}),
             kInt},
    KindCase{"UInt8",
             readerOf<arrow4cxx::ReadableColumnUInt8, arrow::UInt8Builder>(arrow::uint8(), std::uint8_t{1}),
             kInt},
    KindCase{"Int16",
             readerOf<arrow4cxx::ReadableColumnInt16, arrow::Int16Builder>(arrow::int16(), std::int16_t{1}),
             kInt},
    KindCase{
        "UInt16",
        readerOf<arrow4cxx::ReadableColumnUInt16, arrow::UInt16Builder>(arrow::uint16(), std::uint16_t{1}),
        kInt},
    KindCase{"Int32",
             readerOf<arrow4cxx::ReadableColumnInt, arrow::Int32Builder>(arrow::int32(), std::int32_t{1}),
             kInt},
    KindCase{
        "UInt32",
        readerOf<arrow4cxx::ReadableColumnUInt32, arrow::UInt32Builder>(arrow::uint32(), std::uint32_t{1}),
        kInt},
    KindCase{"Int64",
             readerOf<arrow4cxx::ReadableColumnInt64, arrow::Int64Builder>(arrow::int64(), std::int64_t{1}),
             kInt},
    KindCase{
        "UInt64",
        readerOf<arrow4cxx::ReadableColumnUInt64, arrow::UInt64Builder>(arrow::uint64(), std::uint64_t{1}),
        kInt},
    KindCase{"Float32", readerOf<arrow4cxx::ReadableColumnFloat, arrow::FloatBuilder>(arrow::float32(), 1.0f),
             kDouble},
    KindCase{"Float64",
             readerOf<arrow4cxx::ReadableColumnDouble, arrow::DoubleBuilder>(arrow::float64(), 1.0), kDouble},
    KindCase{"Decimal128",
             readerOf<arrow4cxx::ReadableColumnDecimal128, arrow::Decimal128Builder>(
                 arrow::decimal128(10, 2), arrow::Decimal128(12345), 2),
             kDouble | kInt},
    KindCase{"Utf8",
             readerOf<arrow4cxx::ReadableColumnString, arrow::StringBuilder>(arrow::utf8(), std::string("a")),
             kString},
    KindCase{"LargeUtf8",
             readerOf<arrow4cxx::ReadableColumnLargeString, arrow::LargeStringBuilder>(arrow::large_utf8(),
                                                                                       std::string("a")),
             kString},
    KindCase{"Timestamp",
             readerOf<arrow4cxx::ReadableColumnTimestamp, arrow::TimestampBuilder>(
                 arrow::timestamp(arrow::TimeUnit::MILLI), std::int64_t{1000}, std::int64_t{1000}),
             kDateTime},
    KindCase{
        "Date32",
        readerOf<arrow4cxx::ReadableColumnDate32, arrow::Date32Builder>(arrow::date32(), std::int32_t{1}),
        kDateTime},
    KindCase{"Date64",
             readerOf<arrow4cxx::ReadableColumnDate64, arrow::Date64Builder>(arrow::date64(),
                                                                             std::int64_t{86400000}),
             kDateTime}};

const auto kindName = [](const testing::TestParamInfo<KindCase>& info) {
  return std::string(info.param.name);
};

INSTANTIATE_TEST_SUITE_P(Kinds, GetterRefusals, testing::ValuesIn(kKinds), kindName);

// Only a validity bit makes a null: a row with a value, and a row past the end, are none; a kind
// without bits (the null column's reader) tells of none.
class NullBits : public testing::TestWithParam<KindCase> {};

// Only the base reader (answers 0) has no validity bits. Every other kind must report row 1 as
// null, and all kinds must report row 0 and row 2 as not null.
TEST_P(NullBits, TellANullOnlyByItsBit) {
  const std::shared_ptr<ReadableColumn> reader = GetParam().make();
  const bool hasBits = GetParam().answers != 0;
  EXPECT_FALSE(reader->isNull(kValueRow));
  EXPECT_EQ(reader->isNull(kNullRow), hasBits);
  EXPECT_FALSE(reader->isNull(kPastEndRow));
  EXPECT_EQ(reader->getErrorText(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, NullBits, testing::ValuesIn(kKinds), kindName);

// isNull moves the reader like a getter: asking for row 2 steps into the second chunk. Row 1 is
// then behind the reader and reads as not null, although it holds a null.
TEST(ChunkWalk, IsNullFollowsTheChunks) {
  arrow4cxx::ReadableColumnInt reader(
      tableOf(arrow::int32(), {int32Chunk({10, std::nullopt}), int32Chunk({std::nullopt, 13})}), 0);
  EXPECT_TRUE(reader.isNull(1));
  EXPECT_TRUE(reader.isNull(2));
  EXPECT_FALSE(reader.isNull(3));
  EXPECT_FALSE(reader.isNull(1));  // behind the reader now: no longer known
  std::int64_t value = 0;
  ASSERT_TRUE(reader.getInt(3, value));
  EXPECT_EQ(value, 13);
}

// One row may be read through every getter its kind answers, in any order.
TEST(DecimalReads, OneRowThroughBothGetters) {
  const auto reader = readerOf<arrow4cxx::ReadableColumnDecimal128, arrow::Decimal128Builder>(
      arrow::decimal128(10, 2), arrow::Decimal128(-12345), 2)();
  std::int64_t integer = 0;
  double real = 0;
  ASSERT_TRUE(reader->getInt(kValueRow, integer));
  ASSERT_TRUE(reader->getDouble(kValueRow, real));
  ASSERT_TRUE(reader->getInt(kValueRow, integer));
  EXPECT_EQ(integer, -12345);
  EXPECT_DOUBLE_EQ(real, -123.45);
}

}  // namespace
