// UTF-8 texts read from tables into wide text, as the engine takes them: what the conversion keeps
// of a text, and a quick path for the plain ASCII most texts are.
#pragma once

#include <string>
#include <string_view>

namespace rezezez_ado {

// `utf8` into `wide`, a buffer the caller keeps from text to text: plain ASCII byte by byte, which
// is what utf8_to_wstring gives for it, without that conversion's cost; anything else through it
// (invalid bytes dropped). True when the text was plain ASCII.
bool widen_utf8(std::string_view utf8, std::wstring& wide);

// holds_no_character's walk, for a text that does not start with ASCII.
bool holds_no_character_beyond_ascii(std::string_view utf8) noexcept;

// Whether nothing of `utf8` is left once its invalid bytes are dropped: a text of stray or cut
// sequences only, which arrives as the empty text. A text that starts with ASCII is answered here.
inline bool holds_no_character(std::string_view utf8) noexcept {
  if (!utf8.empty() && (static_cast<unsigned char>(utf8[0]) & 0x80) == 0) return false;
  return holds_no_character_beyond_ascii(utf8);
}

}  // namespace rezezez_ado
