// Wide text as UTF-8, whichever width wchar_t has: invalid sequences are dropped, the rest kept.
#pragma once

#include <string>
#include <string_view>

namespace rezezez_ado {

constexpr bool is_high_surrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// `text` without the surrogates that are no half of a pair, every other unit kept.
template <class Unit>
std::basic_string<Unit> without_unpaired_surrogates(std::basic_string_view<Unit> text) {
  std::basic_string<Unit> paired;
  paired.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char32_t>(text[i]);
    if (is_high_surrogate(unit) && i + 1 < text.size() &&
        is_low_surrogate(static_cast<char32_t>(text[i + 1]))) {
      paired += text[i];
      paired += text[++i];
    } else if (!is_high_surrogate(unit) && !is_low_surrogate(unit)) {
      paired += text[i];
    }
  }
  return paired;
}

// Boost's decoder in skip mode; where wchar_t is UTF-16 the unpaired surrogates go first, since
// that decoder would skip a lone high surrogate together with the unit after it.
std::string wide_to_utf8(std::wstring_view text);

}  // namespace rezezez_ado
