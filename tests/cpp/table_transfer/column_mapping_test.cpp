#include "module/transfer/column_mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrow4cxx/column_types.h"
#include "module/core/velto_exception.h"
#include "standin_project.h"
#include "test_catalog.h"
#include "wide_text.h"

namespace {

namespace ColumnType = arrow4cxx::ColumnType;
namespace TransferType = rezezez_ado::TransferType;
namespace ExtendMode = rezezez_ado::ExtendMode;
using rezezez_ado::ColumnMapping;
using rezezez_ado::ColumnOptions;
using rezezez_ado::createColumnMapping;
using rezezez_ado::createColumnOptions;
using rezezez_ado::MappedColumns;
using rezezez_ado::TransferOptions;
using rezezez_ado::ZivozIzException;
using standin_test::widen;

// Plain sets (one read-only, one subset), a calendar with a subset, indices over them and
// identifiers of every kind; p, er and w carry flags of their own.
constexpr const char* kProject = R"({"roots": [{"name": "M", "kind": "container", "children": [
  {"name": "I", "kind": "set", "elements": ["a", "b", "c"], "children": [{"name": "i", "kind": "index"}]},
  {"name": "J", "kind": "set", "elements": ["x", "y", "z"], "children": [{"name": "j", "kind": "index"}]},
  {"name": "K", "kind": "set", "elements": ["u", "v"], "children": [{"name": "k", "kind": "index"}]},
  {"name": "R", "kind": "set", "readonly": true, "elements": ["low", "high"]},
  {"name": "ISub", "kind": "set", "subset_of": "I", "elements": ["a"], "children": [{"name": "n", "kind": "index"}]},
  {"name": "Cal", "kind": "calendar", "begin": "2024-01-01", "end": "2024-01-05", "unit": "day",
   "children": [{"name": "t", "kind": "index"}]},
  {"name": "CalSub", "kind": "set", "subset_of": "Cal", "elements": ["2024-01-02"]},
  {"name": "p", "kind": "parameter", "index": ["i", "j"], "flags": 256},
  {"name": "q", "kind": "parameter", "index": ["i", "j"], "storage": "integer"},
  {"name": "pik", "kind": "parameter", "index": ["i", "k"]},
  {"name": "pji", "kind": "parameter", "index": ["j", "i"]},
  {"name": "pn", "kind": "parameter", "index": ["n"]},
  {"name": "pI", "kind": "parameter", "index": ["I"]},
  {"name": "b", "kind": "parameter", "index": ["i"], "storage": "binary"},
  {"name": "v", "kind": "variable", "index": ["i"]},
  {"name": "w", "kind": "type51", "index": ["i"], "storage": "integer", "flags": 2},
  {"name": "wd", "kind": "type51", "index": ["i"]},
  {"name": "s", "kind": "string_parameter", "index": ["i"]},
  {"name": "e", "kind": "element_parameter", "index": ["i"], "range": "J"},
  {"name": "eij", "kind": "element_parameter", "index": ["i", "j"], "range": "J"},
  {"name": "er", "kind": "element_parameter", "index": ["i"], "range": "R", "flags": 4},
  {"name": "ec", "kind": "element_parameter", "index": ["i"], "range": "Cal"},
  {"name": "ecs", "kind": "element_parameter", "index": ["i"], "range": "CalSub"},
  {"name": "c", "kind": "parameter", "index": ["t"]},
  {"name": "sd", "kind": "parameter"},
  {"name": "odd", "kind": "parameter", "identifier_type": 70}
]}]})";

std::vector<std::wstring> wide(const std::vector<std::string>& names) {
  std::vector<std::wstring> result;
  for (const std::string& name : names) result.push_back(widen(name));
  return result;
}

std::vector<std::string> narrow(const std::vector<std::wstring>& names) {
  std::vector<std::string> result;
  for (const std::wstring& name : names) result.emplace_back(name.begin(), name.end());
  return result;
}

std::string narrow(const std::wstring& name) { return std::string(name.begin(), name.end()); }

class ColumnMappingTest : public transfer_test::StandInProject {
 protected:
  void SetUp() override {
    StandInProject::SetUp();
    open(kProject);
  }

  // The mapping of `names`, each column standing for the identifier of its own name.
  MappedColumns map(const std::vector<std::string>& names, const TransferOptions& options = {}) {
    return mapAs(names, names, options);
  }
  // The mapping of columns `sources` standing for `identifiers`.
  MappedColumns mapAs(const std::vector<std::string>& sources, const std::vector<std::string>& identifiers,
                      const TransferOptions& options = {}) {
    return createColumnMapping(catalog, createColumnOptions(wide(sources), wide(identifiers), options));
  }
  // Nothing reached the engine's data.
  void expectNothingWritten() const {
    for (const char* entry : {"VeltoIdentifierEmpty", "VeltoValueAssignMulti", "VeltoValueAssign",
                              "VeltoSetAddElementRecursiveMulti"}) {
      EXPECT_EQ(calls(entry), 0) << entry;
    }
  }

  transfer_test::TestCatalog catalog;
};

// --- options --------------------------------------------------------------------------------------

TEST(ColumnOptionsTest, OneRecordPerNameInOrderWithTheCallsOptions) {
  const TransferOptions options{ExtendMode::Error, 0, true, true};
  const std::vector<ColumnOptions> records =
      createColumnOptions(wide({"colA", "i", "colB"}), wide({"p", "i", "q"}), options);
  ASSERT_EQ(records.size(), 3u);
  const char* const sources[] = {"colA", "i", "colB"};
  const char* const identifiers[] = {"p", "i", "q"};
  for (std::size_t n = 0; n < records.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(records[n].sourceName, widen(sources[n]));
    EXPECT_EQ(records[n].identifierName, widen(identifiers[n]));
    EXPECT_EQ(records[n].extendMode, ExtendMode::Error);
    EXPECT_EQ(records[n].validate, 0);
    EXPECT_TRUE(records[n].update);
    EXPECT_TRUE(records[n].writeDefaults);
  }
  EXPECT_TRUE(createColumnOptions({}, {}, options).empty());
}

TEST(ColumnOptionsTest, NamesAndIdentifierNamesOfDifferentLengthAreRefused) {
  EXPECT_THROW(createColumnOptions(wide({"a", "b"}), wide({"a"}), {}), std::invalid_argument);
}

// The record's options and its source name reach the column bound to its identifier.
TEST_F(ColumnMappingTest, ColumnsCarryTheSourceNameAndExtendModeOfTheirRecord) {
  struct Case {
    const char* name;
    std::vector<std::string> sources;
    std::vector<std::string> identifiers;
    std::vector<std::string> columnNames;  // per record
  };
  const Case cases[] = {
      {"unmapped", {"i", "j", "p"}, {"i", "j", "p"}, {"i", "j", "p"}},
      {"renamed value column", {"i", "j", "price"}, {"i", "j", "p"}, {"i", "j", "price"}},
      {"renamed index columns", {"I1", "J1", "p"}, {"i", "j", "p"}, {"I1", "J1", "p"}},
      {"swap", {"q", "p", "i", "j"}, {"p", "q", "i", "j"}, {"q", "p", "i", "j"}},
      // Two columns for one identifier: both take the first record's column name.
      {"one identifier twice",
       {"first", "second", "i", "j"},
       {"p", "p", "i", "j"},
       {"first", "first", "i", "j"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MappedColumns mapped = mapAs(c.sources, c.identifiers, {ExtendMode::Filter, 1, false, false});
    ASSERT_EQ(mapped.columns.size(), c.identifiers.size());
    for (std::size_t n = 0; n < mapped.columns.size(); ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(narrow(mapped.columns[n].identifierName), c.identifiers[n]);
      EXPECT_EQ(narrow(mapped.columns[n].columnName), c.columnNames[n]);
      EXPECT_EQ(mapped.columns[n].extendMode, ExtendMode::Filter);
      EXPECT_EQ(narrow(mapped.columns[n].handler->name()), c.identifiers[n]);
    }
  }
}

// --- layout -------------------------------------------------------------------------------------

TEST_F(ColumnMappingTest, IndexAndValueColumnsFollowTheSharedDomain) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    TransferOptions options;
    std::vector<std::string> indexNames;
    std::vector<int> indexColumns;
    std::vector<int> valueColumns;
  };
  const TransferOptions skip{ExtendMode::Extend, 0, false, false};
  const Case cases[] = {
      {"indices first", {"i", "j", "p"}, {}, {"i", "j"}, {0, 1}, {2}},
      {"indices around the value", {"j", "p", "i"}, {}, {"i", "j"}, {2, 0}, {1}},
      {"several values", {"p", "j", "q", "i"}, {}, {"i", "j"}, {3, 1}, {0, 2}},
      {"order of the domain, not of the table", {"i", "j", "pji"}, {}, {"j", "i"}, {1, 0}, {2}},
      {"index twice: the first is taken", {"i", "v", "i"}, {}, {"i"}, {0}, {1}},
      {"scalar alone", {"sd"}, {}, {}, {}, {0}},
      {"set alone", {"Cal"}, {}, {}, {}, {0}},
      {"subset index", {"n", "pn"}, {}, {"n"}, {0}, {1}},
      {"calendar index", {"c", "t"}, {}, {"t"}, {1}, {0}},
      {"skipped set stays a value column", {"I", "i", "j", "p"}, skip, {"i", "j"}, {1, 2}, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MappedColumns mapped = map(c.names, c.options);
    EXPECT_EQ(narrow(mapped.indexNames), c.indexNames);
    EXPECT_EQ(mapped.indexColumns, c.indexColumns);
    EXPECT_EQ(mapped.valueColumns, c.valueColumns);
    EXPECT_EQ(mapped.columns.size(), c.names.size());
  }
  EXPECT_EQ(catalog.domainQueries, static_cast<int>(std::size(cases)));
}

// --- what each identifier becomes ------------------------------------------------------------------

TEST_F(ColumnMappingTest, EachKindOfIdentifierGetsItsColumnAndTransferType) {
  struct Case {
    std::vector<std::string> names;  // the record checked is the last
    int identifierType;
    int columnType;
    int transferType;
    bool elementValued;
    bool calendar;
    const char* rangeSet;  // name of the range handler's set; "" for none
  };
  const Case cases[] = {
      {{"i", "j", "p"}, 30, ColumnType::Double, TransferType::Double, false, false, ""},
      {{"i", "j", "q"}, 30, ColumnType::Int, TransferType::Integer, false, false, ""},
      // Binary storage is reported as integer.
      {{"i", "b"}, 30, ColumnType::Int, TransferType::Integer, false, false, ""},
      {{"i", "v"}, 40, ColumnType::Double, TransferType::Double, false, false, ""},
      {{"i", "w"}, 51, ColumnType::Int, TransferType::Integer, false, false, ""},
      {{"i", "wd"}, 51, ColumnType::Double, TransferType::Double, false, false, ""},
      {{"sd"}, 30, ColumnType::Double, TransferType::Double, false, false, ""},
      {{"i", "s"}, 32, ColumnType::String, TransferType::String, false, false, ""},
      {{"i", "e"}, 31, ColumnType::String, TransferType::String, true, false, "J"},
      {{"i", "er"}, 31, ColumnType::String, TransferType::String, true, false, "R"},
      {{"i", "ec"}, 31, ColumnType::Timestamp, TransferType::DateTime, true, true, "Cal"},
      {{"i", "ecs"}, 31, ColumnType::Timestamp, TransferType::DateTime, true, true, "CalSub"},
      {{"i", "v", "i"}, 60, ColumnType::String, TransferType::String, true, false, ""},
      {{"c", "t"}, 60, ColumnType::Timestamp, TransferType::DateTime, true, true, ""},
      {{"Cal"}, 1, ColumnType::Timestamp, TransferType::DateTime, true, true, ""},
      {{"CalSub"}, 2, ColumnType::Timestamp, TransferType::DateTime, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.back());
    const MappedColumns mapped = map(c.names);
    const ColumnMapping& column = mapped.columns.back();
    EXPECT_EQ(column.identifierType, c.identifierType);
    EXPECT_EQ(column.columnType, c.columnType);
    EXPECT_EQ(column.transferType, c.transferType);
    EXPECT_EQ(column.elementValued, c.elementValued);
    EXPECT_EQ(column.calendar, c.calendar);
    if (*c.rangeSet == '\0') {
      EXPECT_EQ(column.rangeHandler, nullptr);
    } else {
      ASSERT_NE(column.rangeHandler, nullptr);
      EXPECT_EQ(narrow(column.rangeHandler->name()), c.rangeSet);
      EXPECT_NE(column.rangeHandler->handle(), 0);
    }
    // Nothing of the per-row lookup is prepared yet.
    EXPECT_FALSE(column.lookupPrepared);
    EXPECT_EQ(column.elementHandler, nullptr);
    EXPECT_EQ(column.readColumn, nullptr);
    EXPECT_EQ(column.writeColumn, nullptr);
  }
}

// Handlers carry the identifier's own flags with the transfer's bits; a range handler those of its
// identifier, not of the range set.
TEST_F(ColumnMappingTest, HandlersAreMadeWithTheIdentifiersFlagsAndTheTransferBits) {
  const MappedColumns mapped = map({"i", "j", "p"});
  EXPECT_EQ(hooks().handleFlags(mapped.columns[2].handler->handle()), 0x100 | 0x48);
  EXPECT_EQ(hooks().handleFlags(mapped.columns[0].handler->handle()), 0x48);

  const MappedColumns ranged = map({"i", "er"});
  EXPECT_EQ(hooks().handleFlags(ranged.columns[1].handler->handle()), 0x4 | 0x48);
  ASSERT_NE(ranged.columns[1].rangeHandler, nullptr);
  EXPECT_EQ(hooks().handleFlags(ranged.columns[1].rangeHandler->handle()), 0x4 | 0x48);

  const MappedColumns unranged = map({"i", "w"});
  EXPECT_EQ(hooks().handleFlags(unranged.columns[1].handler->handle()), 0x2 | 0x48);
  EXPECT_EQ(catalog.flagQueries, 3 + 2 + 2);
}

// A handler holds its handle while a copy of the record lives, and lets it go with the last one.
TEST_F(ColumnMappingTest, RecordCopiesShareTheHandlers) {
  const int before = liveIdentifierHandles();
  ColumnMapping copy;
  {
    const MappedColumns mapped = map({"i", "e"});
    copy = mapped.columns[1];
    EXPECT_EQ(copy.handler, mapped.columns[1].handler);
    EXPECT_EQ(copy.rangeHandler, mapped.columns[1].rangeHandler);
  }
  EXPECT_NE(liveIdentifierHandles(), before);
  EXPECT_TRUE(hooks().handleFlags(copy.handler->handle()).has_value());
  copy = ColumnMapping{};
  EXPECT_EQ(liveIdentifierHandles(), before);
}

// --- checks -----------------------------------------------------------------------------------------

// Each bad set of names fails with its message, leaves no handle behind (checked after every test)
// and writes nothing.
TEST_F(ColumnMappingTest, BadNamesFailWithTheNameAtFault) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    TransferOptions options;
    const char* message;
    bool flagsAsked;  // handlers were being made when it failed
  };
  const TransferOptions skip{ExtendMode::Extend, 0, false, false};
  const Case cases[] = {
      {"other index in second place",
       {"i", "j", "k", "p", "pik"},
       {},
       "[getSharedIndexDomain] Identifier pik has different index domain than the first identifier",
       false},
      {"same indices in another order",
       {"i", "j", "p", "pji"},
       {},
       "[getSharedIndexDomain] Identifier pji has different index domain than the first identifier",
       false},
      {"unknown identifier",
       {"i", "j", "p", "nosuch"},
       {},
       "[get_identifier_info] Identifier not found: nosuch",
       false},
      {"no index column", {"p"}, {}, "[createColumnMapping] Domain index i not present in table", false},
      {"second index missing",
       {"i", "p"},
       {},
       "[createColumnMapping] Domain index j not present in table",
       false},
      {"first index missing",
       {"j", "p"},
       {},
       "[createColumnMapping] Domain index i not present in table",
       false},
      {"other index instead of the domain's",
       {"k", "v"},
       {},
       "[createColumnMapping] Domain index i not present in table",
       false},
      {"index outside the domain",
       {"i", "k", "v"},
       {},
       "[createColumnMapping] Index k is not in the index domain of the identifiers",
       true},
      {"index without identifiers",
       {"i"},
       {},
       "[createColumnMapping] Index i is not in the index domain of the identifiers",
       true},
      {"root set",
       {"I", "i", "j", "p"},
       {},
       "[createColumnMapping] Invalid identifier type 1 for identifier 'I'",
       true},
      {"subset after the others",
       {"i", "j", "p", "ISub"},
       {},
       "[createColumnMapping] Invalid identifier type 2 for identifier 'ISub'",
       true},
      {"type no column carries",
       {"odd"},
       {},
       "[createColumnMapping] Invalid identifier type 70 for identifier 'odd'",
       true},
      // Skipping keeps a bad type, but not a bad domain.
      {"skip and index outside the domain",
       {"i", "k", "v", "I"},
       skip,
       "[createColumnMapping] Index k is not in the index domain of the identifiers",
       true},
      // A domain that names the set itself has no index column to carry it.
      {"skip and a domain of a set",
       {"I", "pI"},
       skip,
       "[createColumnMapping] Domain index I not present in table",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    catalog.flagQueries = 0;
    try {
      map(c.names, c.options);
      ADD_FAILURE() << "no exception";
    } catch (const ZivozIzException& error) {
      EXPECT_STREQ(error.what(), c.message);
      EXPECT_EQ(error.code(), 100);
    }
    EXPECT_EQ(catalog.flagQueries > 0, c.flagsAsked);
  }
  expectNothingWritten();
}

TEST_F(ColumnMappingTest, SkippedTypesKeepNoColumnAndNoTransferType) {
  const MappedColumns mapped = map({"odd", "ISub", "I"}, {ExtendMode::Extend, 0, false, false});
  for (const ColumnMapping& column : mapped.columns) {
    SCOPED_TRACE(narrow(column.identifierName));
    EXPECT_EQ(column.columnType, 0);
    EXPECT_EQ(column.transferType, TransferType::None);
    EXPECT_NE(column.handler, nullptr);
  }
  EXPECT_EQ(mapped.valueColumns, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(mapped.columns[1].elementValued);
  EXPECT_FALSE(mapped.columns[0].elementValued);
}

// A failure after some handlers were made releases them, and the same mapping then succeeds.
TEST_F(ColumnMappingTest, HandlersMadeBeforeAFailureAreReleased) {
  const int before = liveIdentifierHandles();
  EXPECT_THROW(map({"i", "j", "eij", "p", "I"}), ZivozIzException);
  EXPECT_EQ(liveIdentifierHandles(), before);
  EXPECT_EQ(catalog.flagQueries, 5);
  const MappedColumns mapped = map({"i", "j", "eij", "p"});
  EXPECT_NE(mapped.columns[2].rangeHandler, nullptr);
  EXPECT_EQ(mapped.valueColumns, (std::vector<int>{2, 3}));
}

// --- pure helpers -----------------------------------------------------------------------------------

TEST(TransferTypeFromColumnTypeTest, EveryCodeReadsAsItsKind) {
  struct Case {
    std::int32_t columnType;
    std::int32_t transferType;
  };
  const Case cases[] = {
      {ColumnType::Double, TransferType::Double},
      {ColumnType::Float, TransferType::Double},
      {ColumnType::Int, TransferType::Integer},
      {ColumnType::Int8, TransferType::Integer},
      {ColumnType::Int16, TransferType::Integer},
      {ColumnType::Int64, TransferType::Integer},
      {ColumnType::UInt8, TransferType::Integer},
      {ColumnType::UInt16, TransferType::Integer},
      {ColumnType::UInt32, TransferType::Integer},
      {ColumnType::UInt64, TransferType::Integer},
      {ColumnType::Bool, TransferType::Boolean},
      {ColumnType::String, TransferType::String},
      {ColumnType::LargeString, TransferType::String},
      {ColumnType::Timestamp, TransferType::DateTime},
      {ColumnType::Date32, TransferType::DateTime},
      {ColumnType::Date64, TransferType::DateTime},
      {ColumnType::Decimal128, TransferType::None},
      {ColumnType::Null, TransferType::None},
      {0, TransferType::None},
      {-1, TransferType::None},
      {7, TransferType::None},
      {108, TransferType::None},
      {126, TransferType::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rezezez_ado::transferTypeFromColumnType(c.columnType), c.transferType) << c.columnType;
  }
}

TEST(FirstLineTest, TextBeforeTheFirstLineFeedInUtf8) {
  struct Case {
    std::wstring message;
    std::string line;
  };
  const Case cases[] = {
      {L"", ""},
      {L"one line", "one line"},
      {L"first\nsecond\nthird", "first"},
      {L"\nafter an empty line", ""},
      {L"ends with a break\n", "ends with a break"},
      {L"carriage\r\nreturn", "carriage\r"},
      {L"caf\u00e9 \u20ac\u00a0\U0001F600\nrest", "caf\xC3\xA9 \xE2\x82\xAC\xC2\xA0\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(rezezez_ado::firstLine(c.message), c.line);
  }
}

}  // namespace
