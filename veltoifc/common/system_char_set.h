// The name of the process's narrow character set.
#pragma once

#include <string>

namespace veltoifc_Common {

// The character set of the C runtime's current LC_CTYPE locale (read, never changed), else the one of
// the ANSI code page (getCodePageCharSet). False, with `name` unchanged, when neither gives one.
bool getSystemCharSet(std::string& name);

// The character-set part of a locale name: the text after the first ".", cut before an "@" that
// has something after it. False, with `name` unchanged, when there is no "." or nothing after it.
bool parseLocaleCharSet(const char* locale, std::string& name);

// The iconv name of the process's ANSI code page (platform::ansiCodePage) from the code-page table.
// False, with `name` unchanged, when the table has no row for it.
bool getCodePageCharSet(std::string& name);

// `text` in the current locale's multibyte encoding. Throws CharSetConverter::SystemException
// (EILSEQ) when a character has no multibyte form. Null gives "".
std::string toNarrowString(const wchar_t* text);

}  // namespace veltoifc_Common

namespace veltoifc_2_21 {
using veltoifc_Common::getCodePageCharSet;
using veltoifc_Common::getSystemCharSet;
using veltoifc_Common::parseLocaleCharSet;
using veltoifc_Common::toNarrowString;
}  // namespace veltoifc_2_21
