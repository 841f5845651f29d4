/*
 * Converts text between the caller's one-byte units and wide text, between UTF-8 and the
 * platform's wide units, and formats numbers with std::to_chars so they do not depend on the
 * locale. fromUtf8 reads a lead byte, then its continuation bytes, and puts U+FFFD in place of any
 * overlong, surrogate, out-of-range or cut-off sequence. toUtf8 joins UTF-16 surrogate pairs when
 * wchar_t has 2 bytes and hands each code point to appendUtf8. The functions share no state.
 */
#include "text.h"

#include <array>
#include <charconv>

namespace standin::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// With a 2-byte wchar_t, a code point above U+FFFF becomes a surrogate pair: U+1F600 minus 0x10000
// is 0xF600, giving the high unit 0xD800 + 0x3D = 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
void appendCodePoint(std::wstring& out, char32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
      return;
    }
  }
  out.push_back(static_cast<wchar_t>(cp));
}

void appendUtf8(std::string& out, char32_t cp) {
  // A lone surrogate from toUtf8, or an out-of-range value from a 4-byte wchar_t, is written as
  // U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::wstring widen(std::string_view units) {
  std::wstring out;
  out.reserve(units.size());
  // Each byte becomes the code point of the same number, U+0000..U+00FF.
  for (const char c : units) out.push_back(fromUnit<char>(c));
  return out;
}

std::string narrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t c : text) out.push_back(toUnit<char>(c));
  return out;
}

std::wstring fromUtf8(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t cp = 0;
    // The smallest value that needs this many bytes; anything lower is an overlong form.
    char32_t minimum = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      // A stray continuation byte, or a lead byte of 0xF8 and above, costs one replacement and one
      // unit.
      appendCodePoint(out, kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= utf8.size() || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    }
    // For example, 0xC0 0x80 decodes to 0, which is below the minimum of 0x80, so it is replaced.
    // Value failures skip the whole sequence, because j is already past it.
    if (!ok || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      appendCodePoint(out, kReplacement);
      i = j;  // a broken sequence restarts at the unit that broke it
      continue;
    }
    appendCodePoint(out, cp);
    i = j;
  }
  return out;
}

std::string toUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast goes through the unsigned type, so a signed wchar_t never sign-extends into a huge
    // code point.
    auto cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
    if constexpr (sizeof(wchar_t) == 2) {
      // A high surrogate joins only when a low surrogate follows it; otherwise it goes through
      // alone and appendUtf8 replaces it.
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
        const auto low = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i + 1]));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string number(int64_t value) {
  std::array<char, 32> buffer{};
  // An int64 needs at most 20 characters, so the 32-character buffer always fits.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string number(double value) {
  std::array<char, 64> buffer{};
  // to_chars with no format gives the shortest text that reads back as the same double.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::wstring wideNumber(int64_t value) { return widen(number(value)); }

std::wstring wideNumber(double value) { return widen(number(value)); }

}  // namespace standin::text
