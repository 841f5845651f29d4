// The iconv name of the platform's wchar_t encoding.
#pragma once

#include <bit>

namespace veltoifc_Common {

// Wide strings are wchar_t in the platform's width: UTF-16 where it has 2 bytes, UTF-32 where it has 4.
// The byte order is spelled out: the bare names would expect or write a byte-order mark.
static_assert(sizeof(wchar_t) == 2 || sizeof(wchar_t) == 4, "wchar_t must hold UTF-16 or UTF-32 units");
static_assert(std::endian::native == std::endian::little, "the wide character set is named little-endian");

inline constexpr const char* kWideCharSet = sizeof(wchar_t) == 2 ? "UTF-16LE" : "UTF-32LE";

}  // namespace veltoifc_Common

namespace veltoifc_2_21 {
using veltoifc_Common::kWideCharSet;
}  // namespace veltoifc_2_21
