/*
 * Exercises the arrow4cxx writable columns, which take values row by row through typed setters and
 * build an Arrow array, filling skipped rows with nulls or a per-column default. Each column comes
 * from a small factory, is fed values at chosen rows, and is then finished through its
 * arrayBuilder. The finish helper turns the cells into text so whole columns can be compared at
 * once. Parameterised cases cover every kind's type code, fresh state and gap filling, while
 * further groups cover refused setters, defaults read from a DefaultValue record, tmToEpochUnits,
 * the date-time kinds, and builder failures forced by BudgetPool, a memory pool that stops growing
 * at a set budget. The columns expect rows in rising order, with getLastRow reporting the last row
 * reached.
 */
#include "arrow4cxx/writable_column.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using arrow4cxx::DefaultValue;
using arrow4cxx::WritableColumn;

// Compared verbatim with getErrorText; the unit-range text is shared by timestamp refusals, date64
// date-time refusals and a timestamp default that cannot be converted.
constexpr const char* kOutOfUnitRange = "Date-time out of range for the column's unit";
constexpr const char* kOutOfDate64Range = "Value out of range for a date64 column";

// Stores the year and month as given, not as offsets from 1900 or 0, and the expected epoch values
// show the columns read them that way: dateTime(2024, 1, 1) becomes 1704067200 seconds.
std::tm dateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm record{};
  record.tm_year = year;
  record.tm_mon = month;
  record.tm_mday = day;
  record.tm_hour = hour;
  record.tm_min = minute;
  record.tm_sec = second;
  return record;
}

// Builds a by-value default from eight raw bytes, with size 0 and the same kind code as defaultOf.
// A short initializer list leaves the remaining bytes zero, so defaultBytes({1}) sets only the
// first byte.
DefaultValue defaultBytes(const std::array<unsigned char, 8>& bytes) {
  DefaultValue def;
  def.size = 0;
  def.kind = 2;
  std::memcpy(def.value, bytes.data(), bytes.size());
  return def;
}

// Copies the object representation of value into the start of the record's value bytes; the
// static_assert keeps a larger type from overrunning them.
template <class T>
DefaultValue defaultOf(const T& value) {
  static_assert(sizeof(T) <= sizeof(DefaultValue::value));
  DefaultValue def;
  def.size = 0;
  def.kind = 2;
  std::memcpy(def.value, &value, sizeof value);
  return def;
}

// The string and date-time defaults carry a pointer; `size` counts the string's bytes.
DefaultValue defaultPointingAt(const void* data, std::int64_t size) {
  // The pointer itself, not what it points at, goes into the value bytes, so the pointed-at data
  // must still be alive when the column is constructed.
  DefaultValue def = defaultOf(data);
  def.size = size;
  return def;
}

// The finished column: its Arrow type and one text per row ("null", the value, or the raw units
// of date-time columns).
struct Finished {
  std::string type;
  std::vector<std::string> cells;
};

// Arrow's Finish also resets the builder, so each test reads a column's cells once. A failed
// Finish is reported but not fatal, and a null array yields an empty type and no cells.
Finished finish(WritableColumn& column) {
  std::shared_ptr<arrow::Array> array;
  const arrow::Status status = column.arrayBuilder().Finish(&array);
  EXPECT_TRUE(status.ok()) << status.ToString();
  Finished finished;
  if (!array) return finished;
  finished.type = array->type()->ToString();
  // Timestamp and date64 cells are read as raw int64 from the values buffer (buffer 1), so
  // expectations hold unit counts such as 1704067200000 rather than formatted dates.
  const bool rawUnits = array->type_id() == arrow::Type::TIMESTAMP || array->type_id() == arrow::Type::DATE64;
  for (std::int64_t i = 0; i < array->length(); ++i) {
    if (array->IsNull(i))
      finished.cells.emplace_back("null");
    else if (rawUnits)
      finished.cells.push_back(std::to_string(array->data()->GetValues<std::int64_t>(1)[i]));
    else
      finished.cells.push_back(array->GetScalar(i).ValueOrDie()->ToString());
  }
  return finished;
}

using Factory = std::function<std::unique_ptr<WritableColumn>()>;

template <class Kind, class... Args>
Factory factory(Args... args) {
  // Each call builds a fresh column named "col" at position 4, which StartsEmpty checks. The extra
  // arguments are captured by copy, so one Factory can make any number of columns.
  return [=] { return std::make_unique<Kind>("col", 4, args...); };
}

// ---------------------------------------------------------------------------------------------
// Every kind: its code, a fresh state, gaps filled with nulls or its default.

struct KindCase {
  // Also names each generated test instance, so it has to be a valid identifier.
  const char* kind;
  Factory make;
  std::int32_t typeCode;
  // Writes the case's first value at one row and its second value at another.
  std::function<bool(WritableColumn&, std::int32_t row, bool first)> write;
  std::string arrowType;
  // After the first value at row 0, the second at row 3 and moveToRow(6).
  std::vector<std::string> cells;
};

// Lets gtest print a failing parameter by its kind name.
std::ostream& operator<<(std::ostream& out, const KindCase& c) { return out << c.kind; }

// One second after the epoch, which is one multiplier's worth of units in any unit: 1000 in
// milliseconds. StoresUnitsOrRefuses relies on this.
const std::tm kSecondOne = dateTime(1970, 1, 1, 0, 0, 1);
const std::tm kNewYear2024 = dateTime(2024, 1, 1);

std::vector<KindCase> kindCases() {
  // Static, so the pointers placed in the defaults below stay valid however late a factory runs.
  static const std::tm defaultDate = dateTime(1970, 1, 2);
  static const char* const defaultText = "abc";
  const auto ints = [](WritableColumn& c, std::int32_t row, bool first) {
    return c.setInt(row, first ? 5 : 7);
  };
  const auto doubles = [](WritableColumn& c, std::int32_t row, bool first) {
    return c.setDouble(row, first ? 1.25 : -3.5);
  };
  // Stores !first, so row 0 gets false and row 3 gets true; BoolWD's default true in the gaps can
  // then be told apart from row 0.
  const auto bools = [](WritableColumn& c, std::int32_t row, bool first) { return c.setBool(row, !first); };
  const auto strings = [](WritableColumn& c, std::int32_t row, bool first) {
    return c.setString(row, first ? "x" : "");
  };
  const auto dateTimes = [](WritableColumn& c, std::int32_t row, bool first) {
    return c.setDateTime(row, first ? kSecondOne : kNewYear2024);
  };
  // Date64 takes seconds as doubles: 1.5 rounds to 2 seconds, giving 2000 ms, and 86400.0 gives
  // 86400000 ms, matching its expected cells.
  const auto seconds = [](WritableColumn& c, std::int32_t row, bool first) {
    return c.setDouble(row, first ? 1.5 : 86400.0);
  };
  // Each cell list reads: value one at row 0, rows 1 and 2 filled, value two at row 3, and rows 4
  // and 5 filled by moveToRow(6). TimestampWD's default, 1970-01-02, is 86400 seconds, which is
  // 86400000 in milliseconds.
  return {
      {"Int",
       factory<arrow4cxx::WritableColumnInt>(),
       2,
       ints,
       "int32",
       {"5", "null", "null", "7", "null", "null"}},
      {"IntWD",
       factory<arrow4cxx::WritableColumnIntWD>(defaultOf<std::int32_t>(9)),
       2,
       ints,
       "int32",
       {"5", "9", "9", "7", "9", "9"}},
      {"Double",
       factory<arrow4cxx::WritableColumnDouble>(),
       1,
       doubles,
       "double",
       {"1.25", "null", "null", "-3.5", "null", "null"}},
      {"DoubleWD",
       factory<arrow4cxx::WritableColumnDoubleWD>(defaultOf(0.5)),
       1,
       doubles,
       "double",
       {"1.25", "0.5", "0.5", "-3.5", "0.5", "0.5"}},
      {"Bool",
       factory<arrow4cxx::WritableColumnBool>(),
       3,
       bools,
       "bool",
       {"false", "null", "null", "true", "null", "null"}},
      {"BoolWD",
       factory<arrow4cxx::WritableColumnBoolWD>(defaultOf(true)),
       3,
       bools,
       "bool",
       {"false", "true", "true", "true", "true", "true"}},
      {"String",
       factory<arrow4cxx::WritableColumnString>(),
       4,
       strings,
       "string",
       {"x", "null", "null", "", "null", "null"}},
      {"StringWD",
       factory<arrow4cxx::WritableColumnStringWD>(defaultPointingAt(defaultText, 3)),
       4,
       strings,
       "string",
       {"x", "abc", "abc", "", "abc", "abc"}},
      {"Timestamp",
       factory<arrow4cxx::WritableColumnTimestamp>(arrow::TimeUnit::MILLI),
       5,
       dateTimes,
       "timestamp[ms]",
       {"1000", "null", "null", "1704067200000", "null", "null"}},
      {"TimestampWD",
       factory<arrow4cxx::WritableColumnTimestampWD>(arrow::TimeUnit::MILLI,
                                                     defaultPointingAt(&defaultDate, 0)),
       5,
       dateTimes,
       "timestamp[ms]",
       {"1000", "86400000", "86400000", "1704067200000", "86400000", "86400000"}},
      {"Date64",
       factory<arrow4cxx::WritableColumnDate64>(),
       125,
       seconds,
       "date64[ms]",
       {"2000", "null", "null", "86400000", "null", "null"}},
  };
}

class EveryKind : public testing::TestWithParam<KindCase> {};

// A fresh column has reserved its builder room before any value is set, so the builder-failure
// tests can fill skipped rows within that room without allocating.
TEST_P(EveryKind, StartsEmptyWithItsCodeAndRoomReserved) {
  const auto column = GetParam().make();
  EXPECT_EQ(column->getLastRow(), -1);
  EXPECT_EQ(column->getErrorText(), "");
  EXPECT_EQ(column->typeCode, GetParam().typeCode);
  EXPECT_EQ(column->name, "col");
  EXPECT_EQ(column->position, 4);
  EXPECT_EQ(column->arrayBuilder().length(), 0);
  EXPECT_GE(column->arrayBuilder().capacity(), 131072);
}

// moveToRow(n) fills only the rows strictly between the last row and n and appends nothing for n
// itself. From last row 3, moveToRow(6) adds rows 4 and 5, taking the length from 4 to 6 while
// getLastRow becomes 6.
TEST_P(EveryKind, FillsSkippedRowsAndPadsOnMove) {
  const KindCase& c = GetParam();
  const auto column = c.make();
  ASSERT_TRUE(c.write(*column, 0, true)) << column->getErrorText();
  ASSERT_TRUE(c.write(*column, 3, false)) << column->getErrorText();
  EXPECT_EQ(column->getLastRow(), 3);
  EXPECT_EQ(column->arrayBuilder().length(), 4);

  ASSERT_TRUE(column->moveToRow(6));
  EXPECT_EQ(column->getLastRow(), 6);
  EXPECT_EQ(column->getErrorText(), "");

  const Finished finished = finish(*column);
  EXPECT_EQ(finished.type, c.arrowType);
  EXPECT_EQ(finished.cells, c.cells);
}

TEST_P(EveryKind, MovingToTheNextRowOrBackAppendsNothing) {
  const KindCase& c = GetParam();
  const auto column = c.make();
  ASSERT_TRUE(c.write(*column, 0, true));
  // Row 1 directly follows row 0, so there is no gap to fill and the builder keeps its single
  // entry.
  EXPECT_TRUE(column->moveToRow(1));
  EXPECT_EQ(column->getLastRow(), 1);
  EXPECT_EQ(column->arrayBuilder().length(), 1);
  // A row not above the last one is outside the calling order: nothing is filled.
  EXPECT_TRUE(column->moveToRow(0));
  EXPECT_EQ(column->getLastRow(), 0);
  EXPECT_EQ(column->arrayBuilder().length(), 1);
}

// Each instance is named after its kind, such as Int or TimestampWD.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryKind, testing::ValuesIn(kindCases()),
                         [](const testing::TestParamInfo<KindCase>& info) { return info.param.kind; });

// ---------------------------------------------------------------------------------------------
// Setters a kind does not take.

enum class Setter { DateTime, String, Double, Bool, Int };

struct SetterRefusal {
  Setter setter;
  const char* text;
};

// Each text is compared exactly with getErrorText after the matching setter is refused.
constexpr std::array<SetterRefusal, 5> kRefusals = {{
    {Setter::DateTime, "Column is not an timestamp column"},
    {Setter::String, "Column is not an string column"},
    {Setter::Double, "Column is not an double column"},
    {Setter::Bool, "Column is not an bool column"},
    {Setter::Int, "Column is not an integer column"},
}};

// Writes a fixed value of the setter's type at row. The final return is reached only for a value
// outside the five enumerators.
bool callSetter(WritableColumn& column, Setter setter, std::int32_t row) {
  switch (setter) {
    case Setter::DateTime:
      return column.setDateTime(row, kNewYear2024);
    case Setter::String:
      return column.setString(row, "text");
    case Setter::Double:
      return column.setDouble(row, 2.0);
    case Setter::Bool:
      return column.setBool(row, true);
    case Setter::Int:
      return column.setInt(row, 3);
  }
  return false;
}

struct TakenSetters {
  const char* kind;
  Factory make;
  std::vector<Setter> taken;
};

TEST(WritableColumnSetters, EachKindRefusesTheOthersWithoutMoving) {
  const std::vector<TakenSetters> kinds = {
      {"Double", factory<arrow4cxx::WritableColumnDouble>(), {Setter::Double}},
      {"DoubleWD", factory<arrow4cxx::WritableColumnDoubleWD>(defaultOf(1.0)), {Setter::Double}},
      {"Int", factory<arrow4cxx::WritableColumnInt>(), {Setter::Int}},
      {"IntWD", factory<arrow4cxx::WritableColumnIntWD>(defaultOf<std::int32_t>(1)), {Setter::Int}},
      {"Bool", factory<arrow4cxx::WritableColumnBool>(), {Setter::Bool}},
      {"BoolWD", factory<arrow4cxx::WritableColumnBoolWD>(defaultOf(true)), {Setter::Bool}},
      {"String", factory<arrow4cxx::WritableColumnString>(), {Setter::String}},
      {"StringWD", factory<arrow4cxx::WritableColumnStringWD>(defaultPointingAt("d", 1)), {Setter::String}},
      {"Timestamp", factory<arrow4cxx::WritableColumnTimestamp>(arrow::TimeUnit::MILLI), {Setter::DateTime}},
      {"TimestampWD",
       factory<arrow4cxx::WritableColumnTimestampWD>(arrow::TimeUnit::MILLI,
                                                     defaultPointingAt(&kNewYear2024, 0)),
       {Setter::DateTime}},
      {"Date64", factory<arrow4cxx::WritableColumnDate64>(), {Setter::DateTime, Setter::Double}},
  };
  // For every kind and setter, a fresh column first takes row 0 through its own first setter, then
  // the setter under test at row 5. An accepted setter fills rows 1 to 4, giving length 6. A
  // refused one leaves last row 0, length 1 and the refusal's text. Date64 accepts both date-times
  // and doubles.
  for (const TakenSetters& kind : kinds) {
    for (const SetterRefusal& refusal : kRefusals) {
      SCOPED_TRACE(std::string(kind.kind) + " / " + refusal.text);
      const auto column = kind.make();
      const bool taken = std::find(kind.taken.begin(), kind.taken.end(), refusal.setter) != kind.taken.end();
      ASSERT_TRUE(callSetter(*column, kind.taken.front(), 0));
      EXPECT_EQ(callSetter(*column, refusal.setter, 5), taken);
      if (taken) {
        EXPECT_EQ(column->getLastRow(), 5);
        EXPECT_EQ(column->arrayBuilder().length(), 6);
        EXPECT_EQ(column->getErrorText(), "");
      } else {
        EXPECT_EQ(column->getLastRow(), 0);
        EXPECT_EQ(column->arrayBuilder().length(), 1);
        EXPECT_EQ(column->getErrorText(), refusal.text);
      }
    }
  }
}

// The refused setDouble's text survives the later successful setInt, so a non-empty error text
// alone does not show that the last call failed.
TEST(WritableColumnSetters, ASuccessKeepsTheLastErrorText) {
  arrow4cxx::WritableColumnInt column("n", 0);
  EXPECT_FALSE(column.setDouble(0, 1.0));
  EXPECT_TRUE(column.setInt(0, 1));
  EXPECT_EQ(column.getErrorText(), "Column is not an double column");
}

// ---------------------------------------------------------------------------------------------
// Defaults taken from the record at construction.

TEST(WritableColumnDefaults, AreReadFromTheValueBytes) {
  struct Case {
    const char* what;
    Factory make;
    std::string filled;
  };
  std::string text = "abcdef";
  const std::tm date = dateTime(2024, 1, 1);
  // A nonzero first or last byte makes the bool default true. The int default uses only the first
  // four of its eight bytes. A string default takes exactly size bytes from the pointer, and size
  // 0 gives an empty string. 2024-01-01 in SECOND units fills 1704067200.
  const std::vector<Case> cases = {
      {"bool, all bytes 0", factory<arrow4cxx::WritableColumnBoolWD>(defaultBytes({})), "false"},
      {"bool, first byte 1", factory<arrow4cxx::WritableColumnBoolWD>(defaultBytes({1})), "true"},
      {"bool, last byte only",
       factory<arrow4cxx::WritableColumnBoolWD>(defaultBytes({0, 0, 0, 0, 0, 0, 0, 0x80})), "true"},
      {"int, first four bytes",
       factory<arrow4cxx::WritableColumnIntWD>(
           defaultBytes({0xfd, 0xff, 0xff, 0xff, 0x12, 0x34, 0x56, 0x78})),
       "-3"},
      {"double", factory<arrow4cxx::WritableColumnDoubleWD>(defaultOf(-0.25)), "-0.25"},
      {"string, size bytes only",
       factory<arrow4cxx::WritableColumnStringWD>(defaultPointingAt(text.data(), 3)), "abc"},
      {"string, size 0", factory<arrow4cxx::WritableColumnStringWD>(defaultPointingAt(text.data(), 0)), ""},
      {"timestamp, seconds",
       factory<arrow4cxx::WritableColumnTimestampWD>(arrow::TimeUnit::SECOND, defaultPointingAt(&date, 0)),
       "1704067200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto column = c.make();
    text = "zzzzzz";  // the pointed-at data need not outlive construction
    // From a fresh column (last row -1), moveToRow(2) fills rows 0 and 1, which is why two filled
    // cells are expected.
    ASSERT_TRUE(column->moveToRow(2));
    const Finished finished = finish(*column);
    EXPECT_EQ(finished.cells, std::vector<std::string>(2, c.filled));
    // Restores the text so the next string case's factory copies "abcdef" and not the overwritten
    // value.
    text = "abcdef";
  }
}

TEST(WritableColumnDefaults, AStringDefaultKeepsEmbeddedZeroBytes) {
  const char bytes[] = {'a', '\0', 'b'};
  // The size of 3 takes the zero byte and the 'b' after it, so the default's length comes from
  // size and not from a terminating zero.
  arrow4cxx::WritableColumnStringWD column("s", 0, defaultPointingAt(bytes, 3));
  ASSERT_TRUE(column.moveToRow(1));
  std::shared_ptr<arrow::Array> array;
  ASSERT_TRUE(column.arrayBuilder().Finish(&array).ok());
  EXPECT_EQ(static_cast<const arrow::StringArray&>(*array).GetString(0), std::string("a\0b", 3));
}

TEST(WritableColumnDefaults, ADefaultThatCannotBeTakenFailsEveryFill) {
  struct Case {
    const char* what;
    Factory make;
    std::string text;
  };
  // A year of 3000000 overflows 64-bit nanoseconds since the epoch. Constructing with it still
  // succeeds, and the failure shows only when a row has to be filled.
  const std::tm farFuture = dateTime(3000000, 1, 1);
  const std::vector<Case> cases = {
      {"date-time beyond the unit",
       factory<arrow4cxx::WritableColumnTimestampWD>(arrow::TimeUnit::NANO, defaultPointingAt(&farFuture, 0)),
       kOutOfUnitRange},
      {"no date-time record",
       factory<arrow4cxx::WritableColumnTimestampWD>(arrow::TimeUnit::MILLI, defaultPointingAt(nullptr, 0)),
       "Column default points at no value"},
      {"no string bytes", factory<arrow4cxx::WritableColumnStringWD>(defaultPointingAt(nullptr, 4)),
       "Column default points at no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto column = c.make();
    // Rows written in order need no fill and still work.
    EXPECT_TRUE(column->moveToRow(0));
    // Going from row 0 to row 3 needs rows 1 and 2 filled with the default, which cannot be taken.
    // The column reports the default's error, keeps last row 0 and appends nothing.
    EXPECT_FALSE(column->moveToRow(3));
    EXPECT_EQ(column->getErrorText(), c.text);
    EXPECT_EQ(column->getLastRow(), 0);
    EXPECT_EQ(column->arrayBuilder().length(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Date-times.

struct EpochCase {
  const char* what;
  std::tm record;
  // Units per second: 1 for seconds, 1000 for milliseconds, up to 1000000000 for nanoseconds.
  std::int64_t multiplier;
  bool fits;
  // Expected result; checked only when fits is true.
  std::int64_t units;
};

const std::vector<EpochCase>& epochCases() {
  // Month 13 of 2024 normalises to 2025-01-01, which is 1735689600 s. 2262-04-11 is 9223286400 s,
  // and times 1e9 gives 9223286400000000000, under the int64 maximum 9223372036854775807. The next
  // day adds 86400 s, and its product exceeds that maximum. 1677-09-22 and the day before mirror
  // this against the int64 minimum.
  static const std::vector<EpochCase> cases = {
      {"one second", dateTime(1970, 1, 1, 0, 0, 1), 1000, true, 1000},
      {"2024", dateTime(2024, 1, 1), 1000, true, 1704067200000},
      {"before 1970", dateTime(1960, 5, 1), 1000, true, -305164800000},
      {"month 13 of 2024", dateTime(2024, 13, 1), 1000, true, 1735689600000},
      {"after 3000", dateTime(3001, 1, 1), 1000, true, 32535216000000},
      {"leap day 1600", dateTime(1600, 2, 29), 1, true, -11670998400},
      {"seconds", dateTime(2024, 1, 1), 1, true, 1704067200},
      {"microseconds", dateTime(2024, 1, 1), 1000000, true, 1704067200000000},
      {"nanoseconds", dateTime(2024, 1, 1), 1000000000, true, 1704067200000000000},
      {"last nanosecond day", dateTime(2262, 4, 11), 1000000000, true, 9223286400000000000},
      {"first day beyond nanoseconds", dateTime(2262, 4, 12), 1000000000, false, 0},
      {"first nanosecond day", dateTime(1677, 9, 22), 1000000000, true, -9223286400000000000},
      {"last day before nanoseconds", dateTime(1677, 9, 21), 1000000000, false, 0},
      {"year 3000000 in nanoseconds", dateTime(3000000, 1, 1), 1000000000, false, 0},
  };
  return cases;
}

TEST(TmToEpochUnits, MultipliesNormalisedSecondsAndRefusesOverflow) {
  for (const EpochCase& c : epochCases()) {
    SCOPED_TRACE(c.what);
    // Starts at 42 so a refused conversion can be seen to leave units untouched.
    std::int64_t units = 42;
    EXPECT_EQ(arrow4cxx::tmToEpochUnits(c.record, c.multiplier, units), c.fits);
    EXPECT_EQ(units, c.fits ? c.units : 42);
  }
}

// Any multiplier other than 1, 1000 or 1000000 maps to nanoseconds, which covers the 1000000000
// cases.
arrow::TimeUnit::type unitOf(std::int64_t multiplier) {
  switch (multiplier) {
    case 1:
      return arrow::TimeUnit::SECOND;
    case 1000:
      return arrow::TimeUnit::MILLI;
    case 1000000:
      return arrow::TimeUnit::MICRO;
    default:
      return arrow::TimeUnit::NANO;
  }
}

TEST(WritableColumnTimestamp, StoresUnitsOrRefusesWithoutAppending) {
  for (const EpochCase& c : epochCases()) {
    SCOPED_TRACE(c.what);
    arrow4cxx::WritableColumnTimestamp column("t", 0, unitOf(c.multiplier));
    // The unit given to the constructor is already turned into units per second here.
    EXPECT_EQ(column.multiplier, c.multiplier);
    // Row 0 holds one second, which is multiplier units, so the first expected cell is the
    // multiplier itself. A fitting record then lands at row 2 after a null gap, while a refused
    // one leaves the column at row 0 with one entry.
    ASSERT_TRUE(column.setDateTime(0, kSecondOne));
    EXPECT_EQ(column.setDateTime(2, c.record), c.fits);
    if (c.fits) {
      EXPECT_EQ(column.getLastRow(), 2);
      EXPECT_EQ(finish(column).cells,
                (std::vector<std::string>{std::to_string(c.multiplier), "null", std::to_string(c.units)}));
    } else {
      EXPECT_EQ(column.getErrorText(), kOutOfUnitRange);
      EXPECT_EQ(column.getLastRow(), 0);
      EXPECT_EQ(column.arrayBuilder().length(), 1);
    }
  }
}

TEST(WritableColumnTimestamp, WritesItsUnitsType) {
  const std::vector<std::pair<arrow::TimeUnit::type, std::string>> units = {
      {arrow::TimeUnit::SECOND, "timestamp[s]"},
      {arrow::TimeUnit::MILLI, "timestamp[ms]"},
      {arrow::TimeUnit::MICRO, "timestamp[us]"},
      {arrow::TimeUnit::NANO, "timestamp[ns]"},
  };
  for (const auto& [unit, type] : units) {
    SCOPED_TRACE(type);
    arrow4cxx::WritableColumnTimestamp column("t", 0, unit);
    EXPECT_EQ(column.timestampType->ToString(), type);
    // Even an empty column finishes with its unit's type string, matching timestampType.
    EXPECT_EQ(finish(column).type, type);
  }
}

TEST(WritableColumnDate64, TakesSecondsRoundedHalfAwayFromZero) {
  // Seconds are rounded to whole seconds before scaling: 1.5 becomes 2 (2000 ms), 0.5 becomes 1000
  // and -0.4 becomes 0. The largest case, 9223372036854774 s, gives 9223372036854774000 ms, just
  // under the int64 maximum.
  const std::vector<std::pair<double, std::string>> cases = {
      {1.5, "2000"},
      {-1.5, "-2000"},
      {86400.0, "86400000"},
      {0.5, "1000"},
      {-0.4, "0"},
      {9223372036854774.0, "9223372036854774000"},
      {-9223372036854774.0, "-9223372036854774000"},
  };
  for (const auto& [seconds, milliseconds] : cases) {
    SCOPED_TRACE(seconds);
    arrow4cxx::WritableColumnDate64 column("d", 0);
    ASSERT_TRUE(column.setDouble(0, seconds)) << column.getErrorText();
    EXPECT_EQ(finish(column).cells, std::vector<std::string>{milliseconds});
  }
}

TEST(WritableColumnDate64, RefusesSecondsWithoutMillisecondsIn64Bits) {
  // NaN, the infinities and any seconds whose milliseconds leave the int64 range are refused.
  // 9223372036854776 s would be 9223372036854776000 ms, above 9223372036854775807.
  const std::vector<double> cases = {
      std::nan(""),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      1e300,
      -1e300,
      9223372036854776.0,
      -9223372036854776.0,
      9223372036854775808.0,
      -9223372036854775808.0,
  };
  for (const double seconds : cases) {
    SCOPED_TRACE(seconds);
    arrow4cxx::WritableColumnDate64 column("d", 0);
    ASSERT_TRUE(column.setDouble(0, 1.0));
    // Row 3 would need rows 1 and 2 filled first, yet the refusal leaves row 0 as the only entry.
    EXPECT_FALSE(column.setDouble(3, seconds));
    EXPECT_EQ(column.getErrorText(), kOutOfDate64Range);
    EXPECT_EQ(column.getLastRow(), 0);
    EXPECT_EQ(column.arrayBuilder().length(), 1);
  }
}

TEST(WritableColumnDate64, TakesDateTimesAsMilliseconds) {
  arrow4cxx::WritableColumnDate64 column("d", 0);
  // 1970-01-02 is 86400 s, so 86400000 ms, and one second before the epoch gives -1000. The year
  // 2147483647 is refused with the unit-range text and leaves last row 1.
  ASSERT_TRUE(column.setDateTime(0, dateTime(1970, 1, 2)));
  ASSERT_TRUE(column.setDateTime(1, dateTime(1969, 12, 31, 23, 59, 59)));
  EXPECT_FALSE(column.setDateTime(2, dateTime(2147483647, 12, 31)));
  EXPECT_EQ(column.getErrorText(), kOutOfUnitRange);
  EXPECT_EQ(column.getLastRow(), 1);
  EXPECT_EQ(finish(column).cells, (std::vector<std::string>{"86400000", "-1000"}));
}

// ---------------------------------------------------------------------------------------------
// Builder failures: a pool that refuses to grow beyond a budget.

class BudgetPool final : public arrow::MemoryPool {
 public:
  // Text of the OutOfMemory status, which hasPoolMessage looks for inside a column's error text.
  static constexpr const char* kMessage = "budget of the test pool exhausted";

  // Freezes the budget at current usage, so any further growth, even of one byte, is refused.
  void limitToCurrent() { budget_ = used_; }
  void limitTo(std::int64_t budget) { budget_ = budget; }
  void lift() { budget_ = std::numeric_limits<std::int64_t>::max(); }

  arrow::Status Allocate(std::int64_t size, std::int64_t alignment, std::uint8_t** out) override {
    // An allocation passes only if it fits in budget minus usage. A backing failure is returned as
    // is and not counted.
    if (size > budget_ - used_) return arrow::Status::OutOfMemory(kMessage);
    ARROW_RETURN_NOT_OK(backing_->Allocate(size, alignment, out));
    used_ += size;
    return arrow::Status::OK();
  }
  arrow::Status Reallocate(std::int64_t oldSize, std::int64_t newSize, std::int64_t alignment,
                           std::uint8_t** ptr) override {
    // Only the size difference is charged, so a shrink lowers usage instead of consuming budget.
    if (newSize - oldSize > budget_ - used_) return arrow::Status::OutOfMemory(kMessage);
    ARROW_RETURN_NOT_OK(backing_->Reallocate(oldSize, newSize, alignment, ptr));
    used_ += newSize - oldSize;
    return arrow::Status::OK();
  }
  void Free(std::uint8_t* buffer, std::int64_t size, std::int64_t alignment) override {
    backing_->Free(buffer, size, alignment);
    // Keeps usage current, so a later limitToCurrent freezes at what is really held.
    used_ -= size;
  }
  std::int64_t bytes_allocated() const override { return used_; }
  std::int64_t total_bytes_allocated() const override { return backing_->total_bytes_allocated(); }
  std::int64_t num_allocations() const override { return backing_->num_allocations(); }
  std::string backend_name() const override { return "budget"; }

 private:
  // Real memory comes from the system pool; this class only counts bytes and refuses growth.
  arrow::MemoryPool* backing_ = arrow::system_memory_pool();
  std::int64_t used_ = 0;
  std::int64_t budget_ = std::numeric_limits<std::int64_t>::max();
};

class WritableColumnBuilderFailure : public testing::Test {
 protected:
  // Each test gets its own pool, starting with an unlimited budget.
  BudgetPool pool;
};

// Matches by substring, so the column's text need only contain the pool's message.
bool hasPoolMessage(const WritableColumn& column) {
  return column.getErrorText().find(BudgetPool::kMessage) != std::string::npos;
}

TEST_F(WritableColumnBuilderFailure, AFailedAppendLeavesTheRowForTheNextFill) {
  arrow4cxx::WritableColumnInt column("n", 0, &pool);
  // Freezing after construction keeps the reserved slots usable but makes any growth fail.
  pool.limitToCurrent();
  const auto capacity = static_cast<std::int32_t>(column.arrayBuilder().capacity());

  // The skipped rows fit the reserved room; the value itself does not.
  EXPECT_FALSE(column.setInt(capacity, 7));
  EXPECT_TRUE(hasPoolMessage(column)) << column.getErrorText();
  // The skipped rows 0 to capacity-1 went into the reserved room, so only the value's own row is
  // missing.
  EXPECT_EQ(column.getLastRow(), capacity - 1);
  EXPECT_EQ(column.arrayBuilder().length(), capacity);

  pool.lift();
  // Writing at capacity+1 fills row capacity, whose value failed, with null, so later rows keep
  // their positions.
  ASSERT_TRUE(column.setInt(capacity + 1, 8));
  const Finished finished = finish(column);
  ASSERT_EQ(finished.cells.size(), static_cast<std::size_t>(capacity) + 2);
  EXPECT_EQ(finished.cells[capacity], "null");
  EXPECT_EQ(finished.cells[capacity + 1], "8");
}

// A string value's bytes go to a buffer of their own, which can fail to grow after the row's slot
// was already there; the rows that follow must still line up with their values.
TEST_F(WritableColumnBuilderFailure, AFailedStringAppendLeavesLaterRowsInPlace) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<WritableColumn>(arrow::MemoryPool*)> make;
    std::vector<std::string> cells;  // rows 0..3 after "x" at 0, the failed value at 1, "w" at 2
  };
  const std::string defaultText = "dflt";
  const std::vector<Case> cases = {
      {"String",
       [](arrow::MemoryPool* p) { return std::make_unique<arrow4cxx::WritableColumnString>("s", 0, p); },
       {"x", "null", "w", "null"}},
      {"StringWD",
       [&defaultText](arrow::MemoryPool* p) {
         return std::make_unique<arrow4cxx::WritableColumnStringWD>(
             "s", 0, defaultPointingAt(defaultText.data(), 4), p);
       },
       {"x", "dflt", "w", "dflt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pool.lift();
    const auto column = c.make(&pool);
    ASSERT_TRUE(column->setString(0, "x"));
    pool.limitToCurrent();
    // The row's slot fits, but the 4096 value bytes need the data buffer to grow, which the frozen
    // pool refuses. The column still reports last row 0 and length 1.
    EXPECT_FALSE(column->setString(1, std::string(4096, 'v')));
    EXPECT_TRUE(hasPoolMessage(*column)) << column->getErrorText();
    EXPECT_EQ(column->getLastRow(), 0);
    EXPECT_EQ(column->arrayBuilder().length(), 1);

    pool.lift();
    // Row 1 is now filled with null or the default before "w" lands at row 2, and moveToRow(4)
    // fills row 3.
    ASSERT_TRUE(column->setString(2, "w")) << column->getErrorText();
    ASSERT_TRUE(column->moveToRow(4));
    EXPECT_EQ(finish(*column).cells, c.cells);
  }
}

// Filling skipped rows with a string default grows the same buffer.
TEST_F(WritableColumnBuilderFailure, AFailedStringDefaultFillLeavesLaterRowsInPlace) {
  const std::string defaultText(4096, 'd');
  arrow4cxx::WritableColumnStringWD column("s", 0, defaultPointingAt(defaultText.data(), 4096), &pool);
  ASSERT_TRUE(column.setString(0, "x"));
  pool.limitToCurrent();
  // Filling row 1 needs 4096 default bytes in the frozen data buffer, so the move fails and
  // appends nothing. The later setString(1) then puts "w" directly at row 1.
  EXPECT_FALSE(column.moveToRow(2));
  EXPECT_TRUE(hasPoolMessage(column)) << column.getErrorText();
  EXPECT_EQ(column.getLastRow(), 0);
  EXPECT_EQ(column.arrayBuilder().length(), 1);

  pool.lift();
  ASSERT_TRUE(column.setString(1, "w")) << column.getErrorText();
  EXPECT_EQ(finish(column).cells, (std::vector<std::string>{"x", "w"}));
}

TEST_F(WritableColumnBuilderFailure, AFillFailingMidwayKeepsWhatItWrote) {
  arrow4cxx::WritableColumnIntWD column("n", 0, defaultOf<std::int32_t>(9), &pool);
  pool.limitToCurrent();
  const auto capacity = static_cast<std::int32_t>(column.arrayBuilder().capacity());

  // The default fill appends rows 0 to capacity-1 into the reserved room, then fails to grow.
  // Unlike a failed null fill, the rows already written are kept.
  EXPECT_FALSE(column.moveToRow(capacity + 5));
  EXPECT_TRUE(hasPoolMessage(column)) << column.getErrorText();
  EXPECT_EQ(column.getLastRow(), capacity - 1);
  EXPECT_EQ(column.arrayBuilder().length(), capacity);

  pool.lift();
  // Row capacity, left unwritten by the failed fill, is filled with 9 before the value at
  // capacity+1.
  ASSERT_TRUE(column.setInt(capacity + 1, 1));
  const Finished finished = finish(column);
  ASSERT_EQ(finished.cells.size(), static_cast<std::size_t>(capacity) + 2);
  EXPECT_EQ(finished.cells[capacity], "9");
  EXPECT_EQ(finished.cells[capacity + 1], "1");
}

TEST_F(WritableColumnBuilderFailure, AFailedNullFillAppendsNothing) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<WritableColumn>(arrow::MemoryPool*)> make;
    std::function<bool(WritableColumn&, std::int32_t)> write;
  };
  const std::vector<Case> cases = {
      {"int", [](arrow::MemoryPool* p) { return std::make_unique<arrow4cxx::WritableColumnInt>("n", 0, p); },
       [](WritableColumn& c, std::int32_t row) { return c.setInt(row, 1); }},
      {"string",
       [](arrow::MemoryPool* p) { return std::make_unique<arrow4cxx::WritableColumnString>("s", 0, p); },
       [](WritableColumn& c, std::int32_t row) { return c.setString(row, "v"); }},
      {"date64",
       [](arrow::MemoryPool* p) { return std::make_unique<arrow4cxx::WritableColumnDate64>("d", 0, p); },
       [](WritableColumn& c, std::int32_t row) { return c.setDouble(row, 1.0); }},
      {"timestamp",
       [](arrow::MemoryPool* p) {
         return std::make_unique<arrow4cxx::WritableColumnTimestamp>("t", 0, arrow::TimeUnit::MILLI, p);
       },
       [](WritableColumn& c, std::int32_t row) { return c.setDateTime(row, kNewYear2024); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pool.lift();
    const auto column = c.make(&pool);
    ASSERT_TRUE(c.write(*column, 0));
    pool.limitToCurrent();
    // Writing here needs capacity+9 null rows after row 0, more than the reserved room. The null
    // fill appends none of them, so last row stays 0 and length stays 1.
    const std::int64_t beyond = column->arrayBuilder().capacity() + 10;
    EXPECT_FALSE(c.write(*column, static_cast<std::int32_t>(beyond)));
    EXPECT_TRUE(hasPoolMessage(*column)) << column->getErrorText();
    EXPECT_EQ(column->getLastRow(), 0);
    EXPECT_EQ(column->arrayBuilder().length(), 1);
  }
}

TEST_F(WritableColumnBuilderFailure, AWriterWhoseReservationFailedStillReports) {
  // A zero budget makes the reservation at construction fail. The constructor still returns a
  // column that reports the failure on its first write.
  pool.limitTo(0);
  arrow4cxx::WritableColumnDouble column("x", 0, &pool);
  EXPECT_EQ(column.getLastRow(), -1);
  EXPECT_FALSE(column.setDouble(0, 1.0));
  EXPECT_TRUE(hasPoolMessage(column)) << column.getErrorText();
  EXPECT_EQ(column.getLastRow(), -1);
  EXPECT_EQ(column.arrayBuilder().length(), 0);

  pool.lift();
  // Once lifted, the builder grows on demand and row 0 is written normally.
  ASSERT_TRUE(column.setDouble(0, 2.0));
  EXPECT_EQ(finish(column).cells, std::vector<std::string>{"2"});
}

}  // namespace
