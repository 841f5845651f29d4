// The adapter's one exception type, carrying its message as UTF-8 and as wide text.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace arrow4cxx {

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
