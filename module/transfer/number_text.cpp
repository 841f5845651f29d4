#include "module/transfer/number_text.h"

#include <stdexcept>

#include "arrow4cxx/utf_units.h"
#include "module/core/visible_text.h"
#include "module/transfer/text_conversions.h"
#include "module/transfer/utf8_text.h"

namespace rezezez_ado {
namespace {

// `wide` holds `utf8`; a text holding invalid bytes is refused in the conversions' own words. Only
// a text beyond ASCII is looked at for them.
void widenNumberText(std::string_view utf8, std::wstring& wide, const char* target) {
  if (!widen_utf8(utf8, wide) && !arrow4cxx::isValidUtf8(utf8)) {
    throw std::runtime_error("String value '" + visible_text(utf8) +
                             "' contains invalid characters for conversion to " + target);
  }
}

}  // namespace

double utf8_to_double(std::string_view utf8, std::wstring& wide) {
  widenNumberText(utf8, wide, "double");
  return string_to_double(wide);
}

int utf8_to_int(std::string_view utf8, std::wstring& wide) {
  widenNumberText(utf8, wide, "int");
  return string_to_int(wide);
}

}  // namespace rezezez_ado
