#include "module/core/velto_exception.h"

#include <string>
#include <utility>

#include "arrow4cxx/utf_units.h"

namespace rezezez_ado {

VeltoException::VeltoException(int code, std::string message) : code_(code), message_(std::move(message)) {}

VeltoException::VeltoException(int code, const std::wstring& message)
    : code_(code), message_(arrow4cxx::unitsToUtf8<wchar_t>(message)) {}

ZivozIzException::ZivozIzException(int code, std::string message)
    : VeltoException(code, std::move(message)) {}

}  // namespace rezezez_ado
