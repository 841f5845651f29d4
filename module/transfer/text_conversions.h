// Conversions between UTF-8, wide text and numbers, independent of the process locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rezezez_ado {

// Only what is invalid is dropped: a UTF-8 sequence cut short loses its own bytes and keeps the
// character that cuts it; a stray byte or an unpaired surrogate goes alone. Only when memory runs
// out: the engine's error list gets the reason (when an engine interface is in the process-wide
// slot), then std::range_error.
std::string wstring_to_utf8(std::wstring_view text);
std::wstring utf8_to_wstring(std::string_view text);

// The whole text must be a number (leading white space allowed); exactly "true" gives 1,
// "false" 0, "" 0. Anything else throws std::runtime_error naming the text, a NUL in it shown as
// \x00 so that what() does not end there.
double string_to_double(const std::wstring& text);
int string_to_int(const std::wstring& text);

// A decimal int with std::stoi's rules and texts: std::invalid_argument("invalid stoi argument")
// when nothing is parsed, std::out_of_range("stoi argument out of range") beyond int. Trailing
// characters are left over, not refused; `used` receives how many were parsed.
int stoi_decimal(const std::wstring& text, std::size_t* used = nullptr);

// "%Y-%m-%d %H:%M:%S" of a date given by its full year and month 1 to 12; each field keeps at
// least its width in digits (4 for the year, 2 for the others), a negative one its sign in front.
std::string date_time_text(int year, int month, int day, int hour, int minute, int second);

// The shortest decimal text that reads back as `value` ("2.9", "1e+300", "nan", "-inf").
std::string shortest_number_text(double value);

// What every element-name lookup trims: space, tab, LF, CR, FF, VT and the byte-order mark.
inline constexpr wchar_t kElementNameTrimSet[] = L" \t\n\r\f\v\uFEFF";

// Trims the characters of `trim_set` at both ends, cuts to 255 characters and turns control
// characters into spaces; returns `name`.
std::wstring& sanitize_element_name(std::wstring& name, const wchar_t* trim_set);

// Copies up to n - 1 characters and a terminator (n >= 1); returns `destination`. The narrow
// form widens each byte as a signed char, so bytes 0x80..0xFF become U+FF80..U+FFFF.
wchar_t* bounded_copy(wchar_t* destination, const wchar_t* source, std::size_t n);
wchar_t* bounded_copy(wchar_t* destination, const char* source, std::size_t n);

// Whether sanitize_element_name with kElementNameTrimSet leaves only blanks of `name` (characters
// of that set, control characters having become spaces): such a label is an empty label.
bool is_blank_element_name(std::wstring_view name);

}  // namespace rezezez_ado
