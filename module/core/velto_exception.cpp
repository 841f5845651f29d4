#include "module/core/velto_exception.h"

#include <boost/locale/encoding_utf.hpp>
#include <utility>

namespace rezezez_ado {

VeltoException::VeltoException(int code, std::string message) : code_(code), message_(std::move(message)) {}

// Skip mode: an engine text with a broken sequence still yields its code and the rest of the text.
VeltoException::VeltoException(int code, const std::wstring& message)
    : code_(code), message_(boost::locale::conv::utf_to_utf<char>(message, boost::locale::conv::skip)) {}

ZivozIzException::ZivozIzException(int code, std::string message)
    : VeltoException(code, std::move(message)) {}

}  // namespace rezezez_ado
