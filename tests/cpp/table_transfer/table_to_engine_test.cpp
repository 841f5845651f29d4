#include "module/transfer/table_to_engine.h"

#include <arrow/api.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arrow_chunks.h"
#include "module/core/velto_exception.h"
#include "module/transfer/text_conversions.h"
#include "standin_project.h"
#include "test_catalog.h"

namespace {

namespace ExtendMode = rezezez_ado::ExtendMode;
using rezezez_ado::TransferOptions;

using standin_test::Chunk;
using standin_test::chunkOf;
using Table = std::shared_ptr<arrow::Table>;

// 2500 labels cross the 1024-value batch size twice: 1024 + 1024 + 452.
constexpr int kBatchLabels = 2500;

// Labels g0 to g2499.
std::string batchLabel(int n) { return "g" + std::to_string(n); }

// I {a, b, c}, J {x, y, z}, read-only R {low, high}, N {7, -3}, G (2500 labels) and the daily
// calendar Cal and the hourly calendar Hours across 1970, each with its index; p(i, j) double and
// q(i, j) integer with data, binary b(i), string s(i), element-valued e(i) over J and ec(i) over
// Cal, pr(r), pn(n), pg(g), c(t), ch(h), pik(i) and the scalar sd.
std::string projectJson() {
  std::string labels;
  // A quote goes before the first label and a comma and quote before each later one, so the list
  // is valid JSON.
  for (int n = 0; n < kBatchLabels; ++n) labels += (n ? ", \"" : "\"") + batchLabel(n) + "\"";
  // Notable fixtures: N's labels are the texts "7" and "-3", so integer index columns must match
  // by their decimal text. R is read-only. p, q, s, e and sd start with data and the other
  // identifiers start empty. Hours straddles the start of 1970, so negative epoch times name real
  // elements.
  return R"({"roots": [
    {"name": "I", "kind": "set", "elements": ["a", "b", "c"], "children": [{"name": "i", "kind": "index"}]},
    {"name": "J", "kind": "set", "elements": ["x", "y", "z"], "children": [{"name": "j", "kind": "index"}]},
    {"name": "R", "kind": "set", "elements": ["low", "high"], "readonly": true,
     "children": [{"name": "r", "kind": "index"}]},
    {"name": "N", "kind": "set", "elements": ["7", "-3"], "children": [{"name": "n", "kind": "index"}]},
    {"name": "G", "kind": "set", "elements": [)" +
         labels + R"(], "children": [{"name": "g", "kind": "index"}]},
    {"name": "Cal", "kind": "calendar", "begin": "2024-01-01", "end": "2024-01-10", "unit": "day",
     "children": [{"name": "t", "kind": "index"}]},
    {"name": "Hours", "kind": "calendar", "begin": "1969-12-31 22:00", "end": "1970-01-01 02:00",
     "unit": "hour", "format": "%Y-%m-%d %H:00", "children": [{"name": "h", "kind": "index"}]},
    {"name": "p", "kind": "parameter", "index": ["i", "j"], "data": [[["a", "x"], 1.5], [["b", "y"], 2.5]]},
    {"name": "q", "kind": "parameter", "index": ["i", "j"], "storage": "integer", "data": [[["c", "z"], 9]]},
    {"name": "b", "kind": "parameter", "index": ["i"], "storage": "binary"},
    {"name": "s", "kind": "string_parameter", "index": ["i"], "data": [[["a"], "alpha"]]},
    {"name": "e", "kind": "element_parameter", "index": ["i"], "range": "J", "data": [[["c"], "x"]]},
    {"name": "pr", "kind": "parameter", "index": ["r"]},
    {"name": "pn", "kind": "parameter", "index": ["n"]},
    {"name": "pg", "kind": "parameter", "index": ["g"]},
    {"name": "c", "kind": "parameter", "index": ["t"]},
    {"name": "ch", "kind": "parameter", "index": ["h"]},
    {"name": "pik", "kind": "parameter", "index": ["i"]},
    {"name": "ec", "kind": "element_parameter", "index": ["i"], "range": "Cal"},
    {"name": "sd", "kind": "parameter", "data": [[[], 42]]}
  ]})";
}

constexpr const char* kPBefore = "a,x=1.5\nb,y=2.5\n";
constexpr const char* kQBefore = "c,z=9\n";
constexpr const char* kSetI = "a\nb\nc\n";

// ---- Columns built with Arrow's builders ----

Chunk text(const std::vector<std::optional<std::string>>& values) {
  // Each helper builds one single-chunk column of its Arrow type from optional values; the cases
  // use std::nullopt for a null cell.
  return chunkOf<arrow::StringBuilder, std::string>(arrow::utf8(), values);
}
Chunk reals(const std::vector<std::optional<double>>& values) {
  return chunkOf<arrow::DoubleBuilder, double>(arrow::float64(), values);
}
Chunk floats(const std::vector<std::optional<float>>& values) {
  return chunkOf<arrow::FloatBuilder, float>(arrow::float32(), values);
}
Chunk int64s(const std::vector<std::optional<std::int64_t>>& values) {
  return chunkOf<arrow::Int64Builder, std::int64_t>(arrow::int64(), values);
}
Chunk uint64s(const std::vector<std::optional<std::uint64_t>>& values) {
  return chunkOf<arrow::UInt64Builder, std::uint64_t>(arrow::uint64(), values);
}
Chunk bools(const std::vector<std::optional<bool>>& values) {
  return chunkOf<arrow::BooleanBuilder, bool>(arrow::boolean(), values);
}
// Seconds since 1970 in a timestamp[s] column.
Chunk stamps(const std::vector<std::optional<std::int64_t>>& values) {
  return chunkOf<arrow::TimestampBuilder, std::int64_t>(arrow::timestamp(arrow::TimeUnit::SECOND), values);
}
// Milliseconds since 1970 in a timestamp[ms] column.
Chunk milliseconds(const std::vector<std::optional<std::int64_t>>& values) {
  return chunkOf<arrow::TimestampBuilder, std::int64_t>(arrow::timestamp(arrow::TimeUnit::MILLI), values);
}
// A column of Arrow type null, n rows long. The copier refuses it as labels or values, or passes
// over it under skip.
Chunk nulls(std::int64_t n) { return std::make_shared<arrow::NullArray>(n); }
Chunk decimals(const std::vector<std::optional<arrow::Decimal128>>& unscaled) {
  // Values are unscaled: with scale 2, 250 means 2.50.
  return chunkOf<arrow::Decimal128Builder, arrow::Decimal128>(arrow::decimal128(10, 2), unscaled);
}

struct Column {
  std::string name;
  Chunk data;
};

// Fields take each chunk's own type, in the given order, which is the order write() maps names by.
Table tableOf(const std::vector<Column>& columns) {
  arrow::FieldVector fields;
  arrow::ArrayVector arrays;
  for (const Column& column : columns) {
    fields.push_back(arrow::field(column.name, column.data->type()));
    arrays.push_back(column.data);
  }
  return arrow::Table::Make(arrow::schema(fields), arrays);
}

// 2024-01-02 00:00:00 UTC, an element of Cal.
constexpr std::int64_t kJanuarySecond = 1704153600;

// Each helper changes one TransferOptions field from its default: extendMode, validate or update.
TransferOptions withMode(std::int32_t mode) {
  TransferOptions options;
  options.extendMode = mode;
  return options;
}
TransferOptions skipping() {
  TransferOptions options;
  options.validate = 0;
  return options;
}
TransferOptions updating() {
  TransferOptions options;
  options.update = true;
  return options;
}

// Names each instance after its case; every suite below shares it.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };

class TableToEngineTest : public transfer_test::StandInProject {
 protected:
  void SetUp() override {
    StandInProject::SetUp();
    open(projectJson());
  }

  // Every column to the identifier of its own name unless `identifiers` says otherwise.
  void write(const Table& table, const TransferOptions& options = {},
             std::vector<std::string> identifiers = {}) {
    // A given list maps by position: {"i", "j", "q"} sends columns row, col and value to i, j and
    // q.
    if (identifiers.empty()) {
      for (const auto& field : table->schema()->fields()) identifiers.push_back(field->name());
    }
    std::vector<std::wstring> names;
    // Names are converted from UTF-8 to wide text, as the copier takes them.
    for (const std::string& name : identifiers) names.push_back(rezezez_ado::utf8_to_wstring(name));
    rezezez_ado::copyDataframeToVelto(catalog, table, names, options);
  }

  // The message of the module error the transfer raises; fails the test when it raises none.
  std::string failure(const Table& table, const TransferOptions& options = {},
                      std::vector<std::string> identifiers = {}) {
    try {
      write(table, options, std::move(identifiers));
    } catch (const rezezez_ado::ZivozIzException& e) {
      // The raised error must carry the module's error code, whatever the refusal.
      EXPECT_EQ(e.code(), rezezez_ado::kModuleErrorCode);
      return e.what();
    }
    // Reaching here means the write succeeded where a refusal was expected.
    ADD_FAILURE() << "no error raised";
    return {};
  }

  // The message of the text conversions' std::runtime_error the transfer raises; fails the test
  // when it raises none, or a module error instead.
  std::string conversionFailure(const Table& table, const TransferOptions& options = {},
                                std::vector<std::string> identifiers = {}) {
    try {
      write(table, options, std::move(identifiers));
    } catch (const rezezez_ado::VeltoException& e) {
      ADD_FAILURE() << "a module error instead: " << e.what();
      return {};
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    ADD_FAILURE() << "no error raised";
    return {};
  }

  std::vector<int> assignCounts() const {
    std::vector<int> counts;
    // Gives one count per VeltoValueAssignMulti log line, read after "count=": a line with
    // count=452 gives 452.
    for (const std::string& line : logLines("VeltoValueAssignMulti")) {
      counts.push_back(std::stoi(line.substr(line.find("count=") + 6)));
    }
    return counts;
  }

  // Reads back an identifier as one "tuple=value" line per stored entry, such as "a,x=1.5", or a
  // set as one label per line.
  std::string stored(const std::string& identifier) const { return hooks().readBack(identifier); }

  transfer_test::TestCatalog catalog;
};

// ---- What a table writes ----

struct WriteCase {
  std::string_view name;
  // Built when the case runs, so each run gets fresh arrays.
  std::function<Table()> table;
  TransferOptions options;
  // The identifier checked afterwards.
  std::string identifier;
  std::string expected;
  std::string setI = kSetI;  // I afterwards
};

class TableWrites : public TableToEngineTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(TableWrites, LeaveTheIdentifierAsExpected) {
  const WriteCase& c = GetParam();
  write(c.table(), c.options);
  EXPECT_EQ(stored(c.identifier), c.expected);
  EXPECT_EQ(stored("I"), c.setI);
}

// A row with a null or empty label, or (filter) a missing one, is passed over; later rows count.
Table rowsWithGaps() {
  return tableOf({{"i", text({"a", std::nullopt, "", "w", "b"})},
                  {"j", text({"x", "y", "y", "z", "z"})},
                  {"p", reals({1, 2, 3, 4, 5})}});
}

// Worked examples: without update an empty table leaves p empty, while update keeps kPBefore.
// Updating with b,y=7 and c,z=8 replaces b,y and adds c,z beside a,x. ScalarEndsWithTheLastRow
// writes 1, 2 and 3 to one scalar, so 3 remains. Booleans store true as 1; false is 0, the
// default, and does not appear in the readback. SkipPassesOverARealColumnForElements leaves e
// empty, without its project value c=x.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableWrites,
    testing::Values(
        WriteCase{"EmptyTableEmpties",
                  [] { return tableOf({{"i", text({})}, {"j", text({})}, {"p", reals({})}}); },
                  {},
                  "p",
                  ""},
        WriteCase{"EmptyTableWithUpdateKeeps",
                  [] { return tableOf({{"i", text({})}, {"j", text({})}, {"p", reals({})}}); }, updating(),
                  "p", kPBefore},
        WriteCase{
            "UpdateOverwritesOnlyItsRows",
            [] { return tableOf({{"i", text({"b", "c"})}, {"j", text({"y", "z"})}, {"p", reals({7, 8})}}); },
            updating(), "p", "a,x=1.5\nb,y=7\nc,z=8\n"},
        WriteCase{"NullAndEmptyLabelsPassedOverWhenExtending", rowsWithGaps, withMode(ExtendMode::Extend),
                  "p", "a,x=1\nb,z=5\nw,z=4\n", "a\nb\nc\nw\n"},
        WriteCase{"NullEmptyAndMissingLabelsPassedOverWhenFiltering", rowsWithGaps,
                  withMode(ExtendMode::Filter), "p", "a,x=1\nb,z=5\n"},
        WriteCase{"NullAndEmptyLabelsPassedOverInErrorMode",
                  [] {
                    // Error mode raises for a label missing from the set, but a null or empty
                    // label only passes its row over, so a,x=1 and b,z=4 are written.
                    return tableOf({{"i", text({"a", std::nullopt, "", "b"})},
                                    {"j", text({"x", "y", "y", "z"})},
                                    {"p", reals({1, 2, 3, 4})}});
                  },
                  withMode(ExtendMode::Error), "p", "a,x=1\nb,z=4\n"},
        // A label that cleaning empties is an empty label; a null integer or date passes its row over too.
        WriteCase{"BlankLabelsPassedOverWhenExtending",
                  [] {
                    // Rows 1, 3 and 4 each carry a label in i or j that cleaning leaves empty, so
                    // only rows 0 and 2 are stored: a,x=1 and b,z=3.
                    return tableOf({{"i", text({"a", " \t", "b", "\xEF\xBB\xBF", "c"})},
                                    {"j", text({"x", "y", "z", "y", " \xEF\xBB\xBF\n"})},
                                    {"p", reals({1, 2, 3, 4, 5})}});
                  },
                  withMode(ExtendMode::Extend), "p", "a,x=1\nb,z=3\n"},
        WriteCase{"BlankLabelsPassedOverInErrorMode",
                  [] { return tableOf({{"r", text({"low", "  ", "high"})}, {"pr", reals({1, 2, 3})}}); },
                  withMode(ExtendMode::Error), "pr", "low=1\nhigh=3\n"},
        WriteCase{"NullIntegerLabelsPassedOverInErrorMode",
                  [] { return tableOf({{"n", int64s({7, std::nullopt, -3})}, {"pn", reals({1, 2, 3})}}); },
                  withMode(ExtendMode::Error), "pn", "7=1\n-3=3\n"},
        WriteCase{"NullDatesPassedOverInErrorMode",
                  [] {
                    // The middle date is null, so that row is passed over. kJanuarySecond + 86400
                    // is the next day, 2024-01-03.
                    return tableOf({{"t", stamps({kJanuarySecond, std::nullopt, kJanuarySecond + 86400})},
                                    {"c", reals({1, 2, 3})}});
                  },
                  withMode(ExtendMode::Error), "c", "2024-01-02=1\n2024-01-03=3\n"},
        WriteCase{"ColumnsInAnyOrder",
                  [] { return tableOf({{"j", text({"z"})}, {"p", reals({6})}, {"i", text({"c"})}}); },
                  {},
                  "p",
                  "c,z=6\n"},
        WriteCase{"IntegerLabelsInDecimal",
                  [] { return tableOf({{"n", int64s({7, -3})}, {"pn", reals({1, 2})}}); },
                  {},
                  "pn",
                  "7=1\n-3=2\n"},
        WriteCase{
            "ScalarEndsWithTheLastRow", [] { return tableOf({{"sd", reals({1, 2, 3})}}); }, {}, "sd", "=3\n"},
        WriteCase{"EmptyStringNotAssigned",
                  [] { return tableOf({{"i", text({"a", "b"})}, {"s", text({"", "beta"})}}); },
                  {},
                  "s",
                  "b=beta\n"},
        // A text of invalid bytes only is empty once they are dropped: an empty cell, passed over in
        // every storage, so that "update" keeps what the tuple held; later rows count.
        WriteCase{"TextsOfInvalidBytesOnlyPassedOverForDoubles",
                  [] {
                    // With update, rows a and b carry texts of invalid bytes only and keep 1.5 and
                    // 2.5, while row c's "7" becomes 7.
                    return tableOf({{"i", text({"a", "b", "c"})},
                                    {"j", text({"x", "y", "z"})},
                                    {"p", text({"\xff", "\xe2\x82", "7"})}});
                  },
                  updating(), "p", "a,x=1.5\nb,y=2.5\nc,z=7\n"},
        WriteCase{"TextsOfInvalidBytesOnlyPassedOverForIntegers",
                  [] {
                    // c,z keeps the 9 from the project, and a,x gets 4.
                    return tableOf(
                        {{"i", text({"c", "a"})}, {"j", text({"z", "x"})}, {"q", text({"\x80\xbf", "4"})}});
                  },
                  updating(), "q", "a,x=4\nc,z=9\n"},
        WriteCase{"TextsOfInvalidBytesOnlyPassedOverForStrings",
                  [] {
                    // The first text is passed over, so a keeps alpha; the second loses its
                    // invalid byte and stores beta.
                    return tableOf({{"i", text({"a", "b"})},
                                    {"s", text({"\xff",
                                                "b\xff"
                                                "eta"})}});
                  },
                  updating(), "s", "a=alpha\nb=beta\n"},
        WriteCase{"LabelsOfInvalidBytesOnlyPassedOver",
                  [] { return tableOf({{"i", text({"\xff", "a", "b"})}, {"e", text({"y", "\xc3", "z"})}}); },
                  TransferOptions{ExtendMode::Error, 1, true, false}, "e", "b=z\nc=x\n"},
        WriteCase{"LongTextWhole",
                  [] { return tableOf({{"i", text({"b"})}, {"s", text({std::string(3000, 'L')})}}); },
                  {},
                  "s",
                  "b=" + std::string(3000, 'L') + "\n"},
        WriteCase{"RealsRoundedForIntegerStorage",
                  [] {
                    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
                    return tableOf(
                        {{"i", text({"a", "b"})}, {"j", text({"x", "x"})}, {"q", reals({2.5, -2.5})}});
                  },
                  {},
                  "q",
                  "a,x=3\nb,x=-3\n"},
        WriteCase{"TextToNumber",
                  [] { return tableOf({{"i", text({"a"})}, {"j", text({"y"})}, {"p", text({"0.25"})}}); },
                  {},
                  "p",
                  "a,y=0.25\n"},
        WriteCase{"BooleansAsOneAndZero",
                  [] { return tableOf({{"i", text({"a", "b"})}, {"b", bools({true, false})}}); },
                  {},
                  "b",
                  "a=1\n"},
        WriteCase{"ElementValuedByLabel",
                  [] { return tableOf({{"i", text({"a", "b"})}, {"e", text({"y", "z"})}}); },
                  {},
                  "e",
                  "a=y\nb=z\n"},
        WriteCase{"CalendarIndexByTimestamp",
                  [] { return tableOf({{"t", stamps({kJanuarySecond})}, {"c", reals({3})}}); },
                  {},
                  "c",
                  "2024-01-02=3\n"},
        WriteCase{"ReadOnlySetFindsItsLabelWhenExtending",
                  [] { return tableOf({{"r", text({"high"})}, {"pr", reals({5})}}); },
                  {},
                  "pr",
                  "high=5\n"},
        WriteCase{
            "IntegerColumnToDouble",
            [] { return tableOf({{"i", text({"c"})}, {"j", text({"x"})}, {"p", int64s({1LL << 40})}}); },
            {},
            "p",
            "c,x=1099511627776\n"},
        WriteCase{"SkipPassesOverAColumnWithoutTransfer",
                  [] {
                    // q is a null column. With validate set to 0 it is passed over, and only p is
                    // written.
                    return tableOf(
                        {{"i", text({"a"})}, {"j", text({"z"})}, {"p", reals({4})}, {"q", nulls(1)}});
                  },
                  skipping(), "p", "a,z=4\n"},
        WriteCase{"SkipPassesOverARealColumnForElements",
                  [] { return tableOf({{"i", text({"a"})}, {"e", reals({2})}, {"b", bools({true})}}); },
                  skipping(), "e", ""}),
    caseName);

TEST_F(TableToEngineTest, MappedColumnWritesItsIdentifier) {
  // Columns row, col and value map by position to i, j and q. q held c,z=9 before, yet only b,z=4
  // remains, so q is emptied before the write.
  write(tableOf({{"row", text({"b"})}, {"col", text({"z"})}, {"value", reals({4})}}), {}, {"i", "j", "q"});
  EXPECT_EQ(stored("q"), "b,z=4\n");
}

// Chunks are read in order, the two columns cut apart differently; empty chunks anywhere in a
// column, as concatenating or filtering leaves them, hide no rows.
TEST_F(TableToEngineTest, ChunksAreReadInOrder) {
  struct Chunks {
    const char* label;
    arrow::ArrayVector labels;
    arrow::ArrayVector values;
  };
  // In the second case the label chunks hold 0, 1, 0, 2 and 0 rows and the value chunks 2, 0 and
  // 1, so the row boundaries of the two columns do not line up.
  const Chunks cases[] = {
      {"several chunks", {text({"a", "b"}), text({"c"})}, {text({"one"}), text({"two", "three"})}},
      {"empty chunks",
       {text({}), text({"a"}), text({}), text({"b", "c"}), text({})},
       {text({"one", "two"}), text({}), text({"three"})}},
  };
  for (const Chunks& c : cases) {
    SCOPED_TRACE(c.label);
    // Make returns a Result, which is checked before the dereference below.
    auto labels = arrow::ChunkedArray::Make(c.labels);
    auto values = arrow::ChunkedArray::Make(c.values);
    ASSERT_TRUE(labels.ok() && values.ok());
    const auto table = arrow::Table::Make(
        arrow::schema({arrow::field("i", arrow::utf8()), arrow::field("s", arrow::utf8())}),
        {*labels, *values});
    // Each pass writes the same three rows, so both must read back identically whatever the
    // chunking.
    write(table);
    EXPECT_EQ(stored("s"), "a=one\nb=two\nc=three\n");
  }
}

// A millisecond before 1970 is the last second of 1969, not midnight: floor division.
TEST_F(TableToEngineTest, MillisecondBefore1970IsTheLastSecondOf1969) {
  // -1 ms floors to -1 s, which is 23:59:59 on the last day of 1969 and not an hour of Hours, so
  // error mode raises. Truncating toward zero would give 00:00, an element, and no error.
  EXPECT_EQ(failure(tableOf({{"h", milliseconds({-1})}, {"ch", reals({1})}}), withMode(ExtendMode::Error)),
            "Date '1969-12-31 23:59:59' cannot be added to read-only calendar Hours");
  // -3600000 ms is -3600 s, 23:00 before 1970; 7200000 ms is 02:00. Both are elements of Hours.
  write(tableOf({{"h", milliseconds({-3600000, 7200000})}, {"ch", reals({1, 2})}}));
  EXPECT_EQ(stored("ch"), "1969-12-31 23:00=1\n1970-01-01 02:00=2\n");
}

// ---- Sets among the value columns ----

// A set has no value per tuple: with "skip" its column is passed over, neither emptied nor read;
// otherwise it fails before anything is emptied. Either way the set and the identifiers over it
// keep their data.
struct SetColumnCase {
  std::string_view name;
  std::function<Table()> table;
  TransferOptions options;
  std::string message;                        // "" when the transfer succeeds
  int emptied;                                // IdentifierEmpty calls
  std::string p;                              // p afterwards
  std::vector<std::string> identifiers = {};  // empty: the column names
};

class SetColumns : public TableToEngineTest, public testing::WithParamInterface<SetColumnCase> {};

TEST_P(SetColumns, NeverEmptyOrWriteTheSet) {
  const SetColumnCase& c = GetParam();
  // Snapshots taken before the write; the sets must read back the same afterwards.
  const std::string setJ = stored("J");
  const std::string calendar = stored("Cal");
  if (c.message.empty()) {
    write(c.table(), c.options, c.identifiers);
  } else {
    EXPECT_EQ(failure(c.table(), c.options, c.identifiers), c.message);
  }
  // The skip cases empty one identifier, p, and the refused cases empty nothing.
  EXPECT_EQ(calls("VeltoIdentifierEmpty"), c.emptied);
  EXPECT_EQ(stored("p"), c.p);
  EXPECT_EQ(stored("J"), setJ);
  // e ranges over J and must keep its project data; c and ec, over Cal, must stay empty.
  EXPECT_EQ(stored("e"), "c=x\n");
  EXPECT_EQ(stored("Cal"), calendar);
  EXPECT_EQ(stored("c"), "");
  EXPECT_EQ(stored("ec"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetColumns,
    testing::Values(
        SetColumnCase{"SkipPassesOverTheSet",
                      [] {
                        // J's column with the new label w is passed over, so J does not gain w,
                        // and p is emptied and then given a,z=4.
                        return tableOf(
                            {{"i", text({"a"})}, {"j", text({"z"})}, {"J", text({"w"})}, {"p", reals({4})}});
                      },
                      skipping(), "", 1, "a,z=4\n"},
        SetColumnCase{
            "SkipPassesOverTheSetWithoutRows",
            [] { return tableOf({{"i", text({})}, {"j", text({})}, {"J", text({})}, {"p", reals({})}}); },
            skipping(), "", 1, ""},
        SetColumnCase{"CalendarSetRefused",
                      [] {
                        // A calendar set's column is refused before p is emptied, so p keeps its
                        // project data.
                        return tableOf({{"i", text({"a"})},
                                        {"j", text({"z"})},
                                        {"p", reals({4})},
                                        {"Cal", stamps({kJanuarySecond})}});
                      },
                      {},
                      "[copyDataframeToVelto] Set Cal cannot take values from column 'Cal'",
                      0,
                      kPBefore},
        SetColumnCase{"CalendarSetRefusedUnderItsMappedName",
                      [] {
                        // The message names the table column, days, not the identifier it maps to.
                        return tableOf({{"t", stamps({kJanuarySecond})},
                                        {"c", reals({3})},
                                        {"days", stamps({kJanuarySecond})}});
                      },
                      {},
                      "[copyDataframeToVelto] Set Cal cannot take values from column 'days'",
                      0,
                      kPBefore,
                      {"t", "c", "Cal"}},
        SetColumnCase{"CalendarSetRefusedWithoutRows",
                      [] { return tableOf({{"Cal", stamps({})}}); },
                      {},
                      "[copyDataframeToVelto] Set Cal cannot take values from column 'Cal'",
                      0,
                      kPBefore}),
    caseName);

// A new label of a range set joins it before the values that use it are sent, also after the last row.
TEST_F(TableToEngineTest, RangeSetJoinsBeforeItsValues) {
  // new is not in J. It is added to J, and e's b takes it.
  write(tableOf({{"i", text({"a", "b"})}, {"e", text({"y", "new"})}}));
  EXPECT_EQ(stored("e"), "a=y\nb=new\n");
  EXPECT_EQ(stored("J"), "x\ny\nz\nnew\n");
  const std::vector<std::string> lines = logLines("Velto");
  // The last set addition in the log, found from the end.
  const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
    return line.starts_with("VeltoSetAddElementRecursiveMulti");
  });
  // The first value assignment, found from the front.
  const auto values = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("VeltoValueAssignMulti");
  });
  ASSERT_NE(last, lines.rend());
  ASSERT_NE(values, lines.end());
  // rend() - last - 1 turns the reverse iterator into a front index. For a log of [add, add,
  // assign] it is 1, below the assignment's 2, so every addition comes before every value send.
  EXPECT_LT(lines.rend() - last - 1, values - lines.begin());
}

// ---- Arrow types, as index column and as value column ----

template <class Builder, class Value>
std::function<Chunk()> kind(std::shared_ptr<arrow::DataType> type, std::vector<std::optional<Value>> values) {
  // Captures type and values by copy, so the chunk is built when the case runs.
  return [type, values] { return chunkOf<Builder, Value>(type, values); };
}

// A dictionary-encoded column (a pandas categorical) whose rows are the values in order.
Chunk dictionaryOf(const Chunk& values) {
  std::vector<std::optional<std::int32_t>> indices;
  // The indices run from 0 to n-1, so the decoded column equals `values` row for row.
  for (std::int64_t n = 0; n < values->length(); ++n) indices.push_back(static_cast<std::int32_t>(n));
  auto made = arrow::DictionaryArray::FromArrays(
      arrow::dictionary(arrow::int32(), values->type()),
      chunkOf<arrow::Int32Builder, std::int32_t>(arrow::int32(), indices), values);
  // EXPECT is used because gtest's ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(made.ok()) << made.status().ToString();
  return *made;
}

struct KindCase {
  std::string_view name;
  std::string index;  // the index column's name
  // Built when the case runs.
  std::function<Chunk()> labels;
  std::string identifier;  // the value column's identifier
  std::function<Chunk()> values;
  std::string expected;  // what the identifier holds afterwards, or the message
};

class ColumnKinds : public TableToEngineTest, public testing::WithParamInterface<KindCase> {};

TEST_P(ColumnKinds, GiveTheirElementValueOrMessage) {
  const KindCase& c = GetParam();
  const Table table = tableOf({{c.index, c.labels()}, {c.identifier, c.values()}});
  // Expected texts starting with '[' are refusal messages; none of the readbacks in these cases
  // starts with it.
  if (c.expected.starts_with("[")) {
    EXPECT_EQ(failure(table), c.expected);
  } else {
    write(table);
    EXPECT_EQ(stored(c.identifier), c.expected);
  }
}

// Shorthands for the value and label columns that most cases share.
std::function<Chunk()> twoReals() {
  return [] { return reals({1, 2}); };
}
std::function<Chunk()> oneReal() {
  return [] { return reals({1}); };
}
std::function<Chunk()> labelA() {
  return [] { return text({"a"}); };
}

// 2024-01-02 00:00:00 UTC in the unit of `factor` per second.
std::function<Chunk()> januarySecond(arrow::TimeUnit::type unit, std::int64_t factor, std::string zone = "") {
  // kJanuarySecond times the unit's per-second factor; in ms that is 1704153600000. A zone, when
  // given, sets the type's zone but not the stored count.
  return kind<arrow::TimestampBuilder, std::int64_t>(arrow::timestamp(unit, zone), {kJanuarySecond * factor});
}

// Worked numbers: Date32 19724 days × 86400 = 1704153600 s, the same day as kJanuarySecond. A
// timestamp or date value for a double identifier is stored as its seconds, 1704153600, and uint32
// 4000000000 reads back as 4e+09. In LargeUtf8Index, b gets 1 for a and 0 for b, and the 0 is not
// stored. Dictionary columns are refused with a hint to cast to their value type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnKinds,
    testing::Values(
        KindCase{"LargeUtf8Index", "i",
                 kind<arrow::LargeStringBuilder, std::string>(arrow::large_utf8(), {"a", "b"}), "b",
                 [] { return reals({1, 0}); }, "a=1\n"},
        KindCase{"Int8Index", "n", kind<arrow::Int8Builder, std::int8_t>(arrow::int8(), {7, -3}), "pn",
                 twoReals(), "7=1\n-3=2\n"},
        KindCase{"Int16Index", "n", kind<arrow::Int16Builder, std::int16_t>(arrow::int16(), {-3}), "pn",
                 oneReal(), "-3=1\n"},
        KindCase{"Int32Index", "n", kind<arrow::Int32Builder, std::int32_t>(arrow::int32(), {7}), "pn",
                 oneReal(), "7=1\n"},
        KindCase{"UInt8Index", "n", kind<arrow::UInt8Builder, std::uint8_t>(arrow::uint8(), {7}), "pn",
                 oneReal(), "7=1\n"},
        KindCase{"UInt16Index", "n", kind<arrow::UInt16Builder, std::uint16_t>(arrow::uint16(), {7}), "pn",
                 oneReal(), "7=1\n"},
        KindCase{"UInt32Index", "n", kind<arrow::UInt32Builder, std::uint32_t>(arrow::uint32(), {7}), "pn",
                 oneReal(), "7=1\n"},
        KindCase{"UInt64Index", "n", kind<arrow::UInt64Builder, std::uint64_t>(arrow::uint64(), {7}), "pn",
                 oneReal(), "7=1\n"},
        KindCase{"TimestampSecondsIndex", "t", januarySecond(arrow::TimeUnit::SECOND, 1), "c", oneReal(),
                 "2024-01-02=1\n"},
        KindCase{"TimestampMillisIndex", "t", januarySecond(arrow::TimeUnit::MILLI, 1000), "c", oneReal(),
                 "2024-01-02=1\n"},
        KindCase{"TimestampMicrosIndex", "t", januarySecond(arrow::TimeUnit::MICRO, 1000000), "c", oneReal(),
                 "2024-01-02=1\n"},
        KindCase{"TimestampNanosIndex", "t", januarySecond(arrow::TimeUnit::NANO, 1000000000), "c", oneReal(),
                 "2024-01-02=1\n"},
        KindCase{"TimestampWithZoneIsTheUtcInstant", "t",
                 januarySecond(arrow::TimeUnit::MILLI, 1000, "Asia/Tokyo"), "c", oneReal(), "2024-01-02=1\n"},
        KindCase{"Date32Index", "t", kind<arrow::Date32Builder, std::int32_t>(arrow::date32(), {19724}), "c",
                 oneReal(), "2024-01-02=1\n"},
        KindCase{"Date64Index", "t",
                 kind<arrow::Date64Builder, std::int64_t>(arrow::date64(), {kJanuarySecond * 1000}), "c",
                 oneReal(), "2024-01-02=1\n"},
        KindCase{
            "DictionaryIndex", "i", [] { return dictionaryOf(text({"a", "b"})); }, "b", twoReals(),
            "[getElementFromRow] Unexpected transfer-type 0 while reading element from row 0: column 'i' "
            "has Arrow type dictionary<values=string, indices=int32, ordered=0>; cast the column to "
            "string"},
        KindCase{"Int8Value", "i", labelA(), "b", kind<arrow::Int8Builder, std::int8_t>(arrow::int8(), {1}),
                 "a=1\n"},
        KindCase{"UInt32Value", "i", labelA(), "pik",
                 kind<arrow::UInt32Builder, std::uint32_t>(arrow::uint32(), {4000000000U}), "a=4e+09\n"},
        KindCase{"Float32Value", "i", labelA(), "pik",
                 kind<arrow::FloatBuilder, float>(arrow::float32(), {0.5F}), "a=0.5\n"},
        KindCase{"TimestampValueInSeconds", "i", labelA(), "pik",
                 januarySecond(arrow::TimeUnit::MICRO, 1000000), "a=1704153600\n"},
        KindCase{"Date32Value", "i", labelA(), "pik",
                 kind<arrow::Date32Builder, std::int32_t>(arrow::date32(), {19724}), "a=1704153600\n"},
        KindCase{"LargeUtf8Value", "i", labelA(), "s",
                 kind<arrow::LargeStringBuilder, std::string>(arrow::large_utf8(), {"long"}), "a=long\n"},
        KindCase{
            "DictionaryValue", "i", labelA(), "s", [] { return dictionaryOf(text({"x"})); },
            "[getValueFromRow] Unexpected transfer-type 0 while reading value from row 0: column 's' has "
            "Arrow type dictionary<values=string, indices=int32, ordered=0>; cast the column to string"},
        KindCase{"DictionaryOfRealsValue", "i", labelA(), "pik", [] { return dictionaryOf(reals({1.5})); },
                 "[getValueFromRow] Unexpected transfer-type 0 while reading value from row 0: column 'pik' "
                 "has Arrow type dictionary<values=double, indices=int32, ordered=0>; cast the column to "
                 "double"},
        KindCase{"TimestampForCalendarElements", "i", labelA(), "ec",
                 januarySecond(arrow::TimeUnit::SECOND, 1), "a=2024-01-02\n"}),
    caseName);

// ---- Batches ----

TEST_F(TableToEngineTest, NumericValuesGoInBatchesOf1024) {
  std::vector<std::optional<std::string>> labels;
  std::vector<std::optional<double>> values;
  // Label g<n> gets the value n, so g0 holds 0.
  for (int n = 0; n < kBatchLabels; ++n) {
    labels.push_back(batchLabel(n));
    values.push_back(n);
  }
  write(tableOf({{"g", text(labels)}, {"pg", reals(values)}}));
  // 2500 values go to the engine as 1024, 1024 and 452.
  EXPECT_EQ(assignCounts(), (std::vector<int>{1024, 1024, 452}));
  // 0 is the default, so one value fewer is stored.
  const std::string back = stored("pg");
  // Each readback line is one stored value.
  EXPECT_EQ(std::count(back.begin(), back.end(), '\n'), kBatchLabels - 1);
}

// ---- Refused before anything is emptied ----

struct RefusalCase {
  std::string_view name;
  std::function<Table()> table;
  TransferOptions options;
  std::vector<std::string> identifiers;  // empty: the column names
  std::string message;
  bool conversion = false;  // the text conversions' std::runtime_error, not a module error
};

class RefusedBeforeEmptying : public TableToEngineTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedBeforeEmptying, WithTheMessageAndNothingChanged) {
  const RefusalCase& c = GetParam();
  const Table table = c.table();
  // conversion picks the helper that expects the text conversions' std::runtime_error.
  EXPECT_EQ(c.conversion ? conversionFailure(table, c.options, c.identifiers)
                         : failure(table, c.options, c.identifiers),
            c.message);
  EXPECT_EQ(calls("VeltoIdentifierEmpty"), 0);
  EXPECT_EQ(calls("VeltoValueAssignMultiW"), 0);
  EXPECT_EQ(stored("p"), kPBefore);
  EXPECT_EQ(stored("q"), kQBefore);
  EXPECT_EQ(stored("e"), "c=x\n");
  EXPECT_EQ(stored("I"), kSetI);
}

// Messages for a column type the element or value reader has no transfer for; each case gives the
// transfer-type number it expects.
std::string unexpectedElement(int type, const std::string& column, const std::string& arrowType) {
  return "[getElementFromRow] Unexpected transfer-type " + std::to_string(type) +
         " while reading element from row 0: column '" + column + "' has Arrow type " + arrowType;
}
std::string unexpectedValue(int type, const std::string& column, const std::string& arrowType) {
  return "[getValueFromRow] Unexpected transfer-type " + std::to_string(type) +
         " while reading value from row 0: column '" + column + "' has Arrow type " + arrowType;
}
// The message for a value the identifier cannot store. It names row, column and identifier
// separately, so a mapped column shows both names.
std::string unstorable(const std::string& value, int row, const std::string& column,
                       const std::string& identifier) {
  return "[copyDataframeToVelto] Value " + value + " on row " + std::to_string(row) + " of column '" +
         column + "' cannot be stored in identifier '" + identifier + "'";
}

// The identifier part repeats the column name, and target is the conversion's type word, double or
// int.
std::string noNumber(const std::string& text, int row, const std::string& column, const std::string& target) {
  return "[copyDataframeToVelto] Text on row " + std::to_string(row) + " of column '" + column +
         "' cannot be stored in identifier '" + column + "': String value '" + text +
         "' contains invalid characters for conversion to " + target;
}
// The message for a timestamp whose seconds no date-time can hold.
std::string beyondDateTime(std::int64_t seconds, int row, const std::string& column) {
  return "[copyDataframeToVelto] Timestamp " + std::to_string(seconds) + " s on row " + std::to_string(row) +
         " of column '" + column + "' cannot be stored in identifier '" + column +
         "': it is beyond what a date-time holds";
}

// A table over (i, j) whose index i column is `labels` and whose value column is `values`; new
// labels in i come after refusals, so nothing may be added to I either.
std::function<Table()> withIndex(
    std::function<Chunk()> labels, std::string valueName = "p",
    std::function<Chunk()> values = [] { return reals({1, 2}); }) {
  // j is fixed at x and y, and the values default to 1 and 2.
  return [=] { return tableOf({{"i", labels()}, {"j", text({"x", "y"})}, {valueName, values()}}); };
}
std::function<Table()> withValues(std::string valueName, std::function<Chunk()> values) {
  // The labels are w and b, and w is not in I.
  return withIndex([] { return text({"w", "b"}); }, std::move(valueName), std::move(values));
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2^63 + 5 = 9223372036854775813, six above the largest int64.
constexpr std::uint64_t kAboveInt64 = (std::uint64_t{1} << 63) + 5;
constexpr std::int64_t kBeyondDateTime = std::int64_t{1} << 62;  // seconds: a year far past 2^31

// Worked numbers: 0x1p63 is 9223372036854775808, one above the largest int64, so q refuses it,
// while -0x1p63 fits exactly (see ValuesWithinReachPass). 1e19 is beyond either bound. The cases
// using skipping() show that these refusals also hold with validate set to 0. Text that is no
// number raises the conversions' std::runtime_error, not a module error.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBeforeEmptying,
    testing::Values(
        RefusalCase{"RealIndexColumn",
                    withIndex([] { return reals({1, 2}); }),
                    {},
                    {},
                    unexpectedElement(4, "i", "double")},
        RefusalCase{"BooleanIndexColumn",
                    withIndex([] { return bools({true, false}); }),
                    skipping(),
                    {},
                    unexpectedElement(3, "i", "bool")},
        RefusalCase{
            "NullIndexColumn", withIndex([] { return nulls(2); }), {}, {}, unexpectedElement(0, "i", "null")},
        RefusalCase{"DecimalIndexColumn",
                    withIndex([] { return decimals({1, 2}); }),
                    {},
                    {},
                    unexpectedElement(0, "i", "decimal128(10, 2)")},
        RefusalCase{"TimestampForAnIndexOfNoCalendar",
                    withIndex([] { return stamps({kJanuarySecond, kJanuarySecond}); }),
                    skipping(),
                    {},
                    unexpectedElement(5, "i", "timestamp[s]")},
        RefusalCase{"TimestampForElementsOfNoCalendar",
                    [] { return tableOf({{"i", text({"w"})}, {"e", stamps({kJanuarySecond})}}); },
                    {},
                    {},
                    unexpectedValue(5, "e", "timestamp[s]")},
        RefusalCase{"RealsForElements",
                    [] { return tableOf({{"i", text({"w"})}, {"e", reals({1})}}); },
                    {},
                    {},
                    unexpectedValue(4, "e", "double")},
        RefusalCase{"BooleansForElements",
                    [] { return tableOf({{"i", text({"w"})}, {"e", bools({true})}}); },
                    {},
                    {},
                    unexpectedValue(3, "e", "bool")},
        RefusalCase{"ValueColumnWithoutTransfer",
                    withValues("p", [] { return nulls(2); }),
                    {},
                    {},
                    unexpectedValue(0, "p", "null")},
        RefusalCase{"DecimalValueColumn",
                    withValues("q", [] { return decimals({250, 1}); }),
                    {},
                    {},
                    unexpectedValue(0, "q", "decimal128(10, 2)")},
        RefusalCase{"MappedColumnWithoutTransferNamedApart",
                    withValues("amount", [] { return nulls(2); }),
                    {},
                    {"i", "j", "p"},
                    unexpectedValue(0, "amount", "null")},
        RefusalCase{"NaNForIntegerStorage",
                    withValues("q", [] { return reals({1, kNaN}); }),
                    {},
                    {},
                    unstorable("nan", 1, "q", "q")},
        RefusalCase{"InfinityForIntegerStorage",
                    withValues("q", [] { return reals({kInfinity, 1}); }),
                    skipping(),
                    {},
                    unstorable("inf", 0, "q", "q")},
        RefusalCase{"MinusInfinityForIntegerStorage",
                    withValues("q", [] { return reals({2, -kInfinity}); }),
                    {},
                    {},
                    unstorable("-inf", 1, "q", "q")},
        RefusalCase{"BeyondInt64ForIntegerStorage",
                    withValues("q", [] { return reals({1e19, 1}); }),
                    {},
                    {},
                    unstorable("1e+19", 0, "q", "q")},
        RefusalCase{"TwoToThe63ForIntegerStorage",
                    withValues("q", [] { return reals({0x1p63, 1}); }),
                    {},
                    {},
                    unstorable("9223372036854775808", 0, "q", "q")},
        RefusalCase{
            "Float32InfinityForIntegerStorage",
            withValues("q", [] { return floats({std::nullopt, -std::numeric_limits<float>::infinity()}); }),
            {},
            {},
            unstorable("-inf", 1, "q", "q")},
        RefusalCase{"MappedColumnNamedApart",
                    withValues("amount", [] { return reals({1, kNaN}); }),
                    {},
                    {"i", "j", "q"},
                    unstorable("nan", 1, "amount", "q")},
        RefusalCase{"TwoColumnsForOneIndex",
                    withIndex([] { return text({"w", "b"}); }),
                    {},
                    {"i", "i", "p"},
                    "[copyDataframeToVelto] Columns 'i' and 'j' both go to identifier 'i'"},
        RefusalCase{"TwoColumnsForOneValue",
                    [] {
                      // Two value columns mapped to p are refused, and the message names both
                      // columns.
                      return tableOf(
                          {{"i", text({"w"})}, {"j", text({"x"})}, {"p", reals({1})}, {"q", reals({2})}});
                    },
                    {},
                    {"i", "j", "p", "p"},
                    "[copyDataframeToVelto] Columns 'p' and 'q' both go to identifier 'p'"},
        RefusalCase{"UInt64BeyondInt64ForDoubles",
                    withValues("p", [] { return uint64s({1, kAboveInt64}); }),
                    {},
                    {},
                    unstorable("9223372036854775813", 1, "p", "p")},
        RefusalCase{"UInt64BeyondInt64ForAnIndex",
                    withIndex([] { return uint64s({kAboveInt64, 7}); }),
                    {},
                    {},
                    unstorable("9223372036854775813", 0, "i", "i")},
        RefusalCase{"TextThatIsNoNumberForDoubles",
                    withValues("p", [] { return text({"2.5", "abc"}); }),
                    {},
                    {},
                    noNumber("abc", 1, "p", "double"),
                    true},
        RefusalCase{"OverflowingTextForDoubles",
                    withValues("p", [] { return text({"1e400", std::nullopt}); }),
                    skipping(),
                    {},
                    noNumber("1e400", 0, "p", "double"),
                    true},
        RefusalCase{"TextThatIsNoNumberForIntegers",
                    withValues("q", [] { return text({std::nullopt, "2.5"}); }),
                    {},
                    {},
                    noNumber("2.5", 1, "q", "int"),
                    true},
        // Dropping the invalid bytes would leave a number: the text is none.
        RefusalCase{"InvalidBytesInsideATextForDoubles",
                    withValues("p",
                               [] {
                                 // Dropping the invalid byte would leave 15, so the text is
                                 // refused, and the message shows the byte escaped.
                                 return text({"2.5",
                                              "1\xff"
                                              "5"});
                               }),
                    {},
                    {},
                    noNumber("1\\xff5", 1, "p", "double"),
                    true},
        RefusalCase{"ACutSequenceInsideATextForIntegers",
                    withValues("q",
                               [] {
                                 // The refusal falls on row 0, and the message shows each byte
                                 // escaped.
                                 return text(
                                     {"1\xe2\x82"
                                      "5",
                                      std::nullopt});
                               }),
                    skipping(),
                    {},
                    noNumber("1\\xe2\\x825", 0, "q", "int"),
                    true},
        // Looked at on every row, also one whose label is passed over (null) or filtered out.
        RefusalCase{
            "TextThatIsNoNumberOnARowPassedOver",
            withIndex([] { return text({"w", std::nullopt}); }, "p", [] { return text({"1", "abc"}); }),
            withMode(ExtendMode::Filter),
            {},
            noNumber("abc", 1, "p", "double"),
            true},
        RefusalCase{"TimestampBeyondADateTimeAsAValue",
                    withValues("p", [] { return stamps({kJanuarySecond, kBeyondDateTime}); }),
                    {},
                    {},
                    beyondDateTime(kBeyondDateTime, 1, "p")},
        RefusalCase{"TimestampBeforeADateTimeAsAnElement",
                    [] { return tableOf({{"i", text({"w"})}, {"ec", stamps({-kBeyondDateTime})}}); },
                    {},
                    {},
                    beyondDateTime(-kBeyondDateTime, 0, "ec")},
        RefusalCase{
            "TimestampBeyondADateTimeForACalendarFiltered",
            [] { return tableOf({{"t", stamps({kJanuarySecond, kBeyondDateTime})}, {"c", reals({1, 2})}}); },
            withMode(ExtendMode::Filter),
            {},
            beyondDateTime(kBeyondDateTime, 1, "t")}),
    caseName);

// Values within reach are no refusal: the extremes that still round into 64 bits, a null in
// between, and uint64 up to 2^63 - 1 for a double identifier.
TEST_F(TableToEngineTest, ValuesWithinReachPass) {
  // -0x1p63 is exactly the smallest int64, and 0x1p62 is 4611686018427387904; the null row b is
  // passed over.
  write(tableOf({{"i", text({"a", "b", "c"})},
                 {"j", text({"x", "x", "x"})},
                 {"q", reals({-0x1p63, std::nullopt, 0x1p62})}}));
  EXPECT_EQ(stored("q"), "a,x=-9223372036854775808\nc,x=4611686018427387904\n");
  // 2^63 - 1 has no double of its own and rounds to 2^63, 9223372036854775808, which a double
  // identifier stores.
  write(tableOf({{"i", text({"a"})}, {"j", text({"z"})}, {"p", uint64s({(std::uint64_t{1} << 63) - 1})}}));
  EXPECT_EQ(stored("p"), "a,z=9223372036854775808\n");
}

TEST_F(TableToEngineTest, TooManyRowsRefusedFirst) {
  // 2^31 rows, one more than the largest int32.
  const std::int64_t rows = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  // A null-typed array of that length needs no data buffers, so the test stays small.
  auto column = arrow::MakeArrayOfNull(arrow::null(), rows);
  ASSERT_TRUE(column.ok());
  EXPECT_EQ(failure(tableOf({{"p", *column}})),
            "[copyDataframeToVelto] Table has 2147483648 rows; at most 2147483647 can be transferred");
  // The row count is refused before any identifier is emptied.
  EXPECT_EQ(calls("VeltoIdentifierEmpty"), 0);
}

// ---- Missing elements, raised while the rows are read ----

struct MissingCase {
  std::string_view name;
  std::function<Table()> table;
  std::int32_t mode;
  std::string message;
};

class MissingElements : public TableToEngineTest, public testing::WithParamInterface<MissingCase> {};

// Missing labels are raised while the rows are read. Error mode names the set, and a read-only set
// refuses in both error and extend mode.
TEST_P(MissingElements, RaiseTheSetsMessage) {
  const MissingCase& c = GetParam();
  EXPECT_EQ(failure(c.table(), withMode(c.mode)), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingElements,
    testing::Values(
        MissingCase{
            "ErrorMode",
            [] { return tableOf({{"i", text({"a", "w"})}, {"j", text({"x", "x"})}, {"p", reals({1, 2})}}); },
            ExtendMode::Error, "Element 'w' not found in set I"},
        MissingCase{"ErrorModeReadOnly", [] { return tableOf({{"r", text({"mid"})}, {"pr", reals({1})}}); },
                    ExtendMode::Error, "Element 'mid' cannot be added to read-only set R"},
        MissingCase{"ExtendReadOnly", [] { return tableOf({{"r", text({"mid"})}, {"pr", reals({1})}}); },
                    ExtendMode::Extend, "Element 'mid' cannot be added to read-only set R"}),
    caseName);

// ---- Engine failures ----

TEST_F(TableToEngineTest, FailedBatchRaisesItsFirstLineAndKeepsTheFirstBatch) {
  std::vector<std::optional<std::string>> labels;
  std::vector<std::optional<double>> values;
  for (int n = 0; n < kBatchLabels; ++n) {
    labels.push_back(batchLabel(n));
    // n + 1 keeps every value off the default 0, so the readback counts every stored value.
    values.push_back(n + 1);
  }
  // skip 1 lets the first batch of 1024 through and fails the second.
  hooks().injectFault("VeltoValueAssignMulti", 1, 1, 0, 13, "store refused\nsecond line");
  EXPECT_EQ(failure(tableOf({{"g", text(labels)}, {"pg", reals(values)}})),
            "[copyDataframeToVelto] error copying data to VELTO: pg: store refused");
  const std::string back = stored("pg");
  // The first batch stays stored: exactly 1024 lines.
  EXPECT_EQ(std::count(back.begin(), back.end(), '\n'), 1024);
  // There are two sends, the second one failing, and no third is attempted.
  EXPECT_EQ(calls("VeltoValueAssignMultiW"), 2);
}

TEST_F(TableToEngineTest, FailedEmptyingRaisesBeforeAnyRow) {
  // Emptying p fails first, so p keeps kPBefore and no value is sent.
  hooks().injectFault("VeltoIdentifierEmpty", 0, 1, 0, 15, "cannot empty\nmore");
  EXPECT_EQ(failure(tableOf({{"i", text({"c"})}, {"j", text({"x"})}, {"p", reals({4})}})),
            "[copyDataframeToVelto] error copying data to VELTO: p: cannot empty");
  EXPECT_EQ(stored("p"), kPBefore);
  EXPECT_EQ(calls("VeltoValueAssignMultiW"), 0);
}

TEST_F(TableToEngineTest, ElementThatCannotBeCreatedRaisesAtOnce) {
  // Row 0 asks for a and x, row 1 for w.
  hooks().injectFault("VeltoSetElementNumber", 2, 1, 0, 16, "label refused\nmore");
  EXPECT_EQ(
      failure(tableOf({{"i", text({"a", "w", "b"})}, {"j", text({"x", "x", "x"})}, {"p", reals({1, 2, 3})}})),
      "[copyDataframeToVelto] error copying data to VELTO: i: label refused");
  EXPECT_EQ(stored("I"), kSetI);
  // The row queued before the failure is sent as the handlers go; the row after it is not read.
  EXPECT_EQ(stored("p"), "a,x=1\n");
}

// A range element that cannot be created ends the transfer at once, as an index element does.
TEST_F(TableToEngineTest, RangeElementThatCannotBeCreatedRaisesAtOnce) {
  // Row 0 asks for a and y, row 1 for b and then creates new.
  hooks().injectFault("VeltoSetElementNumber", 3, 1, 0, 16, "label refused\nmore");
  // skip 3 lets a, y and b pass, and the fourth lookup, for new, fails. J stays x, y, z, while e
  // keeps only a=y.
  EXPECT_EQ(failure(tableOf({{"i", text({"a", "b", "c"})}, {"e", text({"y", "new", "z"})}})),
            "[copyDataframeToVelto] error copying data to VELTO: J: label refused");
  EXPECT_EQ(stored("J"), "x\ny\nz\n");
  EXPECT_EQ(stored("e"), "a=y\n");
}

// A long text is sent alone after the rows queued before it; when sending those fails, the engine's
// reason is raised, not a bare refusal of the row.
TEST_F(TableToEngineTest, FailedSendBeforeALongTextRaisesTheEnginesReason) {
  // skip 0 fails the first send, which flushes the short row queued before the 3000-letter text.
  hooks().injectFault("VeltoValueAssignMulti", 0, 1, 0, 13, "store refused\nsecond line");
  EXPECT_EQ(failure(tableOf({{"i", text({"a", "b"})}, {"s", text({"short", std::string(3000, 'L')})}})),
            "[copyDataframeToVelto] error copying data to VELTO: s: store refused");
}

TEST_F(TableToEngineTest, FailedElementAdditionOfAnIndexRaises) {
  hooks().injectFault("VeltoSetAddElementRecursiveMulti", 0, 1, 0, 13, "no room\nfor more");
  EXPECT_EQ(failure(tableOf({{"i", text({"w"})}, {"j", text({"x"})}, {"p", reals({1})}})),
            "[copyDataframeToVelto] error copying data to VELTO: i: no room");
}

TEST_F(TableToEngineTest, FailedRangeSetAdditionRaises) {
  // The first addition is that of i's elements, which are found and queued again.
  hooks().injectFault("VeltoSetAddElementRecursiveMulti", 1, 1, 0, 13, "range refused\nmore");
  // The second addition, of new to J, fails, and the message names J.
  EXPECT_EQ(failure(tableOf({{"i", text({"a", "b"})}, {"e", text({"y", "new"})}})),
            "[copyDataframeToVelto] error copying data to VELTO: J: range refused");
}

}  // namespace
