/*
 * Converts between seconds since the epoch and the exchange record, splitting seconds into whole
 * days and a second of the day and leaving calendar arithmetic to the header's day-count
 * functions.
 */
#include "arrow4cxx/civil_date.h"

#include <limits>

namespace arrow4cxx {

namespace {
constexpr std::int64_t kSecondsPerDay = 86400;
}  // namespace

bool secondsToTm(std::int64_t seconds, std::tm& record) noexcept {
  // Floor division keeps the second of day in 0..86399: -1 gives day -1 at 86399, that is
  // 1969-12-31 23:59:59, tm_wday 3.
  const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
  const std::int64_t secondOfDay = floorMod(seconds, kSecondsPerDay);
  const CivilDate date = civilFromDays(days);
  if (date.year < std::numeric_limits<int>::min() || date.year > std::numeric_limits<int>::max())
    return false;

  record = std::tm{};
  record.tm_year = static_cast<int>(date.year);
  record.tm_mon = date.month;
  record.tm_mday = date.day;
  record.tm_hour = static_cast<int>(secondOfDay / 3600);
  record.tm_min = static_cast<int>(secondOfDay % 3600 / 60);
  record.tm_sec = static_cast<int>(secondOfDay % 60);
  record.tm_wday = static_cast<int>(floorMod(4 + days, 7));  // 1970-01-01 was a Thursday
  record.tm_yday = static_cast<int>(days - daysFromCivil(date.year, 1, 1));
  return true;
}

std::int64_t tmToSeconds(const std::tm& record) noexcept {
  // Months first, so that month 13 or 0 moves the year; days, hours and the rest simply add up.
  const std::int64_t months = static_cast<std::int64_t>(record.tm_year) * 12 + record.tm_mon - 1;
  const std::int64_t year = floorDiv(months, 12);
  const int month = static_cast<int>(floorMod(months, 12)) + 1;
  const std::int64_t days = daysFromCivil(year, month, 1) + (static_cast<std::int64_t>(record.tm_mday) - 1);
  return days * kSecondsPerDay + static_cast<std::int64_t>(record.tm_hour) * 3600 +
         static_cast<std::int64_t>(record.tm_min) * 60 + record.tm_sec;
}

}  // namespace arrow4cxx
