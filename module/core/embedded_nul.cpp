/*
 * Checks texts bound for the engine for an embedded NUL and throws ZivozIzException with code 100
 * that names the method and the argument, so the engine never gets a text cut short. The narrow
 * and wide overloads share one template, and the list form checks each element by its position.
 */
#include "module/core/embedded_nul.h"

#include <string>

#include "module/core/velto_exception.h"

namespace rezezez_ado {

namespace {

template <class Text>
void refuse(std::string_view method, std::string_view argument, Text text) {
  if (!has_embedded_nul(text)) return;
  throw ZivozIzException(kModuleErrorCode, "[" + std::string(method) + "] " + std::string(argument) +
                                               " holds an embedded null character");
}

}  // namespace

void refuse_embedded_nul(std::string_view method, std::string_view argument, std::wstring_view text) {
  refuse(method, argument, text);
}

void refuse_embedded_nul(std::string_view method, std::string_view argument, std::string_view text) {
  refuse(method, argument, text);
}

void refuse_embedded_nuls(std::string_view method, std::string_view argument,
                          const std::vector<std::wstring>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (has_embedded_nul(texts[i])) {
      // Positions count from 1, so a NUL in the second text is reported as "<argument> 2". The
      // name is built only for a failing element, and the thrown exception ends the loop at the
      // first such element.
      refuse_embedded_nul(method, std::string(argument) + " " + std::to_string(i + 1), texts[i]);
    }
  }
}

}  // namespace rezezez_ado
