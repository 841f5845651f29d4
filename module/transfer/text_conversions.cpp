#include "module/transfer/text_conversions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <type_traits>

#ifndef _WIN32
#include <locale.h>
#include <wchar.h>
#endif

#include "arrow4cxx/utf_units.h"
#include "module/core/engine_codes.h"
#include "module/core/engine_slot.h"
#include "module/core/visible_text.h"
#include "module/transfer/conversion_failure.h"

namespace rezezez_ado {
namespace {

// One "C" locale for every parse, so that a comma-decimal process locale cannot change a number.
class CLocale {
 public:
#ifdef _WIN32
  using Handle = _locale_t;
  CLocale() : handle_(_create_locale(LC_ALL, "C")) {}
  ~CLocale() {
    if (handle_) _free_locale(handle_);
  }
  double toDouble(const wchar_t* text, wchar_t** end) const { return _wcstod_l(text, end, handle_); }
  long toLong(const wchar_t* text, wchar_t** end) const { return _wcstol_l(text, end, 10, handle_); }
#else
  using Handle = locale_t;
  CLocale() : handle_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {}
  ~CLocale() {
    if (handle_) freelocale(handle_);
  }
  double toDouble(const wchar_t* text, wchar_t** end) const { return wcstod_l(text, end, handle_); }
  long toLong(const wchar_t* text, wchar_t** end) const { return wcstol_l(text, end, 10, handle_); }
#endif
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

  static const CLocale& instance() {
    static const CLocale locale;
    if (!locale.handle_) throw std::runtime_error("The C locale for number conversions cannot be created");
    return locale;
  }

 private:
  Handle handle_;
};

// A parse's value and the units it used; `used` 0 means nothing was parsed.
template <class Number>
struct Parsed {
  Number value = 0;
  std::size_t used = 0;
};

Parsed<double> parseDouble(const std::wstring& text) {
  const CLocale& locale = CLocale::instance();
  wchar_t* end = nullptr;
  errno = 0;
  const double value = locale.toDouble(text.c_str(), &end);
  const std::size_t used = static_cast<std::size_t>(end - text.c_str());
  // ERANGE also marks a value that underflowed into the subnormals, which a double holds: only an
  // overflow, or an underflow to zero, is out of range.
  if (used == 0 || (errno == ERANGE && (value == 0 || std::isinf(value)))) return {};
  return {value, used};
}

// Decimal int with std::stoi's range: values outside int are ERANGE like std::stoi sees them.
struct ParsedInt {
  Parsed<int> parsed;
  bool outOfRange = false;
};

ParsedInt parseInt(const std::wstring& text) {
  const CLocale& locale = CLocale::instance();
  wchar_t* end = nullptr;
  errno = 0;
  const long value = locale.toLong(text.c_str(), &end);
  const std::size_t used = static_cast<std::size_t>(end - text.c_str());
  if (used == 0) return {};
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return {{}, true};
  return {{static_cast<int>(value), used}};
}

// The whole text must have been used; "true" and "false" stand in for an unparseable text.
template <class Number>
Number wholeText(const std::wstring& text, Parsed<Number> parsed, const char* target) {
  if (parsed.used == 0) {
    if (text == L"true") parsed = {1, text.size()};
    if (text == L"false") parsed = {0, text.size()};
  }
  if (parsed.used != text.size()) {
    throw std::runtime_error("String value '" + visible_text(wstring_to_utf8(text)) +
                             "' contains invalid characters for conversion to " + target);
  }
  return parsed.value;
}

// The conversion's result; a failure is raised to the engine's error list, then thrown.
template <class Convert>
auto convertOrRaise(Convert convert, std::wstring_view engine_prefix, const char* short_text) {
  try {
    return convert();
  } catch (const std::exception& e) {
    raise_conversion_failure(engine_prefix, short_text, e.what());
  }
}

constexpr bool is_high_surrogate(char32_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Unsigned, so that a negative unit (wchar_t is signed on Linux) is no control character.
constexpr bool isControl(wchar_t c) noexcept { return static_cast<std::make_unsigned_t<wchar_t>>(c) < L' '; }

// `n` with at least `width` digits, zeros in front; a negative number keeps its sign first.
void appendPadded(std::string& out, int n, std::size_t width) {
  std::array<char, 16> digits{};
  const std::int64_t magnitude = n < 0 ? -static_cast<std::int64_t>(n) : n;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr;
  const auto size = static_cast<std::size_t>(end - digits.data());
  if (n < 0) out += '-';
  if (size < width) out.append(width - size, '0');
  out.append(digits.data(), size);
}

}  // namespace

std::string date_time_text(int year, int month, int day, int hour, int minute, int second) {
  std::string text;
  appendPadded(text, year, 4);
  text += '-';
  appendPadded(text, month, 2);
  text += '-';
  appendPadded(text, day, 2);
  text += ' ';
  appendPadded(text, hour, 2);
  text += ':';
  appendPadded(text, minute, 2);
  text += ':';
  appendPadded(text, second, 2);
  return text;
}

std::string shortest_number_text(double value) {
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  return std::string(text.data(), end);
}

void raise_conversion_failure(std::wstring_view engine_prefix, const char* short_text, const char* reason) {
  try {
    if (const EngineInterfacePtr& engine = get_engine_interface()) {
      std::wstring message(engine_prefix);
      message += arrow4cxx::utf8ToUnits<wchar_t>(reason);
      engine->ErrorRaise(1, message.c_str(), L"VELTO_FACTORY");
    }
  } catch (...) {
    // The caller learns of the failure from the exception below; the engine's list is a courtesy.
  }
  throw std::range_error(short_text);
}

// Both directions go through the table adapter's conversion, which drops exactly the invalid units
// or bytes: a sequence cut short loses only its own bytes, never the character that cuts it.
std::string wstring_to_utf8(std::wstring_view text) {
  return convertOrRaise([text] { return arrow4cxx::unitsToUtf8<wchar_t>(text); },
                        L"Invalid UTF-16 string in string: ", "Invalid UTF-16 string in string");
}

std::wstring utf8_to_wstring(std::string_view text) {
  return convertOrRaise([text] { return arrow4cxx::utf8ToUnits<wchar_t>(text); },
                        L"Invalid UTF-8 string in string: ", "Invalid UTF-8 string in string");
}

double string_to_double(const std::wstring& text) { return wholeText(text, parseDouble(text), "double"); }

int string_to_int(const std::wstring& text) { return wholeText(text, parseInt(text).parsed, "int"); }

int stoi_decimal(const std::wstring& text, std::size_t* used) {
  const ParsedInt parsed = parseInt(text);
  if (parsed.outOfRange) throw std::out_of_range("stoi argument out of range");
  if (parsed.parsed.used == 0) throw std::invalid_argument("invalid stoi argument");
  if (used) *used = parsed.parsed.used;
  return parsed.parsed.value;
}

std::wstring& sanitize_element_name(std::wstring& name, const wchar_t* trim_set) {
  const std::wstring_view trimmed(trim_set ? trim_set : L"");
  const std::size_t first = name.find_first_not_of(trimmed);
  if (first == std::wstring::npos) {
    name.clear();
    return name;
  }
  name.erase(name.find_last_not_of(trimmed) + 1);
  name.erase(0, first);
  if (name.size() > kMaxElementName) {
    // Where wchar_t is UTF-16, a cut between the two halves of a surrogate pair drops the character.
    const bool splitsPair = is_high_surrogate(static_cast<char32_t>(name[kMaxElementName - 1])) &&
                            is_low_surrogate(static_cast<char32_t>(name[kMaxElementName]));
    name.resize(splitsPair ? kMaxElementName - 1 : kMaxElementName);
  }
  for (wchar_t& c : name) {
    if (isControl(c)) c = L' ';
  }
  return name;
}

bool is_blank_element_name(std::wstring_view name) {
  const std::wstring_view trimmed(kElementNameTrimSet);
  const std::size_t first = name.find_first_not_of(trimmed);
  if (first == std::wstring_view::npos) return true;
  const std::wstring_view kept = name.substr(first, name.find_last_not_of(trimmed) + 1 - first);
  // Cleaning makes the controls of what it keeps spaces; only a cut could leave out the rest.
  if (kept.size() > kMaxElementName) {
    std::wstring cleaned(kept);
    sanitize_element_name(cleaned, kElementNameTrimSet);
    return cleaned.find_first_not_of(trimmed) == std::wstring::npos;
  }
  return std::all_of(kept.begin(), kept.end(), [trimmed](wchar_t c) {
    return isControl(c) || trimmed.find(c) != std::wstring_view::npos;
  });
}

wchar_t* bounded_copy(wchar_t* destination, const wchar_t* source, std::size_t n) {
  if (n == 0) return destination;
  std::size_t i = 0;
  for (; i + 1 < n && source[i] != L'\0'; ++i) destination[i] = source[i];
  destination[i] = L'\0';
  return destination;
}

wchar_t* bounded_copy(wchar_t* destination, const char* source, std::size_t n) {
  if (n == 0) return destination;
  std::size_t i = 0;
  for (; i + 1 < n && source[i] != '\0'; ++i) {
    // Sign-extended to 16 bits, as on a platform whose wide unit is UTF-16.
    destination[i] = static_cast<wchar_t>(static_cast<std::uint16_t>(static_cast<signed char>(source[i])));
  }
  destination[i] = L'\0';
  return destination;
}

}  // namespace rezezez_ado
