#include "module/core/embedded_nul.h"

#include <string>

#include "module/core/velto_exception.h"

namespace rezezez_ado {

void refuse_embedded_nul(std::string_view method, std::string_view argument, std::wstring_view text) {
  if (!has_embedded_nul(text)) return;
  throw ZivozIzException(kModuleErrorCode, "[" + std::string(method) + "] " + std::string(argument) +
                                               " holds an embedded null character");
}

}  // namespace rezezez_ado
