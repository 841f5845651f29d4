// The records the adapter exchanges with its callers: type codes, categories, column
// descriptions, writer defaults and the time-unit factors.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace arrow4cxx {

// The adapter's type code of a column. A field of any other Arrow type keeps its arrow::Type id,
// which collides with none of these.
namespace ColumnType {
inline constexpr std::int32_t Double = 1;
inline constexpr std::int32_t Int = 2;
inline constexpr std::int32_t Bool = 3;
inline constexpr std::int32_t String = 4;
inline constexpr std::int32_t Timestamp = 5;
inline constexpr std::int32_t LargeString = 6;
inline constexpr std::int32_t Int8 = 101;
inline constexpr std::int32_t Int16 = 102;
inline constexpr std::int32_t Int64 = 103;
inline constexpr std::int32_t UInt8 = 104;
inline constexpr std::int32_t UInt16 = 105;
inline constexpr std::int32_t UInt32 = 106;
inline constexpr std::int32_t UInt64 = 107;
inline constexpr std::int32_t Float = 110;
inline constexpr std::int32_t Date32 = 124;
inline constexpr std::int32_t Date64 = 125;
inline constexpr std::int32_t Decimal128 = 131;
inline constexpr std::int32_t Null = 140;
}  // namespace ColumnType

// The coarse class of a column.
namespace ColumnCategory {
inline constexpr std::int32_t Real = 1;
inline constexpr std::int32_t Integer = 2;
inline constexpr std::int32_t Boolean = 3;
inline constexpr std::int32_t String = 4;
inline constexpr std::int32_t DateTime = 5;
inline constexpr std::int32_t Unsupported = -1;
}  // namespace ColumnCategory

// One column as callers see it. Read side: the field's position, category, code and UTF-8 name.
// Write side: only typeCode and name are read.
struct ColumnInfo {
  std::int32_t index = 0;
  std::int32_t category = 0;
  std::int32_t typeCode = 0;
  std::string name;
};

// The optional default of a writable column. A negative size means none; otherwise `value` is
// read by the writer kind: a double, an int32 in its first four bytes, a bool (any non-zero
// byte), a pointer to `size` bytes of UTF-8, or a pointer to a date-time record (std::tm with
// month 1..12 and the full year). The writer copies what it needs at construction.
struct DefaultValue {
  std::int64_t size = -1;
  std::int32_t kind = 0;
  unsigned char value[8] = {};
};

// Units of each arrow::TimeUnit (SECOND, MILLI, MICRO, NANO) in one second.
inline constexpr std::array<std::int32_t, 4> timeUnitFactor = {1, 1000, 1000000, 1000000000};

}  // namespace arrow4cxx
