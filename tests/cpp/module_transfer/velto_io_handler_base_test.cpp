#include "module/transfer/velto_io_handler_base.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "module/transfer/engine_text.h"
#include "standin_project.h"

namespace {

using rezezez_ado::CalendarDate;
using rezezez_ado::EngineString;
using rezezez_ado::storageOfHandle;
using rezezez_ado::VeltoIOHandlerBase;
using standin_test::widen;

// Lengths far above the 16 units nameOf starts read_engine_text with, so a whole name can only
// come back from a read larger than that first offer.
const std::string kLongParameter(3000, 'P');
const std::string kLongSet(1500, 'L');
const std::string kLongMessage(1023, 'm');  // the longest text the engine records

// Wraps text in double quotes so a generated name can be spliced into the JSON as a string
// literal.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Plain sets (one read-only), a daily, an hourly and a pre-1970 calendar with a subset and
// indices, identifiers of every kind over them, and names longer than the first buffer offered.
std::string projectJson() {
  // The long set name appears twice, once as a set and once as the range of eplong, so
  // rangeSetName must return 1500 units whole.
  return R"({"roots": [{"name": "M", "kind": "container", "children": [
    {"name": "S", "kind": "set", "elements": ["a", "b", "c"], "children": [{"name": "s", "kind": "index"}]},
    {"name": "SSub", "kind": "set", "subset_of": "S", "elements": ["b"]},
    {"name": "RO", "kind": "set", "elements": ["x"], "readonly": true},
    {"name": "Days", "kind": "calendar", "begin": "2024-01-01", "end": "2024-01-10", "unit": "day",
     "children": [{"name": "d", "kind": "index"}]},
    {"name": "DaysSub", "kind": "set", "subset_of": "Days", "elements": ["2024-01-02", "2024-01-03"],
     "children": [{"name": "ds", "kind": "index"}]},
    {"name": "Hours", "kind": "calendar", "begin": "2024-03-01 00:00", "end": "2024-03-02 00:00", "unit": "hour"},
    {"name": "Old", "kind": "calendar", "begin": "1960-05-01", "end": "1970-01-05", "unit": "day"},
    {"name": )" +
         quoted(kLongSet) + R"(, "kind": "set", "elements": ["u"]},
    {"name": "p", "kind": "parameter", "index": ["s"], "data": [[["a"], 1.5]]},
    {"name": "pi", "kind": "parameter", "index": ["s", "d"], "storage": "integer"},
    {"name": "pb", "kind": "parameter", "index": ["s"], "storage": "binary"},
    {"name": "scalar", "kind": "parameter"},
    {"name": "v", "kind": "variable", "index": ["s"]},
    {"name": "str", "kind": "string_parameter", "index": ["s"]},
    {"name": "ep", "kind": "element_parameter", "index": ["s"], "range": "Days"},
    {"name": "epsub", "kind": "element_parameter", "index": ["s"], "range": "DaysSub"},
    {"name": "eps", "kind": "element_parameter", "index": ["s"], "range": "S"},
    {"name": "eplong", "kind": "element_parameter", "range": )" +
         quoted(kLongSet) + R"(},
    {"name": )" +
         quoted(kLongParameter) + R"(, "kind": "parameter", "index": ["s"]}
  ]}]})";
}

class HandleBaseTest : public transfer_test::StandInProject {
 protected:
  void SetUp() override {
    StandInProject::SetUp();
    open(projectJson());
  }

  // The name of any handle, whole.
  std::wstring nameOf(int handle) {
    // read_engine_text gets a starting size of 16, a call that fills an EngineString from
    // AttributeName, and a predicate that treats status 1 as success.
    return rezezez_ado::read_engine_text(
        16, [&](EngineString& text) { return engine().AttributeName(handle, &text); },
        [](int status) { return status == 1; });
  }

  // A handle of the test's own (as a caller of the view constructor holds one).
  int createOwnHandle(const std::string& name) {
    int handle = 0;
    // Null domain arguments and flags 0; a status other than 1 fails the test and names the
    // identifier.
    EXPECT_EQ(engine().IdentifierHandleCreate(widen(name).c_str(), nullptr, nullptr, 0, &handle), 1) << name;
    return handle;
  }
};

TEST_F(HandleBaseTest, ReadsTheAttributesOfEveryKind) {
  struct Case {
    const char* name;
    int type;
    int storage;
    int storageOfHandle;
    int dimension;
    bool setLike;
  };
  // storageType and storageOfHandle can disagree (S expects 2 and 3, pi 2 and 2, p 1 and 1), so
  // both are checked on every row; pi, indexed by s and d, is the only two-dimensional case.
  const Case cases[] = {
      {"S", 1, 2, 3, 1, true},     {"DaysSub", 2, 2, 3, 1, true},  {"s", 60, 2, 3, 1, true},
      {"Days", 1, 2, 3, 1, true},  {"p", 30, 1, 1, 1, false},      {"pi", 30, 2, 2, 2, false},
      {"pb", 30, 2, 3, 1, false},  {"scalar", 30, 1, 1, 0, false}, {"v", 40, 1, 1, 1, false},
      {"str", 32, 4, 4, 1, false}, {"ep", 31, 2, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VeltoIOHandlerBase base(widen(c.name), nullptr, 0);
    ASSERT_NE(base.handle(), 0);
    EXPECT_EQ(base.identifierType(), c.type);
    EXPECT_EQ(base.storageType(), c.storage);
    EXPECT_EQ(storageOfHandle(base.handle()), c.storageOfHandle);
    EXPECT_EQ(base.dimension(), c.dimension);
    // With no slicing given, the sliced dimension equals the declared one and the slicing vector
    // is 32 zeros.
    EXPECT_EQ(base.slicedDimension(), c.dimension);
    EXPECT_EQ(base.slicing(), std::vector<int>(32, 0));
    EXPECT_EQ(base.isSetLike(), c.setLike);
    EXPECT_EQ(base.name(), widen(c.name));
  }
}

TEST_F(HandleBaseTest, CreatesItsHandleWithTheFlagsAndDeletesIt) {
  const int baseline = liveIdentifierHandles();
  {
    // The flags given to the name constructor reach the handle the engine creates.
    VeltoIOHandlerBase base(L"p", nullptr, 0x48);
    EXPECT_EQ(liveIdentifierHandles(), baseline + 1);
    EXPECT_EQ(hooks().handleFlags(base.handle()), std::optional<int>(0x48));
  }
  // Leaving the scope deletes the one handle the object created.
  EXPECT_EQ(liveIdentifierHandles(), baseline);
  // A successful create never asks the engine for its last error.
  EXPECT_EQ(calls("VeltoAPILastErrorW"), 0);
}

TEST_F(HandleBaseTest, BadNameLeavesAnEmptyObjectWithoutThrowing) {
  std::optional<VeltoIOHandlerBase> base;
  // An unknown name must not throw; every query on the object then answers zero, false or empty,
  // while name() keeps the text it was given.
  ASSERT_NO_THROW(base.emplace(L"nosuch", nullptr, 0));
  EXPECT_EQ(base->handle(), 0);
  EXPECT_EQ(base->identifierType(), 0);
  EXPECT_EQ(base->storageType(), 0);
  EXPECT_EQ(base->dimension(), 0);
  EXPECT_EQ(base->slicedDimension(), 0);
  EXPECT_EQ(base->name(), L"nosuch");
  EXPECT_FALSE(base->isReadOnly());
  EXPECT_FALSE(base->isCalendar());
  EXPECT_EQ(base->rangeSetName(), L"");
  // One last-error query comes from the failed create; isCalendar never reaches the engine with
  // handle 0, and reset deletes nothing since no handle was owned.
  EXPECT_EQ(calls("VeltoAPILastErrorW"), 1);
  EXPECT_EQ(calls("VeltoSetIsCalendar"), 0);
  base.reset();
  EXPECT_EQ(calls("VeltoIdentifierHandleDelete"), 0);
}

// A failed create counts only when the engine reports an error code; a failed one keeps the handle.
TEST_F(HandleBaseTest, CreateHandleAsksTheLastErrorOnFailure) {
  struct Case {
    const char* label;
    int code;
    std::string message;
    bool result;
  };
  // Codes 11 and 7 make createHandle return false; code 0 returns true even though the create
  // failed. The 1023-unit message is the longest the engine records.
  const Case cases[] = {
      {"error code", 11, "unknown\nsecond line", false},
      {"longest message", 7, kLongMessage, false},
      {"no error code", 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VeltoIOHandlerBase base(L"p", nullptr, 0x48);
    const int before = base.handle();
    const long long asked = calls("VeltoAPILastErrorW");
    // Makes the next VeltoIdentifierHandleCreate fail with this case's code and message.
    hooks().injectFault("VeltoIdentifierHandleCreate", 0, 1, 0, c.code, c.message.c_str());
    EXPECT_EQ(base.createHandle(nullptr, nullptr, 0x48), c.result);
    // In all three cases, including the one that returns true, the handle from construction
    // survives.
    EXPECT_EQ(base.handle(), before);
    // Each failed create asks for the last error exactly once.
    EXPECT_EQ(calls("VeltoAPILastErrorW"), asked + 1);
  }
}

// A second createHandle deletes the first handle (its flags are gone) before keeping the new one,
// so the live count rises by only one.
TEST_F(HandleBaseTest, ANewHandleReplacesTheOwnedOne) {
  const int baseline = liveIdentifierHandles();
  VeltoIOHandlerBase base(L"p", nullptr, 0);
  const int first = base.handle();
  ASSERT_TRUE(base.createHandle(nullptr, nullptr, 0x48));
  EXPECT_NE(base.handle(), first);
  EXPECT_EQ(hooks().handleFlags(first), std::nullopt);
  EXPECT_EQ(hooks().handleFlags(base.handle()), std::optional<int>(0x48));
  EXPECT_EQ(liveIdentifierHandles(), baseline + 1);
}

// With flags 0 the handle constructor only views the caller's handle. Destruction deletes nothing,
// and the final delete returning 1 shows the handle is still live.
TEST_F(HandleBaseTest, AViewOfAHandleDeletesNothing) {
  const int handle = createOwnHandle("p");
  const int baseline = liveIdentifierHandles();
  {
    VeltoIOHandlerBase view(handle, nullptr, 0);
    EXPECT_EQ(view.handle(), handle);
    EXPECT_EQ(view.identifierType(), 30);
    EXPECT_EQ(view.slicedDimension(), 1);
    EXPECT_EQ(view.name(), L"p");
    EXPECT_EQ(liveIdentifierHandles(), baseline);
  }
  EXPECT_EQ(liveIdentifierHandles(), baseline);
  EXPECT_EQ(calls("VeltoIdentifierHandleDelete"), 0);
  EXPECT_EQ(engine().IdentifierHandleDelete(handle), 1);
}

// With nonzero flags the handle constructor makes a handle of its own on the same identifier and
// with those flags. That new handle is deleted with the object, while the caller's handle is left
// intact.
TEST_F(HandleBaseTest, HandleWithFlagsGetsAnOwnedHandleOnTheSameIdentifier) {
  const int handle = createOwnHandle("pi");
  const int baseline = liveIdentifierHandles();
  {
    VeltoIOHandlerBase base(handle, nullptr, 0x48);
    EXPECT_NE(base.handle(), handle);
    EXPECT_EQ(nameOf(base.handle()), L"pi");
    EXPECT_EQ(hooks().handleFlags(base.handle()), std::optional<int>(0x48));
    EXPECT_EQ(base.identifierType(), 30);
    EXPECT_EQ(base.dimension(), 2);
    // The call domain's handles are gone once the handle is made.
    EXPECT_EQ(liveIdentifierHandles(), baseline + 1);
  }
  EXPECT_EQ(liveIdentifierHandles(), baseline);
  EXPECT_NE(hooks().handleFlags(handle), std::nullopt);
  EXPECT_EQ(engine().IdentifierHandleDelete(handle), 1);
}

// Handle 0 yields an empty object without any attribute, create or name call reaching the engine.
TEST_F(HandleBaseTest, HandleZeroGivesAnEmptyObjectWithoutACall) {
  VeltoIOHandlerBase base(0, nullptr, 0x48);
  EXPECT_EQ(base.handle(), 0);
  EXPECT_EQ(base.identifierType(), 0);
  EXPECT_EQ(base.name(), L"");
  EXPECT_EQ(
      calls("VeltoAttributeType") + calls("VeltoIdentifierHandleCreateW") + calls("VeltoAttributeNameW"), 0);
}

TEST_F(HandleBaseTest, NameIsFetchedWholeWhenNotGiven) {
  // Both a one-unit name and the 3000-unit name must come back whole from the engine.
  for (const std::string& name : {std::string("p"), kLongParameter}) {
    SCOPED_TRACE(name.size());
    const int handle = createOwnHandle(name);
    {
      VeltoIOHandlerBase view(handle, nullptr, 0);
      EXPECT_EQ(view.name(), widen(name));
    }
    engine().IdentifierHandleDelete(handle);
  }
}

// The failed query returns empty without being remembered, so the next call asks again and gets
// the name.
TEST_F(HandleBaseTest, AFailedNameQueryIsAskedAgain) {
  const int handle = createOwnHandle("p");
  {
    VeltoIOHandlerBase view(handle, nullptr, 0);
    hooks().injectFault("VeltoAttributeName", 0, 1, 0, 10, "not live");
    EXPECT_EQ(view.name(), L"");
    EXPECT_EQ(view.name(), L"p");
  }
  engine().IdentifierHandleDelete(handle);
}

TEST_F(HandleBaseTest, RangeSetNameOnlyForElementValuedIdentifiers) {
  struct Case {
    const char* name;
    std::string rangeSet;
    long long rangeQueries;
  };
  // Only element-valued identifiers make one range query and return a range name, including the
  // 1500-unit one; parameters, sets and string parameters give empty without asking.
  const Case cases[] = {
      {"ep", "Days", 1}, {"eps", "S", 1}, {"eplong", kLongSet, 1}, {"p", "", 0}, {"S", "", 0}, {"str", "", 0},
  };
  const int baseline = liveIdentifierHandles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long long before = calls("VeltoAttributeElementRange");
    {
      VeltoIOHandlerBase base(widen(c.name), nullptr, 0);
      EXPECT_EQ(base.rangeSetName(), widen(c.rangeSet));
      // The range handle is fetched once and kept.
      EXPECT_EQ(base.rangeSetName(), widen(c.rangeSet));
      EXPECT_EQ(calls("VeltoAttributeElementRange") - before, c.rangeQueries);
    }
    // The range handle fetched by rangeSetName is released with its object.
    EXPECT_EQ(liveIdentifierHandles(), baseline);
  }
}

TEST_F(HandleBaseTest, ReadOnlyFromTheFlags) {
  // The calendar Days counts as read-only just like RO, which the project marks read-only; plain S
  // and parameter p do not.
  const std::pair<const char*, bool> cases[] = {{"RO", true}, {"Days", true}, {"S", false}, {"p", false}};
  for (const auto& [name, readOnly] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(VeltoIOHandlerBase(widen(name), nullptr, 0).isReadOnly(), readOnly);
  }
}

// emptyIdentifier returns the engine status. It is 1 for p, which then reads back with no values,
// and 0 for read-only RO, which keeps its element.
TEST_F(HandleBaseTest, EmptyIdentifierGivesTheEngineStatus) {
  VeltoIOHandlerBase parameter(L"p", nullptr, 0);
  EXPECT_EQ(parameter.emptyIdentifier(), 1);
  EXPECT_EQ(hooks().readBack("p"), "");
  EXPECT_EQ(VeltoIOHandlerBase(L"RO", nullptr, 0).emptyIdentifier(), 0);
  EXPECT_EQ(hooks().readBack("RO"), "x\n");
}

struct CalendarCase {
  const char* name;
  bool calendar;
  long long isCalendarCalls;
  const char* calendarSet;  // the set calendarHandle() names; nullptr: the handle itself
};

TEST_F(HandleBaseTest, IsCalendarByType) {
  // Set-like identifiers make exactly one VeltoSetIsCalendar call over two isCalendar queries, so
  // the answer is remembered; other kinds never ask. The subset DaysSub and the indices d and ds
  // answer true through a separate handle that names Days.
  const CalendarCase cases[] = {
      {"Days", true, 1, nullptr},  {"S", false, 1, nullptr},      {"DaysSub", true, 1, "Days"},
      {"d", true, 1, "Days"},      {"ds", true, 1, "Days"},       {"s", false, 1, nullptr},
      {"SSub", false, 1, nullptr}, {"p", false, 0, nullptr},      {"str", false, 0, nullptr},
      {"ep", false, 0, nullptr},   {"scalar", false, 0, nullptr},
  };
  for (const CalendarCase& c : cases) {
    SCOPED_TRACE(c.name);
    const long long before = calls("VeltoSetIsCalendar");
    VeltoIOHandlerBase base(widen(c.name), nullptr, 0);
    EXPECT_EQ(base.isCalendar(), c.calendar);
    EXPECT_EQ(base.isCalendar(), c.calendar);
    EXPECT_EQ(calls("VeltoSetIsCalendar") - before, c.isCalendarCalls);
    if (c.calendarSet == nullptr) {
      EXPECT_EQ(base.calendarHandle(), base.handle());
      // When calendarHandle is the object's own handle, rootDomain has sliced dimension 0.
      EXPECT_EQ(base.rootDomain().slicedDimension(), 0);
    } else {
      EXPECT_NE(base.calendarHandle(), base.handle());
      EXPECT_EQ(nameOf(base.calendarHandle()), widen(c.calendarSet));
    }
  }
}

TEST_F(HandleBaseTest, RangeIsCalendarForElementValuedIdentifiers) {
  // rangeIsCalendar asks once and remembers for element-valued identifiers; epsub's range DaysSub
  // leads to a calendar handle naming Days. Every other kind answers false without any range or
  // calendar query.
  const CalendarCase cases[] = {
      {"ep", true, 1, nullptr}, {"epsub", true, 1, "Days"},  {"eps", false, 1, nullptr},
      {"p", false, 0, nullptr}, {"Days", false, 0, nullptr}, {"d", false, 0, nullptr},
  };
  const int baseline = liveIdentifierHandles();
  for (const CalendarCase& c : cases) {
    SCOPED_TRACE(c.name);
    const long long before = calls("VeltoSetIsCalendar");
    const long long rangeBefore = calls("VeltoAttributeElementRange");
    {
      VeltoIOHandlerBase base(widen(c.name), nullptr, 0);
      EXPECT_EQ(base.rangeIsCalendar(), c.calendar);
      EXPECT_EQ(base.rangeIsCalendar(), c.calendar);
      EXPECT_EQ(calls("VeltoSetIsCalendar") - before, c.isCalendarCalls);
      if (c.isCalendarCalls == 0) {
        EXPECT_EQ(calls("VeltoAttributeElementRange"), rangeBefore);
      }
      if (c.calendarSet != nullptr) {
        EXPECT_EQ(nameOf(base.calendarHandle()), widen(c.calendarSet));
      }
      // 31 is the type the attribute test expects of ep, the element-valued kind.
      if (base.identifierType() == 31) {
        // An element-valued identifier answers only through its range set.
        EXPECT_FALSE(base.isCalendar());
        int element = 77;
        // Asking through the identifier itself returns status 0 and leaves the output untouched.
        EXPECT_EQ(base.dateToElement(2024, 1, 2, 0, 0, 0, element), 0);
        EXPECT_EQ(element, 77);
      }
    }
    EXPECT_EQ(liveIdentifierHandles(), baseline);
  }
}

TEST_F(HandleBaseTest, ElementsAndDatesRoundTrip) {
  struct Case {
    const char* name;
    int element;
    CalendarDate date;
  };
  // Elements count from 1 at the calendar's begin. Hours starts 2024-03-01 00:00, so element 14 is
  // 13:00 and element 25 is the next midnight. Old starts 1960-05-01, which is 3532 days before
  // 1970-01-01, so that date is element 3533. DaysSub and d use the numbers of Days: 2024-01-02 is
  // 2 there.
  const Case cases[] = {
      {"Days", 1, {2024, 1, 1, 0, 0, 0}},     {"Days", 10, {2024, 1, 10, 0, 0, 0}},
      {"Hours", 1, {2024, 3, 1, 0, 0, 0}},    {"Hours", 14, {2024, 3, 1, 13, 0, 0}},
      {"Hours", 25, {2024, 3, 2, 0, 0, 0}},   {"Old", 1, {1960, 5, 1, 0, 0, 0}},
      {"Old", 3532, {1969, 12, 31, 0, 0, 0}}, {"Old", 3533, {1970, 1, 1, 0, 0, 0}},
      {"DaysSub", 2, {2024, 1, 2, 0, 0, 0}},  {"d", 3, {2024, 1, 3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.element));
    {
      // Each direction uses a fresh object, so the answer comes from the engine and not from the
      // memory of the first conversion.
      VeltoIOHandlerBase base(widen(c.name), nullptr, 0);
      CalendarDate date;
      EXPECT_EQ(
          base.elementToDate(c.element, date.year, date.month, date.day, date.hour, date.minute, date.second),
          1);
      EXPECT_EQ(date, c.date);
    }
    {
      VeltoIOHandlerBase base(widen(c.name), nullptr, 0);
      int element = 0;
      const CalendarDate& d = c.date;
      EXPECT_EQ(base.dateToElement(d.year, d.month, d.day, d.hour, d.minute, d.second, element), 1);
      EXPECT_EQ(element, c.element);
    }
  }
}

TEST_F(HandleBaseTest, ConversionsAreRememberedPerObject) {
  VeltoIOHandlerBase base(L"Hours", nullptr, 0);
  int element = 0;
  for (int round = 0; round < 2; ++round) {
    element = 0;
    // 05:00 is five hours after the begin of Hours, which makes it element 6.
    EXPECT_EQ(base.dateToElement(2024, 3, 1, 5, 0, 0, element), 1);
    EXPECT_EQ(element, 6);
  }
  // The second round is answered from the object's memory.
  EXPECT_EQ(calls("VeltoSetDateToElement"), 1);

  CalendarDate date;
  for (int round = 0; round < 2; ++round) {
    date = {};
    EXPECT_EQ(base.elementToDate(8, date.year, date.month, date.day, date.hour, date.minute, date.second), 1);
    // Element 8 is seven hours after the start, 07:00.
    EXPECT_EQ(date, (CalendarDate{2024, 3, 1, 7, 0, 0}));
  }
  EXPECT_EQ(calls("VeltoSetElementToDate"), 1);
  // The date the engine gave for an element also answers the way back.
  EXPECT_EQ(base.dateToElement(2024, 3, 1, 7, 0, 0, element), 1);
  EXPECT_EQ(element, 8);
  EXPECT_EQ(calls("VeltoSetDateToElement"), 1);

  // Another object asks the engine again.
  VeltoIOHandlerBase other(L"Hours", nullptr, 0);
  EXPECT_EQ(other.dateToElement(2024, 3, 1, 5, 0, 0, element), 1);
  EXPECT_EQ(calls("VeltoSetDateToElement"), 2);
}

TEST_F(HandleBaseTest, FailedConversionsGiveStatusZeroAndAreAskedAgain) {
  struct Case {
    const char* label;
    const char* name;
    CalendarDate date;
  };
  // Days covers 2024-01-01 to 2024-01-10, Hours whole hours only, and February 30 does not exist.
  // Each of these dates fails.
  const Case cases[] = {
      {"before the calendar", "Days", {2023, 12, 31, 0, 0, 0}},
      {"after the calendar", "Days", {2024, 1, 11, 0, 0, 0}},
      {"off the hourly grid", "Hours", {2024, 3, 1, 5, 30, 0}},
      {"not a date", "Days", {2024, 2, 30, 0, 0, 0}},
      {"before an old calendar", "Old", {1960, 4, 30, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VeltoIOHandlerBase base(widen(c.name), nullptr, 0);
    const long long before = calls("VeltoSetDateToElement");
    const CalendarDate& d = c.date;
    int element = 77;
    EXPECT_EQ(base.dateToElement(d.year, d.month, d.day, d.hour, d.minute, d.second, element), 0);
    EXPECT_EQ(base.dateToElement(d.year, d.month, d.day, d.hour, d.minute, d.second, element), 0);
    // A failure is not remembered: both attempts reach the engine.
    EXPECT_EQ(calls("VeltoSetDateToElement") - before, 2);
  }
  VeltoIOHandlerBase days(L"Days", nullptr, 0);
  CalendarDate date;
  // Days has ten elements, so element 11 fails, and it is asked again the second time.
  EXPECT_EQ(days.elementToDate(11, date.year, date.month, date.day, date.hour, date.minute, date.second), 0);
  EXPECT_EQ(days.elementToDate(11, date.year, date.month, date.day, date.hour, date.minute, date.second), 0);
  EXPECT_EQ(calls("VeltoSetElementToDate"), 2);
}

TEST_F(HandleBaseTest, NonCalendarsConvertNothing) {
  // Plain sets, a subset, an index, parameters and an element parameter all return 0, leave the
  // outputs as they were, and make no conversion call.
  for (const char* name : {"S", "SSub", "s", "p", "str", "ep"}) {
    SCOPED_TRACE(name);
    VeltoIOHandlerBase base(widen(name), nullptr, 0);
    int element = 77;
    EXPECT_EQ(base.dateToElement(2024, 1, 2, 0, 0, 0, element), 0);
    EXPECT_EQ(element, 77);
    CalendarDate date{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(base.elementToDate(1, date.year, date.month, date.day, date.hour, date.minute, date.second), 0);
    EXPECT_EQ(date, (CalendarDate{1, 2, 3, 4, 5, 6}));
  }
  EXPECT_EQ(calls("VeltoSetDateToElement") + calls("VeltoSetElementToDate"), 0);
}

}  // namespace
