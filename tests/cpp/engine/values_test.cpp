// Values by storage, their order, the Multi calls' counts and the data version.
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

class ValuesTest : public EngineTest {
 protected:
  // The element numbers of three cities and two products are resolved once per test. SetUp assumes
  // the model has these labels.
  void SetUp() override {
    EngineTest::SetUp();
    cities = handle(L"Cities");
    products = handle(L"Products");
    zurich = element(cities, L"Zurich");
    amsterdam = element(cities, L"Amsterdam");
    berlin = element(cities, L"Berlin");
    p1 = element(products, L"p1");
    p2 = element(products, L"p2");
  }

  // version starts out as kCanary, so a successful call that never writes the version shows up as
  // kCanary in the comparison.
  int version(int handle) {
    int current = kCanary;
    EXPECT_EQ(w.IdentifierDataVersion(handle, &current), 1);
    return current;
  }

  int cities = 0, products = 0, zurich = 0, amsterdam = 0, berlin = 0, p1 = 0, p2 = 0;
};

// A value record whose every byte holds a pattern, so a 32-bit write shows in a 64-bit read.
template <class C>
Value<C> patterned() {
  Value<C> value;
  // Because every byte is 0xA5, a 32-bit write into a 64-bit integer leaves the upper bytes
  // patterned, and the equality check fails.
  std::memset(&value, 0xA5, sizeof value);
  return value;
}

// storage picks the field that is compared: 1 means real, and any other value (2 integer, 3
// binary) means integer.
struct NumberCase {
  const char* name;
  const wchar_t* identifier;
  int storage;
  double real;
  int64_t integer;
};

// The extremes include -1e300, the smallest positive subnormal double 4.9e-324, and both int64
// limits. These catch a value that is narrowed or rounded on any read path.
const NumberCase kNumbers[] = {
    {"double scalar", L"Rate", 1, 2.5, 0},
    {"double scalar, large", L"Rate", 1, -1e300, 0},
    {"double scalar, tiny", L"Rate", 1, 4.9e-324, 0},
    {"double over two indices", L"Price", 1, 0.1, 0},
    {"integer -5", L"Count", 2, 0, -5},
    {"integer 2^40", L"Count", 2, 0, int64_t{1} << 40},
    {"integer minimum", L"Count", 2, 0, std::numeric_limits<int64_t>::min()},
    {"integer maximum", L"Count", 2, 0, std::numeric_limits<int64_t>::max()},
    {"binary 1", L"Flag", 3, 0, 1},
};

TEST_F(ValuesTest, NumbersRoundTripThroughEveryReadingEntryPointByStorage) {
  for (const NumberCase& number : kNumbers) {
    SCOPED_TRACE(number.name);
    // Each case looks up its own identifier; the storage read must match the expected column
    // before any value is written.
    const int h = handle(number.identifier);
    int storage = 0;
    ASSERT_EQ(w.AttributeStorage(h, &storage), 1);
    ASSERT_EQ(storage, number.storage);
    int dimension = 0, sliced = 0;
    ASSERT_EQ(w.AttributeDimension(h, &dimension, &sliced), 1);
    // IdentifierEmpty clears the identifier, so each case starts with no rows.
    ASSERT_EQ(w.IdentifierEmpty(h), 1);
    std::vector<int> tuple = {amsterdam, p2};
    // The tuple is cut to the dimension. For example, Rate (scalar) gets an empty tuple, and Price
    // (two indices) gets {Amsterdam, p2}.
    tuple.resize(static_cast<size_t>(dimension));

    // The record is zeroed, so the field not set below reads as 0.
    Value<wchar_t> given{};
    if (storage == 1) {
      given.real = number.real;
    } else {
      given.integer = number.integer;
    }
    // A generic lambda, so the same check works for both Value<wchar_t> and Value<char>.
    auto expectGiven = [&](const auto& value) {
      if (storage == 1) {
        EXPECT_EQ(value.real, number.real);
      } else {
        EXPECT_EQ(value.integer, number.integer);
      }
    };

    for (const bool multi : {false, true}) {
      SCOPED_TRACE(multi ? "assigned by ValueAssignMulti (A form)" : "assigned by ValueAssign");
      // Each pass empties the identifier first, so the multi pass does not find the value left by
      // the plain pass.
      ASSERT_EQ(w.IdentifierEmpty(h), 1);
      if (multi) {
        Value<char> narrow{};
        // The numeric bytes are copied into the A-form record so that both forms assign the same
        // number; the string pointer copied with them is null.
        std::memcpy(&narrow, &given, sizeof narrow);
        ASSERT_EQ(a.ValueAssignMulti(h, 1, tuple.data(), &narrow), 1);
      } else {
        ASSERT_EQ(w.ValueAssign(h, tuple.data(), &given), 1);
      }
      EXPECT_EQ(card(h), 1);

      Value<wchar_t> retrieved = patterned<wchar_t>();
      ASSERT_EQ(w.ValueRetrieve(h, tuple.data(), &retrieved), 1);
      expectGiven(retrieved);
      Value<char> narrow = patterned<char>();
      ASSERT_EQ(a.ValueRetrieve(h, tuple.data(), &narrow), 1);
      expectGiven(narrow);

      // One extra slot holds kCanary, to catch a write of more tuple elements than the dimension.
      std::vector<int> delivered(tuple.size() + 1, kCanary);
      Value<wchar_t> next = patterned<wchar_t>();
      // ValueNext continues from the handle's read position, so it is reset to start at the first
      // row.
      ASSERT_EQ(w.ValueResetHandle(h), 1);
      ASSERT_EQ(w.ValueNext(h, delivered.data(), &next), 1);
      expectGiven(next);
      EXPECT_EQ(std::vector<int>(delivered.begin(), delivered.end() - 1), tuple);
      EXPECT_EQ(delivered.back(), kCanary) << "ValueNext wrote beyond the tuple";

      // The search starts from a tuple of 1s. With only one row present, the row it finds must be
      // the assigned one, and its tuple is written back.
      std::vector<int> searched(tuple.size(), 1);
      Value<wchar_t> found = patterned<wchar_t>();
      ASSERT_EQ(w.ValueSearch(h, searched.data(), &found), 1);
      expectGiven(found);
      EXPECT_EQ(searched, tuple);

      int count = 4;
      // There is room for four rows plus a canary. With one row delivered, slot tuple.size() must
      // still hold kCanary.
      std::vector<int> tuples(4 * tuple.size() + 1, kCanary);
      std::vector<Value<wchar_t>> values(4, patterned<wchar_t>());
      ASSERT_EQ(w.ValueResetHandle(h), 1);
      ASSERT_EQ(w.ValueNextMulti(h, &count, tuples.data(), values.data()), 1);
      ASSERT_EQ(count, 1);
      expectGiven(values[0]);
      EXPECT_EQ(std::vector<int>(tuples.begin(), tuples.begin() + static_cast<long>(tuple.size())), tuple);
      EXPECT_EQ(tuples[tuple.size()], kCanary) << "ValueNextMulti wrote beyond the delivered rows";
    }
  }
}

// Both overloads of a pair reach one export: a text identifier's record is the EngineString
// inside the EngineValue, so both record types carry the same text.
template <class C>
void roundTripText(const PreloadedLibrary& lib, Engine<C>& e, const std::string& suffix, int note, int tuple,
                   const std::basic_string<C>& text) {
  // The exports are looked up by name, with the suffix W or A, and called through the Text<C>
  // overloads that Engine<C> does not offer.
  const auto assignText = lib.fn<int(int, int*, Text<C>*)>("VeltoValueAssign" + suffix);
  const auto retrieveText = lib.fn<int(int, int*, Text<C>*)>("VeltoValueRetrieve" + suffix);
  const auto nextMultiText = lib.fn<int(int, int*, int*, Text<C>*)>("VeltoValueNextMulti" + suffix);
  // Eight spare units leave room for the terminator and show that the engine writes no more than
  // the text.
  const int room = static_cast<int>(text.size()) + 8;

  std::basic_string<C> given = text;
  // The length passed in is the text's size, without the terminator.
  Text<C> in{static_cast<int>(given.size()), given.data()};
  ASSERT_EQ(assignText(note, &tuple, &in), 1);

  // The buffer is filled with '#' so that the comparison only passes if the engine writes the text
  // and terminates it.
  std::vector<C> buffer(static_cast<size_t>(room), C{'#'});
  Value<C> asValue{};
  asValue.string = {room, buffer.data()};
  ASSERT_EQ(e.ValueRetrieve(note, &tuple, &asValue), 1);
  EXPECT_EQ(std::basic_string<C>(buffer.data()), text);
  // The returned length counts the terminator; for example, an empty text reports 1.
  EXPECT_EQ(asValue.string.length, static_cast<int>(text.size()) + 1);

  std::vector<C> second(static_cast<size_t>(room), C{'#'});
  Text<C> asText{room, second.data()};
  ASSERT_EQ(retrieveText(note, &tuple, &asText), 1);
  EXPECT_EQ(std::basic_string<C>(second.data()), text);

  // Through the Value overload in, the Text overload out.
  Value<C> again{};
  again.string = {static_cast<int>(given.size()), given.data()};
  ASSERT_EQ(e.ValueAssign(note, &tuple, &again), 1);
  ASSERT_EQ(e.ValueResetHandle(note), 1);
  std::vector<C> third(static_cast<size_t>(room), C{'#'});
  // One row with the same room, read back through the Text overload of ValueNextMulti.
  Text<C> rows[1] = {{room, third.data()}};
  int count = 1;
  int delivered = 0;
  // Note has one index, so delivered receives that single element, which must be the tuple that
  // was assigned.
  ASSERT_EQ(nextMultiText(note, &count, &delivered, rows), 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(delivered, tuple);
  EXPECT_EQ(std::basic_string<C>(third.data()), text);
}

TEST_F(ValuesTest, TextsRoundTripThroughBothOverloadsInBothForms) {
  const int note = handle(L"Note");
  std::wstring longText;
  // 5000 units cycling a to z, far longer than any small fixed buffer.
  for (int i = 0; i < 5000; ++i) longText.push_back(static_cast<wchar_t>(L'a' + i % 26));
  const std::wstring wideTexts[] = {L"Gr\u00FCezi \u20AC", L"", longText};
  for (const std::wstring& text : wideTexts) {
    SCOPED_TRACE("W form, " + std::to_string(text.size()) + " units");
    // Emptying first makes the assigned row the only one, so ValueNextMulti with count 1 reads
    // exactly it.
    ASSERT_EQ(w.IdentifierEmpty(note), 1);
    roundTripText(lib, w, "W", note, berlin, text);
  }
  // The literal is split because a hex escape takes every following hex digit, and "e" is one; the
  // split keeps \xFC a single byte.
  const std::string narrowTexts[] = {
      "Gr\xFC"
      "ezi",
      "", std::string(5000, 'n')};
  for (const std::string& text : narrowTexts) {
    SCOPED_TRACE("A form, " + std::to_string(text.size()) + " bytes");
    ASSERT_EQ(w.IdentifierEmpty(note), 1);
    roundTripText(lib, a, "A", note, berlin, text);
  }
}

TEST_F(ValuesTest, RowsComeInAscendingElementNumberOrderPositionByPosition) {
  // Element numbers follow creation (m, a, z), not label order.
  const int letters = handle(L"Letters");
  // Element numbers grow with creation, so m < a < z even though a comes first by label.
  const int m = addElement(letters, L"m");
  const int al = addElement(letters, L"a");
  const int z = addElement(letters, L"z");
  ASSERT_LT(m, al);
  ASSERT_LT(al, z);
  const int score = handle(L"Score");
  // (z, p2) = 1 is assigned first, so the order of assignment also differs from the order of
  // delivery.
  int first[] = {z, p2};
  Value<wchar_t> value{};
  value.real = 1;
  ASSERT_EQ(w.ValueAssign(score, first, &value), 1);
  // The four rows are (a, p1) = 2, (m, p2) = 3, (z, p1) = 4 and (m, p1) = 5.
  int tuples[] = {al, p1, m, p2, z, p1, m, p1};
  Value<wchar_t> values[4]{};
  for (int i = 0; i < 4; ++i) values[i].real = 2 + i;
  ASSERT_EQ(w.ValueAssignMulti(score, 4, tuples, values), 1);

  // Rows are sorted by the first element's number, then the second: m before a before z, and p1
  // before p2.
  const std::vector<Row> expected = {{{m, p1}, 5}, {{m, p2}, 3}, {{al, p1}, 2}, {{z, p1}, 4}, {{z, p2}, 1}};
  EXPECT_EQ(rows(score, 2), expected);

  // Capacity 2: the counts 2, 2, 1, then 0 with status 1, and 0 again.
  ASSERT_EQ(w.ValueResetHandle(score), 1);
  std::vector<Row> delivered;
  std::vector<int> counts;
  // Five rows at capacity 2 give counts 2, 2 and 1. After that, ValueNextMulti keeps returning
  // status 1 with count 0, unlike ValueNext.
  for (int call = 0; call < 5; ++call) {
    int count = 2;
    // Two rows of two elements each fill four ints.
    int got[4] = {};
    Value<wchar_t> read[2]{};
    ASSERT_EQ(w.ValueNextMulti(score, &count, got, read), 1) << "call " << call;
    counts.push_back(count);
    for (int row = 0; row < count; ++row)
      delivered.push_back({{got[2 * row], got[2 * row + 1]}, read[row].real});
  }
  EXPECT_EQ(counts, (std::vector<int>{2, 2, 1, 0, 0}));
  EXPECT_EQ(delivered, expected);

  // One by one, then 145 past the end.
  ASSERT_EQ(w.ValueResetHandle(score), 1);
  std::vector<Row> oneByOne;
  for (size_t row = 0; row < expected.size(); ++row) {
    int got[2] = {};
    Value<wchar_t> read{};
    ASSERT_EQ(w.ValueNext(score, got, &read), 1);
    oneByOne.push_back({{got[0], got[1]}, read.real});
  }
  EXPECT_EQ(oneByOne, expected);
  // Past the end, ValueNext returns 0 with code 145, unlike ValueNextMulti above.
  int got[2] = {kCanary, kCanary};
  EXPECT_EQ(w.ValueNext(score, got, &value), 0);
  EXPECT_EQ(lastError().code, 145);

  // A set's rows are its elements in number order, each with 1.
  const std::vector<Row> letterRows = {{{m}, 1}, {{al}, 1}, {{z}, 1}};
  // Reading a set gives one row per element, in number order, each with value 1.
  EXPECT_EQ(rows(letters, 1), letterRows);
}

TEST_F(ValuesTest, RowsOfASubsetFollowElementNumbersNotTheOrderElementsJoinedIt) {
  const int bigCities = handle(L"BigCities");
  int at = amsterdam;
  Value<wchar_t> one{};
  one.integer = 1;
  // Assigning 1 to the subset adds Amsterdam. Its ordinal of 3 shows it joined after the two
  // existing members.
  ASSERT_EQ(w.ValueAssign(bigCities, &at, &one), 1);
  int ordinal = 0;
  ASSERT_EQ(w.SetElementToOrdinal(bigCities, amsterdam, &ordinal), 1);
  EXPECT_EQ(ordinal, 3) << "Amsterdam joined last";
  const int pop = handle(L"Pop");
  Value<wchar_t> value{};
  value.real = 0.8;
  ASSERT_EQ(w.ValueAssign(pop, &at, &value), 1);
  int z = zurich;
  value.real = 0.4;
  ASSERT_EQ(w.ValueAssign(pop, &z, &value), 1);
  // Pop's rows follow element numbers (Zurich, Amsterdam, Berlin), not the order of joining.
  // Berlin's 3.7 is already there.
  EXPECT_EQ(rows(pop, 1), (std::vector<Row>{{{zurich}, 0.4}, {{amsterdam}, 0.8}, {{berlin}, 3.7}}));
  EXPECT_EQ(rows(bigCities, 1), (std::vector<Row>{{{zurich}, 1}, {{amsterdam}, 1}, {{berlin}, 1}}));
}

TEST_F(ValuesTest, CountZeroMultiCallsSucceedAndChangeNothing) {
  const int price = handle(L"Price");
  const int bigCities = handle(L"BigCities");
  // At least one Price row is required, since each call's check compares against the first row.
  const std::vector<Row> priceRows = rows(price, 2);
  ASSERT_FALSE(priceRows.empty());
  const int priceVersion = version(price);
  const int citiesCard = card(cities);
  const int bigCard = card(bigCities);

  struct Call {
    const char* name;
    std::function<int()> run;
  };
  // Each call gets count 0 with null pointers and must succeed without dereferencing them.
  const Call calls[] = {
      {"ValueAssignMulti", [&] { return w.ValueAssignMulti(price, 0, nullptr, nullptr); }},
      {"ValueAssignMulti (A)", [&] { return a.ValueAssignMulti(price, 0, nullptr, nullptr); }},
      {"SetAddElementMulti", [&] { return w.SetAddElementMulti(bigCities, 0, nullptr); }},
      {"SetAddElementRecursiveMulti", [&] { return w.SetAddElementRecursiveMulti(bigCities, 0, nullptr); }},
      {"SetDeleteElementMulti", [&] { return w.SetDeleteElementMulti(cities, 0, nullptr); }},
      {"ValueNextMulti",
       [&] {
         int count = 0;
         const int status = w.ValueNextMulti(price, &count, nullptr, nullptr);
         EXPECT_EQ(count, 0);
         return status;
       }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    // The read position is reset before each call, so the check below expects the first row.
    ASSERT_EQ(w.ValueResetHandle(price), 1);
    EXPECT_EQ(call.run(), 1);
    // After a success, lastError reports code 0.
    EXPECT_EQ(lastError().code, 0);
    EXPECT_EQ(version(price), priceVersion);
    EXPECT_EQ(card(cities), citiesCard);
    EXPECT_EQ(card(bigCities), bigCard);
    // A count-0 read does not advance: the next read starts at the first row.
    int count = 1;
    int tuple[2] = {};
    Value<wchar_t> value{};
    ASSERT_EQ(w.ValueNextMulti(price, &count, tuple, &value), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ((Row{{tuple[0], tuple[1]}, value.real}), priceRows.front());
  }
}

TEST_F(ValuesTest, MissingValuesReadAsTheDefaultAndAssigningTheDefaultRemovesTheValue) {
  const int price = handle(L"Price");
  // (Zurich, p2) has no stored row at first, so the read gives Price's default, 0.
  int tuple[] = {zurich, p2};
  Value<wchar_t> value = patterned<wchar_t>();
  ASSERT_EQ(w.ValueRetrieve(price, tuple, &value), 1);
  EXPECT_EQ(value.real, 0.0);
  const int before = card(price);
  value.real = 9;
  // A non-default value adds one row.
  ASSERT_EQ(w.ValueAssign(price, tuple, &value), 1);
  EXPECT_EQ(card(price), before + 1);
  value.real = 0;
  // Assigning the default 0 removes the row, so the cardinality drops back.
  ASSERT_EQ(w.ValueAssign(price, tuple, &value), 1);
  EXPECT_EQ(card(price), before);

  const int note = handle(L"Note");
  // Note has no value at Zurich, so its default text "none" is copied into this buffer.
  wchar_t text[16] = {};
  Value<wchar_t> textValue{};
  textValue.string = {16, text};
  int at = zurich;
  ASSERT_EQ(w.ValueRetrieve(note, &at, &textValue), 1);
  EXPECT_EQ(std::wstring(text), L"none");
  wchar_t def[16] = {};
  Value<wchar_t> defaultValue{};
  defaultValue.string = {16, def};
  // AttributeDefault replaces string.text with the engine's own pointer instead of filling def.
  // The length 5 counts "none" plus the terminator.
  ASSERT_EQ(w.AttributeDefault(note, &defaultValue), 1);
  ASSERT_NE(defaultValue.string.text, nullptr);
  EXPECT_NE(defaultValue.string.text, def) << "the default is the engine's own text";
  EXPECT_EQ(std::wstring(defaultValue.string.text), L"none");
  EXPECT_EQ(defaultValue.string.length, 5);
  char narrowDefault[16] = {};
  Value<char> narrowValue{};
  narrowValue.string = {16, narrowDefault};
  ASSERT_EQ(a.AttributeDefault(note, &narrowValue), 1);
  ASSERT_NE(narrowValue.string.text, nullptr);
  EXPECT_EQ(std::string(narrowValue.string.text), "none");
}

TEST_F(ValuesTest, DataVersionChangesWithEveryChangeAndEmptyRemovesEverything) {
  const int price = handle(L"Price");
  const int bigCities = handle(L"BigCities");
  struct Change {
    const char* name;
    int handle;
    std::function<int()> run;
  };
  int tuple[] = {amsterdam, p1};
  int city = amsterdam;
  // The order matters. The set steps add Amsterdam, delete it, then add it again before emptying.
  // Both IdentifierEmpty steps leave Price and BigCities with no rows for the checks after the
  // loop.
  const Change changes[] = {
      {"ValueAssign", price,
       [&] {
         Value<wchar_t> v{};
         v.real = 4;
         return w.ValueAssign(price, tuple, &v);
       }},
      {"ValueAssign of another value", price,
       [&] {
         Value<wchar_t> v{};
         v.real = 5;
         return w.ValueAssign(price, tuple, &v);
       }},
      {"ValueAssignMulti", price,
       [&] {
         Value<wchar_t> v{};
         v.real = 6;
         return w.ValueAssignMulti(price, 1, tuple, &v);
       }},
      {"IdentifierEmpty", price, [&] { return w.IdentifierEmpty(price); }},
      {"set value 1", bigCities,
       [&] {
         Value<wchar_t> v{};
         v.integer = 1;
         return w.ValueAssign(bigCities, &city, &v);
       }},
      {"SetDeleteElement", bigCities, [&] { return w.SetDeleteElement(bigCities, amsterdam); }},
      {"SetAddElementMulti", bigCities, [&] { return w.SetAddElementMulti(bigCities, 1, &city); }},
      {"IdentifierEmpty of a set", bigCities, [&] { return w.IdentifierEmpty(bigCities); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const int before = version(change.handle);
    ASSERT_EQ(change.run(), 1);
    // Every change, including assigning a different value to a row that already exists, must give
    // a new version.
    EXPECT_NE(version(change.handle), before);
  }
  EXPECT_EQ(card(price), 0);
  EXPECT_TRUE(rows(price, 2).empty());
  EXPECT_EQ(card(bigCities), 0);
  // Cities still has its three elements after its subset BigCities is emptied.
  EXPECT_EQ(card(cities), 3) << "emptying a subset leaves its root alone";
}

}  // namespace
}  // namespace enginetest
