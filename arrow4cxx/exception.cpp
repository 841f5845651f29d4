#include "arrow4cxx/exception.h"

#include <utility>

#include "arrow4cxx/utf_units.h"

namespace arrow4cxx {

Exception::Exception(const char* utf8) : text_(std::make_unique<ExceptionText>()) {
  if (utf8 != nullptr) text_->utf8 = utf8;
}

Exception::Exception(const wchar_t* wide) : text_(std::make_unique<ExceptionText>()) {
  if (wide != nullptr) text_->wide = wide;
}

Exception::Exception(const Exception& other)
    : std::exception(other), text_(std::make_unique<ExceptionText>(*other.text_)) {}

Exception& Exception::operator=(const Exception& other) {
  if (this != &other) {
    ExceptionText copy = *other.text_;
    std::exception::operator=(other);
    *text_ = std::move(copy);
  }
  return *this;
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
  ExceptionText& text = *text_;
  if (text.utf8.empty() && !text.wide.empty()) {
    try {
      text.utf8 = unitsToUtf8<wchar_t>(text.wide);
    } catch (...) {
      // Out of memory: the message stays empty rather than escaping from what().
    }
  }
  return text.utf8.c_str();
}

const wchar_t* Exception::wideWhat() const noexcept {
  ExceptionText& text = *text_;
  if (text.wide.empty() && !text.utf8.empty()) {
    try {
      text.wide = utf8ToUnits<wchar_t>(text.utf8);
    } catch (...) {
      // Out of memory: the message stays empty rather than escaping from wideWhat().
    }
  }
  return text.wide.c_str();
}

}  // namespace arrow4cxx
