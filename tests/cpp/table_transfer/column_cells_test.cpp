// One cell at a time against the stand-in: table cells read as elements and values, and elements
// and values written into table rows.
#include <arrow/api.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "arrow4cxx/arrow_table.h"
#include "arrow4cxx/column_types.h"
#include "module/core/engine_codes.h"
#include "module/core/velto_exception.h"
#include "module/transfer/column_mapping.h"
#include "module/transfer/text_conversions.h"
#include "module/transfer/value_cell.h"
#include "standin_project.h"
#include "test_catalog.h"

namespace {

using rezezez_ado::ColumnMapping;
using rezezez_ado::IOHandler;
using rezezez_ado::ValueCell;
namespace Transfer = rezezez_ado::TransferType;
namespace Extend = rezezez_ado::ExtendMode;
namespace ColumnType = arrow4cxx::ColumnType;

// 2024-01-03 00:00:00 and 2024-03-01 12:00:00 UTC in seconds since 1970.
constexpr std::int64_t kJan3 = 1704240000;
// kJan3 / 86400 is exactly 19725 days, the Date32 form of the same instant; kMar1Noon lies past
// the last day of Cal, so its lookups find no element.
constexpr std::int64_t kMar1Noon = 1709294400;

// Index sets with plain, read-only and integer labels, two calendars (one across 1970), and an
// identifier of each kind over i.
const char* const kProject = R"({"roots": [
  {"name": "I", "kind": "set", "elements": ["a", "b", "c"], "children": [{"name": "i", "kind": "index"}]},
  {"name": "J", "kind": "set", "elements": ["x", "y", "z"], "children": [{"name": "j", "kind": "index"}]},
  {"name": "R", "kind": "set", "readonly": true, "elements": ["low", "high"],
   "children": [{"name": "r", "kind": "index"}]},
  {"name": "N", "kind": "set", "elements": ["7", "-3", "12", "99999999999", "x1"],
   "children": [{"name": "n", "kind": "index"}]},
  {"name": "Cal", "kind": "calendar", "begin": "2024-01-01", "end": "2024-01-10", "unit": "day",
   "format": "%Y-%m-%d", "children": [{"name": "t", "kind": "index"}]},
  {"name": "Hours", "kind": "calendar", "begin": "1969-12-31 22:00", "end": "1970-01-01 02:00", "unit": "hour",
   "format": "%Y-%m-%d %H:00", "children": [{"name": "h", "kind": "index"}]},
  {"name": "p", "kind": "parameter", "index": ["i"]},
  {"name": "q", "kind": "parameter", "index": ["i"], "storage": "integer"},
  {"name": "b", "kind": "parameter", "index": ["i"], "storage": "binary"},
  {"name": "s", "kind": "string_parameter", "index": ["i"]},
  {"name": "e", "kind": "element_parameter", "index": ["i"], "range": "J"},
  {"name": "er", "kind": "element_parameter", "index": ["i"], "range": "R"},
  {"name": "ec", "kind": "element_parameter", "index": ["i"], "range": "Cal"},
  {"name": "eh", "kind": "element_parameter", "index": ["i"], "range": "Hours"}
]})";

// --- Arrow columns.

using Cell = std::optional<std::variant<std::int64_t, double, bool, std::string>>;

// One column of `type` holding `cells` (nullopt: null); integers fill every integer-like type.
std::shared_ptr<arrow::Array> arrayOf(const std::shared_ptr<arrow::DataType>& type,
                                      const std::vector<Cell>& cells) {
  // ValueOrDie ends the run if Arrow has no builder for the type; the switch below downcasts the
  // builder by type->id().
  std::unique_ptr<arrow::ArrayBuilder> builder = arrow::MakeBuilder(type).ValueOrDie();
  for (const Cell& cell : cells) {
    // Nulls are appended before the switch, so a null cell works for every type, including ones
    // the switch does not handle.
    if (!cell) {
      EXPECT_TRUE(builder->AppendNull().ok());
      continue;
    }
    arrow::Status status;
    switch (type->id()) {
      case arrow::Type::STRING:
        status = static_cast<arrow::StringBuilder&>(*builder).Append(std::get<std::string>(*cell));
        break;
      case arrow::Type::DOUBLE:
        status = static_cast<arrow::DoubleBuilder&>(*builder).Append(std::get<double>(*cell));
        break;
      case arrow::Type::FLOAT:
        // Doubles are narrowed to float here; 0.25, used by the Float case, is exact in float, so
        // it reads back equal to the double.
        status =
            static_cast<arrow::FloatBuilder&>(*builder).Append(static_cast<float>(std::get<double>(*cell)));
        break;
      case arrow::Type::BOOL:
        status = static_cast<arrow::BooleanBuilder&>(*builder).Append(std::get<bool>(*cell));
        break;
      case arrow::Type::INT8:
        status = static_cast<arrow::Int8Builder&>(*builder).Append(
            static_cast<std::int8_t>(std::get<std::int64_t>(*cell)));
        break;
      case arrow::Type::INT64:
        status = static_cast<arrow::Int64Builder&>(*builder).Append(std::get<std::int64_t>(*cell));
        break;
      case arrow::Type::UINT64:
        // A cell of -1 becomes 2^64 - 1, the largest uint64, which the UInt64AboveInt64 cases use
        // as a value no int64 can hold.
        status = static_cast<arrow::UInt64Builder&>(*builder).Append(
            static_cast<std::uint64_t>(std::get<std::int64_t>(*cell)));
        break;
      case arrow::Type::TIMESTAMP:
        // The raw count is taken in the unit of the timestamp type, so the cases scale kJan3 by
        // 1000 for milliseconds, 1000000 for microseconds and so on.
        status = static_cast<arrow::TimestampBuilder&>(*builder).Append(std::get<std::int64_t>(*cell));
        break;
      case arrow::Type::DATE32:
        status = static_cast<arrow::Date32Builder&>(*builder).Append(
            static_cast<std::int32_t>(std::get<std::int64_t>(*cell)));
        break;
      case arrow::Type::DATE64:
        // Date64 counts milliseconds, hence kJan3 * 1000 in the cases.
        status = static_cast<arrow::Date64Builder&>(*builder).Append(std::get<std::int64_t>(*cell));
        break;
      default:
        // status stays default-constructed on this path, so the failure is reported only by
        // ADD_FAILURE.
        ADD_FAILURE() << "no builder for " << type->ToString();
    }
    EXPECT_TRUE(status.ok()) << status.ToString();
  }
  return builder->Finish().ValueOrDie();
}

// A reader over a one-column table holding `array`.
std::shared_ptr<arrow4cxx::ReadableColumn> readerOf(const std::shared_ptr<arrow::Array>& array) {
  // The adapter needs both the table and its schema before getReadableColumn can hand out a reader
  // for column 0.
  auto table = arrow::Table::Make(arrow::schema({arrow::field("column", array->type())}), {array});
  arrow4cxx::ArrowTable adapter;
  adapter.setTable(table);
  adapter.setSchema(table->schema());
  auto reader = adapter.getReadableColumn(0);
  // A null reader fails this expectation and is returned as it is.
  EXPECT_NE(reader, nullptr);
  return reader;
}

// The cells of a finished one-column table as text ("null" for a null).
std::vector<std::string> cellsOf(arrow4cxx::ArrowTable& table) {
  std::vector<std::string> cells;
  // Only column 0 is read; the table must have been finished so that getTable holds the written
  // rows.
  const auto column = table.getTable()->column(0);
  for (std::int64_t row = 0; row < column->length(); ++row) {
    const auto scalar = column->GetScalar(row).ValueOrDie();
    // Arrow's scalar text is what the append cases compare against, for example true for a bool
    // and a timestamp with milliseconds.
    cells.push_back(scalar->is_valid ? scalar->ToString() : "null");
  }
  return cells;
}

// Runs `call`; its exception text, or nullopt. Module exceptions must carry code 100.
template <class Call>
std::optional<std::string> errorOf(Call&& call) {
  // The module's exception is caught first so that its code can be checked; any other
  // std::exception yields only its text, and anything else propagates and fails the test.
  try {
    call();
  } catch (const rezezez_ado::VeltoException& e) {
    EXPECT_EQ(e.code(), rezezez_ado::kModuleErrorCode);
    return e.what();
  } catch (const std::exception& e) {
    return e.what();
  }
  return std::nullopt;
}

// Case names come from each case's name field, so within one suite they must be unique and valid
// as GoogleTest names.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };

class ColumnCellsTest : public transfer_test::StandInProject {
 protected:
  // Each test opens kProject afresh after the base SetUp, so element numbers and set contents
  // start from the same state.
  void SetUp() override {
    StandInProject::SetUp();
    open(kProject);
  }

  // A record bound to `name` as the column mapping binds it.
  ColumnMapping mappingOf(const std::wstring& name, std::int32_t transferType,
                          std::int32_t extendMode = Extend::Extend) {
    ColumnMapping m;
    m.identifierName = name;
    m.columnName = name;
    // The identifier's catalog flags are merged with the transfer flags; the range handler below
    // reuses the same flags.
    const int flags = catalog.identifierFlags(name) | rezezez_ado::kTransferHandlerFlags;
    m.handler = std::make_shared<IOHandler>(name, rezezez_ado::kTransferStringCapacity, true, flags);
    m.identifierType = m.handler->identifierType();
    // Sets, subsets, element-valued identifiers and indexes count as element-valued: their cells
    // are labels, not stored values.
    m.elementValued =
        m.identifierType == rezezez_ado::kRootSetType || m.identifierType == rezezez_ado::kSubsetType ||
        m.identifierType == rezezez_ado::kElementValuedType || m.identifierType == rezezez_ado::kIndexType;
    // Only an element-valued identifier gets a range handler, and only when it names a range set.
    if (m.identifierType == rezezez_ado::kElementValuedType) {
      const std::wstring range = m.handler->rangeSetName();
      if (!range.empty()) {
        m.rangeHandler =
            std::make_shared<IOHandler>(range, rezezez_ado::kTransferStringCapacity, true, flags);
      }
    }
    // Either the identifier or its range being a calendar marks the mapping; ec counts through its
    // range Cal.
    m.calendar = m.handler->isCalendar() || m.handler->rangeIsCalendar();
    m.transferType = transferType;
    m.extendMode = extendMode;
    return m;
  }

  std::unique_ptr<arrow4cxx::ArrowTable> attachWriter(ColumnMapping& m, std::int32_t typeCode);
  // Supplies each identifier's flags, which mappingOf merges into the handler flags.
  transfer_test::TestCatalog catalog;

 public:
  // The element of `label` in `set`, looked up only.
  int elementOf(const std::wstring& set, const std::string& label) {
    // A separate handler on the set keeps the lookup out of the mapping's own handlers and caches.
    IOHandler lookup(set, rezezez_ado::kTransferStringCapacity, true, rezezez_ado::kTransferHandlerFlags);
    const int element = lookup.elementFromUtf8Name(label, true);
    // A label that is not in the set yields 0, which fails here instead of being compared as an
    // element later.
    EXPECT_NE(element, 0) << label << " is not in the set";
    return element;
  }
};

// A table of one column of `typeCode` for `m`, rows written by the test, then finished.
std::unique_ptr<arrow4cxx::ArrowTable> ColumnCellsTest::attachWriter(ColumnMapping& m,
                                                                     std::int32_t typeCode) {
  auto table = std::make_unique<arrow4cxx::ArrowTable>();
  // The column is registered on the table and its writer stored in the mapping, so
  // appendValueToRow and appendElementToRow on m fill this table.
  m.writeColumn = table->addWritableColumn(
      arrow4cxx::ColumnInfo{0, m.identifierType, typeCode, rezezez_ado::wstring_to_utf8(m.columnName)},
      arrow4cxx::DefaultValue{-1, 2, {}});
  EXPECT_NE(m.writeColumn, nullptr);
  return table;
}

// --- Labels to elements.

struct LabelCase {
  const char* name;
  const wchar_t* identifier;
  std::int32_t extendMode;
  // nullopt makes a null cell; an engaged label, even an empty one, makes a text cell.
  std::optional<std::string> label;
  // The label the set holds for the element expected; nullptr: 0 expected.
  const char* foundAs;
  const char* error;  // the exact message, or nullptr
  // Set only where Extend adds the label; the set's stored data must then grow by that label and a
  // newline.
  bool created = false;
};

class LabelLookupTest : public ColumnCellsTest, public testing::WithParamInterface<LabelCase> {};

TEST_P(LabelLookupTest, LooksUpAddsPassesOverOrRefuses) {
  const LabelCase& c = GetParam();
  ColumnMapping m = mappingOf(c.identifier, Transfer::String, c.extendMode);
  // Row 0 is a null cell and row 1 the case's label, so the null path is checked before the label
  // path on the same column.
  m.readColumn = readerOf(arrayOf(arrow::utf8(), {Cell(), c.label ? Cell(*c.label) : Cell()}));
  // A null cell gives element 0 in every extend mode.
  EXPECT_EQ(m.getElementFromRow(0), 0);
  const std::wstring set = m.getElementSetName();
  // The set's stored data before the lookup; after the flush it shows whether the label was added.
  const std::string before = hooks().readBack(rezezez_ado::wstring_to_utf8(set));

  // element starts at -1 so that a throw leaving it untouched cannot pass for the 0 of a skipped
  // label.
  int element = -1;
  const auto error = errorOf([&] { element = m.getElementFromRow(1); });
  if (c.error) {
    EXPECT_EQ(error, std::optional<std::string>(c.error));
  } else {
    ASSERT_EQ(error, std::nullopt);
    if (c.created) {
      EXPECT_NE(element, 0);
    } else if (c.foundAs) {
      EXPECT_EQ(element, elementOf(set, c.foundAs));
    } else {
      EXPECT_EQ(element, 0);
    }
    // A second read of the label is answered by the column's cache.
    hooks().clearLog();
    m.readColumn = readerOf(arrayOf(arrow::utf8(), {c.label ? Cell(*c.label) : Cell()}));
    EXPECT_EQ(m.getElementFromRow(0), element);
    EXPECT_TRUE(logLines("VeltoSet").empty());
  }
  // Additions are compared only after flush, so the read-back reflects what the element handler
  // has passed to the engine.
  m.elementHandler->flush();
  const std::string after = hooks().readBack(rezezez_ado::wstring_to_utf8(set));
  if (c.created) {
    EXPECT_EQ(after, before + *c.label + "\n");
  } else {
    EXPECT_EQ(after, before);
  }
}

// Lets the Empty cases hold an engaged label with no characters, unlike the null cases.
const std::string kEmpty;
// A found label is found in every mode. A missing one is added by Extend, gives 0 under Filter and
// throws under Error. A read-only set refuses to add under both Extend and Error. Null, empty,
// blank and control-only labels give 0 without an error in every mode, read-only and range sets
// included.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelLookupTest,
    testing::Values(
        LabelCase{"FoundExtend", L"i", Extend::Extend, "c", "c", nullptr},
        LabelCase{"FoundFilter", L"i", Extend::Filter, "c", "c", nullptr},
        LabelCase{"FoundError", L"i", Extend::Error, "c", "c", nullptr},
        LabelCase{"CleanedBeforeLookup", L"i", Extend::Error, " \tc  ", "c", nullptr},
        LabelCase{"MissingExtendAdds", L"i", Extend::Extend, "d", nullptr, nullptr, true},
        LabelCase{"MissingFilterPassesOver", L"i", Extend::Filter, "d", nullptr, nullptr},
        LabelCase{"MissingError", L"i", Extend::Error, "d", nullptr, "Element 'd' not found in set I"},
        LabelCase{"ReadOnlyFoundExtend", L"r", Extend::Extend, "high", "high", nullptr},
        LabelCase{"ReadOnlyMissingExtend", L"r", Extend::Extend, "mid", nullptr,
                  "Element 'mid' cannot be added to read-only set R"},
        LabelCase{"ReadOnlyMissingError", L"r", Extend::Error, "mid", nullptr,
                  "Element 'mid' cannot be added to read-only set R"},
        LabelCase{"ReadOnlyMissingFilter", L"r", Extend::Filter, "mid", nullptr, nullptr},
        LabelCase{"NullExtend", L"i", Extend::Extend, std::nullopt, nullptr, nullptr},
        LabelCase{"NullError", L"r", Extend::Error, std::nullopt, nullptr, nullptr},
        LabelCase{"EmptyExtend", L"i", Extend::Extend, kEmpty, nullptr, nullptr},
        LabelCase{"EmptyError", L"r", Extend::Error, kEmpty, nullptr, nullptr},
        // Labels that cleaning empties are empty labels.
        LabelCase{"BlankExtend", L"i", Extend::Extend, " \t ", nullptr, nullptr},
        LabelCase{"BlankFilter", L"i", Extend::Filter, "\n", nullptr, nullptr},
        LabelCase{"BlankError", L"i", Extend::Error, "\xEF\xBB\xBF", nullptr, nullptr},
        LabelCase{"BlankReadOnlyExtend", L"r", Extend::Extend, " \xEF\xBB\xBF ", nullptr, nullptr},
        LabelCase{"BlankRangeSetError", L"e", Extend::Error, "\r\f\v", nullptr, nullptr},
        // Controls become spaces: a label of controls and blanks is blank too.
        LabelCase{"ControlExtend", L"i", Extend::Extend, "\x01", nullptr, nullptr},
        LabelCase{"ControlFilter", L"i", Extend::Filter, "\x1f", nullptr, nullptr},
        LabelCase{"ControlAmongBlanksError", L"i", Extend::Error, " \x02\t", nullptr, nullptr},
        LabelCase{"ControlReadOnlyExtend", L"r", Extend::Extend, "\x01\x1f", nullptr, nullptr},
        LabelCase{"ControlRangeSetExtend", L"e", Extend::Extend, "\x02\xEF\xBB\xBF\x02", nullptr, nullptr},
        LabelCase{"RangeSetFound", L"e", Extend::Error, "y", "y", nullptr},
        LabelCase{"RangeSetMissing", L"e", Extend::Error, "w", nullptr, "Element 'w' not found in set J"},
        LabelCase{"ReadOnlyRangeSetMissing", L"er", Extend::Extend, "mid", nullptr,
                  "Element 'mid' cannot be added to read-only set R"}),
    caseName);

// --- Integers to elements.

struct IntegerCase {
  const char* name;
  std::shared_ptr<arrow::DataType> type;
  Cell value;  // on row 1, after a 7 on row 0
  std::int32_t extendMode;
  const char* foundAs;
  const char* error;
};

class IntegerLabelTest : public ColumnCellsTest, public testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerLabelTest, LooksUpTheDecimalText) {
  const IntegerCase& c = GetParam();
  ColumnMapping m = mappingOf(L"n", Transfer::Integer, c.extendMode);
  // Row 0 holds 7 in the case's type, so each case first checks a found value on the same column
  // before reading row 1.
  m.readColumn = readerOf(arrayOf(c.type, {Cell(std::int64_t{7}), c.value}));
  EXPECT_EQ(m.getElementFromRow(0), elementOf(L"N", "7"));
  int element = -1;
  const auto error = errorOf([&] { element = m.getElementFromRow(1); });
  if (c.error) {
    EXPECT_EQ(error, std::optional<std::string>(c.error));
  } else {
    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(element, c.foundAs ? elementOf(L"N", c.foundAs) : 0);
  }
}

// Integers are looked up by their decimal text: -3 from an int8 column finds label -3, and
// 99999999999 is found although it exceeds 32 bits. 99 is not in N, so Error throws and Filter
// gives 0. Only the uint64 of 2^64 - 1 throws under Filter, since it fits no signed 64-bit
// integer.
INSTANTIATE_TEST_SUITE_P(
    Integers, IntegerLabelTest,
    testing::Values(
        IntegerCase{"Negative", arrow::int64(), Cell(std::int64_t{-3}), Extend::Error, "-3", nullptr},
        IntegerCase{"Int8", arrow::int8(), Cell(std::int64_t{-3}), Extend::Error, "-3", nullptr},
        IntegerCase{"BeyondInt32", arrow::int64(), Cell(std::int64_t{99999999999}), Extend::Error,
                    "99999999999", nullptr},
        IntegerCase{"Repeated", arrow::uint64(), Cell(std::int64_t{7}), Extend::Error, "7", nullptr},
        IntegerCase{"MissingError", arrow::int64(), Cell(std::int64_t{99}), Extend::Error, nullptr,
                    "Integer '99' not found in set N"},
        IntegerCase{"MissingFilter", arrow::int64(), Cell(std::int64_t{99}), Extend::Filter, nullptr,
                    nullptr},
        // A null gives no element, even where a missing one is an error.
        IntegerCase{"Null", arrow::int64(), Cell(), Extend::Error, nullptr, nullptr},
        IntegerCase{
            "UInt64AboveInt64", arrow::uint64(), Cell(std::int64_t{-1}), Extend::Filter, nullptr,
            "[getElementFromRow] Error reading integer element from row 1: Column value does not fit a "
            "signed 64-bit integer"}),
    caseName);

// --- Dates to calendar elements.

struct DateCase {
  const char* name;
  const wchar_t* identifier;
  std::shared_ptr<arrow::DataType> type;
  Cell value;  // on rows 0 and 1; row 1 is read
  std::int32_t extendMode;
  const char* foundAs;
  const char* error;
};

class DateLookupTest : public ColumnCellsTest, public testing::WithParamInterface<DateCase> {};

TEST_P(DateLookupTest, FindsTheCalendarElementOfTheInstant) {
  const DateCase& c = GetParam();
  ColumnMapping m = mappingOf(c.identifier, Transfer::DateTime, c.extendMode);
  m.readColumn = readerOf(arrayOf(c.type, {c.value, c.value}));
  int element = -1;
  const auto error = errorOf([&] { element = m.getElementFromRow(1); });
  if (c.error) {
    EXPECT_EQ(error, std::optional<std::string>(c.error));
  } else {
    ASSERT_EQ(error, std::nullopt);
    // The expected element is looked up in the mapping's element set, so for ec it is found in
    // Cal, the range calendar.
    EXPECT_EQ(element, c.foundAs ? elementOf(m.getElementSetName(), c.foundAs) : 0);
  }
}

const auto kSeconds = arrow::timestamp(arrow::TimeUnit::SECOND);
// The same instant in six encodings (seconds, milliseconds, microseconds with a zone, nanoseconds,
// Date32 days and Date64 milliseconds) finds the same day element. The zone on the microsecond
// type does not change the element found. -3600 seconds is one hour before the epoch and is an
// element of Hours. -1 millisecond is taken as second -1, which is no whole hour, so Hours has no
// element for it.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateLookupTest,
    testing::Values(
        DateCase{"Seconds", L"t", kSeconds, Cell(kJan3), Extend::Error, "2024-01-03", nullptr},
        DateCase{"Milliseconds", L"t", arrow::timestamp(arrow::TimeUnit::MILLI), Cell(kJan3 * 1000),
                 Extend::Error, "2024-01-03", nullptr},
        DateCase{"MicrosecondsWithZone", L"t", arrow::timestamp(arrow::TimeUnit::MICRO, "Asia/Tokyo"),
                 Cell(kJan3 * 1000000), Extend::Error, "2024-01-03", nullptr},
        DateCase{"Nanoseconds", L"t", arrow::timestamp(arrow::TimeUnit::NANO), Cell(kJan3 * 1000000000),
                 Extend::Error, "2024-01-03", nullptr},
        DateCase{"Date32", L"t", arrow::date32(), Cell(kJan3 / 86400), Extend::Error, "2024-01-03", nullptr},
        DateCase{"Date64", L"t", arrow::date64(), Cell(kJan3 * 1000), Extend::Error, "2024-01-03", nullptr},
        DateCase{"CalendarRange", L"ec", kSeconds, Cell(kJan3), Extend::Error, "2024-01-03", nullptr},
        // Calendars are read-only: the middle of the message says so, and "extend" cannot add.
        DateCase{"OutsideError", L"t", kSeconds, Cell(kMar1Noon), Extend::Error, nullptr,
                 "Date '2024-03-01 12:00:00' cannot be added to read-only calendar Cal"},
        DateCase{"OutsideFilter", L"t", kSeconds, Cell(kMar1Noon), Extend::Filter, nullptr, nullptr},
        DateCase{"OutsideExtend", L"t", kSeconds, Cell(kMar1Noon), Extend::Extend, nullptr,
                 "Date '2024-03-01 12:00:00' cannot be added to read-only calendar Cal"},
        DateCase{"OutsideRangeCalendar", L"ec", kSeconds, Cell(kMar1Noon), Extend::Error, nullptr,
                 "Date '2024-03-01 12:00:00' cannot be added to read-only calendar Cal"},
        DateCase{"Before1970", L"h", kSeconds, Cell(std::int64_t{-3600}), Extend::Error, "1969-12-31 23:00",
                 nullptr},
        DateCase{"LastMillisecondBefore1970", L"h", arrow::timestamp(arrow::TimeUnit::MILLI),
                 Cell(std::int64_t{-1}), Extend::Error, nullptr,
                 "Date '1969-12-31 23:59:59' cannot be added to read-only calendar Hours"},
        DateCase{"Null", L"t", kSeconds, Cell(), Extend::Error, nullptr, nullptr},
        DateCase{"NullDate32", L"t", arrow::date32(), Cell(), Extend::Extend, nullptr, nullptr}),
    caseName);

// A reader that refuses a valid row without saying why, as a new reader kind might: only a null
// cell is passed over, so such a refusal stops the transfer instead of dropping the row.
struct SilentRefusals : arrow4cxx::ReadableColumn {
  // A false return from a reader that reports no null counts as a refusal; these two overrides
  // cover the integer and datetime paths.
  bool getInt(std::int64_t, std::int64_t&) override { return false; }
  bool getDateTime(std::int64_t, double&, const std::tm*&) override { return false; }
};

TEST_F(ColumnCellsTest, ARefusalThatIsNoNullIsAnError) {
  const std::tuple<const wchar_t*, std::int32_t, const char*> cases[] = {
      {L"n", Transfer::Integer, "[getElementFromRow] Error reading integer element from row 1: "},
      {L"t", Transfer::DateTime, "[getElementFromRow] Error reading datetime element from row 1: "}};
  for (const auto& [identifier, type, message] : cases) {
    SCOPED_TRACE(message);
    ColumnMapping m = mappingOf(identifier, type, Extend::Filter);
    m.readColumn = std::make_shared<SilentRefusals>();
    // The expected message ends right after the colon, because the reader gave no reason.
    EXPECT_EQ(errorOf([&] { m.getElementFromRow(1); }), std::optional<std::string>(message));
  }
}

TEST_F(ColumnCellsTest, ElementsOfOtherTransferTypesAreRefused) {
  // None (0), Boolean, Double and the unknown 9 are not element transfer types; the message
  // carries the numeric type and the row.
  for (const std::int32_t type : {Transfer::None, Transfer::Boolean, Transfer::Double, 9}) {
    SCOPED_TRACE(type);
    ColumnMapping m = mappingOf(L"i", type);
    m.readColumn = readerOf(arrayOf(arrow::float64(), {Cell(1.0), Cell(2.0), Cell(3.0)}));
    EXPECT_EQ(errorOf([&] { m.getElementFromRow(2); }), "[getElementFromRow] Unexpected transfer-type " +
                                                            std::to_string(type) +
                                                            " while reading element from row 2");
  }
}

TEST_F(ColumnCellsTest, SetNameOfMessages) {
  // Element-valued identifiers name their range set and indexes their set; a set names itself, and
  // p, which has no set, gives its own name.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"i", L"I"}, {L"t", L"Cal"}, {L"e", L"J"}, {L"er", L"R"}, {L"ec", L"Cal"}, {L"p", L"p"}, {L"I", L"I"}};
  for (const auto& [identifier, set] : cases) {
    SCOPED_TRACE(rezezez_ado::wstring_to_utf8(identifier));
    ColumnMapping m = mappingOf(identifier, Transfer::String);
    EXPECT_EQ(m.getElementSetName(), set);
  }
}

// --- Values.

using Value = std::variant<std::monostate, double, std::int64_t, std::string>;

struct ValueCase {
  const char* name;
  const wchar_t* identifier;
  std::shared_ptr<arrow::DataType> type;
  Cell cell;
  std::int32_t transferType;
  // Decides whether an unexpected transfer type throws or is skipped without assignment; see the
  // NoTransfer cases.
  bool strict;
  // Whether getValueFromRow is expected to report the cell as assigned.
  bool assigned;
  Value expected;  // monostate: the cell is not looked at
  const char* error = nullptr;
};

class ValueFromRowTest : public ColumnCellsTest, public testing::WithParamInterface<ValueCase> {};

TEST_P(ValueFromRowTest, StoresByTheIdentifiersStorage) {
  const ValueCase& c = GetParam();
  ColumnMapping m = mappingOf(c.identifier, c.transferType, Extend::Filter);
  m.readColumn = readerOf(arrayOf(c.type, {c.cell, c.cell}));
  // The value is read into the handler's own current cell, whose storage type follows the
  // identifier's storage.
  ValueCell& cell = m.handler->current();
  bool assigned = false;
  const auto error = errorOf([&] { assigned = m.getValueFromRow(1, cell, c.strict); });
  if (c.error) {
    EXPECT_EQ(error, std::optional<std::string>(c.error));
    return;
  }
  ASSERT_EQ(error, std::nullopt);
  EXPECT_EQ(assigned, c.assigned);
  // Each expected kind also pins the storage type: double for p, integer for q, b and
  // element-valued identifiers, and string for s.
  if (const auto* real = std::get_if<double>(&c.expected)) {
    ASSERT_EQ(cell.storageType, rezezez_ado::kStorageDouble);
    EXPECT_EQ(cell.value.real, *real);
  } else if (const auto* integer = std::get_if<std::int64_t>(&c.expected)) {
    ASSERT_EQ(cell.storageType, rezezez_ado::kStorageInteger);
    EXPECT_EQ(cell.value.integer, *integer);
  } else if (const auto* text = std::get_if<std::string>(&c.expected)) {
    ASSERT_EQ(cell.storageType, rezezez_ado::kStorageString);
    EXPECT_EQ(rezezez_ado::wstring_to_utf8(cell.transformedText()), *text);
  }
}

// 2.5 into integer q becomes 3 and -2.5 becomes -3, so halves round away from zero. z is element 3
// of J and b is element 2 of I. Null, empty and all-invalid texts are not assigned. A uint64 above
// int64 is not assigned and raises no error here, although the element path throws for it. A
// number text with an invalid byte inside throws, and the byte is escaped in the message.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueFromRowTest,
    testing::Values(
        ValueCase{"Double", L"p", arrow::float64(), Cell(2.5), Transfer::Double, true, true, 2.5},
        ValueCase{"Float", L"p", arrow::float32(), Cell(0.25), Transfer::Double, true, true, 0.25},
        ValueCase{"DoubleNull", L"p", arrow::float64(), Cell(), Transfer::Double, true, false, {}},
        ValueCase{"DoubleToIntegerRounds", L"q", arrow::float64(), Cell(2.5), Transfer::Double, true, true,
                  std::int64_t{3}},
        ValueCase{"NegativeDoubleToIntegerRounds", L"q", arrow::float64(), Cell(-2.5), Transfer::Double, true,
                  true, std::int64_t{-3}},
        ValueCase{"IntegerToDouble", L"p", arrow::int64(), Cell(std::int64_t{-7}), Transfer::Integer, true,
                  true, -7.0},
        ValueCase{"Int8ToInteger", L"q", arrow::int8(), Cell(std::int64_t{-7}), Transfer::Integer, true, true,
                  std::int64_t{-7}},
        ValueCase{"Int64Whole", L"q", arrow::int64(), Cell(std::int64_t{1} << 40), Transfer::Integer, true,
                  true, std::int64_t{1} << 40},
        ValueCase{"IntegerNull", L"q", arrow::int64(), Cell(), Transfer::Integer, true, false,
                  std::int64_t{0}},
        ValueCase{"UInt64AboveInt64", L"q", arrow::uint64(), Cell(std::int64_t{-1}), Transfer::Integer, true,
                  false, std::int64_t{0}},
        ValueCase{"TrueToDouble", L"p", arrow::boolean(), Cell(true), Transfer::Boolean, true, true, 1.0},
        ValueCase{"FalseToBinary", L"b", arrow::boolean(), Cell(false), Transfer::Boolean, true, true,
                  std::int64_t{0}},
        ValueCase{"BoolNull", L"b", arrow::boolean(), Cell(), Transfer::Boolean, true, false, {}},
        ValueCase{"TextToDouble", L"p", arrow::utf8(), Cell(std::string("4.25")), Transfer::String, true,
                  true, 4.25},
        ValueCase{"Text", L"s", arrow::utf8(), Cell(std::string("Größe 日本")), Transfer::String, true, true,
                  std::string("Größe 日本")},
        ValueCase{"EmptyTextNotAssigned",
                  L"s",
                  arrow::utf8(),
                  Cell(std::string()),
                  Transfer::String,
                  true,
                  false,
                  {}},
        ValueCase{"NullTextNotAssigned", L"p", arrow::utf8(), Cell(), Transfer::String, true, false, {}},
        // Invalid bytes only (a stray byte, a cut sequence, an overlong form): the empty text once they
        // are dropped, not assigned in any storage.
        ValueCase{"InvalidBytesOnlyNotAssignedToDouble",
                  L"p",
                  arrow::utf8(),
                  Cell(std::string("\xff")),
                  Transfer::String,
                  true,
                  false,
                  {}},
        ValueCase{"InvalidBytesOnlyNotAssignedToInteger",
                  L"q",
                  arrow::utf8(),
                  Cell(std::string("\xe2\x82")),
                  Transfer::String,
                  true,
                  false,
                  {}},
        ValueCase{"InvalidBytesOnlyNotAssignedToText",
                  L"s",
                  arrow::utf8(),
                  Cell(std::string("\xc0\x80\xbf")),
                  Transfer::String,
                  true,
                  false,
                  {}},
        ValueCase{"InvalidBytesOnlyNoElement", L"e", arrow::utf8(), Cell(std::string("\xff")),
                  Transfer::String, true, false, std::int64_t{0}},
        ValueCase{"InvalidBytesInANumberText",
                  L"p",
                  arrow::utf8(),
                  Cell(std::string("1\xff"
                                   "5")),
                  Transfer::String,
                  true,
                  false,
                  {},
                  "String value '1\\xff5' contains invalid characters for conversion to double"},
        ValueCase{"InvalidBytesDroppedFromAText", L"s", arrow::utf8(),
                  Cell(std::string("\xff"
                                   "ok")),
                  Transfer::String, true, true, std::string("ok")},
        ValueCase{"DateTimeSeconds", L"p", kSeconds, Cell(kJan3), Transfer::DateTime, true, true,
                  static_cast<double>(kJan3)},
        ValueCase{"DateTimeBefore1970", L"p", arrow::timestamp(arrow::TimeUnit::MILLI),
                  Cell(std::int64_t{-1}), Transfer::DateTime, true, true, -1.0},
        ValueCase{"Date32", L"p", arrow::date32(), Cell(kJan3 / 86400), Transfer::DateTime, true, true,
                  static_cast<double>(kJan3)},
        ValueCase{"DateTimeNull", L"p", kSeconds, Cell(), Transfer::DateTime, true, false, {}},
        ValueCase{"NoTransferStrict",
                  L"p",
                  arrow::float64(),
                  Cell(1.0),
                  Transfer::None,
                  true,
                  false,
                  {},
                  "[getValueFromRow] Unexpected transfer-type 0 while reading value from row 1"},
        ValueCase{"NoTransferSkipped", L"p", arrow::float64(), Cell(1.0), Transfer::None, false, false, {}},
        ValueCase{"RangeLabel", L"e", arrow::utf8(), Cell(std::string("z")), Transfer::String, true, true,
                  std::int64_t{3}},
        ValueCase{"RangeLabelMissing", L"e", arrow::utf8(), Cell(std::string("w")), Transfer::String, true,
                  false, std::int64_t{0}},
        ValueCase{"RangeDate", L"ec", kSeconds, Cell(kJan3), Transfer::DateTime, true, true, std::int64_t{3}},
        ValueCase{"IndexLabel", L"i", arrow::utf8(), Cell(std::string("b")), Transfer::String, true, true,
                  std::int64_t{2}}),
    caseName);

TEST_F(ColumnCellsTest, TextThatIsNoNumberIsRefusedForANumericIdentifier) {
  ColumnMapping m = mappingOf(L"p", Transfer::String);
  m.readColumn = readerOf(arrayOf(arrow::utf8(), {Cell(std::string("abc"))}));
  // EXPECT_THROW also accepts any exception derived from std::runtime_error.
  EXPECT_THROW(m.getValueFromRow(0, m.handler->current(), true), std::runtime_error);
}

// Texts at and beyond the cell's buffer arrive whole, whatever their bytes per unit.
TEST_F(ColumnCellsTest, LongTextsGrowTheCell) {
  for (const std::string unit : {"a", "é", "日"}) {
    // The three units take one, two and three UTF-8 bytes, so the byte length of each text is a
    // different multiple of its unit count.
    for (const int units : {1023, 1024, 3000}) {
      SCOPED_TRACE(unit + " x " + std::to_string(units));
      std::string text;
      for (int k = 0; k < units; ++k) text += unit;
      ColumnMapping m = mappingOf(L"s", Transfer::String);
      m.readColumn = readerOf(arrayOf(arrow::utf8(), {Cell(text)}));
      ValueCell& cell = m.handler->current();
      ASSERT_TRUE(m.getValueFromRow(0, cell, true));
      // Each of these characters is a single wchar_t, so the wide length equals the unit count.
      EXPECT_EQ(std::wstring(cell.transformedText()).size(), static_cast<std::size_t>(units));
      EXPECT_EQ(rezezez_ado::wstring_to_utf8(cell.transformedText()), text);
      // The capacity is strictly greater than the unit count, so the cell grew at least one unit
      // past the text.
      EXPECT_GT(cell.textCapacity, units);
    }
  }
}

// --- Writing rows.

struct AppendCase {
  const char* name;
  const wchar_t* identifier;
  std::int32_t transferType;
  std::int32_t columnType;
  // Sets the handler's current cell before appendValueToRow; it gets the fixture for element
  // lookups.
  std::function<void(ColumnCellsTest&, ValueCell&)> fill;
  const char* written;  // cell 1 as text; row 0 stays null
  const char* error = nullptr;
};

class AppendValueTest : public ColumnCellsTest, public testing::WithParamInterface<AppendCase> {};

TEST_P(AppendValueTest, WritesTheCurrentValue) {
  const AppendCase& c = GetParam();
  ColumnMapping m = mappingOf(c.identifier, c.transferType);
  // The table owns the column that m.writeColumn points to, so it is kept until finish.
  auto table = attachWriter(m, c.columnType);
  c.fill(*this, m.handler->current());
  const auto error = errorOf([&] { m.appendValueToRow(1); });
  if (c.error) {
    EXPECT_EQ(error, std::optional<std::string>(c.error));
    return;
  }
  ASSERT_EQ(error, std::nullopt);
  // finish(2) closes the column at two rows; row 0, never appended, comes out null.
  table->finish(2);
  EXPECT_EQ(cellsOf(*table), (std::vector<std::string>{"null", c.written}));
}

void realCell(ValueCell& cell, double x) {
  cell.storageType = rezezez_ado::kStorageDouble;
  cell.value.real = x;
}
void integerCell(ValueCell& cell, std::int64_t n) {
  cell.storageType = rezezez_ado::kStorageInteger;
  cell.value.integer = n;
}
auto real(double x) {
  return [x](ColumnCellsTest&, ValueCell& cell) { realCell(cell, x); };
}
auto integer(std::int64_t n) {
  return [n](ColumnCellsTest&, ValueCell& cell) { integerCell(cell, n); };
}
// The element of `label` in `set`, as an integer or a double cell.
auto element(const wchar_t* set, const char* label, bool asDouble = false) {
  // The element is looked up when the case runs, so it is taken from the freshly opened project.
  return [=](ColumnCellsTest& test, ValueCell& cell) {
    const int e = test.elementOf(set, label);
    asDouble ? realCell(cell, e) : integerCell(cell, e);
  };
}

// Int columns are 32-bit: INT32_MIN and INT32_MAX pass, while 2^31 = 2147483648 and -2^40 =
// -1099511627776 are refused, with the value, row and column in the message. Integers 1 and 0
// become true and false in a Bool column. An element is written as its label in a string column
// and as its date in a timestamp column, whether the cell holds it as an integer or a double. For
// p, which is no calendar, DateTime writes the plain number.
INSTANTIATE_TEST_SUITE_P(
    Values, AppendValueTest,
    testing::Values(
        AppendCase{"Double", L"p", Transfer::Double, ColumnType::Double, real(2.5), "2.5"},
        AppendCase{"Integer", L"q", Transfer::Integer, ColumnType::Int, integer(-5), "-5"},
        AppendCase{"IntegerLowest", L"q", Transfer::Integer, ColumnType::Int, integer(INT32_MIN),
                   "-2147483648"},
        AppendCase{"IntegerHighest", L"q", Transfer::Integer, ColumnType::Int, integer(INT32_MAX),
                   "2147483647"},
        AppendCase{"IntegerAbove", L"q", Transfer::Integer, ColumnType::Int, integer(std::int64_t{1} << 31),
                   "", "[copyVeltoToDataframe] Value 2147483648 on row 1 does not fit the 32-bit column 'q'"},
        AppendCase{"IntegerBelow", L"q", Transfer::Integer, ColumnType::Int,
                   integer(-(std::int64_t{1} << 40)), "",
                   "[copyVeltoToDataframe] Value -1099511627776 on row 1 does not fit the 32-bit column 'q'"},
        AppendCase{"Binary", L"b", Transfer::Integer, ColumnType::Int, integer(1), "1"},
        AppendCase{"BooleanTrue", L"b", Transfer::Boolean, ColumnType::Bool, integer(1), "true"},
        AppendCase{"BooleanFalse", L"b", Transfer::Boolean, ColumnType::Bool, integer(0), "false"},
        AppendCase{"Text", L"s", Transfer::String, ColumnType::String,
                   [](ColumnCellsTest&, ValueCell& cell) { cell.setText(L"Größe"); }, "Größe"},
        AppendCase{"RangeLabel", L"e", Transfer::String, ColumnType::String, element(L"J", "y"), "y"},
        AppendCase{"CalendarRange", L"ec", Transfer::DateTime, ColumnType::Timestamp,
                   element(L"Cal", "2024-01-03"), "2024-01-03 00:00:00.000"},
        AppendCase{"CalendarRangeAsDouble", L"ec", Transfer::DateTime, ColumnType::Timestamp,
                   element(L"Cal", "2024-01-03", true), "2024-01-03 00:00:00.000"},
        AppendCase{"CalendarBefore1970", L"eh", Transfer::DateTime, ColumnType::Timestamp,
                   element(L"Hours", "1969-12-31 23:00"), "1969-12-31 23:00:00.000"},
        AppendCase{"DateTimeOfNumber", L"p", Transfer::DateTime, ColumnType::Double, real(-0.5), "-0.5"},
        AppendCase{"NoTransfer", L"p", Transfer::None, ColumnType::Double, real(1), "",
                   "[appendValueToRow] Unexpected transfer-type 0 while writing value to row 1"}),
    caseName);

TEST_F(ColumnCellsTest, RefusedValueStopsWithTheColumnsReason) {
  ColumnMapping m = mappingOf(L"p", Transfer::Double);
  auto table = attachWriter(m, ColumnType::Int);  // an int column takes no double
  realCell(m.handler->current(), 2.5);
  const auto error = errorOf([&] { m.appendValueToRow(3); });
  // The column records its own reason for the refusal; the mapping's message embeds that text as
  // it is, after the row and the column name.
  ASSERT_FALSE(m.writeColumn->getErrorText().empty());
  EXPECT_EQ(error, "[copyVeltoToDataframe] Failed to append value on row 3 to column 'p': " +
                       m.writeColumn->getErrorText());
}

TEST_F(ColumnCellsTest, LongTextIsWrittenWhole) {
  ColumnMapping m = mappingOf(L"s", Transfer::String);
  auto table = attachWriter(m, ColumnType::String);
  const std::wstring text(3000, L'é');
  ValueCell& cell = m.handler->current();
  // Room for one unit more than the 3000-unit text is reserved before setText.
  cell.reserveTextUnits(3001);
  cell.setText(text);
  m.appendValueToRow(0);
  table->finish(1);
  // The text must come back whole as UTF-8, 6000 bytes for 3000 two-byte characters.
  EXPECT_EQ(cellsOf(*table), std::vector<std::string>{rezezez_ado::wstring_to_utf8(text)});
}

struct ElementCase {
  const char* name;
  const wchar_t* identifier;
  std::int32_t transferType;
  std::int32_t columnType;
  // The set in which label is looked up to get the element that is written.
  const wchar_t* set;
  const char* label;
  const char* written;
  const char* error = nullptr;
};

class AppendElementTest : public ColumnCellsTest, public testing::WithParamInterface<ElementCase> {};

TEST_P(AppendElementTest, WritesLabelNumberOrDate) {
  const ElementCase& c = GetParam();
  ColumnMapping m = mappingOf(c.identifier, c.transferType);
  auto table = attachWriter(m, c.columnType);
  // The element number comes from a separate lookup, so the mapping writes an element it never
  // read itself.
  const int e = elementOf(c.set, c.label);
  const auto error = errorOf([&] { m.appendElementToRow(1, e); });
  if (c.error) {
    EXPECT_EQ(error, std::optional<std::string>(c.error));
    return;
  }
  ASSERT_EQ(error, std::nullopt);
  table->finish(2);
  EXPECT_EQ(cellsOf(*table), (std::vector<std::string>{"null", c.written}));
}

// Integer identifiers write their label parsed as an int: x1 is no number and 99999999999 is out
// of range, and the parse's own messages pass through unchanged. Calendar indexes write the
// element's date. p has no range set and i is no calendar, so both are refused as inconsistent.
INSTANTIATE_TEST_SUITE_P(
    Elements, AppendElementTest,
    testing::Values(
        ElementCase{"Label", L"i", Transfer::String, ColumnType::String, L"I", "b", "b"},
        ElementCase{"IntegerLabel", L"n", Transfer::Integer, ColumnType::Int, L"N", "7", "7"},
        ElementCase{"NegativeIntegerLabel", L"n", Transfer::Integer, ColumnType::Int, L"N", "-3", "-3"},
        ElementCase{"NoInteger", L"n", Transfer::Integer, ColumnType::Int, L"N", "x1", "",
                    "invalid stoi argument"},
        ElementCase{"IntegerOutOfRange", L"n", Transfer::Integer, ColumnType::Int, L"N", "99999999999", "",
                    "stoi argument out of range"},
        ElementCase{"CalendarIndex", L"t", Transfer::DateTime, ColumnType::Timestamp, L"Cal", "2024-01-10",
                    "2024-01-10 00:00:00.000"},
        ElementCase{"CalendarAcross1970", L"h", Transfer::DateTime, ColumnType::Timestamp, L"Hours",
                    "1969-12-31 22:00", "1969-12-31 22:00:00.000"},
        ElementCase{"Inconsistent", L"p", Transfer::String, ColumnType::String, L"I", "a", "",
                    "[appendElementToRow] Inconsistent range set p while writing element to row 1"},
        ElementCase{"DateOfNoCalendar", L"i", Transfer::DateTime, ColumnType::Timestamp, L"I", "a", "",
                    "[appendElementToRow] Inconsistent range set i while writing element to row 1"}),
    caseName);

// A date the engine does not give leaves the cell null; the next row is written as usual.
TEST_F(ColumnCellsTest, FailedDateLeavesTheCellNull) {
  ColumnMapping m = mappingOf(L"t", Transfer::DateTime);
  auto table = attachWriter(m, ColumnType::Timestamp);
  const int first = elementOf(L"Cal", "2024-01-01");
  const int second = elementOf(L"Cal", "2024-01-02");
  // The fault hits VeltoSetElementToDate once (skip 0, times 1) with status 0 and code 7.
  hooks().injectFault("VeltoSetElementToDate", 0, 1, 0, 7, "no date\nsecond line");
  // The failed date is reported through a false return rather than an exception, and row 0 stays
  // null; with the fault used up, row 1 is written.
  EXPECT_FALSE(m.appendElementToRow(0, first));
  EXPECT_TRUE(m.appendElementToRow(1, second));
  table->finish(2);
  EXPECT_EQ(cellsOf(*table), (std::vector<std::string>{"null", "2024-01-02 00:00:00.000"}));
}

}  // namespace
