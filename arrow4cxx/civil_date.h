// Days and seconds since 1970-01-01 UTC and back, in the proleptic Gregorian calendar without leap
// seconds. Date-times cross the adapter as a std::tm "exchange record": UTC, tm_mon 1..12 and
// tm_year the full year (2024, not 124).
#pragma once

#include <climits>
#include <cstdint>
#include <ctime>

namespace arrow4cxx {

// Division and remainder rounding toward negative infinity; `b` is positive.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t q = a / b;
  return (a % b < 0) ? q - 1 : q;
}
// From the remainder, not from floorDiv(a, b) * b, which leaves the int64 range near its minimum.
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

struct CivilDate {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// Days from 1970-01-01 to year-month-day; month 1..12 and day 1..31. Exact for every year whose
// day count fits 62 bits.
constexpr std::int64_t daysFromCivil(std::int64_t year, int month, int day) noexcept {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floorDiv(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The date `days` after 1970-01-01 (before it when negative); |days| below 2^60.
constexpr CivilDate civilFromDays(std::int64_t days) noexcept {
  days += 719468;
  const std::int64_t era = floorDiv(days, 146097);
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shifted = (5 * dayOfYear + 2) / 153;  // March = 0
  const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The first and the last second of the years that fit an int: the instants an exchange record holds.
inline constexpr std::int64_t kFirstTmSecond = daysFromCivil(INT_MIN, 1, 1) * 86400;
inline constexpr std::int64_t kLastTmSecond = daysFromCivil(INT_MAX, 12, 31) * 86400 + 86399;

constexpr bool fitsTm(std::int64_t seconds) noexcept {
  return seconds >= kFirstTmSecond && seconds <= kLastTmSecond;
}

// Decodes seconds since the epoch into an exchange record, zeroed first: the six calendar fields,
// tm_wday (0 Sunday), tm_yday (0 for 1 January), tm_isdst 0. False, with `record` untouched, when
// the year does not fit an int (fitsTm is false).
bool secondsToTm(std::int64_t seconds, std::tm& record) noexcept;

// Seconds since the epoch of an exchange record's six calendar fields; out-of-range fields are
// normalised (month 13 of 2024 is January 2025, second 60 the next minute). tm_wday, tm_yday and
// tm_isdst are ignored. Every int field combination fits the result.
std::int64_t tmToSeconds(const std::tm& record) noexcept;

}  // namespace arrow4cxx
