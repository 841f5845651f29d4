#include "module/core/velto_exception.h"

#include <string>
#include <utility>

#include "module/core/wide_to_utf8.h"

namespace rezezez_ado {

VeltoException::VeltoException(int code, std::string message) : code_(code), message_(std::move(message)) {}

VeltoException::VeltoException(int code, const std::wstring& message)
    : code_(code), message_(wide_to_utf8(message)) {}

ZivozIzException::ZivozIzException(int code, std::string message)
    : VeltoException(code, std::move(message)) {}

}  // namespace rezezez_ado
