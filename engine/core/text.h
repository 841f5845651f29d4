// Text at the engine's edges: the caller's narrow or wide units, UTF-8 files and log lines,
// and locale-independent numbers in messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "records.h"

namespace standin::text {

// One narrow unit is one character U+0000..U+00FF; wider characters leave as '?'.
std::wstring widen(std::string_view units);
std::string narrow(std::wstring_view text);

// UTF-8 <-> the platform's wide units (UTF-32, or UTF-16 where wchar_t has 2 bytes).
// Invalid input becomes U+FFFD.
std::wstring fromUtf8(std::string_view utf8);
std::string toUtf8(std::wstring_view text);

// Locale-independent numbers: shortest exact form for doubles.
std::string number(int64_t value);
std::string number(double value);
std::wstring wideNumber(int64_t value);
std::wstring wideNumber(double value);

template <class C>
inline C toUnit(wchar_t unit) {
  if constexpr (std::is_same_v<C, char>) {
    return static_cast<uint32_t>(unit) <= 0xFF ? static_cast<char>(static_cast<unsigned char>(unit)) : '?';
  } else {
    return unit;
  }
}

template <class C>
inline wchar_t fromUnit(C unit) {
  if constexpr (std::is_same_v<C, char>) {
    return static_cast<wchar_t>(static_cast<unsigned char>(unit));
  } else {
    return unit;
  }
}

// A caller's terminated text (the pointer must not be null).
template <class C>
std::wstring input(const C* text) {
  std::wstring out;
  for (const C* p = text; *p != C{}; ++p) out.push_back(fromUnit<C>(*p));
  return out;
}

// A caller's input record: units up to the first NUL within `length`.
template <class C>
std::wstring inputRecord(const EngineStringT<C>& record) {
  std::wstring out;
  if (record.text == nullptr) return out;
  for (int32_t i = 0; i < record.length && record.text[i] != C{}; ++i)
    out.push_back(fromUnit<C>(record.text[i]));
  return out;
}

// Whether an output record can take text: a size of 0 or less needs no buffer.
template <class C>
bool outputUsable(const EngineStringT<C>* record) {
  return record != nullptr && (record->length <= 0 || record->text != nullptr);
}

// Writes `value` cut to the caller's size and terminated; length becomes the whole text + 1.
template <class C>
void output(EngineStringT<C>& record, std::wstring_view value) {
  if (record.length > 0) {
    const size_t n = std::min<size_t>(value.size(), static_cast<size_t>(record.length) - 1);
    for (size_t i = 0; i < n; ++i) record.text[i] = toUnit<C>(value[i]);
    record.text[n] = C{};
  }
  record.length = static_cast<int32_t>(std::min<size_t>(value.size() + 1, INT32_MAX));
}

// Builds a wide message: `Msg() << L"handle " << 5 << L" is not live"`.
class Msg {
 public:
  Msg& operator<<(std::wstring_view part) {
    text_.append(part);
    return *this;
  }
  Msg& operator<<(const wchar_t* part) { return *this << std::wstring_view(part); }
  Msg& operator<<(const std::wstring& part) { return *this << std::wstring_view(part); }
  Msg& operator<<(int64_t value) { return *this << wideNumber(value); }
  Msg& operator<<(int value) { return *this << static_cast<int64_t>(value); }
  Msg& operator<<(size_t value) { return *this << static_cast<int64_t>(value); }
  Msg& operator<<(double value) { return *this << wideNumber(value); }
  operator std::wstring_view() const { return text_; }
  operator std::wstring() const { return text_; }
  const std::wstring& str() const { return text_; }

 private:
  std::wstring text_;
};

// `name` in single quotes, for messages.
inline std::wstring quoted(std::wstring_view name) { return L"'" + std::wstring(name) + L"'"; }

}  // namespace standin::text
