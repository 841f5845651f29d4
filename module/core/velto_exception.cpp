#include "module/core/velto_exception.h"

#include <boost/locale/encoding_utf.hpp>
#include <cstddef>
#include <string>
#include <utility>

namespace rezezez_ado {

namespace {

// Skip mode: an engine text with a broken sequence still yields its code and the rest of the text.
std::string toUtf8(const std::wstring& message) {
  if constexpr (sizeof(wchar_t) == 2) {
    // Boost's UTF-16 decoder skips a lone high surrogate together with the unit after it; drop
    // unpaired surrogates first, so that only they are lost.
    std::wstring paired;
    paired.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
      const auto unit = static_cast<unsigned>(message[i]);
      const bool high = unit >= 0xD800 && unit <= 0xDBFF;
      const bool lowNext = i + 1 < message.size() && static_cast<unsigned>(message[i + 1]) >= 0xDC00 &&
                           static_cast<unsigned>(message[i + 1]) <= 0xDFFF;
      if (high && lowNext) {
        paired += message[i];
        paired += message[++i];
      } else if (unit < 0xD800 || unit > 0xDFFF) {
        paired += message[i];
      }
    }
    return boost::locale::conv::utf_to_utf<char>(paired, boost::locale::conv::skip);
  }
  return boost::locale::conv::utf_to_utf<char>(message, boost::locale::conv::skip);
}

}  // namespace

VeltoException::VeltoException(int code, std::string message) : code_(code), message_(std::move(message)) {}

VeltoException::VeltoException(int code, const std::wstring& message)
    : code_(code), message_(toUtf8(message)) {}

ZivozIzException::ZivozIzException(int code, std::string message)
    : VeltoException(code, std::move(message)) {}

}  // namespace rezezez_ado
