// UTF-8 and wide text without the process locale, dropping what is not valid instead of throwing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace arrow4cxx {

// UTF-8 to UTF-16 (2-byte units) or UTF-32 (4-byte units) and back. Bad input never throws:
// malformed or truncated UTF-8 sequences, overlong forms, surrogate code points, values above
// U+10FFFF and unpaired surrogate units are dropped. Only allocation failures escape.
template <typename Unit>
std::basic_string<Unit> utf8ToUnits(std::string_view utf8);
template <typename Unit>
std::string unitsToUtf8(std::basic_string_view<Unit> units);

// An upper bound of utf8ToUnits<Unit>(utf8).size(), without converting: a unit for each byte that
// is no continuation byte, and a second one for a four-byte lead where Unit holds 16 bits.
template <typename Unit>
constexpr std::size_t utf8UnitsAtMost(std::string_view utf8) noexcept {
  std::size_t units = 0;
  for (const char byte : utf8) {
    const auto b = static_cast<unsigned char>(byte);
    units += (b & 0xC0) != 0x80;
    if constexpr (sizeof(Unit) == 2) units += b >= 0xF0;
  }
  return units;
}

// The length in bytes of the well-formed UTF-8 sequence `utf8` starts with; 0 when it is empty or
// starts with a byte that is not one (a stray or cut sequence, an overlong form, a surrogate).
std::size_t utf8SequenceLength(std::string_view utf8) noexcept;

// Whether every byte of `utf8` belongs to a well-formed sequence: utf8ToUnits drops nothing.
bool isValidUtf8(std::string_view utf8) noexcept;

extern template std::u16string utf8ToUnits<char16_t>(std::string_view);
extern template std::u32string utf8ToUnits<char32_t>(std::string_view);
extern template std::wstring utf8ToUnits<wchar_t>(std::string_view);
extern template std::string unitsToUtf8<char16_t>(std::u16string_view);
extern template std::string unitsToUtf8<char32_t>(std::u32string_view);
extern template std::string unitsToUtf8<wchar_t>(std::wstring_view);

}  // namespace arrow4cxx
