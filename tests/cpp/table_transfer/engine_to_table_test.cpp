#include "module/transfer/engine_to_table.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "arrow4cxx/exception.h"
#include "module/core/engine_slot.h"
#include "module/core/velto_exception.h"
#include "one_double_interface.h"
#include "standin_project.h"
#include "test_catalog.h"

namespace {

using rezezez_ado::copyVeltoToDataframe;
using rezezez_ado::IntegerColumns;
using rezezez_ado::TableLayout;
using rezezez_ado::TransferOptions;
using rezezez_ado::ZivozIzException;
using standin_test::widen;

using Handler = rezezez_ado::VeltoIOHandler<1024, 1024>;

// 2500 rows are read in batches of 1024, 1024 and 452, then one final empty call, as
// NumbersAreReadIn1024RowBatches expects.
constexpr int kLongLabels = 2500;
// 100 string rows are read in batches of 64 and 36, then one final empty call.
constexpr int kStringRows = 100;

// Text of `n` units starting at letter `first`, so that a cut or a mix-up shows.
std::string textOf(int n, char first = 'a') {
  std::string text;
  // Each unit is a letter counted on from `first` and wrapping after 'z': textOf(3, 'y') gives
  // "yza", so any cut or shift changes the text.
  for (int i = 0; i < n; ++i) text += static_cast<char>('a' + (first - 'a' + i) % 26);
  return text;
}

// The three value lengths sit one below 1024, at 1024 and far beyond it. Each starts at its own
// letter, so a text read into the wrong row differs at once.
const std::string kText1023 = textOf(1023);
const std::string kText1024 = textOf(1024, 'b');
const std::string kText3000 = textOf(3000, 'c');
// It has the same length as kText3000 but starts at 'd', so the long default cannot be mistaken
// for the long value.
const std::string kLongDefault = textOf(3000, 'd');

std::string labelOf(int i) { return "e" + std::to_string(i); }

// Sets I, J, read-only R, calendars Cal (daily) and Hours (hourly, across 1970) and L (2500
// labels), an index over each; identifiers of every kind, with and without defaults; big (every
// element of L) and sbig (100 strings) for the batches.
std::string projectJson() {
  // The label list, big's data and sbig's data are built in one pass, so label e<i> and its values
  // stay paired.
  std::string labels;
  std::string bigData;
  std::string stringData;
  for (int i = 0; i < kLongLabels; ++i) {
    // No separator goes before the first entry, which keeps each list valid JSON.
    const std::string sep = i ? ", " : "";
    labels += sep + '"' + labelOf(i) + '"';
    // Label e<i> gets i + 0.5: e0 is 0.5 and e2499 is 2499.5, the first and last rows the batch
    // test checks.
    bigData += sep + "[[\"" + labelOf(i) + "\"], " + std::to_string(i) + ".5]";
    // Only the first kStringRows labels get a string, v0 to v99; the other labels have no sbig
    // value.
    if (i < kStringRows) stringData += sep + "[[\"" + labelOf(i) + "\"], \"v" + std::to_string(i) + "\"]";
  }
  // Notable fixtures: q holds 1099511627776, which is 2^40 and too large for an int32. pp is
  // indexed by i twice. Hours runs from 22:00 on the last day of 1969 to 02:00 in 1970, so
  // negative epoch times appear. pe has no data. The generated lists and long texts are spliced in
  // between the raw-string pieces.
  return R"({"roots": [
    {"name": "I", "kind": "set", "elements": ["a", "b", "c"], "children": [{"name": "i", "kind": "index"}]},
    {"name": "J", "kind": "set", "elements": ["x", "y", "z"], "children": [{"name": "j", "kind": "index"}]},
    {"name": "R", "kind": "set", "readonly": true, "elements": ["low", "high"],
     "children": [{"name": "r", "kind": "index"}]},
    {"name": "Cal", "kind": "calendar", "begin": "2024-01-01", "end": "2024-01-10", "unit": "day",
     "format": "%Y-%m-%d", "children": [{"name": "t", "kind": "index"}]},
    {"name": "Hours", "kind": "calendar", "begin": "1969-12-31 22:00", "end": "1970-01-01 02:00",
     "unit": "hour", "format": "%Y-%m-%d %H:00", "children": [{"name": "h", "kind": "index"}]},
    {"name": "L", "kind": "set", "elements": [)" +
         labels + R"(], "children": [{"name": "l", "kind": "index"}]},
    {"name": "p", "kind": "parameter", "index": ["i", "j"], "default": 0.5,
     "data": [[["a", "x"], 1.5], [["b", "y"], 2.5]]},
    {"name": "qs", "kind": "parameter", "index": ["i", "j"], "storage": "integer", "default": -2,
     "data": [[["a", "z"], 3], [["b", "y"], 4], [["c", "x"], 6]]},
    {"name": "q", "kind": "parameter", "index": ["i", "j"], "storage": "integer",
     "data": [[["a", "y"], -5], [["c", "z"], 1099511627776]]},
    {"name": "pe", "kind": "parameter", "index": ["i", "j"]},
    {"name": "b", "kind": "parameter", "index": ["i"], "storage": "binary", "data": [[["b"], 1]]},
    {"name": "bd", "kind": "parameter", "index": ["i"], "storage": "binary", "default": 1,
     "data": [[["a"], 0]]},
    {"name": "w", "kind": "type51", "index": ["i"], "data": [[["c"], 4.5]]},
    {"name": "pp", "kind": "parameter", "index": ["i", "i"], "data": [[["a", "b"], 1]]},
    {"name": "v", "kind": "variable", "index": ["i"], "storage": "integer", "data": [[["a"], 7]]},
    {"name": "s", "kind": "string_parameter", "index": ["i"], "default": "none",
     "data": [[["a"], "alpha"], [["c"], "gamma"]]},
    {"name": "sdl", "kind": "string_parameter", "index": ["i"], "default": ")" +
         kLongDefault + R"("},
    {"name": "sl", "kind": "string_parameter", "index": ["i"], "data": [[["a"], ")" +
         kText1023 + R"("], [["b"], ")" + kText1024 + R"("], [["c"], ")" + kText3000 + R"("]]},
    {"name": "e", "kind": "element_parameter", "index": ["i"], "range": "J",
     "data": [[["a"], "y"], [["c"], "x"]]},
    {"name": "ed", "kind": "element_parameter", "index": ["i"], "range": "J", "default": "z"},
    {"name": "er", "kind": "element_parameter", "index": ["i"], "range": "R", "data": [[["b"], "high"]]},
    {"name": "ec", "kind": "element_parameter", "index": ["i"], "range": "Cal",
     "data": [[["a"], "2024-01-03"], [["c"], "2024-01-10"]]},
    {"name": "eh", "kind": "element_parameter", "index": ["i"], "range": "Hours",
     "data": [[["a"], "1969-12-31 23:00"], [["b"], "1970-01-01 00:00"], [["c"], "1969-12-31 22:00"]]},
    {"name": "c", "kind": "parameter", "index": ["t"], "data": [[["2024-01-02"], 3], [["2024-01-10"], 4]]},
    {"name": "ch", "kind": "parameter", "index": ["h"],
     "data": [[["1969-12-31 22:00"], 1], [["1970-01-01 02:00"], 2]]},
    {"name": "sd", "kind": "parameter", "data": [[[], 42]]},
    {"name": "si", "kind": "parameter", "storage": "integer", "data": [[[], 7]]},
    {"name": "ss", "kind": "string_parameter", "data": [[[], "hello"]]},
    {"name": "se", "kind": "element_parameter", "range": "J", "data": [[[], "y"]]},
    {"name": "sec", "kind": "element_parameter", "range": "Cal", "data": [[[], "2024-01-05"]]},
    {"name": "big", "kind": "parameter", "index": ["l"], "data": [)" +
         bigData + R"(]},
    {"name": "sbig", "kind": "string_parameter", "index": ["l"], "data": [)" +
         stringData + R"(]}
  ]})";
}

// "name:type" per column, joined by blanks.
std::string schemaOf(const arrow::Table& table) {
  // With no columns the loop never runs and "" comes back, which is what the NoNames case expects.
  std::string text;
  for (const auto& field : table.schema()->fields()) {
    text += (text.empty() ? "" : " ") + field->name() + ":" + field->type()->ToString();
  }
  return text;
}

// One cell as text: timestamps as their raw units, so that an hour off shows.
std::string cellOf(const arrow::ChunkedArray& column, std::int64_t row) {
  // GetScalar takes a row number across the whole chunked column. ValueOrDie aborts on an
  // out-of-range row instead of returning a status.
  const auto scalar = column.GetScalar(row).ValueOrDie();
  // A null cell reads "null", which marks a missing value when writeDefaults is off.
  if (!scalar->is_valid) return "null";
  // A timestamp is compared as its raw count in its unit (ms in these tables), so expected rows
  // carry epoch numbers such as -3600000 for one hour before 1970.
  if (scalar->type->id() == arrow::Type::TIMESTAMP) {
    return std::to_string(static_cast<const arrow::TimestampScalar&>(*scalar).value);
  }
  // Other types print through Arrow's own scalar ToString, which gives 1.5 for a double and the
  // text itself for a string.
  return scalar->ToString();
}

// One line per row, cells joined by "|".
std::vector<std::string> rowsOf(const arrow::Table& table) {
  std::vector<std::string> rows;
  // Cells go through cellOf one at a time, so a column split into several chunks prints the same
  // as a single chunk.
  for (std::int64_t r = 0; r < table.num_rows(); ++r) {
    std::string line;
    for (int c = 0; c < table.num_columns(); ++c) line += (c ? "|" : "") + cellOf(*table.column(c), r);
    rows.push_back(line);
  }
  return rows;
}

// The copier and the handler take wide identifier names, so each name goes through
// standin_test::widen.
std::vector<std::wstring> widened(const std::vector<std::string>& names) {
  std::vector<std::wstring> wide;
  for (const std::string& name : names) wide.push_back(widen(name));
  return wide;
}

// The numbers after `key` in `lines`, oldest first.
std::vector<int> loggedNumbers(const std::vector<std::string>& lines, std::string_view key) {
  std::vector<int> numbers;
  for (const std::string& line : lines) {
    // For a line holding "delivered=452" and the key "delivered=", std::stoi reads from just after
    // the key and yields 452. Lines without the key add nothing.
    const auto at = line.find(key);
    if (at != std::string::npos) numbers.push_back(std::stoi(line.substr(at + key.size())));
  }
  return numbers;
}

// Shared by every test here except the last one, which installs its own engine interface instead.
class EngineToTableTest : public transfer_test::StandInProject {
 protected:
  void SetUp() override {
    StandInProject::SetUp();
    open(projectJson());
  }

  // Reads `names` with default options apart from writeDefaults. When layout is non-null, the
  // copier fills it with each column's role.
  std::shared_ptr<arrow::Table> read(const std::vector<std::string>& names, bool writeDefaults = false,
                                     TableLayout* layout = nullptr) {
    TransferOptions options;
    options.writeDefaults = writeDefaults;
    auto table = copyVeltoToDataframe(catalog, widened(names), options, layout);
    // EXPECT is used because gtest's ASSERT cannot return from a function that returns a value;
    // the caller still gets the table and runs its own checks.
    EXPECT_TRUE(table->ValidateFull().ok());
    return table;
  }

  // The message of the ZivozIzException that reading `names` raises; "" when none is raised.
  std::string failure(const std::vector<std::string>& names) {
    try {
      read(names);
    } catch (const ZivozIzException& e) {
      // Whatever code the engine fault carried, the raised exception must hold the module's own
      // error code.
      EXPECT_EQ(e.code(), rezezez_ado::kModuleErrorCode);
      return e.what();
    }
    // No exception was raised. The empty result then mismatches every case's expected message, so
    // the case fails.
    return "";
  }

  // The catalog that copyVeltoToDataframe reads through; the handler tests below do not use it.
  transfer_test::TestCatalog catalog;
};

// --- What each kind of identifier gives.

struct KindCase {
  // The case name, used as the test name and by PrintTo.
  const char* name;
  // The identifiers to read, in the order they are passed.
  std::vector<std::string> names;
  bool writeDefaults;
  // The expected schemaOf text.
  std::string schema;
  // The expected rowsOf lines, in table order.
  std::vector<std::string> rows;

  // Without PrintTo, gtest would print the case as raw bytes in failure messages.
  friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class KindsOut : public EngineToTableTest, public testing::WithParamInterface<KindCase> {};

TEST_P(KindsOut, GivesColumnsAndRows) {
  const KindCase& c = GetParam();
  const auto table = read(c.names, c.writeDefaults);
  EXPECT_EQ(schemaOf(*table), c.schema);
  EXPECT_EQ(rowsOf(*table), c.rows);
}

// Rows are the union of the tuples the identifiers store, in tuple order, and defaults fill only
// cells in those rows. In MergedByTuple, p at (a,x),(b,y) and qs at (a,z),(b,y),(c,x) give four
// rows with nulls; with defaults the nulls become 0.5 and -2. Asked-for index columns keep their
// place: {"p","i"} gives j, p, i. Timestamps are in ms: ec's 2024-01-03 is 1704153600000 +
// 86400000 = 1704240000000, and eh's 23:00 before 1970 is -3600000.
const KindCase kKindCases[] = {
    {"MergedByTuple",
     {"p", "qs"},
     false,
     "i:string j:string p:double qs:int32",
     {"a|x|1.5|null", "a|z|null|3", "b|y|2.5|4", "c|x|null|6"}},
    {"DefaultsFillTheGaps",
     {"p", "qs"},
     true,
     "i:string j:string p:double qs:int32",
     {"a|x|1.5|-2", "a|z|0.5|3", "b|y|2.5|4", "c|x|0.5|6"}},
    {"MissingIndexInFront", {"p", "i"}, false, "j:string p:double i:string", {"x|1.5|a", "y|2.5|b"}},
    {"CallerIndexOrderKept", {"j", "p", "i"}, false, "j:string p:double i:string", {"x|1.5|a", "y|2.5|b"}},
    {"BinaryAsInt32", {"b"}, false, "i:string b:int32", {"b|1"}},
    {"BinaryDefaults", {"b", "bd"}, true, "i:string b:int32 bd:int32", {"a|0|0", "b|1|1"}},
    {"Type51AndVariable", {"w", "v"}, false, "i:string w:double v:int32", {"a|null|7", "c|4.5|null"}},
    {"Strings", {"s"}, false, "i:string s:string", {"a|alpha", "c|gamma"}},
    {"StringWithElementDefault",
     {"s", "ed"},
     true,
     "i:string s:string ed:string",
     {"a|alpha|z", "c|gamma|z"}},
    {"ElementLabels", {"e"}, false, "i:string e:string", {"a|y", "c|x"}},
    {"ElementDefaults", {"e", "ed"}, true, "i:string e:string ed:string", {"a|y|z", "c|x|z"}},
    {"ReadOnlyRange", {"er"}, false, "i:string er:string", {"b|high"}},
    {"CalendarRangedValues",
     {"ec"},
     false,
     "i:string ec:timestamp[ms]",
     {"a|1704240000000", "c|1704844800000"}},
    {"HourlyRangeAcross1970",
     {"eh"},
     false,
     "i:string eh:timestamp[ms]",
     {"a|-3600000", "b|0", "c|-7200000"}},
    {"CalendarIndex", {"c"}, false, "t:timestamp[ms] c:double", {"1704153600000|3", "1704844800000|4"}},
    {"HourlyIndexAcross1970", {"ch"}, false, "h:timestamp[ms] ch:double", {"-7200000|1", "7200000|2"}},
    {"OneScalar", {"sd"}, false, "sd:double", {"42"}},
    {"ScalarsOfEachKind",
     {"sd", "si", "ss", "se", "sec"},
     false,
     "sd:double si:int32 ss:string se:string sec:timestamp[ms]",
     {"42|7|hello|y|1704412800000"}},
    {"EmptyIdentifier", {"pe"}, false, "i:string j:string pe:double", {}},
    {"EmptyBesideFilled",
     {"pe", "p"},
     true,
     "i:string j:string pe:double p:double",
     {"a|x|0|1.5", "b|y|0|2.5"}},
    {"NoNames", {}, false, "", {}},
};

// Naming each instance after its case gives test names such as
// EngineToTable/KindsOut.GivesColumnsAndRows/Strings instead of an index.
INSTANTIATE_TEST_SUITE_P(EngineToTable, KindsOut, testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineToTableTest, LayoutNamesTheColumnsRoles) {
  // Filled by the copier through the pointer that read() passes on.
  TableLayout layout;
  read({"p", "i"}, false, &layout);
  // Reading {"p", "i"} yields columns j, p, i. Index positions come in p's index order (i, j), so
  // i at 2 comes first, then j at 0.
  EXPECT_EQ(layout.indexColumns, (std::vector<int>{2, 0}));
  EXPECT_EQ(layout.valueColumns, std::vector<int>{1});
  // There is one type entry per column: the two index columns share 60 and p has 30.
  EXPECT_EQ(layout.identifierTypes, (std::vector<int>{60, 30, 60}));
}

// An identifier over the same index twice: its one index column is written for both positions, so
// the second stays empty and the table refuses to finish rather than come out ragged.
TEST_F(EngineToTableTest, ColumnsOfUnequalLengthRefuseToFinish) {
  try {
    read({"pp"});
    // Reached only when the read returns. The refusal arrives as an arrow4cxx::Exception from
    // finishing the column, not as a module error.
    ADD_FAILURE() << "no error raised";
  } catch (const arrow4cxx::Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot finish column i");
  }
}

// Texts at and beyond the handler's slot come back whole, values and defaults alike.
TEST_F(EngineToTableTest, LongTextsComeBackWhole) {
  const auto values = read({"sl"});
  // ASSERT stops the test before the loop could ask for a row that does not exist.
  ASSERT_EQ(values->num_rows(), 3);
  const std::string expected[] = {kText1023, kText1024, kText3000};
  for (int r = 0; r < 3; ++r) {
    // Tags a failing comparison with its row number.
    SCOPED_TRACE(r);
    EXPECT_EQ(cellOf(*values->GetColumnByName("sl"), r), expected[r]);
  }
  // Defaults fill only rows that some identifier stores. s has a and c and sdl stores nothing, so
  // two rows come back, each ending in the 3000-letter default.
  const auto defaults = read({"s", "sdl"}, true);
  EXPECT_EQ(rowsOf(*defaults),
            (std::vector<std::string>{"a|alpha|" + kLongDefault, "c|gamma|" + kLongDefault}));
}

// The dictionaries' reading: integer storage in a float64 column, whose doubles hold values beyond
// 32 bits; every other column as the tables have it.
TEST_F(EngineToTableTest, IntegerColumnsAsDoublesHoldValuesBeyond32Bits) {
  // Works like read() but passes IntegerColumns::Double, the extra argument read() never passes.
  auto readAsDoubles = [&](const std::vector<std::string>& names) {
    auto table =
        copyVeltoToDataframe(catalog, widened(names), TransferOptions{}, nullptr, IntegerColumns::Double);
    EXPECT_TRUE(table->ValidateFull().ok());
    return table;
  };
  const auto q = readAsDoubles({"q"});
  // q's 1099511627776 is 2^40. IntegerBeyond32Bits shows that an int32 read refuses it, while a
  // double holds it exactly.
  EXPECT_EQ(schemaOf(*q), "i:string j:string q:double");
  // The cast relies on the schema check above. chunk(0) holds both rows here, as the length check
  // confirms.
  const auto& values = static_cast<const arrow::DoubleArray&>(*q->GetColumnByName("q")->chunk(0));
  ASSERT_EQ(values.length(), 2);
  EXPECT_EQ(values.Value(0), -5.0);
  EXPECT_EQ(values.Value(1), 1099511627776.0);
  // Integer storage turns to double even beside a double identifier.
  EXPECT_EQ(schemaOf(*readAsDoubles({"qs", "p"})), "i:string j:string qs:double p:double");
  // The binary b and the integer variable v become double too, while the element-valued e stays a
  // string.
  EXPECT_EQ(schemaOf(*readAsDoubles({"b", "v", "e"})), "i:string b:double v:double e:string");
  // A calendar-ranged element stays a timestamp.
  EXPECT_EQ(schemaOf(*readAsDoubles({"ec"})), "i:string ec:timestamp[ms]");
}

// --- Batches and what a read leaves alone.

TEST_F(EngineToTableTest, NumbersAreReadIn1024RowBatches) {
  const auto table = read({"big"});
  ASSERT_EQ(table->num_rows(), kLongLabels);
  EXPECT_EQ(rowsOf(*table).front(), "e0|0.5");
  EXPECT_EQ(rowsOf(*table).back(), "e2499|2499.5");
  // The log of VeltoValueNextMulti calls shows 1024 + 1024 + 452 = 2500 rows delivered, then a
  // fourth call that delivers 0 and ends the read.
  const auto lines = logLines("VeltoValueNextMulti");
  EXPECT_EQ(loggedNumbers(lines, "delivered="), (std::vector<int>{1024, 1024, 452, 0}));
}

TEST_F(EngineToTableTest, StringsAreReadIn64RowBatches) {
  const auto table = read({"sbig"});
  ASSERT_EQ(table->num_rows(), kStringRows);
  EXPECT_EQ(rowsOf(*table).back(), "e99|v99");
  const auto lines = logLines("VeltoValueNextMulti");
  // Each string call asks for 64 rows, however many remain.
  EXPECT_EQ(loggedNumbers(lines, "asked="), (std::vector<int>{64, 64, 64}));
  // The 100 rows come as 64 and 36, and the third call delivers 0, which ends the read.
  EXPECT_EQ(loggedNumbers(lines, "delivered="), (std::vector<int>{64, 36, 0}));
}

TEST_F(EngineToTableTest, ReadingCreatesAndWritesNothing) {
  // The reads cover defaults, element ranges, calendars and scalars, so each read path has had its
  // chance to make a writing call.
  read({"p", "qs"}, true);
  read({"e", "ed"}, true);
  read({"ec"});
  read({"c"});
  read({"sd", "si", "ss", "se", "sec"});
  // Element lookups by number and name, set additions, assignments and emptying must all stay at
  // zero calls.
  for (const char* entry :
       {"VeltoSetElementNumberW", "VeltoSetNameToElementW", "VeltoSetAddElementRecursiveMulti",
        "VeltoValueAssignW", "VeltoValueAssignMultiW", "VeltoIdentifierEmpty"}) {
    EXPECT_EQ(calls(entry), 0) << entry;
  }
}

// --- Failures.

struct FailureCase {
  const char* name;
  std::vector<std::string> names;
  const char* faultEntry;  // null: no fault
  // Counts the calls to faultEntry that succeed before the injected failure;
  // ReadFailureFlagHoldsUntilReset shows skip 1 letting the first 1024-row batch through.
  int skip;
  // The engine error code the fault reports.
  int code;
  // The engine message the fault reports; the cases show that text after a newline is dropped from
  // the raised message.
  const char* message;
  // The exact message failure() must return.
  std::string expected;

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class ReadFailures : public EngineToTableTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ReadFailures, RaiseInsteadOfAShortTable) {
  const FailureCase& c = GetParam();
  // A null faultEntry runs the read unharmed, for refusals the copier raises by itself.
  if (c.faultEntry) hooks().injectFault(c.faultEntry, c.skip, 1, 0, c.code, c.message);
  EXPECT_EQ(failure(c.names), c.expected);
}

// The prefix of an engine-read failure; the identifier and the engine's reason follow it.
const std::string kReadError = "[copyVeltoToDataframe] error copying data from VELTO: ";

// For a one-line engine message the raised text is the identifier, the message and " (error N)",
// so FirstBatch gives "p: refused (error 7)". SecondBatchFirstLineOnly expects just "big: disk
// gone", with no code. SecondColumn and ScalarBesideOthers show that the failing identifier is
// named, not the first one. For codes 124 and 145 only the bare prefix is expected.
const FailureCase kFailureCases[] = {
    {"IntegerBeyond32Bits",
     {"q"},
     nullptr,
     0,
     0,
     "",
     "[copyVeltoToDataframe] Value 1099511627776 on row 1 does not fit the 32-bit column 'q'"},
    {"FirstBatch", {"p"}, "VeltoValueNextMulti", 0, 7, "refused", kReadError + "p: refused (error 7)"},
    {"SecondBatchFirstLineOnly",
     {"big"},
     "VeltoValueNextMulti",
     1,
     7,
     "disk gone\nat block 2",
     kReadError + "big: disk gone"},
    {"SecondColumn",
     {"p", "qs"},
     "VeltoValueNextMulti",
     1,
     9,
     "no more",
     kReadError + "qs: no more (error 9)"},
    {"SecondStringBatch", {"sbig"}, "VeltoValueNextMulti", 1, 7, "lost", kReadError + "sbig: lost (error 7)"},
    {"ScalarRead", {"sd"}, "VeltoValueRetrieve", 0, 10, "not live", kReadError + "sd: not live (error 10)"},
    {"ScalarBesideOthers",
     {"sd", "si"},
     "VeltoValueRetrieve",
     1,
     10,
     "not live",
     kReadError + "si: not live (error 10)"},
    {"ReReadOfACutText", {"sl"}, "VeltoValueRetrieve", 0, 11, "gone", kReadError + "sl: gone (error 11)"},
    {"OutsideIndexCodeHasNoText", {"p"}, "VeltoValueNextMulti", 0, 124, "outside", kReadError},
    {"NoFurtherValueCodeHasNoText", {"p"}, "VeltoValueNextMulti", 0, 145, "no further", kReadError},
};

INSTANTIATE_TEST_SUITE_P(EngineToTable, ReadFailures, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A date the calendar cannot give leaves its cell null; the other rows keep theirs.
TEST_F(EngineToTableTest, FailedDateLeavesTheCellNull) {
  // Each case lists the identifier read and its expected rows.
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {{"c"}, {"null|3", "1704844800000|4"}},
      {{"ec"}, {"a|null", "c|1704844800000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    // The fault is armed anew on each pass with skip 0, so the first date conversion of that read
    // fails. c's 2024-01-02 and ec's value for a become null, while the 2024-01-10 rows stay
    // 1704844800000.
    hooks().injectFault("VeltoSetElementToDate", 0, 1, 0, 40, "not a date");
    EXPECT_EQ(rowsOf(*read(c.names)), c.rows);
  }
}

// --- The handler's read-failure flag.

TEST_F(EngineToTableTest, ReadFailureFlagHoldsUntilReset) {
  // A handler on big, used directly without copyVeltoToDataframe. nextCurrent(nullptr) moves to
  // the next row and returns false at the end or on a failed read.
  Handler handler(L"big", 1024, true, 0x48);
  const auto readAll = [&handler] {
    int rows = 0;
    while (handler.nextCurrent(nullptr)) ++rows;
    return rows;
  };
  // The same handler goes through both passes, so the second pass shows that a reset also clears a
  // flag set after an earlier reset.
  for (const bool viaTransferReset : {false, true}) {
    SCOPED_TRACE(viaTransferReset ? "resetTransfer" : "resetRead");
    // skip 1 lets the first batch through and fails the second, so readAll stops at 1024 rows.
    hooks().injectFault("VeltoValueNextMulti", 1, 1, 0, 7, "refused");
    EXPECT_EQ(readAll(), 1024);
    EXPECT_TRUE(handler.readFailed());
    EXPECT_FALSE(handler.nextCurrent(nullptr));
    EXPECT_TRUE(handler.readFailed()) << "an exhausted handler keeps the failure";
    if (viaTransferReset) {
      handler.resetTransfer(true);
    } else {
      handler.resetRead();
    }
    // Either reset clears the flag, and the next readAll starts over and reaches all 2500 rows.
    EXPECT_FALSE(handler.readFailed());
    EXPECT_EQ(readAll(), kLongLabels);
    EXPECT_FALSE(handler.readFailed());
    // Rewinds the handler for the next pass.
    handler.resetRead();
  }
}

TEST_F(EngineToTableTest, SearchWithoutMatchIsNoReadFailure) {
  Handler handler(L"p", 1024, true, 0x48);
  int beyond[] = {3, 3};  // (c, z): nothing at or after it
  // With no tuple at or after (c, z), the search ends with code 145, yet the flag stays clear.
  EXPECT_FALSE(handler.nextCurrent(beyond));
  EXPECT_EQ(handler.errorCode(), 145);
  EXPECT_FALSE(handler.readFailed());
}

// One double identifier over one index whose values end normally (status 1, no row) while the
// engine's last error still holds an old failure.
class StaleErrorEngine : public standin_test::OneDoubleInterface {
 public:
  using ZeroInterface::ValueNextMulti;

  // Hands out rows 1 and 2 with values 1.5 and 2.5, at most *count per call. After that it returns
  // an empty batch with status 1, which is a normal end.
  int ValueNextMulti(int, int* count, int* tuples, rezezez_ado::EngineValue* values) override {
    if (nextRow > 2) {
      *count = 0;
      return 1;
    }
    int n = 0;
    // The loop stops at *count or after row 2, whichever comes first, and then *count is set to
    // the number of rows given.
    for (; n < *count && nextRow <= 2; ++n, ++nextRow) {
      tuples[n] = nextRow;
      values[n].real = nextRow + 0.5;
    }
    *count = n;
    return 1;
  }
  // Reports error code 5 and an empty message on every call: the stale error the handler must not
  // treat as a failure.
  int APILastError(int* code, wchar_t* message, int bufferLength) override {
    *code = 5;
    if (bufferLength > 0) message[0] = L'\0';
    return 1;
  }

  // The next row to hand out, starting at 1; above 2 the values are exhausted.
  int nextRow = 1;
};

TEST(ReadFailureFlag, NormalEndIsNoFailureWhateverTheLastError) {
  rezezez_ado::set_shared_engine_interface(std::make_shared<StaleErrorEngine>());
  {
    Handler handler(L"p", 1024, true, 0x48);
    std::vector<double> values;
    while (handler.nextCurrent(nullptr)) values.push_back(handler.current().value.real);
    EXPECT_EQ(values, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(handler.errorCode(), 5) << "the stale error is recorded";
    EXPECT_FALSE(handler.readFailed());
  }
  rezezez_ado::release_shared_engine_interface();
}

}  // namespace
