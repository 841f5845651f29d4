#include "module/transfer/utf8_text.h"

#include <cstddef>

#include "arrow4cxx/utf_units.h"
#include "module/transfer/text_conversions.h"

namespace rezezez_ado {

bool widen_utf8(std::string_view utf8, std::wstring& wide) {
  // Widened in place while the bytes are looked at, in the room `wide` already has; one pass for
  // ASCII, a second only for other text.
  wide.resize(utf8.size());
  unsigned char seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    seen |= byte;
    wide[i] = static_cast<wchar_t>(byte);
  }
  if ((seen & 0x80) == 0) return true;
  wide = utf8_to_wstring(utf8);
  return false;
}

bool holds_no_character_beyond_ascii(std::string_view utf8) noexcept {
  // The conversion drops a byte that starts no well-formed sequence and looks at the next one; a
  // continuation byte it drops within a broken sequence starts none either. Most texts end the
  // walk at their first byte.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (arrow4cxx::utf8SequenceLength(utf8.substr(i)) != 0) return false;
  }
  return true;
}

}  // namespace rezezez_ado
