// Wide text as UTF-8, whichever width wchar_t has: invalid units are dropped, the rest kept.
#pragma once

#include <string>
#include <string_view>

namespace rezezez_ado {

constexpr bool is_high_surrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// An unpaired surrogate or a unit beyond U+10FFFF goes alone; the units around it stay.
std::string wide_to_utf8(std::wstring_view text);

}  // namespace rezezez_ado
