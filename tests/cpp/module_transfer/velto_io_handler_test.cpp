#include "module/transfer/velto_io_handler.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "module/transfer/transfer_block.h"
#include "module/transfer/value_cell.h"
#include "standin_project.h"

namespace {

using rezezez_ado::kStorageInteger;
using rezezez_ado::kStorageString;
using rezezez_ado::transferBlockPool;
using rezezez_ado::ValueCell;
using standin_test::widen;

using Handler = rezezez_ado::VeltoIOHandler<1024, 1024>;

// The flags every caller adds to the identifier's own.
constexpr int kHandlerFlags = 0x48;

// 2500 labels split as 1024 + 1024 + 452, so both full batches and a partial tail occur.
constexpr int kLabels = 2500;

// Text of `n` units that shows where it was cut.
std::string textOf(int n) {
  std::string text;
  // Letters cycle a to z, so a text cut short shows where it ends.
  for (int i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

std::string label(int i) { return "e" + std::to_string(i); }

// Element number of label(i): elements are numbered from 1 in label order.
int element(int i) { return i + 1; }

// I (labels e0..e2499) with index i; S, a subset of I holding e0; read-only R; U with non-ASCII
// labels; p and q (double, integer) to write, pd with three rows to read, scalar x; string values
// sp (of 1023, 1024, 3000 and 5 units) and ss (scalar, 3000 units), sw to write.
std::string projectJson() {
  std::string labels;
  // Labels are joined with commas; the first one gets no leading comma.
  for (int i = 0; i < kLabels; ++i) labels += (i ? ", \"" : "\"") + label(i) + "\"";
  return R"({"roots": [
    {"name": "I", "kind": "set", "elements": [)" +
         labels + R"(], "children": [{"name": "i", "kind": "index"}]},
    {"name": "S", "kind": "set", "subset_of": "I", "elements": ["e0"]},
    {"name": "R", "kind": "set", "elements": ["r"], "readonly": true},
    {"name": "U", "kind": "set", "elements": ["größe", "日本", "Ωmega", "plain"]},
    {"name": "p", "kind": "parameter", "index": ["i"]},
    {"name": "q", "kind": "parameter", "index": ["i"], "storage": "integer"},
    {"name": "pd", "kind": "parameter", "index": ["i"], "data": [[["e1"], 1.5], [["e3"], 3.5], [["e5"], 5.5]]},
    {"name": "x", "kind": "parameter", "data": [[[], 2.5]]},
    {"name": "sp", "kind": "string_parameter", "index": ["i"], "data": [
      [["e1"], ")" +
         textOf(1023) + R"("], [["e2"], ")" + textOf(1024) + R"("],
      [["e3"], ")" +
         textOf(3000) + R"("], [["e4"], "short"]]},
    {"name": "ss", "kind": "string_parameter", "data": [[[], ")" +
         textOf(3000) + R"("]]},
    {"name": "sw", "kind": "string_parameter", "index": ["i"]}
  ]})";
}

// The numbers after `key` in the log lines of `entryPoint`, oldest first.
std::vector<int> loggedNumbers(const std::vector<std::string>& lines, std::string_view key) {
  std::vector<int> numbers;
  for (const std::string& line : lines) {
    // Each line holding key contributes the integer that follows it; lines without key are
    // skipped.
    const auto at = line.find(key);
    if (at != std::string::npos) numbers.push_back(std::stoi(line.substr(at + key.size())));
  }
  return numbers;
}

// Test names from the cases' own names.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };

std::wstring cellText(const ValueCell& cell) {
  // A null text pointer reads as the empty string.
  return cell.value.string.text ? std::wstring(cell.value.string.text) : std::wstring();
}

class IOHandlerTest : public transfer_test::StandInProject {
 protected:
  void SetUp() override {
    StandInProject::SetUp();
    open(projectJson());
    // Blocks left in the pool by earlier tests would change which block a handler gets.
    transferBlockPool().clear();
  }

  // No batch call of any test hands the engine zero rows or elements.
  void TearDown() override {
    for (const char* entry : {"VeltoValueAssignMulti", "VeltoSetAddElementRecursiveMulti"}) {
      for (int count : loggedNumbers(logLines(entry), "count=")) EXPECT_GT(count, 0) << entry;
    }
    // Every read batch also asks for at least one row.
    for (int asked : loggedNumbers(logLines("VeltoValueNextMulti"), "asked=")) EXPECT_GT(asked, 0);
    StandInProject::TearDown();
  }

  std::unique_ptr<Handler> handler(const wchar_t* name, int capacity = 1024) {
    // A missing handle is recorded as a failure, but the handler is still returned, so the test
    // can go on.
    auto made = std::make_unique<Handler>(name, capacity, true, kHandlerFlags);
    EXPECT_NE(made->handle(), 0) << "no handle on the identifier";
    return made;
  }

  std::vector<int> counts(const char* entry) const { return loggedNumbers(logLines(entry), "count="); }
  std::vector<int> delivered() const { return loggedNumbers(logLines("VeltoValueNextMulti"), "delivered="); }
  std::vector<int> asked() const { return loggedNumbers(logLines("VeltoValueNextMulti"), "asked="); }
};

// --- Batching.

// Whether or not the caller asks for flushing at a full batch, a full area is sent first.
class DoubleBatchTest : public IOHandlerTest, public testing::WithParamInterface<bool> {};

TEST_P(DoubleBatchTest, WritesAndReadsInBatchesOf1024) {
  const bool flushWhenFull = GetParam();
  {
    auto writer = handler(L"p");
    EXPECT_EQ(writer->writeBatch(), 1024);
    for (int i = 0; i < kLabels; ++i) {
      writer->setTupleIndex(0, element(i));
      writer->currentValue().real = i + 0.5;
      ASSERT_TRUE(writer->assignCurrent(flushWhenFull)) << i;
    }
    // Two full batches go out during assignment whichever flushWhenFull is given; the 452 rows of
    // the tail wait until flush.
    EXPECT_EQ(counts("VeltoValueAssignMulti"), (std::vector<int>{1024, 1024}));
    EXPECT_EQ(writer->pendingValues(), 452);
    EXPECT_TRUE(writer->flush());
    EXPECT_EQ(counts("VeltoValueAssignMulti"), (std::vector<int>{1024, 1024, 452}));
  }
  const std::string stored = hooks().readBack("p");
  EXPECT_TRUE(stored.starts_with("e0=0.5\ne1=1.5\n"));
  EXPECT_TRUE(stored.ends_with("e2499=2499.5\n"));

  hooks().clearLog();
  auto reader = handler(L"p");
  int rows = 0;
  // Reads arrive as 1024, 1024 and 452 rows, then a batch delivering 0 ends the iteration; every
  // request asks for a full 1024.
  while (reader->nextCurrent(nullptr)) {
    ASSERT_EQ(reader->tupleIndex(0), element(rows));
    ASSERT_EQ(reader->currentValue().real, rows + 0.5);
    ++rows;
  }
  EXPECT_EQ(rows, kLabels);
  EXPECT_EQ(delivered(), (std::vector<int>{1024, 1024, 452, 0}));
  EXPECT_EQ(asked(), (std::vector<int>{1024, 1024, 1024, 1024}));
  EXPECT_EQ(reader->errorCode(), 0);
  EXPECT_EQ(reader->errorMessage(), L"");
  // Exhausted until the iteration is restarted.
  EXPECT_FALSE(reader->nextCurrent(nullptr));
  // Once exhausted, nextCurrent returns false without another batch call. Only resetRead starts
  // again from e0.
  EXPECT_EQ(delivered().size(), 4u);
  reader->resetRead();
  EXPECT_TRUE(reader->nextCurrent(nullptr));
  EXPECT_EQ(reader->tupleIndex(0), element(0));
}

INSTANTIATE_TEST_SUITE_P(FlushWhenFull, DoubleBatchTest, testing::Bool());

struct StringBatchCase {
  const char* name;
  int capacity;
  int batch;
  int rows;
  // batch is the expected read batch; writes lists the expected count of every assign batch, and
  // its first entry equals writeBatch().
  std::vector<int> writes;
};

class StringBatchTest : public IOHandlerTest, public testing::WithParamInterface<StringBatchCase> {};

TEST_P(StringBatchTest, BatchSizesFollowTheCapacity) {
  const StringBatchCase& c = GetParam();
  {
    auto writer = handler(L"sw", c.capacity);
    EXPECT_EQ(writer->stringCapacity(), c.capacity);
    EXPECT_EQ(writer->writeBatch(), c.writes.front());
    for (int i = 0; i < c.rows; ++i) {
      writer->setTupleIndex(0, element(i));
      writer->setText(widen("v" + std::to_string(i)));
      ASSERT_TRUE(writer->assignCurrent(true)) << i;
    }
    EXPECT_TRUE(writer->flush());
    EXPECT_EQ(counts("VeltoValueAssignMulti"), c.writes);
  }
  auto reader = handler(L"sw", c.capacity);
  EXPECT_EQ(reader->readBatch(), c.batch);
  EXPECT_EQ(reader->maxReadBatch(), c.batch);
  int rows = 0;
  while (reader->nextCurrent(nullptr)) {
    ASSERT_EQ(reader->tupleIndex(0), element(rows));
    ASSERT_EQ(cellText(reader->current()), widen("v" + std::to_string(rows)));
    ++rows;
  }
  EXPECT_EQ(rows, c.rows);
  const std::vector<int> asks = asked();
  ASSERT_FALSE(asks.empty());
  // Every read request asks for the full batch, and the last request delivers nothing.
  for (int n : asks) EXPECT_EQ(n, c.batch);
  EXPECT_EQ(delivered().back(), 0);
  EXPECT_EQ(reader->errorCode(), 0);
}

// Capacity 1024 gives a read batch of 64 and writes of 1024 then 76 for 1100 rows. Capacity 20000
// gives 52 per batch, so 120 rows go as 52 + 52 + 16. Capacity 1048576 gives one row per batch.
INSTANTIATE_TEST_SUITE_P(Capacities, StringBatchTest,
                         testing::Values(StringBatchCase{"Capacity1024", 1024, 64, 1100, {1024, 76}},
                                         StringBatchCase{"Capacity20000", 20000, 52, 120, {52, 52, 16}},
                                         StringBatchCase{"Capacity1048576", 1048576, 1, 3, {1, 1, 1}}),
                         caseName);

TEST_F(IOHandlerTest, ScalarReadsOneRowAndAssignsAtOnce) {
  auto scalar = handler(L"x");
  // A scalar is read through a single VeltoValueRetrieve with a null tuple, and the second
  // nextCurrent ends it.
  EXPECT_TRUE(scalar->nextCurrent(nullptr));
  EXPECT_EQ(scalar->currentValue().real, 2.5);
  EXPECT_FALSE(scalar->nextCurrent(nullptr));
  EXPECT_EQ(logLines("VeltoValueRetrieve"),
            (std::vector<std::string>{"VeltoValueRetrieve handle=" + std::to_string(scalar->handle()) +
                                      " tuple=null"}));

  scalar->currentValue().real = 7.25;
  // A scalar assign reaches the engine at once through a single VeltoValueAssign and leaves
  // nothing pending.
  EXPECT_TRUE(scalar->assignCurrent(false));
  EXPECT_EQ(scalar->pendingTotal(), 0);
  EXPECT_EQ(hooks().readBack("x"), "=7.25\n");
  // The trailing space keeps VeltoValueAssignMulti lines out of this match.
  EXPECT_EQ(logLines("VeltoValueAssign ").size(), 1u);
  EXPECT_TRUE(scalar->flush());
  scalar.reset();
  // Neither flush nor destruction sends a batch for a scalar.
  EXPECT_TRUE(logLines("VeltoValueAssignMulti").empty());
  EXPECT_TRUE(logLines("VeltoValueNextMulti").empty());
}

TEST_F(IOHandlerTest, ScalarDeliversItsRowAlsoWhenTheEngineFails) {
  auto scalar = handler(L"x");
  hooks().injectFault("VeltoValueRetrieve", 0, 1, 0, 10, "not live");
  // The row is still delivered. The record holds the code and a message of the form "name: text
  // (error code)", and the next call ends the iteration.
  EXPECT_TRUE(scalar->nextCurrent(nullptr));
  EXPECT_EQ(scalar->errorCode(), 10);
  EXPECT_EQ(scalar->errorMessage(), L"x: not live (error 10)");
  EXPECT_FALSE(scalar->nextCurrent(nullptr));
}

TEST_F(IOHandlerTest, HandlersWithNothingQueuedSendNoBatch) {
  // An index, sets, parameters and string parameters that have nothing queued must flush true
  // without any batch or single assign.
  for (const wchar_t* name : {L"x", L"i", L"I", L"S", L"p", L"sw", L"ss"}) {
    SCOPED_TRACE(testing::Message() << "identifier " << std::string(name, name + std::wcslen(name)));
    auto idle = handler(name);
    EXPECT_TRUE(idle->flush());
  }
  EXPECT_TRUE(logLines("VeltoValueAssignMulti").empty());
  EXPECT_TRUE(logLines("VeltoSetAddElementRecursiveMulti").empty());
  EXPECT_TRUE(logLines("VeltoValueAssign ").empty());
}

TEST_F(IOHandlerTest, OnASetOneQueuesTheElementAndZeroTheRow) {
  auto set = handler(L"S");
  ASSERT_TRUE(set->isSetLike());
  ValueCell row(kStorageInteger, 0, 1);
  row.tuple[0] = element(5);
  row.value.integer = 1;
  // Value 1 on a set queues an element; value 0 queues a value row instead.
  EXPECT_TRUE(set->assignCell(row, false));
  EXPECT_EQ(set->pendingElements(), 1);
  EXPECT_EQ(set->pendingValues(), 0);
  row.tuple[0] = element(0);
  row.value.integer = 0;
  EXPECT_TRUE(set->assignCell(row, false));
  EXPECT_EQ(set->pendingElements(), 1);
  EXPECT_EQ(set->pendingValues(), 1);
  EXPECT_EQ(set->pendingTotal(), 2);
  EXPECT_TRUE(set->flush());
  EXPECT_EQ(counts("VeltoSetAddElementRecursiveMulti"), (std::vector<int>{1}));
  EXPECT_EQ(counts("VeltoValueAssignMulti"), (std::vector<int>{1}));
  // The zero row removes e0 from S, so only the added e5 remains.
  EXPECT_EQ(hooks().readBack("S"), "e5\n");
}

// A full elements area is sent before the next element, whatever the caller asked.
TEST_F(IOHandlerTest, FullElementsAreaIsSentFirst) {
  {
    auto set = handler(L"S");
    ValueCell row(kStorageInteger, 0, 1);
    row.value.integer = 1;
    // Elements 2 to 1026 are added. The 1025th add finds the area full and sends the 1024 queued
    // ones first, even with flushing not asked.
    for (int i = 1; i <= 1025; ++i) {
      row.tuple[0] = element(i);
      ASSERT_TRUE(set->assignCell(row, false)) << i;
    }
    EXPECT_EQ(counts("VeltoSetAddElementRecursiveMulti"), (std::vector<int>{1024}));
    EXPECT_EQ(set->pendingElements(), 1);
  }
  // Destruction sends the one element still queued.
  EXPECT_EQ(counts("VeltoSetAddElementRecursiveMulti"), (std::vector<int>{1024, 1}));
  const std::string members = hooks().readBack("S");
  // S ends up with its own e0 followed by e1 through e1025.
  EXPECT_TRUE(members.starts_with("e0\ne1\n"));
  EXPECT_TRUE(members.ends_with("e1025\n"));
}

// --- Error record.

struct ErrorCase {
  const char* name;
  int code;
  std::string message;
  std::wstring recorded;
};

class ErrorRecordTest : public IOHandlerTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorRecordTest, FailedBatchIsRecorded) {
  const ErrorCase& c = GetParam();
  auto writer = handler(L"p");
  writer->setTupleIndex(0, element(0));
  writer->currentValue().real = 1;
  ASSERT_TRUE(writer->assignCurrent(false));
  hooks().injectFault("VeltoValueAssignMulti", 0, 1, 0, c.code, c.message.c_str());
  EXPECT_FALSE(writer->flush());
  EXPECT_EQ(writer->errorCode(), c.code);
  EXPECT_EQ(writer->errorMessage(), c.recorded);
}

// Codes 124 and 145 are recorded with an empty message whatever text the engine gives; a 1023-unit
// text is kept whole.
INSTANTIATE_TEST_SUITE_P(Codes, ErrorRecordTest,
                         testing::Values(ErrorCase{"MultiLineText", 7, "Bad value\nsecond line",
                                                   L"p: Bad value\nsecond line (error 7)"},
                                         ErrorCase{"Code124WithoutText", 124, "outside", L""},
                                         ErrorCase{"Code145WithoutText", 145, "no further value", L""},
                                         ErrorCase{"Text1023UnitsWhole", 7, std::string(1023, 'm'),
                                                   L"p: " + std::wstring(1023, L'm') + L" (error 7)"}),
                         caseName);

TEST_F(IOHandlerTest, FailedElementAddKeepsRowsQueuedAndTheRecordUntilCleared) {
  auto set = handler(L"S");
  ValueCell row(kStorageInteger, 0, 1);
  row.tuple[0] = element(7);
  row.value.integer = 1;
  ASSERT_TRUE(set->assignCell(row, false));
  row.tuple[0] = element(0);
  row.value.integer = 0;
  ASSERT_TRUE(set->assignCell(row, false));

  hooks().injectFault("VeltoSetAddElementRecursiveMulti", 0, 1, 0, 7, "refused");
  // The failed element batch empties the element queue. The value row stays queued, and no value
  // batch is sent.
  EXPECT_FALSE(set->flush());
  EXPECT_EQ(set->errorCode(), 7);
  EXPECT_EQ(set->errorMessage(), L"S: refused (error 7)");
  EXPECT_EQ(set->pendingElements(), 0);
  EXPECT_EQ(set->pendingValues(), 1);
  EXPECT_TRUE(logLines("VeltoValueAssignMulti").empty());

  // The rows go with the next flush; the success keeps the older record.
  EXPECT_FALSE(set->flush());
  // The next flush sends the value row but still returns false, since the record from the earlier
  // failure remains.
  EXPECT_EQ(counts("VeltoValueAssignMulti"), (std::vector<int>{1}));
  EXPECT_EQ(set->pendingValues(), 0);
  EXPECT_EQ(set->errorCode(), 7);
  // e7 was never added and the zero row removed e0, so S is empty.
  EXPECT_EQ(hooks().readBack("S"), "");

  set->clearError();
  EXPECT_EQ(set->errorCode(), 0);
  EXPECT_EQ(set->errorMessage(), L"");
  // Once the record is cleared, a flush with nothing queued returns true.
  EXPECT_TRUE(set->flush());

  hooks().injectFault("VeltoValueAssignMulti", 0, 1, 0, 9, "again");
  set->assignCell(row, false);
  EXPECT_FALSE(set->flush());
  EXPECT_EQ(set->errorCode(), 9);
  // resetRead also clears the record.
  set->resetRead();
  EXPECT_EQ(set->errorCode(), 0);
  EXPECT_EQ(set->errorMessage(), L"");
}

// --- Element names.

TEST_F(IOHandlerTest, EmptyNamesAndOtherTypesAskNothing) {
  auto set = handler(L"I");
  std::wstring empty;
  // Empty names return 0 whether or not creation is asked.
  EXPECT_EQ(set->elementFromName(empty, true, false), 0);
  EXPECT_EQ(set->elementFromName(empty, false, false), 0);
  EXPECT_EQ(set->elementFromUtf8Name("", false), 0);
  // Names that cleaning empties are empty names: never sent, in either path or mode.
  for (const bool lookupOnly : {true, false}) {
    // Spaces, tab, byte-order mark and newline clean to nothing.
    std::wstring blank = L" \t\uFEFF\n";
    EXPECT_EQ(set->elementFromName(blank, lookupOnly, false), 0);
    EXPECT_EQ(set->elementFromUtf8Name("\xEF\xBB\xBF \r\f\v", lookupOnly), 0);
  }
  EXPECT_EQ(set->errorCode(), 0);
  // Element 0 has no name.
  EXPECT_EQ(set->utf8NameFromElement(0), "");
  auto numbers = handler(L"p");
  // Name lookups on a parameter return 0 or empty.
  EXPECT_EQ(numbers->elementFromUtf8Name("e1", true), 0);
  EXPECT_EQ(numbers->utf8NameFromElement(element(1)), "");
  // None of these cases reaches a name entry or the declaration-domain query.
  for (const char* entry : {"VeltoSetNameToElementW", "VeltoSetElementNumberW", "VeltoSetElementToNameW",
                            "VeltoAttributeDeclarationDomain"}) {
    EXPECT_EQ(calls(entry), 0) << entry;
  }
}

TEST_F(IOHandlerTest, NameIsCleanedForTheEngineAndCachedAsGiven) {
  for (const bool lookupOnly : {true, false}) {
    SCOPED_TRACE(lookupOnly);
    auto set = handler(L"I");
    const long long before = calls("VeltoSetNameToElementW") + calls("VeltoSetElementNumberW");
    std::wstring name = L"  e7\t";
    // The wide path cleans the caller's string in place, here to e7.
    EXPECT_EQ(set->elementFromName(name, lookupOnly, false), element(7));
    EXPECT_EQ(name, L"e7");
    std::wstring again = L"  e7\t";
    // The untrimmed form is cached too: it is found without an engine call and is left as given.
    EXPECT_EQ(set->elementFromName(again, lookupOnly, false), element(7));
    EXPECT_EQ(again, L"  e7\t");
    EXPECT_EQ(set->elementFromUtf8Name("  e7\t", lookupOnly), element(7));
    // Across both paths and all three lookups, only the first one reached the engine.
    EXPECT_EQ(calls("VeltoSetNameToElementW") + calls("VeltoSetElementNumberW"), before + 1);
  }
}

// A label met through one path is found through the other without an engine call; a wide name
// whose invalid units the UTF-8 form would drop is another label, asked of the engine.
struct CrossPathCase {
  const char* name;
  bool wideFirst;
  std::wstring wide;
  int found;
  int engineCalls;
};

class CrossPathTest : public IOHandlerTest, public testing::WithParamInterface<CrossPathCase> {};

TEST_P(CrossPathTest, EitherCacheAnswersForBoth) {
  const CrossPathCase& c = GetParam();
  auto set = handler(L"I");
  std::wstring wide = c.wide;
  if (c.wideFirst) {
    EXPECT_EQ(set->elementFromName(wide, true, false), c.found);
    EXPECT_EQ(set->elementFromUtf8Name("e7", true), element(7));
  } else {
    EXPECT_EQ(set->elementFromUtf8Name("e7", true), element(7));
    EXPECT_EQ(set->elementFromName(wide, true, false), c.found);
  }
  EXPECT_EQ(calls("VeltoSetNameToElementW"), c.engineCalls);
}

// A lone surrogate after e7 is a different wide name, so it misses the cache, the engine finds
// nothing, and two engine calls result.
INSTANTIATE_TEST_SUITE_P(Paths, CrossPathTest,
                         testing::Values(CrossPathCase{"WideThenUtf8", true, L"e7", element(7), 1},
                                         CrossPathCase{"Utf8ThenWide", false, L"e7", element(7), 1},
                                         CrossPathCase{"Utf8ThenLoneSurrogate", false, L"e7\xD800", 0, 2}),
                         caseName);

TEST_F(IOHandlerTest, MissingLabelIsAskedAgain) {
  auto set = handler(L"I");
  // Misses are not cached: each of the three lookups asks the engine, and an absent label records
  // no error.
  EXPECT_EQ(set->elementFromUtf8Name("absent", true), 0);
  EXPECT_EQ(set->elementFromUtf8Name("absent", true), 0);
  std::wstring name = L"absent";
  EXPECT_EQ(set->elementFromName(name, true, true), 0);
  EXPECT_EQ(calls("VeltoSetNameToElementW"), 3);
  EXPECT_EQ(set->errorCode(), 0);
}

TEST_F(IOHandlerTest, CreatingAddsTheLabelAndQueuesTheElement) {
  {
    auto set = handler(L"I");
    // Creating appends the label as element 2501 and queues it; later lookups find it, and its
    // name comes back.
    const int fresh = set->elementFromUtf8Name("fresh", false);
    EXPECT_EQ(fresh, kLabels + 1);
    EXPECT_EQ(set->pendingElements(), 1);
    EXPECT_EQ(set->elementFromUtf8Name("fresh", true), fresh);
    EXPECT_EQ(set->utf8NameFromElement(fresh), "fresh");
    EXPECT_EQ(set->errorCode(), 0);
  }
  // The queued element is sent when the handler is destroyed.
  EXPECT_EQ(counts("VeltoSetAddElementRecursiveMulti"), (std::vector<int>{1}));
  EXPECT_TRUE(hooks().readBack("I").ends_with("e2499\nfresh\n"));
}

TEST_F(IOHandlerTest, CreatingInAReadOnlySetRecordsTheEngineError) {
  auto set = handler(L"R");
  // Creating in read-only R fails with engine code 15 and a formatted message, and nothing is
  // queued.
  EXPECT_EQ(set->elementFromUtf8Name("new", false), 0);
  EXPECT_EQ(set->errorCode(), 15);
  EXPECT_TRUE(set->errorMessage().starts_with(L"R: "))
      << std::string(set->errorMessage().begin(), set->errorMessage().end());
  EXPECT_TRUE(set->errorMessage().ends_with(L" (error 15)"));
  EXPECT_EQ(set->pendingElements(), 0);
  // An existing label is found without an error.
  set->clearError();
  // A label already in R is found in create mode without recording an error.
  EXPECT_EQ(set->elementFromUtf8Name("r", false), 1);
  EXPECT_EQ(set->errorCode(), 0);
  EXPECT_EQ(hooks().readBack("R"), "r\n");
}

TEST_F(IOHandlerTest, NonAsciiLabelsBothWays) {
  auto set = handler(L"U");
  std::vector<const std::string*> names;
  // The loop variable is a copy, so SCOPED_TRACE and the comparisons use their own string.
  for (const std::string label : {"größe", "日本", "Ωmega", "plain"}) {
    SCOPED_TRACE(label);
    const int e = set->elementFromUtf8Name(label, true);
    ASSERT_NE(e, 0);
    // The returned reference is kept to check later that it still points at the same text.
    const std::string& name = set->utf8NameFromElement(e);
    EXPECT_EQ(name, label);
    names.push_back(&name);
  }
  // Names are asked once and their references stay put while the cache grows.
  const long long asked = calls("VeltoSetElementToNameW");
  EXPECT_EQ(asked, 4);
  for (int e = 1; e <= 4; ++e)
    EXPECT_EQ(&set->utf8NameFromElement(e), names[static_cast<std::size_t>(e - 1)]);
  EXPECT_EQ(calls("VeltoSetElementToNameW"), asked);
  EXPECT_EQ(*names[0], "größe");
}

// Names of small element numbers are tabled densely, a far one apart; a name keeps its address
// when the dense table later grows past a far one, and every name is asked once.
TEST_F(IOHandlerTest, NamesOfFarElementsKeepTheirPlace) {
  constexpr int kFar = 70000;  // beyond the numbers always tabled densely
  {
    auto creator = handler(L"I");
    // Labels e2500 to e70001 are created as elements 2501 to 70002, then flushed.
    for (int i = kLabels; i <= kFar + 1; ++i) {
      ASSERT_EQ(creator->elementFromUtf8Name(label(i), false), element(i));
    }
    ASSERT_TRUE(creator->flush());
  }
  auto set = handler(L"I");
  const std::string& far = set->utf8NameFromElement(element(kFar));
  EXPECT_EQ(far, label(kFar));
  // Looking up the first 9000 names fills the dense table after the far one was stored apart.
  for (int i = 0; i < 9000; ++i) ASSERT_EQ(set->utf8NameFromElement(element(i)), label(i));
  // Now dense enough to table the number after the far one, and so past the far one itself.
  EXPECT_EQ(set->utf8NameFromElement(element(kFar + 1)), label(kFar + 1));
  const long long asked = calls("VeltoSetElementToNameW");
  // One far name, 9000 dense ones and the one after the far number: 9002 engine calls.
  EXPECT_EQ(asked, 9002);
  // The far name keeps its address after the dense table has grown past it.
  EXPECT_EQ(&set->utf8NameFromElement(element(kFar)), &far);
  EXPECT_EQ(far, label(kFar));
  EXPECT_EQ(set->utf8NameFromElement(element(4321)), label(4321));
  // Element 4321 was already tabled, so no further engine call is made.
  EXPECT_EQ(calls("VeltoSetElementToNameW"), asked);
}

// --- Strings are never cut.

TEST_F(IOHandlerTest, LongStringsAreReadWhole) {
  // Rows e1 to e4 of sp hold 1023, 1024, 3000 and 5 units, in that order.
  const std::vector<int> lengths = {1023, 1024, 3000, 5};
  auto reader = handler(L"sp");
  for (std::size_t r = 0; r < lengths.size(); ++r) {
    const std::string expected = lengths[r] == 5 ? "short" : textOf(lengths[r]);
    SCOPED_TRACE(lengths[r]);
    ASSERT_TRUE(reader->nextCurrent(nullptr));
    EXPECT_EQ(reader->tupleIndex(0), element(static_cast<int>(r) + 1));
    EXPECT_EQ(cellText(reader->current()), widen(expected));
  }
  EXPECT_FALSE(reader->nextCurrent(nullptr));
  // Only the rows the batch cut were read again.
  EXPECT_EQ(logLines("VeltoValueRetrieve").size(), 2u);

  // A scalar string of 3000 units also comes back whole, without an error.
  auto scalar = handler(L"ss");
  ASSERT_TRUE(scalar->nextCurrent(nullptr));
  EXPECT_EQ(cellText(scalar->current()), widen(textOf(3000)));
  EXPECT_EQ(scalar->errorCode(), 0);
}

TEST_F(IOHandlerTest, LongStringsAreWrittenWhole) {
  const std::vector<int> lengths = {1023, 1024, 3000, 7};
  {
    auto writer = handler(L"sw");
    // The row's own capacity of 4096 holds every length used.
    ValueCell row(kStorageString, 4096, 1);
    for (std::size_t r = 0; r < lengths.size(); ++r) {
      row.tuple[0] = element(static_cast<int>(r));
      row.setText(widen(textOf(lengths[r])));
      ASSERT_TRUE(writer->assignCell(row, true)) << lengths[r];
    }
    EXPECT_TRUE(writer->flush());
  }
  std::string expected;
  for (std::size_t r = 0; r < lengths.size(); ++r)
    expected += label(static_cast<int>(r)) + "=" + textOf(lengths[r]) + "\n";
  // All four texts are stored whole and in order.
  EXPECT_EQ(hooks().readBack("sw"), expected);
  // The two that do not fit a slot went alone, each after the rows queued before it.
  EXPECT_EQ(logLines("VeltoValueAssign ").size(), 2u);
  EXPECT_EQ(counts("VeltoValueAssignMulti"), (std::vector<int>{1, 1}));
}

TEST_F(IOHandlerTest, SaveAndLoadCarryTheWholeText) {
  auto reader = handler(L"sp");
  const int start[] = {element(3)};
  // The start tuple positions the reader on e3, the 3000-unit row.
  ASSERT_TRUE(reader->nextCurrent(start));
  ASSERT_EQ(cellText(reader->current()), widen(textOf(3000)));
  ValueCell record(kStorageString, 1024, 1);
  // The saved record takes the tuple and the whole text, even though it was made with a capacity
  // of 1024.
  reader->saveCurrent(record);
  EXPECT_EQ(record.tuple[0], element(3));
  EXPECT_EQ(cellText(record), widen(textOf(3000)));
  reader->current().reset();
  reader->setTupleIndex(0, 0);
  // Loading after the reset restores both tuple and text.
  reader->loadCurrent(record);
  EXPECT_EQ(reader->tupleIndex(0), element(3));
  EXPECT_EQ(cellText(reader->current()), widen(textOf(3000)));
}

// --- Start tuple.

TEST_F(IOHandlerTest, StartTupleSearchesWhenABatchIsUsedUp) {
  // pd holds rows only at e1, e3 and e5.
  auto reader = handler(L"pd");
  const int fromE2[] = {element(2)};
  // No batch is held yet, so the start e2 is searched; the search logs element 3 (e2) and finds
  // e3.
  ASSERT_TRUE(reader->nextCurrent(fromE2));
  EXPECT_EQ(reader->tupleIndex(0), element(3));
  EXPECT_EQ(reader->currentValue().real, 3.5);
  EXPECT_EQ(
      logLines("VeltoValueSearch"),
      (std::vector<std::string>{"VeltoValueSearch handle=" + std::to_string(reader->handle()) + " tuple=3"}));
  // Reading goes on after the row found.
  ASSERT_TRUE(reader->nextCurrent(nullptr));
  EXPECT_EQ(reader->tupleIndex(0), element(5));

  // Within a batch the start tuple is not looked at.
  reader->resetRead();
  hooks().clearLog();
  ASSERT_TRUE(reader->nextCurrent(nullptr));
  EXPECT_EQ(reader->tupleIndex(0), element(1));
  const int fromE5[] = {element(5)};
  ASSERT_TRUE(reader->nextCurrent(fromE5));
  EXPECT_EQ(reader->tupleIndex(0), element(3));
  EXPECT_TRUE(logLines("VeltoValueSearch").empty());

  // Past the last row the search fails into the record.
  reader->resetRead();
  const int pastEnd[] = {element(6)};
  // Searching from e6 finds nothing: code 145 is recorded with an empty message.
  EXPECT_FALSE(reader->nextCurrent(pastEnd));
  EXPECT_EQ(reader->errorCode(), 145);
  EXPECT_EQ(reader->errorMessage(), L"");
}

// --- Blocks.

TEST_F(IOHandlerTest, NextHandlerTakesTheBlockTheLastOneGaveBack) {
  const rezezez_ado::TransferBlock* first = nullptr;
  {
    auto one = handler(L"p");
    first = one->transferBlock();
    ASSERT_NE(first, nullptr);
  }
  // A destroyed handler returns its block to the pool, and the next handler takes that same block.
  EXPECT_EQ(transferBlockPool().nextFree(), first);
  auto two = handler(L"q");
  EXPECT_EQ(two->transferBlock(), first);
  EXPECT_EQ(transferBlockPool().freeCount(), 0u);
}

// A reused block keeps what the last reader left there; every row queued overwrites its slot whole.
TEST_F(IOHandlerTest, WritesIntoAReusedBlockCarryNothingOld) {
  {
    auto reader = handler(L"sp");
    while (reader->nextCurrent(nullptr)) {
    }
  }
  const rezezez_ado::TransferBlock* used = transferBlockPool().nextFree();
  {
    auto writer = handler(L"sw");
    ASSERT_EQ(writer->transferBlock(), used);
    // The empty text at e2 is not stored, so only e1 and e3 read back.
    for (const auto& [row, text] : {std::pair{1, L"x"}, std::pair{2, L""}, std::pair{3, L"yz"}}) {
      writer->setTupleIndex(0, element(row));
      writer->setText(text);
      ASSERT_TRUE(writer->assignCurrent(false));
    }
  }
  // An empty text is the default, which the engine does not store.
  EXPECT_EQ(hooks().readBack("sw"), "e1=x\ne3=yz\n");

  {
    auto reader = handler(L"pd");
    while (reader->nextCurrent(nullptr)) {
    }
  }
  {
    auto writer = handler(L"q");
    for (int row = 0; row < 3; ++row) {
      writer->setTupleIndex(0, element(row));
      // The integer values written over a block a double reader used read back as -1, -2 and -3.
      writer->setIntKeepDouble(-1 - row);
      ASSERT_TRUE(writer->assignCurrent(false));
    }
  }
  EXPECT_EQ(hooks().readBack("q"), "e0=-1\ne1=-2\ne2=-3\n");
}

TEST_F(IOHandlerTest, TenHandlersLeaveEightBlocks) {
  {
    std::vector<std::unique_ptr<Handler>> alive;
    // Ten live handlers, string and double alternating, each hold a distinct block.
    for (int n = 0; n < 10; ++n) alive.push_back(handler(n % 2 ? L"p" : L"sw"));
    for (std::size_t a = 0; a < alive.size(); ++a) {
      for (std::size_t b = a + 1; b < alive.size(); ++b)
        EXPECT_NE(alive[a]->transferBlock(), alive[b]->transferBlock());
    }
  }
  // After all ten are destroyed, eight blocks are left free in the pool.
  EXPECT_EQ(transferBlockPool().freeCount(), 8u);
}

TEST_F(IOHandlerTest, UnknownIdentifierFailsIntoTheRecord) {
  Handler missing(L"nosuch", 1024, true, kHandlerFlags);
  EXPECT_EQ(missing.handle(), 0);
  EXPECT_EQ(missing.transferBlock(), nullptr);
  missing.currentValue().real = 1;
  // With no handle and no block, an assign fails and records an error.
  EXPECT_FALSE(missing.assignCurrent(true));
  EXPECT_NE(missing.errorCode(), 0);
  missing.clearError();
  // After clearing, the first read still returns true while recording an error again; the next one
  // returns false.
  EXPECT_TRUE(missing.nextCurrent(nullptr));
  EXPECT_NE(missing.errorCode(), 0);
  EXPECT_FALSE(missing.nextCurrent(nullptr));
}

}  // namespace
