/*
 * Converts between calendar dates, day counts and seconds from 1970-01-01 using integer arithmetic
 * on 400-year eras, and parses and formats fixed-layout texts. parse reads fixed positions and
 * ends with valid, so a date like 2023-02-30 fails. civilFromDays and fromSeconds accept any
 * count, with negative counts giving dates before 1970, and they do not check the year range.
 */
#include "dates.h"

#include <array>

namespace standin::dates {
namespace {

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[static_cast<size_t>(month - 1)];
}

// Rounds toward negative infinity: floorDiv(-1, 86400) is -1 where / gives 0, so one second before
// the epoch falls on the previous day.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Reads exactly `width` digits at `pos`.
std::optional<int> digits(std::string_view text, size_t pos, size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Pads after the sign: -5 at width 4 gives -0005. For 0 the loop adds no digit, so the width alone
// supplies the zeros ("00" at width 2).
void appendPadded(std::wstring& out, int value, int width) {
  std::wstring digitsText;
  for (int v = value < 0 ? -value : value; v > 0; v /= 10)
    digitsText.insert(digitsText.begin(), L'0' + v % 10);
  while (static_cast<int>(digitsText.size()) < width) digitsText.insert(digitsText.begin(), L'0');
  if (value < 0) out.push_back(L'-');
  out += digitsText;
}

}  // namespace

int64_t daysFromCivil(int year, int month, int day) {
  // The year is shifted to start in March so the leap day ends it: January and February become
  // months 10 and 11 of the year before.
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12;
  // Days from March 1 to the start of the month: for May (mp 2), (153*2+2)/5 is 61, which is
  // March's 31 days plus April's 30.
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 shifts the count so that 1970-01-01 gives 0.
  return era * 146097 + doe - 719468;
}

DateTime civilFromDays(int64_t days) {
  const int64_t z = days + 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Day of era to year of era, taking out the leap days added by the 4, 100 and 400 year rules.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  DateTime date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the following civil year, which undoes the March shift.
  date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

bool valid(const DateTime& date) {
  return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= daysInMonth(date.year, date.month) && date.hour >= 0 && date.hour <= 23 &&
         date.minute >= 0 && date.minute <= 59 && date.second >= 0 && date.second <= 59;
}

int64_t toSeconds(const DateTime& date) {
  return daysFromCivil(date.year, date.month, date.day) * 86400 + date.hour * 3600 + date.minute * 60 +
         date.second;
}

DateTime fromSeconds(int64_t seconds) {
  const int64_t days = floorDiv(seconds, 86400);
  const int64_t rest = seconds - days * 86400;
  DateTime date = civilFromDays(days);
  date.hour = static_cast<int>(rest / 3600);
  date.minute = static_cast<int>(rest % 3600 / 60);
  date.second = static_cast<int>(rest % 60);
  return date;
}

std::optional<DateTime> parse(std::string_view text) {
  DateTime date;
  const auto year = digits(text, 0, 4);
  const auto month = digits(text, 5, 2);
  const auto day = digits(text, 8, 2);
  // The first ten units must be exactly YYYY-MM-DD; any longer text must go on with a space and
  // HH:MM.
  if (!year || !month || !day || text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  date.year = *year, date.month = *month, date.day = *day;
  if (text.size() > 10) {
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    if (text[10] != ' ' || !hour || !minute || text.size() < 16 || text[13] != ':') return std::nullopt;
    date.hour = *hour, date.minute = *minute;
    if (text.size() > 16) {
      const auto second = digits(text, 17, 2);
      // Seconds need exactly 19 units in all, so trailing text fails, and so does a text of 17 or
      // 18 units.
      if (text.size() != 19 || text[16] != ':' || !second) return std::nullopt;
      date.second = *second;
    }
  }
  if (!valid(date)) return std::nullopt;
  return date;
}

std::optional<std::wstring> format(std::wstring_view pattern, const DateTime& date) {
  std::wstring out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != L'%') {
      out.push_back(pattern[i]);
      continue;
    }
    // A lone % at the end fails instead of being copied.
    if (++i == pattern.size()) return std::nullopt;
    switch (pattern[i]) {
      case L'Y':
        appendPadded(out, date.year, 4);
        break;
      case L'm':
        appendPadded(out, date.month, 2);
        break;
      case L'd':
        appendPadded(out, date.day, 2);
        break;
      case L'H':
        appendPadded(out, date.hour, 2);
        break;
      case L'M':
        appendPadded(out, date.minute, 2);
        break;
      case L'S':
        appendPadded(out, date.second, 2);
        break;
      case L'%':
        out.push_back(L'%');
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace standin::dates
