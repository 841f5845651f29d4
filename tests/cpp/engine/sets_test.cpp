// Set elements: numbering shared with subsets, adding and removing (by value too), read-only
// sets and calendars.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Caches Cities, its subset BigCities and the numbers of Cities' three elements in file order,
// which the tests below rely on.
class SetsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    cities = handle(L"Cities");
    bigCities = handle(L"BigCities");
    zurich = element(cities, L"Zurich");
    amsterdam = element(cities, L"Amsterdam");
    berlin = element(cities, L"Berlin");
  }

  // Reads names by ordinal from 1 to card(set) through 300-unit buffers, giving the labels in
  // ordinal order. A set with card 0 gives an empty vector.
  std::vector<std::wstring> labels(int set) {
    std::vector<std::wstring> all;
    const int count = card(set);
    for (int ordinal = 1; ordinal <= count; ++ordinal) {
      wchar_t name[300] = {};
      Value<wchar_t> record{};
      record.string = {300, name};
      EXPECT_EQ(w.SetOrdinalToName(set, ordinal, &record), 1);
      all.emplace_back(name);
    }
    return all;
  }

  int cities = 0, bigCities = 0, zurich = 0, amsterdam = 0, berlin = 0;
};

// Element numbers come from the root set: Zurich 1, Amsterdam 2, Berlin 3. Berlin keeps number 3
// in BigCities and in the indices c and bc, while a label outside the subset gives 0.
TEST_F(SetsTest, ElementsAreNumberedPerRootSetInFileOrderAndSharedWithSubsetsAndIndices) {
  EXPECT_EQ(zurich, 1);
  EXPECT_EQ(amsterdam, 2);
  EXPECT_EQ(berlin, 3);
  EXPECT_EQ(element(bigCities, L"Berlin"), berlin);
  EXPECT_EQ(element(bigCities, L"Amsterdam"), 0) << "not in the subset";
  const int index = handle(L"c");
  EXPECT_EQ(element(index, L"Amsterdam"), amsterdam);
  const int subsetIndex = handle(L"bc");
  EXPECT_EQ(element(subsetIndex, L"Zurich"), zurich);
  EXPECT_EQ(labels(bigCities), (std::vector<std::wstring>{L"Zurich", L"Berlin"}));
  int ordinal = 0;
  // Ordinals are per set: Berlin is number 3 but ordinal 2 in BigCities, whose members are Zurich
  // then Berlin.
  ASSERT_EQ(w.SetElementToOrdinal(bigCities, berlin, &ordinal), 1);
  EXPECT_EQ(ordinal, 2);
  int number = 0;
  ASSERT_EQ(w.SetOrdinalToElement(bigCities, 2, &number), 1);
  EXPECT_EQ(number, berlin);
  ASSERT_EQ(w.SetNameToOrdinal(cities, L"Berlin", &ordinal), 1);
  EXPECT_EQ(ordinal, 3);
}

TEST_F(SetsTest, ElementNumberCreatesOnlyWhenAllowedAndAddsToTheSetsAbove) {
  struct Lookup {
    const char* name;
    int set;
    const wchar_t* label;
    int allowCreate;
    bool expectCreated;
  };
  // The steps run in order and depend on each other. The fourth creates Geneva through the subset,
  // so the fifth finds it in the root without creating it.
  const Lookup lookups[] = {
      {"existing, no create", cities, L"Berlin", 0, false},
      {"existing, create allowed", cities, L"Berlin", 1, false},
      {"missing, no create", cities, L"Geneva", 0, false},
      {"missing, create in a subset", bigCities, L"Geneva", 1, true},
      {"now existing in the root", cities, L"Geneva", 0, false},
  };
  for (const Lookup& lookup : lookups) {
    SCOPED_TRACE(lookup.name);
    int number = kCanary;
    int created = kCanary;
    // The root's cardinality is taken before each call, so it may grow by one only in the step
    // that creates.
    const int rootCard = card(cities);
    ASSERT_EQ(w.SetElementNumber(lookup.set, lookup.label, lookup.allowCreate, &number, &created), 1);
    EXPECT_EQ(created, lookup.expectCreated ? 1 : 0);
    EXPECT_EQ(card(cities), rootCard + (lookup.expectCreated ? 1 : 0));
    // The number written always matches the root's number for the label, and that number is 0
    // while the label is missing.
    EXPECT_EQ(number, element(cities, lookup.label));
  }
  // Geneva gets the next number after the file's three elements and belongs to both the subset and
  // the root.
  EXPECT_EQ(element(cities, L"Geneva"), 4);
  EXPECT_EQ(element(bigCities, L"Geneva"), 4);

  // SetNameToElement only looks up.
  int found = kCanary;
  ASSERT_EQ(w.SetNameToElement(cities, L"Oslo", &found), 1);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(card(cities), 4);

  // Numbers stay with their label for the project's life.
  ASSERT_EQ(w.SetDeleteElement(cities, amsterdam), 1);
  EXPECT_EQ(element(cities, L"Amsterdam"), 0);
  EXPECT_EQ(addElement(cities, L"Amsterdam"), amsterdam);

  // Labels of 255 units are fine.
  const std::wstring longest(255, L'q');
  const int number = addElement(cities, longest);
  EXPECT_NE(number, 0);
  EXPECT_EQ(elementName(cities, number), longest);
}

// A plain add to a subset is refused, writes nothing and leaves the root unchanged when the root
// lacks the label. It is accepted when the root already has it. The recursive form adds Lima to
// both with one number, and new subset members come after the existing ones.
TEST_F(SetsTest, AddingToASubsetNeedsTheSupersetUnlessRecursive) {
  int number = kCanary;
  EXPECT_EQ(w.SetAddElement(bigCities, L"Lima", &number), 0);
  EXPECT_NE(lastError().code, 0);
  EXPECT_EQ(number, kCanary);
  EXPECT_EQ(element(cities, L"Lima"), 0);

  ASSERT_EQ(w.SetAddElement(bigCities, L"Amsterdam", &number), 1);
  EXPECT_EQ(number, amsterdam);
  ASSERT_EQ(w.SetAddElementRecursive(bigCities, L"Lima", &number), 1);
  EXPECT_EQ(element(cities, L"Lima"), number);
  EXPECT_EQ(element(bigCities, L"Lima"), number);
  EXPECT_EQ(labels(bigCities), (std::vector<std::wstring>{L"Zurich", L"Berlin", L"Amsterdam", L"Lima"}));
}

// BigCities is read as a 0/1 set value: assigning 1 adds the element and 0 removes it. Pop is
// checked to have one value at first.
TEST_F(SetsTest, SetValuesOfOneAddAndZeroRemoveElements) {
  const int pop = handle(L"Pop");
  ASSERT_EQ(card(pop), 1);
  struct Step {
    const char* name;
    int element;
    int64_t value;
    std::vector<std::wstring> members;
  };
  // Each "again" step repeats the previous one and must change nothing: adding a present member or
  // removing an absent one is a no-op. Reading back gives the assigned 0 or 1.
  const Step steps[] = {
      {"add Amsterdam", amsterdam, 1, {L"Zurich", L"Berlin", L"Amsterdam"}},
      {"add Amsterdam again", amsterdam, 1, {L"Zurich", L"Berlin", L"Amsterdam"}},
      {"remove Zurich", zurich, 0, {L"Berlin", L"Amsterdam"}},
      {"remove Zurich again", zurich, 0, {L"Berlin", L"Amsterdam"}},
      {"remove Berlin", berlin, 0, {L"Amsterdam"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    int tuple = step.element;
    Value<wchar_t> value{};
    value.integer = step.value;
    ASSERT_EQ(w.ValueAssign(bigCities, &tuple, &value), 1);
    EXPECT_EQ(labels(bigCities), step.members);
    Value<wchar_t> read{};
    read.integer = kCanary;
    ASSERT_EQ(w.ValueRetrieve(bigCities, &tuple, &read), 1);
    EXPECT_EQ(read.integer, step.value);
  }
  EXPECT_EQ(card(cities), 3) << "the root keeps its elements";
  // Pop's only value was at Berlin, so dropping Berlin from the subset leaves Pop with no values.
  EXPECT_EQ(card(pop), 0) << "removing Berlin from the subset removes Pop's value at Berlin";

  // Re-adding Zurich and Berlin puts them after Amsterdam, in the order given, not back in their
  // root order.
  int tuples[] = {zurich, berlin};
  Value<wchar_t> ones[2]{};
  ones[0].integer = 1;
  ones[1].integer = 1;
  ASSERT_EQ(w.ValueAssignMulti(bigCities, 2, tuples, ones), 1);
  EXPECT_EQ(labels(bigCities), (std::vector<std::wstring>{L"Amsterdam", L"Zurich", L"Berlin"}));
}

// Fixed refuses anything that would change its members with code 15, while calls that ask only for
// a present label succeed with created 0. The cardinality stays 2.
TEST_F(SetsTest, ReadOnlySetsRefuseNewElementsButAcceptPresentOnes) {
  const int fixed = handle(L"Fixed");
  const int x = element(fixed, L"x");
  ASSERT_NE(x, 0);
  int number = kCanary;
  int created = kCanary;
  EXPECT_EQ(w.SetElementNumber(fixed, L"z", 1, &number, &created), 0);
  EXPECT_EQ(lastError().code, 15);
  EXPECT_EQ(number, 0) << "a refused create writes element 0";
  ASSERT_EQ(w.SetElementNumber(fixed, L"x", 1, &number, &created), 1);
  EXPECT_EQ(number, x);
  EXPECT_EQ(created, 0);
  ASSERT_EQ(w.SetAddElementRecursive(fixed, L"x", &number), 1);
  EXPECT_EQ(number, x);
  int tuple = x;
  // A zero-initialized value has integer 0, so this assignment asks to remove x.
  Value<wchar_t> zero{};
  EXPECT_EQ(w.ValueAssign(fixed, &tuple, &zero), 0);
  EXPECT_EQ(lastError().code, 15);
  EXPECT_EQ(card(fixed), 2);
}

// Days and its index d are calendars holding four consecutive days around 1970-01-01, and Cities
// is not a calendar.
TEST_F(SetsTest, CalendarsMapElementsToUtcDatesAlsoBefore1970) {
  const int days = handle(L"Days");
  const int index = handle(L"d");
  EXPECT_NE(w.SetIsCalendar(days), 0);
  EXPECT_NE(w.SetIsCalendar(index), 0);
  EXPECT_EQ(w.SetIsCalendar(cities), 0);
  EXPECT_EQ(card(days), 4);
  EXPECT_EQ(labels(days),
            (std::vector<std::wstring>{L"1969-12-30", L"1969-12-31", L"1970-01-01", L"1970-01-02"}));

  struct Date {
    int year, month, day, hour, minute, second;
    bool operator==(const Date&) const = default;
  };
  for (int number = 1; number <= 4; ++number) {
    SCOPED_TRACE(number);
    Date date{};
    ASSERT_EQ(w.SetElementToDate(index, number, &date.year, &date.month, &date.day, &date.hour, &date.minute,
                                 &date.second),
              1);
    // Numbers 1 and 2 map to 1969-12-30 and 31 (29 + number), and 3 and 4 to 1970-01-01 and 02
    // (number - 2), always at midnight UTC. For example, number 3 gives 1970-01-01 00:00:00.
    const Date expected =
        number <= 2 ? Date{1969, 12, 29 + number, 0, 0, 0} : Date{1970, 1, number - 2, 0, 0, 0};
    EXPECT_TRUE(date == expected) << date.year << "-" << date.month << "-" << date.day << " " << date.hour;
    int back = kCanary;
    // The date read through the index is mapped back through the set itself and must return the
    // same number.
    ASSERT_EQ(w.SetDateToElement(days, date.year, date.month, date.day, 0, 0, 0, &back), 1);
    EXPECT_EQ(back, number);
  }

  // The cases are a noon time on a calendar day, the day after the last, the day before the first,
  // month 13 and February 30. Each fails with code 40 and writes 0.
  const Date notInCalendar[] = {{1970, 1, 1, 12, 0, 0},
                                {1970, 1, 3, 0, 0, 0},
                                {1969, 12, 29, 0, 0, 0},
                                {1970, 13, 1, 0, 0, 0},
                                {1970, 2, 30, 0, 0, 0}};
  for (const Date& date : notInCalendar) {
    SCOPED_TRACE(std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
                 std::to_string(date.day) + " " + std::to_string(date.hour));
    int number = kCanary;
    EXPECT_EQ(w.SetDateToElement(days, date.year, date.month, date.day, date.hour, date.minute, date.second,
                                 &number),
              0);
    EXPECT_EQ(lastError().code, 40);
    EXPECT_EQ(number, 0);
  }

  int number = kCanary;
  int created = kCanary;
  // A calendar also refuses creating a new element through SetElementNumber, with the read-only
  // code 15.
  EXPECT_EQ(w.SetElementNumber(days, L"1970-01-03", 1, &number, &created), 0);
  EXPECT_EQ(lastError().code, 15);
}

}  // namespace
}  // namespace enginetest
