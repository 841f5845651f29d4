/*
 * Converts text between UTF-8 and UTF-16 or UTF-32 code units, and checks UTF-8 for
 * well-formedness, using one lead-byte table for both directions of checking. leadRule gives each
 * lead byte its sequence length and the range its second byte must lie in. utf8SequenceLength and
 * isValidUtf8 test bytes against that rule, and utf8ToUnits decodes with the same ranges, skipping
 * whatever fails. unitsToUtf8 goes the other way: it pairs UTF-16 surrogates, drops unpaired ones
 * and values above U+10FFFF, and appendUtf8 writes the bytes. The explicit instantiations at the
 * end supply what the header declares extern.
 */
#include "arrow4cxx/utf_units.h"

#include <cstddef>
#include <cstdint>

namespace arrow4cxx {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kLowSurrogateLast = 0xDFFF;

constexpr bool isHighSurrogate(char32_t c) { return c >= kHighSurrogateFirst && c < kLowSurrogateFirst; }
constexpr bool isLowSurrogate(char32_t c) { return c >= kLowSurrogateFirst && c <= kLowSurrogateLast; }

// The well-formed UTF-8 lead bytes with their sequence length and the range the second byte must
// lie in; later bytes are always 0x80..0xBF. The narrowed second-byte ranges exclude overlong
// forms, surrogates and values above U+10FFFF.
struct LeadRule {
  std::size_t length;  // 0 for a byte that cannot start a sequence
  unsigned char secondLow;
  unsigned char secondHigh;
};

// The second-byte ranges do the range checks. After 0xE0 a byte of 0xA0 or more is needed, so E0
// 9F BF, which would spell U+07FF in three bytes, is refused. After 0xED at most 0x9F is allowed,
// which keeps out U+D800..U+DFFF. After 0xF4 at most 0x8F is allowed, so F4 8F BF BF (U+10FFFF) is
// the highest sequence accepted.
constexpr LeadRule leadRule(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  // Continuation bytes 0x80..0xBF cannot lead, and 0xC0 and 0xC1 could only start overlong
  // two-byte forms.
  if (lead < 0xC2) return {0, 0, 0};
  if (lead < 0xE0) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead < 0xF0) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead < 0xF4) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

template <typename Unit>
void appendCodePoint(std::basic_string<Unit>& out, char32_t c) {
  static_assert(sizeof(Unit) == 2 || sizeof(Unit) == 4, "UTF-16 or UTF-32 units");
  if constexpr (sizeof(Unit) == 2) {
    if (c > 0xFFFF) {
      // Splits the 20-bit offset into two ten-bit halves. Example: U+1F600 gives offset 0xF600, so
      // the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
      const char32_t offset = c - 0x10000;
      out.push_back(static_cast<Unit>(kHighSurrogateFirst + (offset >> 10)));
      out.push_back(static_cast<Unit>(kLowSurrogateFirst + (offset & 0x3FF)));
      return;
    }
  }
  out.push_back(static_cast<Unit>(c));
}

// Callers pass only code points that were decoded through leadRule or checked in unitsToUtf8, so c
// is never a surrogate and never above U+10FFFF. Example: U+00E9 becomes 0xC0|3 = C3, then
// 0x80|0x29 = A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The code point a unit stands for, without sign extension of a signed wchar_t.
template <typename Unit>
constexpr char32_t unitValue(Unit u) {
  // wchar_t is 2 or 4 bytes depending on the platform, so the width is chosen by size rather than
  // by type.
  if constexpr (sizeof(Unit) == 2) {
    return static_cast<char32_t>(static_cast<std::uint16_t>(u));
  } else {
    return static_cast<char32_t>(static_cast<std::uint32_t>(u));
  }
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view utf8) noexcept {
  if (utf8.empty()) return 0;
  const LeadRule rule = leadRule(static_cast<unsigned char>(utf8[0]));
  // A sequence cut off by the end of the view gives 0, just as a bad lead byte does.
  if (rule.length == 0 || rule.length > utf8.size()) return 0;
  for (std::size_t k = 1; k < rule.length; ++k) {
    const auto next = static_cast<unsigned char>(utf8[k]);
    // Only the second byte has a narrowed range; every later byte needs only to be a continuation
    // byte.
    const unsigned char low = k == 1 ? rule.secondLow : 0x80;
    const unsigned char high = k == 1 ? rule.secondHigh : 0xBF;
    if (next < low || next > high) return 0;
  }
  return rule.length;
}

bool isValidUtf8(std::string_view utf8) noexcept {
  std::size_t i = 0;
  while (i < utf8.size()) {
    // ASCII needs no rule; most texts are only that.
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    // substr returns a view, so nothing is copied per sequence.
    const std::size_t length = utf8SequenceLength(utf8.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

template <typename Unit>
std::basic_string<Unit> utf8ToUnits(std::string_view utf8) {
  std::basic_string<Unit> out;
  // Each input byte yields at most one unit, except a four-byte sequence, which yields two UTF-16
  // units. So the byte count bounds the output and one reservation suffices.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const LeadRule rule = leadRule(lead);
    // Stray continuation bytes and invalid leads are skipped one byte at a time.
    if (rule.length == 0) {
      ++i;
      continue;
    }
    if (rule.length == 1) {
      out.push_back(static_cast<Unit>(lead));
      ++i;
      continue;
    }
    // Drop a broken sequence up to the first byte that does not continue it; that byte is
    // looked at again as a possible lead.
    char32_t c = lead & (0xFF >> (rule.length + 1));
    std::size_t k = 1;
    for (; k < rule.length && i + k < utf8.size(); ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      const unsigned char low = k == 1 ? rule.secondLow : 0x80;
      const unsigned char high = k == 1 ? rule.secondHigh : 0xBF;
      if (next < low || next > high) break;
      c = (c << 6) | (next & 0x3F);
    }
    // k falls short of the length when a byte failed its range or the input ended. Nothing is then
    // appended, and i skips only the bytes that matched, so decoding resumes at the failing byte.
    if (k == rule.length) appendCodePoint(out, c);
    i += k;
  }
  return out;
}

template <typename Unit>
std::string unitsToUtf8(std::basic_string_view<Unit> units) {
  std::string out;
  // Each kept unit gives at least one byte, so this is a starting size and not a bound.
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = unitValue(units[i]);
    if (isHighSurrogate(c)) {
      // Only 2-byte units pair up; in UTF-32 a surrogate is never valid.
      if (sizeof(Unit) != 2 || i + 1 >= units.size() || !isLowSurrogate(unitValue(units[i + 1]))) continue;
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i consumes the
      // low unit.
      c = 0x10000 + ((c - kHighSurrogateFirst) << 10) + (unitValue(units[i + 1]) - kLowSurrogateFirst);
      ++i;
    } else if (isLowSurrogate(c) || c > kMaxCodePoint) {
      continue;
    }
    appendUtf8(out, c);
  }
  return out;
}

template std::u16string utf8ToUnits<char16_t>(std::string_view);
template std::u32string utf8ToUnits<char32_t>(std::string_view);
template std::wstring utf8ToUnits<wchar_t>(std::string_view);
template std::string unitsToUtf8<char16_t>(std::u16string_view);
template std::string unitsToUtf8<char32_t>(std::u32string_view);
template std::string unitsToUtf8<wchar_t>(std::wstring_view);

}  // namespace arrow4cxx
