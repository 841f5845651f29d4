// Values, sets and strings through the core's entry points on the sample project.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "core_fixture.h"

namespace standin::testing {
namespace {

// Rows are sorted by element number, not by label, and numbers follow creation order: "zulu" is
// created before "alpha", so it gets the smaller number, while "a" from the sample precedes both.
TEST_F(CoreTest, RowsComeInElementOrderWhateverTheLabelOrder) {
  openSample();
  const int i = handle(L"I");
  int created = 0;
  int zulu = 0, alpha = 0;
  // The 1 asks for the label to be created when absent; created reports whether it was new.
  ASSERT_EQ(VeltoSetElementNumber<wchar_t>(i, L"zulu", 1, &zulu, &created), 1);
  EXPECT_EQ(created, 1);
  ASSERT_EQ(VeltoSetElementNumber<wchar_t>(i, L"alpha", 1, &alpha, &created), 1);
  EXPECT_LT(zulu, alpha);
  const int j = handle(L"J");
  const int x = element(j, L"x"), z = element(j, L"z");
  const int a = element(i, L"a");

  const int q = handle(L"q");
  ASSERT_EQ(VeltoIdentifierEmpty(q), 1);
  // Five (I, J) pairs laid out flat; the values 10 to 14 follow batch order, so (alpha, x) gets
  // 10, (zulu, z) 11, (a, z) 12, (zulu, x) 13 and (a, x) 14.
  const int tuples[] = {alpha, x, zulu, z, a, z, zulu, x, a, x};
  EngineValueT<wchar_t> values[5]{};
  for (int r = 0; r < 5; ++r) values[r].integer = 10 + r;
  // The entry point takes a non-const pointer, hence the cast.
  ASSERT_EQ(VeltoValueAssignMulti<wchar_t>(q, 5, const_cast<int*>(tuples), values), 1);

  const auto expected = std::vector<std::pair<std::vector<int>, int64_t>>{
      {{a, x}, 14}, {{a, z}, 12}, {{zulu, x}, 13}, {{zulu, z}, 11}, {{alpha, x}, 10}};
  EXPECT_EQ(rows(q, 2, 2), expected);
  std::string stored;
  // The read-back lists the same rows by label, in the same element order.
  ASSERT_TRUE(hooks::readBack("q", stored));
  EXPECT_EQ(stored, "a,x=14\na,z=12\nzulu,x=13\nzulu,z=11\nalpha,x=10\n");

  // After the end: status 1 and count 0, again and again; count 0 asks for nothing.
  int count = 4;
  // Room for four rows of two element numbers each.
  int buffer[8];
  EngineValueT<wchar_t> out[4];
  EXPECT_EQ(VeltoValueNextMulti<wchar_t>(q, &count, buffer, out), 1);
  EXPECT_EQ(count, 0);
  // After the reset a count of 0 requests no rows, so null buffers are accepted and nothing is
  // delivered.
  VeltoValueResetHandle(q);
  count = 0;
  EXPECT_EQ(VeltoValueNextMulti<wchar_t>(q, &count, nullptr, nullptr), 1);
  EXPECT_EQ(count, 0);
  // An empty batch with null arrays succeeds and leaves the five rows as they were.
  EXPECT_EQ(VeltoValueAssignMulti<wchar_t>(q, 0, nullptr, nullptr), 1);
  int card = 0;
  ASSERT_EQ(VeltoValueCard(q, &card), 1);
  EXPECT_EQ(card, 5);
  // The log shows what was asked and delivered.
  const auto last = hooks::logLine(hooks::logSize() - 2);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(*last, "VeltoValueNextMulti handle=" + std::to_string(q) + " asked=0 delivered=0");
}

// Batches out of tuple order wait in the store until something looks; the data version still
// changes exactly when some row of a batch changed the data, and reads never change it.
TEST_F(CoreTest, DataVersionChangesExactlyWhenABatchChangesTheData) {
  // One assignment to p over (i, j).
  struct Row {
    const wchar_t* i;
    const wchar_t* j;
    double value;
  };
  struct Case {
    const char* name;
    std::vector<Row> batch;
    bool changes;
    const char* stored;  // read-back afterwards
  };
  // The two rows the project file gives p, as the read-back shows them.
  const char* const initial = "b,y=2.5\nc,x=4\n";
  // "changed and changed back" counts as a change even though the data ends as it began, while
  // assigning 0 where nothing is stored changes nothing, because 0 removes a row.
  const Case cases[] = {
      {"new values out of tuple order",
       {{L"d", L"z", 1}, {L"a", L"x", 2}, {L"c", L"y", 3}},
       true,
       "a,x=2\nb,y=2.5\nc,x=4\nc,y=3\nd,z=1\n"},
      {"every row its current value", {{L"c", L"x", 4}, {L"b", L"y", 2.5}}, false, initial},
      {"changed and changed back in one batch",
       {{L"c", L"x", 5}, {L"b", L"y", 2.5}, {L"c", L"x", 4}},
       true,
       initial},
      {"the default where nothing is stored", {{L"d", L"z", 0}, {L"a", L"x", 0}}, false, initial},
      {"the default over stored values", {{L"c", L"x", 0}, {L"b", L"y", 0}}, true, ""},
      {"removed and written again", {{L"c", L"x", 0}, {L"c", L"x", 4}}, true, initial},
      {"negative zero removes like zero", {{L"b", L"y", -0.0}}, true, "c,x=4\n"},
      {"a tuple twice: the last value stays",
       {{L"d", L"x", 1}, {L"a", L"y", 7}, {L"d", L"x", 9}},
       true,
       "a,y=7\nb,y=2.5\nc,x=4\nd,x=9\n"},
  };
  const std::string project = write(R"({"roots": [{"name": "M", "kind": "container", "children": [
      {"name": "I", "kind": "set", "elements": ["a", "b", "c", "d"],
       "children": [{"name": "i", "kind": "index"}]},
      {"name": "J", "kind": "set", "elements": ["x", "y", "z"], "children": [{"name": "j", "kind": "index"}]},
      {"name": "p", "kind": "parameter", "index": ["i", "j"],
       "data": [[["b", "y"], 2.5], [["c", "x"], 4]]}]}]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reopening the project for each case makes every case start from the initial rows rather than
    // from what the previous case left.
    hooks::reset();
    int opened = 0;
    ASSERT_EQ(VeltoProjectOpen<char>(project.c_str(), &opened), 1);
    const int p = handle(L"p");
    const int i = handle(L"I");
    const int j = handle(L"J");
    int before = 0;
    // The version is taken before the batch so that only the batch can account for a difference.
    ASSERT_EQ(VeltoIdentifierDataVersion(p, &before), 1);
    std::vector<int> tuples;
    std::vector<EngineValueT<wchar_t>> values(c.batch.size());
    for (size_t r = 0; r < c.batch.size(); ++r) {
      tuples.push_back(element(i, c.batch[r].i));
      tuples.push_back(element(j, c.batch[r].j));
      values[r].real = c.batch[r].value;
    }
    const int count = static_cast<int>(c.batch.size());
    ASSERT_EQ(VeltoValueAssignMulti<wchar_t>(p, count, tuples.data(), values.data()), 1);
    int after = 0;
    ASSERT_EQ(VeltoIdentifierDataVersion(p, &after), 1);
    // The version must already differ right after the assign call, before anything reads the rows.
    EXPECT_EQ(after != before, c.changes);
    std::string stored;
    // Reading back looks at the data, which merges any rows still waiting from the batch.
    ASSERT_TRUE(hooks::readBack("p", stored));
    EXPECT_EQ(stored, c.stored);
    int card = 0;
    ASSERT_EQ(VeltoValueCard(p, &card), 1);
    // The card must agree with the read-back, one line per stored row.
    EXPECT_EQ(card, static_cast<int>(std::count(stored.begin(), stored.end(), '\n')));
    // The read-back and the card query came after the version was last read, so an unchanged
    // version shows that reads leave it alone.
    int again = 0;
    ASSERT_EQ(VeltoIdentifierDataVersion(p, &again), 1);
    EXPECT_EQ(again, after) << "looking at the data changed its version";
  }
}

// Numbers go in through the narrow record and come back through the wide one; each text check
// below then crosses between the two character types.
TEST_F(CoreTest, ValuesRoundTripPerStorageInBothCharacterTypes) {
  openSample();
  const int i = handle(L"I");
  int b = element(i, L"b");
  struct Row {
    const wchar_t* name;
    int64_t integer;
    double real;
  } numeric[] = {{L"flag", 1, 0}, {L"w", -5, 0}, {L"w", int64_t{1} << 40, 0}, {L"v", 0, -2.5e-300}};
  for (const Row& row : numeric) {
    SCOPED_TRACE(hooks::toUtf8(row.name));
    const int h = handle(row.name);
    EngineValueT<char> in{};
    // A nonzero real selects the real field, otherwise the integer; -2.5e-300 lies close to the
    // bottom of the double range.
    if (row.real != 0) {
      in.real = row.real;
    } else {
      in.integer = row.integer;
    }
    ASSERT_EQ(VeltoValueAssign<char>(h, &b, &in), 1);
    EngineValueT<wchar_t> back{};
    ASSERT_EQ(VeltoValueRetrieve<wchar_t>(h, &b, &back), 1);
    // The bytes are compared rather than the values.
    EXPECT_EQ(std::memcmp(&back.integer, &in.integer, sizeof in.integer), 0);
  }
  // Texts: the narrow form keeps bytes, the wide form shows them as U+00xx.
  const int s = handle(L"s");
  // Four bytes and a NUL; the length of 3 keeps only "gr\xFC".
  char bytes[] = "gr\xFC\xDF";
  EngineValueT<char> narrowIn{};
  narrowIn.string = {3, bytes};  // the length cuts the text after three units
  ASSERT_EQ(VeltoValueAssign<char>(s, &b, &narrowIn), 1);
  wchar_t wide[16] = {};
  EngineValueT<wchar_t> wideOut{};
  wideOut.string = {16, wide};
  ASSERT_EQ(VeltoValueRetrieve<wchar_t>(s, &b, &wideOut), 1);
  // The byte 0xFC comes out as U+00FC, and length 4 counts the three units plus the terminator.
  EXPECT_EQ(std::wstring(wide), L"gr\u00FC");
  EXPECT_EQ(wideOut.string.length, 4);
  // The euro sign lies outside a byte, so the narrow read below shows it as '?'.
  wchar_t euro[] = L"\u20AC1";
  EngineValueT<wchar_t> wideIn{};
  // The length exceeds the three-unit array, so the NUL is what ends the text.
  wideIn.string = {100, euro};  // read up to the NUL within the length
  ASSERT_EQ(VeltoValueAssign<wchar_t>(s, &b, &wideIn), 1);
  char narrow[8] = {};
  EngineValueT<char> narrowOut{};
  narrowOut.string = {8, narrow};
  ASSERT_EQ(VeltoValueRetrieve<char>(s, &b, &narrowOut), 1);
  EXPECT_STREQ(narrow, "?1");
  // The file's UTF-8 text comes out narrow as its U+00xx bytes.
  int c = element(i, L"c");
  narrowOut.string = {8, narrow};
  ASSERT_EQ(VeltoValueRetrieve<char>(s, &c, &narrowOut), 1);
  EXPECT_STREQ(narrow,
               "gr\xFC\xDF"
               "e");
  // A missing value reads as the default, which AttributeDefault hands out as the engine's text.
  ASSERT_EQ(VeltoIdentifierEmpty(s), 1);
  narrowOut.string = {8, narrow};
  ASSERT_EQ(VeltoValueRetrieve<char>(s, &c, &narrowOut), 1);
  EXPECT_STREQ(narrow, "none");
  EngineValueT<wchar_t> d{};
  ASSERT_EQ(VeltoAttributeDefault<wchar_t>(s, &d), 1);
  EXPECT_EQ(std::wstring(d.string.text), L"none");
  // Four units plus the terminator.
  EXPECT_EQ(d.string.length, 5);
}

// The output rule for every size a caller may offer.
TEST_F(CoreTest, OutputTextsAreCutAndTerminatedWithinTheCallersSize) {
  openSample();
  const int s = handle(L"s");
  int a = element(handle(L"I"), L"a");  // "alpha"
  struct Case {
    int size;
    const char* expected;  // what the buffer holds before the canary
  } cases[] = {{0, nullptr}, {-3, nullptr}, {1, ""}, {3, "al"}, {6, "alpha"}, {50, "alpha"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[64];
    // The '#' canary exposes any write that goes past the terminator.
    std::memset(buffer, '#', sizeof buffer);
    EngineValueT<char> value{};
    value.string = {c.size, buffer};
    ASSERT_EQ(VeltoValueRetrieve<char>(s, &a, &value), 1);
    EXPECT_EQ(value.string.length, 6);
    if (c.expected == nullptr) {
      EXPECT_EQ(buffer[0], '#');
    } else {
      EXPECT_STREQ(buffer, c.expected);
      // The byte just after the terminator must still be the canary.
      EXPECT_EQ(buffer[std::strlen(c.expected) + 1], '#');
    }
  }
}

TEST_F(CoreTest, SetsReadAsOnesAndTakeOneToAddAndZeroToRemove) {
  openSample();
  const int sub = handle(L"ISub");
  const int i = handle(L"I");
  const int a = element(i, L"a"), b = element(i, L"b"), c = element(i, L"c");
  // ISub starts with a and c as members, each read as the value 1.
  EXPECT_EQ(rows(sub, 1), (std::vector<std::pair<std::vector<int>, int64_t>>{{{a}, 1}, {{c}, 1}}));
  int version = 0, later = 0;
  ASSERT_EQ(VeltoIdentifierDataVersion(sub, &version), 1);
  EngineValueT<wchar_t> one{}, zero{};
  one.integer = 1;
  int tuple = b;
  ASSERT_EQ(VeltoValueAssign<wchar_t>(sub, &tuple, &one), 1);
  tuple = a;
  ASSERT_EQ(VeltoValueAssign<wchar_t>(sub, &tuple, &zero), 1);
  EXPECT_EQ(rows(sub, 1), (std::vector<std::pair<std::vector<int>, int64_t>>{{{b}, 1}, {{c}, 1}}));
  ASSERT_EQ(VeltoIdentifierDataVersion(sub, &later), 1);
  // Adding b and removing a both change the subset's data version.
  EXPECT_NE(later, version);
  // An element of the root only: not in the subset's superset... it is; a foreign number is not.
  tuple = 999;
  // 999 is not an element of I, so the assign fails with code 13.
  EXPECT_EQ(VeltoValueAssign<wchar_t>(sub, &tuple, &one), 0);
  EXPECT_EQ(lastError().code, 13);
  // Removing an element from the root takes it out of subsets and out of every value using it.
  const int p = handle(L"p");
  ASSERT_EQ(VeltoSetDeleteElement(i, c), 1);
  EXPECT_EQ(rows(sub, 1), (std::vector<std::pair<std::vector<int>, int64_t>>{{{b}, 1}}));
  for (const auto& row : rows(p, 2)) EXPECT_NE(row.first[0], c);
  // The read-only set: members may be added again, nothing else.
  const int r = handle(L"R");
  int e = 0, created = 0;
  // R is read-only: asking for the existing "low" succeeds, and created stays 0.
  EXPECT_EQ(VeltoSetElementNumber<wchar_t>(r, L"low", 1, &e, &created), 1);
  EXPECT_EQ(created, 0);
  e = 77;
  // A new label cannot be created in R; the call fails with code 15 and writes 0 over the 77 in e.
  EXPECT_EQ(VeltoSetElementNumber<wchar_t>(r, L"medium", 1, &e, &created), 0);
  EXPECT_EQ(lastError().code, 15);
  EXPECT_EQ(e, 0);
  int members[] = {element(r, L"low"), element(r, L"high")};
  // Re-adding members R already holds succeeds, but emptying R fails with the same code 15.
  EXPECT_EQ(VeltoSetAddElementRecursiveMulti(r, 2, members), 1);
  EXPECT_EQ(VeltoIdentifierEmpty(r), 0);
  EXPECT_EQ(lastError().code, 15);
}

TEST_F(CoreTest, SearchFindsTheFirstRowAtOrAfterAndReadingGoesOn) {
  openSample();
  const int p = handle(L"p");
  const int i = handle(L"I"), j = handle(L"J");
  int tuple[2] = {element(i, L"a"), element(j, L"y")};
  EngineValueT<wchar_t> value{};
  // A search overwrites the tuple with the row it finds and returns that row's value; Next then
  // carries on from that tuple.
  ASSERT_EQ(VeltoValueSearch<wchar_t>(p, tuple, &value), 1);
  EXPECT_EQ(tuple[0], element(i, L"b"));  // (a, y) and (a, z) hold nothing: (b, y) is next
  EXPECT_EQ(tuple[1], element(j, L"y"));
  EXPECT_EQ(value.real, 1e20);
  ASSERT_EQ(VeltoValueNext<wchar_t>(p, tuple, &value), 1);
  EXPECT_EQ(value.real, -2.25);
  // (b, y) is followed by one more row, worth -2.25; after it Next returns 0 with code 145.
  EXPECT_EQ(VeltoValueNext<wchar_t>(p, tuple, &value), 0);
  EXPECT_EQ(lastError().code, 145);
  // 999 is not an element of J, so both search and retrieve fail with code 124.
  tuple[1] = 999;
  EXPECT_EQ(VeltoValueSearch<wchar_t>(p, tuple, &value), 0);
  EXPECT_EQ(lastError().code, 124);
  EXPECT_EQ(VeltoValueRetrieve<wchar_t>(p, tuple, &value), 0);
  EXPECT_EQ(lastError().code, 124);
}

// Bad arguments: status 0, the code, and the caller's record left as it was.
TEST_F(CoreTest, BadArgumentsFailWithTheirCodeAndWriteNothing) {
  openSample();
  const int p = handle(L"p");
  const int s = handle(L"s");
  const int i = handle(L"I");
  // Deleting the handle of q first yields a stale handle number for the "deleted handle" case.
  int deleted = handle(L"q");
  ASSERT_EQ(VeltoIdentifierHandleDelete(deleted), 1);
  int good[2] = {element(i, L"a"), element(handle(L"J"), L"x")};
  int outside[2] = {good[0], 999};
  const std::wstring longLabel(256, L'x');
  struct Case {
    const char* what;
    int code;
    std::function<int(EngineValueT<wchar_t>*, int*)> call;
  } cases[] = {
      {"handle 0", 10,
       [&](EngineValueT<wchar_t>* v, int*) { return VeltoValueRetrieve<wchar_t>(0, good, v); }},
      {"handle -1", 10,
       [&](EngineValueT<wchar_t>* v, int*) { return VeltoValueRetrieve<wchar_t>(-1, good, v); }},
      {"deleted handle", 10,
       [&](EngineValueT<wchar_t>* v, int*) { return VeltoValueRetrieve<wchar_t>(deleted, good, v); }},
      {"null tuple", 12,
       [&](EngineValueT<wchar_t>* v, int*) { return VeltoValueRetrieve<wchar_t>(p, nullptr, v); }},
      {"element 0", 124,
       [&](EngineValueT<wchar_t>* v, int*) {
         // Element number 0 in the first position fails with code 124, the same as an element
         // outside the set.
         int t[2] = {0, good[1]};
         return VeltoValueRetrieve<wchar_t>(p, t, v);
       }},
      {"assign outside", 13,
       [&](EngineValueT<wchar_t>* v, int*) { return VeltoValueAssign<wchar_t>(p, outside, v); }},
      {"text buffer missing", 12,
       [&](EngineValueT<wchar_t>* v, int*) {
         // This case writes to the record itself, so the loop skips the whole-record comparison
         // for it.
         v->string = {10, nullptr};
         return VeltoValueRetrieve<wchar_t>(s, good, v);
       }},
      {"negative count", 14,
       [&](EngineValueT<wchar_t>* v, int*) { return VeltoValueAssignMulti<wchar_t>(p, -1, good, v); }},
      {"null count", 12,
       [&](EngineValueT<wchar_t>* v, int*) { return VeltoValueNextMulti<wchar_t>(p, nullptr, good, v); }},
      {"ordinal 0", 13,
       [&](EngineValueT<wchar_t>*, int* out) { return VeltoSetOrdinalToElement(i, 0, out); }},
      {"ordinal card+1", 13,
       [&](EngineValueT<wchar_t>*, int* out) { return VeltoSetOrdinalToElement(i, 4, out); }},
      {"256-unit label", 16,
       [&](EngineValueT<wchar_t>*, int* out) {
         int created = 0;
         return VeltoSetElementNumber<wchar_t>(i, longLabel.c_str(), 1, out, &created);
       }},
      {"set op on a parameter", 17,
       [&](EngineValueT<wchar_t>*, int* out) { return VeltoSetNameToElement<wchar_t>(p, L"a", out); }},
      {"node 0", 10, [&](EngineValueT<wchar_t>*, int* out) { return VeltoMeType(0, out); }},
      {"unknown attribute", 21,
       [&](EngineValueT<wchar_t>* v, int*) {
         int root = 0;
         // The status of opening the root is not checked; only the unknown attribute 9999 matters,
         // failing with code 21.
         VeltoMeOpenRoot(0, &root);
         return VeltoMeGetAttribute<wchar_t>(root, 9999, v);
       }},
      {"null out pointer", 12, [&](EngineValueT<wchar_t>*, int*) { return VeltoAttributeType(p, nullptr); }},
      {"element range of a double", 17,
       [&](EngineValueT<wchar_t>*, int* out) { return VeltoAttributeElementRange(p, out); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A text buffer of size 4 holding "###" shows any write that a failed call makes through the
    // record.
    wchar_t canaryText[4] = {L'#', L'#', L'#', 0};
    EngineValueT<wchar_t> value{};
    value.string = {4, canaryText};
    const EngineValueT<wchar_t> before = value;
    // -99 marks the out argument as untouched by the failed call.
    int out = -99;
    EXPECT_EQ(c.call(&value, &out), 0);
    EXPECT_EQ(lastError().code, c.code);
    EXPECT_EQ(out, -99);
    if (std::string(c.what) != "text buffer missing") {
      // A failed call must leave every byte of the record as it was before.
      EXPECT_EQ(std::memcmp(&value, &before, sizeof value), 0);
    }
    EXPECT_EQ(std::wstring(canaryText), L"###");
  }
}

TEST_F(CoreTest, LastErrorIsPerThreadClearedOnDemandAndCapped) {
  // Nothing has failed yet in this thread, so the code is 0.
  EXPECT_EQ(lastError().code, 0);
  hooks::setLastError(7, std::wstring(1500, L'e'));
  const LastError capped = lastError();
  EXPECT_EQ(capped.code, 7);
  // The 1500-unit text is cut to 1023 units.
  EXPECT_EQ(capped.text.size(), 1023u);
  // A new thread starts with code 0, and its own failure sets code 2 only there; the main thread
  // keeps its 7.
  std::thread([] {
    EXPECT_EQ(lastError().code, 0);
    int h = 0;
    EXPECT_EQ(VeltoIdentifierHandleCreate<wchar_t>(L"p", nullptr, nullptr, 0, &h), 0);
    EXPECT_EQ(lastError().code, 2);
  }).join();
  EXPECT_EQ(lastError().code, 7);
  // Clearing resets the code to 0 and empties the text.
  hooks::clearLastError();
  const LastError cleared = lastError();
  EXPECT_EQ(cleared.code, 0);
  EXPECT_TRUE(cleared.text.empty());
}

TEST_F(CoreTest, HandlesAreNewNeverReusedAndDomainsAreOwnedByTheCaller) {
  openSample();
  // The 72 passed here is stored as the handle's flags and read back below.
  const int p = handle(L"p", 72);
  int flags = 0;
  EXPECT_TRUE(hooks::handleFlags(p, &flags));
  EXPECT_EQ(flags, 72);
  int declared[2] = {}, roots[2] = {};
  ASSERT_EQ(VeltoAttributeDeclarationDomain(p, declared), 1);
  ASSERT_EQ(VeltoAttributeRootDomain(p, roots), 1);
  // p and the four domain handles make five live handles.
  EXPECT_EQ(hooks::liveHandles(1), 5);
  const std::vector<int> all = {p, declared[0], declared[1], roots[0], roots[1]};
  // All five numbers are distinct, so no domain query returned an existing handle.
  EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 5u);
  wchar_t name[8];
  EngineValueT<wchar_t> value{};
  const std::pair<int, const wchar_t*> names[] = {
      {declared[0], L"i"}, {declared[1], L"j"}, {roots[0], L"I"}, {roots[1], L"J"}};
  for (const auto& [h, expected] : names) {
    value.string = {8, name};
    ASSERT_EQ(VeltoAttributeName<wchar_t>(h, &value), 1);
    EXPECT_EQ(std::wstring(name), expected);
  }
  // The index over ISub: declared over ISub, rooted in I; a subset: over I, rooted in I.
  const int k = handle(L"k");
  const int sub = handle(L"ISub");
  for (const auto& [h, declaredName] : {std::pair{k, L"ISub"}, std::pair{sub, L"I"}}) {
    int d = 0, r = 0;
    ASSERT_EQ(VeltoAttributeDeclarationDomain(h, &d), 1);
    ASSERT_EQ(VeltoAttributeRootDomain(h, &r), 1);
    value.string = {8, name};
    VeltoAttributeName<wchar_t>(d, &value);
    EXPECT_EQ(std::wstring(name), declaredName);
    value.string = {8, name};
    VeltoAttributeName<wchar_t>(r, &value);
    EXPECT_EQ(std::wstring(name), L"I");
  }
  // The caller must delete every handle it receives, the domain handles included; deleting p a
  // second time then fails.
  for (const int h : all) EXPECT_EQ(VeltoIdentifierHandleDelete(h), 1);
  EXPECT_EQ(VeltoIdentifierHandleDelete(p), 0);
  // A fresh handle for p is numbered above every earlier one, so deleted numbers are never handed
  // out again.
  EXPECT_GT(handle(L"p"), roots[1]);
}

}  // namespace
}  // namespace standin::testing
