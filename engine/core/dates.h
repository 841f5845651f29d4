// Calendar arithmetic in UTC without the C library's time functions (no locale, no time zone,
// dates before 1970 alike).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin::dates {

struct DateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int year, int month, int day);
DateTime civilFromDays(int64_t days);

// Whether every field is in range (years 1..9999).
bool valid(const DateTime& date);
int64_t toSeconds(const DateTime& date);
DateTime fromSeconds(int64_t seconds);

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS".
std::optional<DateTime> parse(std::string_view text);

// Expands %Y %m %d %H %M %S %%; nullopt for any other directive or a lone '%'.
std::optional<std::wstring> format(std::wstring_view pattern, const DateTime& date);

}  // namespace standin::dates
