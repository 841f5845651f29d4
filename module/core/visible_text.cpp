/*
 * Rewrites bytes for display inside error messages: visible_text escapes NULs and malformed UTF-8
 * byte by byte, and visible_nuls escapes NULs only.
 */
#include "module/core/visible_text.h"

#include <array>

#include "arrow4cxx/utf_units.h"

namespace rezezez_ado {

std::string visible_text(std::string_view bytes) {
  constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A NUL is given length 0 so that it takes the escape path, although it is valid one-byte
    // UTF-8. A stray byte 0xFF gives hex digits f and f, written as \xff.
    const std::size_t length = bytes[i] == '\0' ? 0 : arrow4cxx::utf8SequenceLength(bytes.substr(i));
    if (length != 0) {
      out.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[i++]);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

std::string visible_nuls(std::string text) {
  constexpr std::string_view kNul = "\\x00";
  std::size_t at = text.find('\0');
  while (at != std::string::npos) {
    text.replace(at, 1, kNul);
    // The search resumes after the four characters just inserted, so the written \x00 is never
    // scanned again.
    at = text.find('\0', at + kNul.size());
  }
  return text;
}

}  // namespace rezezez_ado
