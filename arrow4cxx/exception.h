// The adapter's one exception type, carrying its message as UTF-8 and as wide text.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace arrow4cxx {

// UTF-8 to UTF-16 (2-byte units) or UTF-32 (4-byte units) and back. Bad input never throws:
// malformed or truncated UTF-8 sequences, overlong forms, surrogate code points, values above
// U+10FFFF and unpaired surrogate units are dropped. Only allocation failures escape.
template <typename Unit>
std::basic_string<Unit> utf8ToUnits(std::string_view utf8);
template <typename Unit>
std::string unitsToUtf8(std::basic_string_view<Unit> units);

extern template std::u16string utf8ToUnits<char16_t>(std::string_view);
extern template std::u32string utf8ToUnits<char32_t>(std::string_view);
extern template std::wstring utf8ToUnits<wchar_t>(std::string_view);
extern template std::string unitsToUtf8<char16_t>(std::u16string_view);
extern template std::string unitsToUtf8<char32_t>(std::u32string_view);
extern template std::string unitsToUtf8<wchar_t>(std::wstring_view);

// Both forms of an exception's message; the missing one is made on first request.
struct ExceptionText {
  std::string utf8;
  std::wstring wide;
};

class Exception : public std::exception {
 public:
  // A null pointer gives an empty message.
  explicit Exception(const char* utf8);
  explicit Exception(const wchar_t* wide);
  Exception(const Exception& other);
  Exception& operator=(const Exception& other);
  ~Exception() override;

  // The message as UTF-8. Never throws; gives "" when the conversion cannot be made.
  const char* what() const noexcept override;
  // The message as wide text. Never throws; gives L"" when the conversion cannot be made.
  virtual const wchar_t* wideWhat() const noexcept;

 private:
  // Filled lazily by the const accessors, so the pointee is mutable state by design.
  std::unique_ptr<ExceptionText> text_;
};

}  // namespace arrow4cxx
