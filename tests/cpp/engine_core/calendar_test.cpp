// Calendar elements and dates, in UTC, also before 1970; and the date arithmetic behind them.
#include "core_fixture.h"
#include "dates.h"

namespace standin::testing {
namespace {

// 1970-01-01 is day 0 and 1969-12-31 is day -1, so `days` counts from the epoch and goes negative
// before it. The rows cover a leap day, the non-leap year 1900, dates before 1970, and the
// extremes year 1 and year 9999.
TEST(Dates, CivilDaysRoundTripAcrossEraAndLeapBoundaries) {
  struct Row {
    int year, month, day;
    int64_t days;
  } rows[] = {{1970, 1, 1, 0},     {1969, 12, 31, -1},  {2000, 2, 29, 11016}, {1900, 3, 1, -25508},
              {2024, 1, 1, 19723}, {1960, 5, 1, -3532}, {1, 1, 1, -719162},   {9999, 12, 31, 2932896}};
  for (const Row& row : rows) {
    // Each failure is tagged with its row's year, so a broken row can be found in the table.
    SCOPED_TRACE(row.year);
    EXPECT_EQ(dates::daysFromCivil(row.year, row.month, row.day), row.days);
    // civilFromDays must invert daysFromCivil exactly, so every row is checked in both directions.
    const dates::DateTime back = dates::civilFromDays(row.days);
    EXPECT_EQ(back.year, row.year);
    EXPECT_EQ(back.month, row.month);
    EXPECT_EQ(back.day, row.day);
  }
  // One second before the epoch must fall on the previous day at 23:59:59, not on 1970-01-01.
  const dates::DateTime t = dates::fromSeconds(-1);
  // `%%` gives a single literal percent sign.
  EXPECT_EQ(dates::format(L"%Y-%m-%d %H:%M:%S %%", t).value(), L"1969-12-31 23:59:59 %");
  // An unknown conversion such as `%q` gives an empty optional rather than partial text.
  EXPECT_FALSE(dates::format(L"%q", t).has_value());
  // 2023 is not a leap year, so February 29 is refused rather than rolled over into March.
  EXPECT_FALSE(dates::parse("2023-02-29").has_value());
  // Hours run from 0 to 23, so 24:00 is refused.
  EXPECT_FALSE(dates::parse("2024-01-01 24:00").has_value());
  // 22:00 on 1969-12-31 is two hours before the epoch: -2 × 3600 = -7200 seconds.
  EXPECT_EQ(dates::toSeconds(dates::parse("1969-12-31 22:00").value()), -7200);
}

// Each label converts to its date and the date converts back to the same element number. This
// holds for plain calendars, the `Hours` calendar that crosses the epoch, the subset `Weekend`,
// and the index `t`.
TEST_F(CoreTest, CalendarElementsAndDatesConvertBothWays) {
  openSample();
  struct Row {
    const wchar_t* set;
    const wchar_t* label;
    dates::DateTime date;
  } rows[] = {
      {L"Cal", L"2024-01-01", {2024, 1, 1, 0, 0, 0}},
      {L"Cal", L"2024-01-10", {2024, 1, 10, 0, 0, 0}},
      {L"Hours", L"1969-12-31 22:00", {1969, 12, 31, 22, 0, 0}},
      {L"Hours", L"1970-01-01 02:00", {1970, 1, 1, 2, 0, 0}},
      {L"Weekend", L"2024-01-07", {2024, 1, 7, 0, 0, 0}},  // a subset converts through its calendar
      {L"t", L"2024-01-03", {2024, 1, 3, 0, 0, 0}},        // so does an index
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(hooks::toUtf8(row.label));
    const int h = handle(row.set);
    const int e = element(h, row.label);
    // Element 0 means the label was not found, so the row stops there.
    ASSERT_NE(e, 0);
    int y = 0, mo = 0, d = 0, hh = 0, mi = 0, s = 0;
    // The call returns 1 on success and writes year, month, day, hour, minute and second through
    // the six pointers.
    ASSERT_EQ(VeltoSetElementToDate(h, e, &y, &mo, &d, &hh, &mi, &s), 1);
    EXPECT_EQ(std::vector<int>({y, mo, d, hh, mi, s}),
              std::vector<int>({row.date.year, row.date.month, row.date.day, row.date.hour, row.date.minute,
                                row.date.second}));
    int back = 0;
    // The round trip must land on the very element the label named, not just on an equal date.
    ASSERT_EQ(VeltoSetDateToElement(h, y, mo, d, hh, mi, s, &back), 1);
    EXPECT_EQ(back, e);
  }
  // The calendar and its index `t` report 1. The subset `Weekend` and the plain set `I` report 0,
  // even though `Weekend` still converts dates.
  EXPECT_EQ(VeltoSetIsCalendar(handle(L"Cal")), 1);
  EXPECT_EQ(VeltoSetIsCalendar(handle(L"t")), 1);
  EXPECT_EQ(VeltoSetIsCalendar(handle(L"Weekend")), 0);
  EXPECT_EQ(VeltoSetIsCalendar(handle(L"I")), 0);
}

// Each row is a date that no element of the set matches: past either end of `Cal`, between grid
// points, an impossible month, or a calendar day missing from the subset.
TEST_F(CoreTest, DatesOffTheGridOrOutsideGiveCodeFortyAndElementZero) {
  openSample();
  const int cal = handle(L"Cal");
  const int weekend = handle(L"Weekend");
  struct Row {
    int set;
    dates::DateTime date;
  } rows[] = {
      {cal, {2024, 1, 11, 0, 0, 0}},    // after the end
      {cal, {2023, 12, 31, 0, 0, 0}},   // before the begin
      {cal, {2024, 1, 2, 12, 0, 0}},    // off the grid
      {cal, {2024, 13, 1, 0, 0, 0}},    // no such month
      {weekend, {2024, 1, 8, 0, 0, 0}}  // in the calendar, not in the subset
  };
  for (const Row& row : rows) {
    // The 42 is a sentinel: a refused date must overwrite it with 0.
    int e = 42;
    EXPECT_EQ(VeltoSetDateToElement(row.set, row.date.year, row.date.month, row.date.day, row.date.hour,
                                    row.date.minute, row.date.second, &e),
              0);
    EXPECT_EQ(lastError().code, 40);
    EXPECT_EQ(e, 0);
  }
  int e = 42;
  // A set that is not a calendar is refused with code 17 instead of 40, and the output keeps its
  // 42, so this case is rejected before the output is written.
  EXPECT_EQ(VeltoSetDateToElement(handle(L"I"), 2024, 1, 1, 0, 0, 0, &e), 0);
  EXPECT_EQ(lastError().code, 17);
  EXPECT_EQ(e, 42);
}

}  // namespace
}  // namespace standin::testing
