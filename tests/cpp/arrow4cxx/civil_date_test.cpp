/*
 * Checks the date arithmetic that turns a signed count of seconds or days since 1970-01-01 into
 * calendar fields and back. floorDiv and floorMod split a count into whole units and a
 * non-negative remainder. daysFromCivil and civilFromDays convert between day counts and proleptic
 * Gregorian dates, and secondsToTm and tmToSeconds carry whole instants through a std::tm record.
 * As the expected values show, that record holds the full year and a month from 1 to 12, not the C
 * offsets, and fitsTm with its two bounds tells a caller in advance which instants secondsToTm
 * takes.
 */
#include "arrow4cxx/civil_date.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <limits>

namespace {

using arrow4cxx::CivilDate;
using arrow4cxx::civilFromDays;
using arrow4cxx::daysFromCivil;
using arrow4cxx::fitsTm;
using arrow4cxx::kFirstTmSecond;
using arrow4cxx::kLastTmSecond;
using arrow4cxx::secondsToTm;
using arrow4cxx::tmToSeconds;

// Negative numerators round down, not toward zero: -1500 / 1000 gives -2 where the built-in
// operator gives -1, and -1 mod 86400 is 86399, so a second before midnight lands on the previous
// day.
TEST(FloorDivision, RoundsTowardNegativeInfinity) {
  EXPECT_EQ(arrow4cxx::floorDiv(-1, 1000), -1);
  EXPECT_EQ(arrow4cxx::floorDiv(-1500, 1000), -2);
  EXPECT_EQ(arrow4cxx::floorDiv(-1000, 1000), -1);
  EXPECT_EQ(arrow4cxx::floorDiv(1999, 1000), 1);
  EXPECT_EQ(arrow4cxx::floorMod(-1, 86400), 86399);
  EXPECT_EQ(arrow4cxx::floorMod(86400, 86400), 0);
}

// Evaluated at compile time, where an intermediate result outside int64 would not compile.
TEST(FloorDivision, CoversTheWholeInt64Range) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The floor quotient of kMin by 86400 is -106751991167301, and times 86400 that is
  // -9223372036854806400, below kMin, so the remainder 30592 cannot come from subtracting that
  // product in int64.
  constexpr std::int64_t minDay = arrow4cxx::floorDiv(kMin, 86400);
  constexpr std::int64_t minSecondOfDay = arrow4cxx::floorMod(kMin, 86400);
  constexpr std::int64_t maxDay = arrow4cxx::floorDiv(kMax, 86400);
  constexpr std::int64_t maxSecondOfDay = arrow4cxx::floorMod(kMax, 86400);
  constexpr std::int64_t minWeekday = arrow4cxx::floorMod(kMin, 7);
  EXPECT_EQ(minDay, -106751991167301);
  EXPECT_EQ(minSecondOfDay, 30592);
  EXPECT_EQ(maxDay, 106751991167300);
  EXPECT_EQ(maxSecondOfDay, 55807);
  EXPECT_EQ(minWeekday, 6);
}

// Year is astronomical, so year 0 exists between 1 BC-style year -1 and year 1; month and day
// start at 1.
struct DateCase {
  std::int64_t days;
  std::int64_t year;
  int month;
  int day;
};

class CivilDates : public testing::TestWithParam<DateCase> {};

TEST_P(CivilDates, GoBothWays) {
  const DateCase& c = GetParam();
  EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), c.days);
  const CivilDate date = civilFromDays(c.days);
  EXPECT_EQ(date.year, c.year);
  EXPECT_EQ(date.month, c.month);
  EXPECT_EQ(date.day, c.day);
}

// Covers the epoch and the day before it, leap days in 2024 and in 2000 (a year divisible by 400),
// the first day of year 1, both sides of the boundary between years -1 and 0, and a late date in
// 9999.
INSTANTIATE_TEST_SUITE_P(Dates, CivilDates,
                         testing::Values(DateCase{0, 1970, 1, 1}, DateCase{-1, 1969, 12, 31},
                                         DateCase{19723, 2024, 1, 1}, DateCase{19782, 2024, 2, 29},
                                         DateCase{-3532, 1960, 5, 1}, DateCase{11016, 2000, 2, 29},
                                         DateCase{-719162, 1, 1, 1}, DateCase{-719528, 0, 1, 1},
                                         DateCase{-719529, -1, 12, 31}, DateCase{376564, 3000, 12, 31},
                                         DateCase{2932896, 9999, 12, 31}));

// 146097 days is one 400-year Gregorian cycle, so every day of the cycle before the epoch and the
// one after it must round-trip.
TEST(CivilDates, AgreeWithEachOtherOverFourCenturiesAroundTheEpoch) {
  for (std::int64_t days = -146097; days <= 146097; ++days) {
    const CivilDate date = civilFromDays(days);
    ASSERT_EQ(daysFromCivil(date.year, date.month, date.day), days) << days;
  }
}

// Weekday counts from 0 for Sunday, so 1970-01-01 is 4, and yearDay from 0, so March 1 of leap
// year 2024 is day 60.
struct SecondsCase {
  std::int64_t seconds;
  int year, month, day, hour, minute, second, weekday, yearDay;
};

class Decoding : public testing::TestWithParam<SecondsCase> {};

TEST_P(Decoding, FillsTheExchangeRecord) {
  const SecondsCase& c = GetParam();
  std::tm record{};
  // A nonzero daylight flag shows that decoding sets it to 0 instead of keeping the caller's
  // value.
  record.tm_isdst = 7;
  ASSERT_TRUE(secondsToTm(c.seconds, record));
  EXPECT_EQ(record.tm_year, c.year);
  EXPECT_EQ(record.tm_mon, c.month);
  EXPECT_EQ(record.tm_mday, c.day);
  EXPECT_EQ(record.tm_hour, c.hour);
  EXPECT_EQ(record.tm_min, c.minute);
  EXPECT_EQ(record.tm_sec, c.second);
  EXPECT_EQ(record.tm_wday, c.weekday);
  EXPECT_EQ(record.tm_yday, c.yearDay);
  EXPECT_EQ(record.tm_isdst, 0);
  EXPECT_EQ(tmToSeconds(record), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Instants, Decoding,
                         testing::Values(SecondsCase{0, 1970, 1, 1, 0, 0, 0, 4, 0},
                                         SecondsCase{-1, 1969, 12, 31, 23, 59, 59, 3, 364},
                                         SecondsCase{-2, 1969, 12, 31, 23, 59, 58, 3, 364},
                                         SecondsCase{1709294400, 2024, 3, 1, 12, 0, 0, 5, 60},
                                         SecondsCase{-305164800, 1960, 5, 1, 0, 0, 0, 0, 121},
                                         SecondsCase{32535215999, 3000, 12, 31, 23, 59, 59, 3, 364},
                                         SecondsCase{-62135596800, 1, 1, 1, 0, 0, 0, 1, 0}));

TEST(Decoding, RefusesYearsBeyondTheRecordAndLeavesItUntouched) {
  std::tm record{};
  // A sentinel year shows that a refused call writes nothing into the record.
  record.tm_year = 1234;
  EXPECT_FALSE(secondsToTm(std::numeric_limits<std::int64_t>::max(), record));
  EXPECT_FALSE(secondsToTm(std::numeric_limits<std::int64_t>::min(), record));
  EXPECT_EQ(record.tm_year, 1234);
}

// The bounds a caller checks in advance are exactly where decoding starts to refuse.
TEST(Decoding, FitsTmMarksTheInstantsDecodingTakes) {
  std::tm record{};
  for (const std::int64_t seconds : {kFirstTmSecond, kLastTmSecond}) {
    SCOPED_TRACE(seconds);
    EXPECT_TRUE(fitsTm(seconds));
    ASSERT_TRUE(secondsToTm(seconds, record));
    // At the bounds the year field reaches the int limits, so one second further needs a year the
    // field cannot hold.
    EXPECT_EQ(record.tm_year, seconds < 0 ? INT_MIN : INT_MAX);
  }
  for (const std::int64_t seconds : {kFirstTmSecond - 1, kLastTmSecond + 1, std::int64_t{1} << 62}) {
    SCOPED_TRACE(seconds);
    EXPECT_FALSE(fitsTm(seconds));
    EXPECT_FALSE(secondsToTm(seconds, record));
  }
}

// Fills only date and time fields, in the full-year, 1-based-month form decoding produces;
// weekday, day of year and the daylight flag stay zero.
std::tm record(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm r{};
  r.tm_year = year;
  r.tm_mon = month;
  r.tm_mday = day;
  r.tm_hour = hour;
  r.tm_min = minute;
  r.tm_sec = second;
  return r;
}

// Out-of-range fields carry into the next unit: month 13 of 2024 is January 2025, February 30 of
// leap year 2024 is March 1, day 0 of January 1970 is -86400 and hour -1 is -3600.
TEST(Encoding, NormalisesOutOfRangeFields) {
  EXPECT_EQ(tmToSeconds(record(2024, 13, 1)), tmToSeconds(record(2025, 1, 1)));
  EXPECT_EQ(tmToSeconds(record(2024, 0, 1)), tmToSeconds(record(2023, 12, 1)));
  EXPECT_EQ(tmToSeconds(record(2024, 2, 30)), tmToSeconds(record(2024, 3, 1)));
  EXPECT_EQ(tmToSeconds(record(1970, 1, 1, 0, 0, 60)), 60);
  EXPECT_EQ(tmToSeconds(record(1970, 1, 0)), -86400);
  EXPECT_EQ(tmToSeconds(record(1970, 1, 1, -1)), -3600);
}

TEST(Encoding, IgnoresWeekdayAndDayOfYear) {
  std::tm r = record(2024, 1, 1);
  const std::int64_t plain = tmToSeconds(r);
  r.tm_wday = 5;
  r.tm_yday = 200;
  r.tm_isdst = 1;
  EXPECT_EQ(tmToSeconds(r), plain);
  // 1704067200 is 19723 days times 86400, the day count the date cases give for 2024-01-01.
  EXPECT_EQ(plain, 1704067200);
}

TEST(Encoding, TakesEveryIntFieldWithoutOverflow) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  // Every field at the same int limit at once; the exact totals, far beyond int, show no field's
  // contribution overflows.
  const std::tm highest = record(kMax, kMax, kMax, kMax, kMax, kMax);
  const std::tm lowest = record(kMin, kMin, kMin, kMin, kMin, kMin);
  EXPECT_EQ(tmToSeconds(highest), 73608717254617267);
  EXPECT_EQ(tmToSeconds(lowest), -73608841628889728);
}

}  // namespace
