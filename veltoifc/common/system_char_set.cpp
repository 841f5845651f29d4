/*
 * Finds the name of the process's narrow character set and converts wide text into it.
 * getSystemCharSet first parses the current LC_CTYPE locale name, then falls back to the ANSI
 * code-page table. toNarrowString runs wcsrtombs twice: once to measure, then once to fill an
 * exactly sized string.
 */
#include "veltoifc/common/system_char_set.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "veltoifc/common/char_set_converter.h"
#include "veltoifc/common/code_pages.h"
#include "veltoifc/common/platform.h"

namespace veltoifc_Common {

bool getSystemCharSet(std::string& name) {
  const char* locale = std::setlocale(LC_CTYPE, nullptr);  // a query: changes nothing
  if (locale != nullptr && parseLocaleCharSet(locale, name)) return true;
  return getCodePageCharSet(name);
}

bool parseLocaleCharSet(const char* locale, std::string& name) {
  if (locale == nullptr) return false;
  const char* dot = std::strchr(locale, '.');
  // "C" has no dot and "en_US." has nothing after it, so both give false.
  if (dot == nullptr || dot[1] == '\0') return false;
  std::string charSet(dot + 1);
  // "de_DE.UTF-8@euro": the modifier is not part of the set; a bare trailing "@" is kept.
  const std::size_t at = charSet.find('@');
  // "de_DE.UTF-8@euro" gives "UTF-8", while "x.UTF-8@" keeps "UTF-8@" whole.
  if (at != std::string::npos && at + 1 < charSet.size()) charSet.resize(at);
  name = std::move(charSet);
  return true;
}

bool getCodePageCharSet(std::string& name) {
  const unsigned codePage = platform::ansiCodePage();
  // Larger values would turn negative when cast to int for the table lookup.
  if (codePage > static_cast<unsigned>(INT_MAX)) return false;
  const char* found = findCodePageName(static_cast<int>(codePage));
  if (found == nullptr) return false;
  name = found;
  return true;
}

std::string toNarrowString(const wchar_t* text) {
  if (text == nullptr) return {};
  // Sized by the conversion itself: a character may take several bytes.
  std::mbstate_t state{};
  const wchar_t* source = text;
  const std::size_t size = std::wcsrtombs(nullptr, &source, 0, &state);
  if (size == static_cast<std::size_t>(-1)) throw CharSetConverter::SystemException(EILSEQ);
  std::string narrow(size, '\0');
  // The second pass starts again from the initial shift state at the text's start.
  state = std::mbstate_t{};
  source = text;
  const std::size_t written = std::wcsrtombs(narrow.data(), &source, size, &state);
  if (written != size)
    throw CharSetConverter::SystemException(written == static_cast<std::size_t>(-1) ? errno : EILSEQ);
  return narrow;
}

}  // namespace veltoifc_Common
