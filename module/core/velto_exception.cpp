/*
 * Builds both exception types so that every stored message is UTF-8 with its NULs made visible.
 * The wide constructor converts first and then delegates to the narrow one.
 */
#include "module/core/velto_exception.h"

#include <string>
#include <utility>

#include "arrow4cxx/utf_units.h"
#include "module/core/visible_text.h"

namespace rezezez_ado {

VeltoException::VeltoException(int code, std::string message)
    : code_(code), message_(visible_nuls(std::move(message))) {}

VeltoException::VeltoException(int code, const std::wstring& message)
    : VeltoException(code, arrow4cxx::unitsToUtf8<wchar_t>(message)) {}

ZivozIzException::ZivozIzException(int code, std::string message)
    : VeltoException(code, std::move(message)) {}

}  // namespace rezezez_ado
