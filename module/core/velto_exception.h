// The module's two native exception types; both reach Python with (message, code) as `args`.
#pragma once

#include <exception>
#include <string>

namespace rezezez_ado {

// The code of every failure the module finds itself.
inline constexpr int kModuleErrorCode = 100;

// An engine error, or one of the module's own checks; `code` is the engine's code or 100. A NUL in
// the message (a quoted text holding one) is kept as \x00: the message would end there for every
// reader of what(), the translation to Python included.
class VeltoException : public std::exception {
 public:
  VeltoException(int code, std::string message);
  // Invalid UTF-16 in `message` is dropped, never thrown for.
  VeltoException(int code, const std::wstring& message);

  int code() const noexcept { return code_; }
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  int code_;
  std::string message_;
};

// A failure found by the module itself (code 100, message tagged with the operation), or an
// engine error whose text cannot be fetched.
class ZivozIzException : public VeltoException {
 public:
  ZivozIzException(int code, std::string message);
};

}  // namespace rezezez_ado
