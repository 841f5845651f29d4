// UTF-8 and wide text without the process locale, dropping what is not valid instead of throwing.
#pragma once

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

extern template std::u16string utf8ToUnits<char16_t>(std::string_view);
extern template std::u32string utf8ToUnits<char32_t>(std::string_view);
extern template std::wstring utf8ToUnits<wchar_t>(std::string_view);
extern template std::string unitsToUtf8<char16_t>(std::u16string_view);
extern template std::string unitsToUtf8<char32_t>(std::u32string_view);
extern template std::string unitsToUtf8<wchar_t>(std::wstring_view);

}  // namespace arrow4cxx
