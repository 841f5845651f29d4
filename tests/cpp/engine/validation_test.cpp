// Every bad argument gives status 0 and its code, and leaves the out-records as they were.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// What a call may write: plain ints, value records and a text buffer, all prefilled.
struct Outs {
  int ints[64];
  Value<wchar_t> records[4];
  wchar_t text[32];

  Outs() {
    // Filling every byte with 0xA5 lets the test find any byte that a refused call writes. It
    // compares all of Outs against a copy taken before the call, so the ints, the records and the
    // text buffer are all covered.
    std::memset(this, 0xA5, sizeof *this);
    // This is set after the memset so that calls writing text into records[0] have a real 32-unit
    // buffer. These include MeName, SetElementToName, SetOrdinalToName and MeGetAttribute. The
    // copy `before` holds the same pointer, so the byte comparison still holds.
    records[0].string = {32, text};
  }
};

struct Handles {
  // SetUp fills these fields. deleted is the number of a second Price handle that SetUp releases
  // again, so it names nothing live while price stays usable.
  int cities, bigCities, price, pop, note, rate, fixed, capital, deleted, store, root;
  int zurich, amsterdam, berlin, p1;
};

// One refused call. code is the error code lastError must report after call returns. call gets the
// engine, the handles and the prefilled outs, and hands back the call's own status.
struct BadCall {
  const char* name;
  int code;
  std::function<int(Engine<wchar_t>&, const Handles&, Outs&)> call;
};

// With this, gtest prints the case name in failure messages instead of dumping the struct's bytes.
void PrintTo(const BadCall& bad, std::ostream* os) { *os << bad.name; }

// A label of 256 wide units; both label cases expect code 16 for it.
const std::wstring kLongLabel(256, L'a');

// Every entry must fail with status 0 and its listed code. The cases are grouped by code: 10 for
// handles and nodes, 13 for elements, ordinals and roots, 12 for null pointers, 14 for negative
// counts, 16 for labels, 11 for unknown names, 21 for attributes. Other codes (15, 17, 18, 30,
// 124, 145, 202) have one or a few cases each.
const BadCall kBadCalls[] = {
    // Handles and nodes.
    {"HandleZero", 10, [](auto& w, auto&, auto& o) { return w.AttributeType(0, &o.ints[0]); }},
    {"HandleMinusOne", 10, [](auto& w, auto&, auto& o) { return w.AttributeStorage(-1, &o.ints[0]); }},
    {"HandleDeleted", 10,
     [](auto& w, auto& h, auto& o) { return w.AttributeDimension(h.deleted, &o.ints[0], &o.ints[1]); }},
    {"HandleDeletedTwice", 10, [](auto& w, auto& h, auto&) { return w.IdentifierHandleDelete(h.deleted); }},
    {"HandleUnknown", 10, [](auto& w, auto&, auto& o) { return w.ValueCard(123456789, &o.ints[0]); }},
    {"HandleUnknownRetrieve", 10,
     [](auto& w, auto&, auto& o) { return w.ValueRetrieve(123456789, o.ints, &o.records[0]); }},
    {"ProcedureHandleAsIdentifier", 10,
     [](auto& w, auto& h, auto& o) { return w.ValueCard(h.store, &o.ints[0]); }},
    {"IdentifierHandleAsProcedure", 10,
     [](auto& w, auto& h, auto& o) { return w.ProcedureRun(h.price, o.ints, o.records, &o.ints[8]); }},
    {"NodeZero", 10, [](auto& w, auto&, auto& o) { return w.MeType(0, &o.ints[0]); }},
    {"NodeZeroFirst", 10, [](auto& w, auto&, auto& o) { return w.MeFirst(0, &o.ints[0]); }},
    {"NodeUnknown", 10, [](auto& w, auto&, auto& o) { return w.MeName(987654321, &o.records[0]); }},
    {"NodeMinusOneNext", 10, [](auto& w, auto&, auto& o) { return w.MeNext(-1, &o.ints[0]); }},
    // Elements, ordinals, roots.
    {"ElementZero", 13,
     [](auto& w, auto& h, auto& o) { return w.SetElementToName(h.cities, 0, &o.records[0]); }},
    {"ElementUnknown", 13,
     [](auto& w, auto& h, auto& o) { return w.SetElementToOrdinal(h.cities, 99999, &o.ints[0]); }},
    {"ElementNotInSubset", 13,
     [](auto& w, auto& h, auto& o) { return w.SetElementToOrdinal(h.bigCities, h.amsterdam, &o.ints[0]); }},
    {"OrdinalZero", 13,
     [](auto& w, auto& h, auto& o) { return w.SetOrdinalToElement(h.cities, 0, &o.ints[0]); }},
    {"OrdinalCardPlusOne", 13,
     [](auto& w, auto& h, auto& o) { return w.SetOrdinalToElement(h.cities, 4, &o.ints[0]); }},
    {"OrdinalCardPlusOneName", 13,
     [](auto& w, auto& h, auto& o) { return w.SetOrdinalToName(h.bigCities, 3, &o.records[0]); }},
    {"RootPastCount", 13, [](auto& w, auto&, auto& o) { return w.MeOpenRoot(3, &o.ints[0]); }},
    {"RootNegative", 13, [](auto& w, auto&, auto& o) { return w.MeOpenRoot(-2, &o.ints[0]); }},
    {"ElementValueZero", 13,
     [](auto& w, auto& h, auto& o) {
       // Element 0 in the tuple is refused with 13 before any value is looked at. records[1]
       // serves as the value, so its prefilled bytes must survive.
       int tuple[] = {0};
       return w.ValueAssign(h.pop, tuple, &o.records[1]);
     }},
    {"ElementValueNotInIndexSet", 13,
     [](auto& w, auto& h, auto&) {
       // Amsterdam lies outside Pop's index set. Assigning there is refused with 13, while
       // RetrieveOutsideIndexSet shows that reading the same tuple gives 124.
       int tuple[] = {h.amsterdam};
       // A local record, so only the data versions can show whether this refused assignment took
       // effect.
       Value<wchar_t> value{};
       value.real = 1;
       return w.ValueAssign(h.pop, tuple, &value);
     }},
    {"CapitalOutsideRange", 13,
     [](auto& w, auto& h, auto&) {
       Value<wchar_t> value{};
       // Capital is reached with a null tuple, so only the value 99 can cause the refusal.
       value.integer = 99;
       return w.ValueAssign(h.capital, nullptr, &value);
     }},
    // Pointers.
    {"NullTupleOnIndexedRetrieve", 12,
     [](auto& w, auto& h, auto& o) { return w.ValueRetrieve(h.price, nullptr, &o.records[1]); }},
    {"NullTupleOnIndexedAssign", 12,
     [](auto& w, auto& h, auto& o) { return w.ValueAssign(h.price, nullptr, &o.records[1]); }},
    {"NullTupleOnIndexedSearch", 12,
     [](auto& w, auto& h, auto& o) { return w.ValueSearch(h.price, nullptr, &o.records[1]); }},
    {"NullTuplesOnAssignMulti", 12,
     [](auto& w, auto& h, auto& o) { return w.ValueAssignMulti(h.price, 1, nullptr, &o.records[1]); }},
    {"NullValueOut", 12,
     [](auto& w, auto& h, auto&) {
       // (Berlin, p1) is a valid two-element tuple for Price, so the null value pointer alone is
       // at fault.
       int tuple[] = {h.berlin, h.p1};
       return w.ValueRetrieve(h.price, tuple, nullptr);
     }},
    {"NullTypeOut", 12, [](auto& w, auto& h, auto&) { return w.AttributeType(h.price, nullptr); }},
    {"NullCardOut", 12, [](auto& w, auto& h, auto&) { return w.ValueCard(h.price, nullptr); }},
    {"NullRootCountOut", 12, [](auto& w, auto&, auto&) { return w.MeRootCount(nullptr); }},
    {"NullElementOut", 12,
     [](auto& w, auto& h, auto&) { return w.SetNameToElement(h.cities, L"Berlin", nullptr); }},
    {"NullName", 12,
     [](auto& w, auto&, auto& o) {
       // A null name gives 12, the pointer code, not 11 for an unknown name.
       return w.IdentifierHandleCreate(nullptr, nullptr, nullptr, 72, &o.ints[0]);
     }},
    {"NullCountOnNextMulti", 12,
     [](auto& w, auto& h, auto& o) { return w.ValueNextMulti(h.price, nullptr, o.ints, o.records); }},
    // Counts.
    {"NegativeCountNextMulti", 14,
     [](auto& w, auto& h, auto& o) {
       // The engine must also leave count as -1, which is checked here because count is not part
       // of Outs.
       int count = -1;
       const int status = w.ValueNextMulti(h.price, &count, o.ints, &o.records[1]);
       EXPECT_EQ(count, -1);
       return status;
     }},
    {"NegativeCountAssignMulti", 14,
     [](auto& w, auto& h, auto& o) { return w.ValueAssignMulti(h.price, -1, o.ints, &o.records[1]); }},
    {"NegativeCountAddElements", 14,
     [](auto& w, auto& h, auto& o) { return w.SetAddElementMulti(h.bigCities, -1, o.ints); }},
    {"NegativeCountAddRecursive", 14,
     [](auto& w, auto& h, auto& o) { return w.SetAddElementRecursiveMulti(h.bigCities, -1, o.ints); }},
    {"NegativeCountDeleteElements", 14,
     [](auto& w, auto& h, auto& o) { return w.SetDeleteElementMulti(h.cities, -1, o.ints); }},
    // Labels and names.
    {"LabelOf256Units", 16,
     [](auto& w, auto& h, auto& o) {
       // The two int outputs for the element number sit in Outs, so a partial write before the
       // refusal would be caught.
       return w.SetElementNumber(h.cities, kLongLabel.c_str(), 1, &o.ints[0], &o.ints[1]);
     }},
    {"LabelOf256UnitsRecursive", 16,
     [](auto& w, auto& h, auto& o) {
       return w.SetAddElementRecursive(h.bigCities, kLongLabel.c_str(), &o.ints[0]);
     }},
    {"LabelEmpty", 16,
     [](auto& w, auto& h, auto& o) { return w.SetElementNumber(h.cities, L"", 1, &o.ints[0], &o.ints[1]); }},
    {"RenameToAnotherElementsLabel", 16,
     [](auto& w, auto& h, auto&) { return w.SetRenameElement(h.cities, h.zurich, L"Berlin"); }},
    {"UnknownIdentifier", 11,
     [](auto& w, auto&, auto& o) {
       // An unknown identifier name gives 11; compare HandleOnUncompiledIdentifier, where a known
       // but uncompiled name gives 202.
       return w.IdentifierHandleCreate(L"Nowhere", nullptr, nullptr, 72, &o.ints[0]);
     }},
    {"UnknownProcedure", 11,
     [](auto& w, auto&, auto& o) {
       return w.ProcedureHandleCreate(L"Nowhere", &o.ints[0], &o.ints[1], &o.ints[2]);
     }},
    {"UnknownNodeName", 11, [](auto& w, auto&, auto& o) { return w.MeOpenNode(L"Nowhere", 0, &o.ints[0]); }},
    // Attributes.
    {"UnknownAttribute", 21,
     [](auto& w, auto& h, auto& o) { return w.MeGetAttribute(h.root, 999, &o.records[0]); }},
    {"AttributeZero", 21,
     [](auto& w, auto& h, auto& o) { return w.MeGetAttribute(h.root, 0, &o.records[0]); }},
    {"AttributeNegative", 21,
     [](auto& w, auto& h, auto& o) { return w.MeGetAttribute(h.root, -1, &o.records[0]); }},
    {"SetUnknownAttribute", 21, [](auto& w, auto& h, auto&) { return w.MeSetAttribute(h.root, 17, L"x"); }},
    {"ElementRangeOfANumber", 17,
     [](auto& w, auto& h, auto& o) { return w.AttributeElementRange(h.price, &o.ints[0]); }},
    // Read-only and values.
    {"EmptyReadOnlySet", 15, [](auto& w, auto& h, auto&) { return w.IdentifierEmpty(h.fixed); }},
    {"SetValueTwo", 18,
     [](auto& w, auto& h, auto&) {
       int tuple[] = {h.amsterdam};
       Value<wchar_t> value{};
       value.integer = 2;
       return w.ValueAssign(h.bigCities, tuple, &value);
     }},
    // Procedures.
    {"ArgumentIndexPastCount", 30,
     [](auto& w, auto& h, auto& o) { return w.ProcedureArgumentHandleCreate(h.store, 5, &o.ints[0]); }},
    {"ArgumentIndexNegative", 30,
     [](auto& w, auto& h, auto& o) { return w.ProcedureArgumentHandleCreate(h.store, -1, &o.ints[0]); }},
    // Codes of their own.
    {"RetrieveOutsideIndexSet", 124,
     [](auto& w, auto& h, auto& o) {
       // Reading outside the index set gives 124, whereas assigning to the same tuple gives 13
       // (ElementValueNotInIndexSet).
       int tuple[] = {h.amsterdam};
       return w.ValueRetrieve(h.pop, tuple, &o.records[1]);
     }},
    {"RetrieveElementZero", 124,
     [](auto& w, auto& h, auto& o) {
       // An element 0 in the second position is reported as 124 by ValueRetrieve, not 13 as with
       // ValueAssign.
       int tuple[] = {h.berlin, 0};
       return w.ValueRetrieve(h.price, tuple, &o.records[1]);
     }},
    {"RetrieveUnknownElement", 124,
     [](auto& w, auto& h, auto& o) {
       int tuple[] = {h.berlin, 777};
       return w.ValueRetrieve(h.price, tuple, &o.records[1]);
     }},
    {"SearchOutsideIndexSet", 124,
     [](auto& w, auto& h, auto& o) {
       int tuple[] = {h.amsterdam};
       const int status = w.ValueSearch(h.pop, tuple, &o.records[1]);
       // On success ValueSearch writes the found row's tuple back, so a failed search must leave
       // the input tuple as given.
       EXPECT_EQ(tuple[0], h.amsterdam) << "the tuple was written";
       return status;
     }},
    {"NextPastTheEnd", 145,
     [](auto& w, auto& h, auto& o) {
       // Pop starts with a single row, so this first ValueNext returns 1 and the next read runs
       // past the end.
       int tuple = 0;
       Value<wchar_t> value{};
       // The result 1 is returned when this setup step fails, so that the test's status check
       // reports it.
       if (w.ValueNext(h.pop, &tuple, &value) != 1) return 1;
       return w.ValueNext(h.pop, o.ints, &o.records[1]);
     }},
    {"NextPastTheEndAgain", 145,
     [](auto& w, auto& h, auto& o) {
       int tuple = 0;
       Value<wchar_t> value{};
       // The second read already returns 0 at the end. The third read must again give 145 and
       // leave the outs untouched.
       if (w.ValueNext(h.pop, &tuple, &value) != 1 || w.ValueNext(h.pop, &tuple, &value) != 0) return 1;
       return w.ValueNext(h.pop, o.ints, &o.records[1]);
     }},
    {"NextOnEmpty", 145,
     [](auto& w, auto& h, auto& o) { return w.ValueNext(h.rate, o.ints, &o.records[1]); }},
    {"SearchPastLastRow", 145,
     [](auto& w, auto& h, auto& o) {
       // p1 + 1 is the element number after p1. No Price row lies at or after (Berlin, p1 + 1), so
       // the search fails with 145 and must not rewrite the tuple.
       int tuple[] = {h.berlin, h.p1 + 1};
       const int status = w.ValueSearch(h.price, tuple, &o.records[1]);
       EXPECT_EQ(tuple[0], h.berlin) << "the tuple was written";
       EXPECT_EQ(tuple[1], h.p1 + 1) << "the tuple was written";
       return status;
     }},
    {"HandleOnUncompiledIdentifier", 202,
     [](auto& w, auto&, auto& o) {
       // Draft is a known name that is not compiled, so the code is 202 rather than 11.
       return w.IdentifierHandleCreate(L"Draft", nullptr, nullptr, 72, &o.ints[0]);
     }},
    {"HandleOnUncompiledProcedure", 202,
     [](auto& w, auto&, auto& o) {
       return w.ProcedureHandleCreate(L"Unfinished", &o.ints[0], &o.ints[1], &o.ints[2]);
     }},
};

class ValidationTest : public EngineTest, public ::testing::WithParamInterface<BadCall> {
 protected:
  // The ASSERTs here abort a case whose setup fails, before the bad call runs.
  void SetUp() override {
    EngineTest::SetUp();
    h.cities = handle(L"Cities");
    h.bigCities = handle(L"BigCities");
    h.price = handle(L"Price");
    h.pop = handle(L"Pop");
    h.note = handle(L"Note");
    h.rate = handle(L"Rate");
    h.fixed = handle(L"Fixed");
    h.capital = handle(L"Capital");
    // A second handle to Price is created and then deleted. h.price keeps working, while h.deleted
    // holds a number that HandleDeleted and HandleDeletedTwice expect to be refused with 10.
    h.deleted = handle(L"Price");
    ASSERT_EQ(w.IdentifierHandleDelete(h.deleted), 1);
    h.store = procedure(L"Store");
    // Root 0 is opened so that the attribute cases have a valid node and fail only on their
    // attribute number.
    ASSERT_EQ(w.MeOpenRoot(0, &h.root), 1);
    h.zurich = element(h.cities, L"Zurich");
    h.amsterdam = element(h.cities, L"Amsterdam");
    h.berlin = element(h.cities, L"Berlin");
    // Only p1 is kept; the Products handle itself is not needed afterwards.
    h.p1 = element(handle(L"Products"), L"p1");
  }

  // Reads the data version of eight identifiers. Comparing the list from before the bad call with
  // the list from after shows whether the refused call changed any data.
  std::vector<int> dataVersions() {
    std::vector<int> versions;
    // h.deleted, h.store and h.root are left out, since they are not valid identifier handles for
    // IdentifierDataVersion.
    for (const int identifier : {h.cities, h.bigCities, h.price, h.pop, h.note, h.rate, h.fixed, h.capital}) {
      int version = 0;
      EXPECT_EQ(w.IdentifierDataVersion(identifier, &version), 1);
      versions.push_back(version);
    }
    return versions;
  }

  Handles h{};
};

TEST_P(ValidationTest, FailsWithItsCodeAndWritesNothing) {
  const BadCall& bad = GetParam();
  const std::vector<int> versions = dataVersions();
  Outs outs;
  // A byte-for-byte copy of the prefilled outs, including the text pointer in records[0].
  const Outs before = outs;
  const int status = bad.call(w, h, outs);
  EXPECT_EQ(status, 0);
  // The call's own status must be 0, while the error record holds status 1, the expected code and
  // a non-empty text.
  const LastError error = lastError();
  EXPECT_EQ(error.status, 1);
  EXPECT_EQ(error.code, bad.code) << utf8(error.text);
  EXPECT_FALSE(error.text.empty()) << "a failure explains itself";
  EXPECT_EQ(std::memcmp(&outs, &before, sizeof outs), 0) << "an out-record was written";
  EXPECT_EQ(dataVersions(), versions) << "a refused call changed data";
}

// Case names become the test names, so each entry shows up as
// BadArguments/ValidationTest.FailsWithItsCodeAndWritesNothing/<name>. The names must stay unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(BadArguments, ValidationTest, ::testing::ValuesIn(kBadCalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace enginetest
