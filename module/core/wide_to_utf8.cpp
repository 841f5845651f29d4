/*
 * Hands wide text to the arrow4cxx converter instantiated for wchar_t.
 */
#include "module/core/wide_to_utf8.h"

#include "arrow4cxx/utf_units.h"

namespace rezezez_ado {

std::string wide_to_utf8(std::wstring_view text) { return arrow4cxx::unitsToUtf8<wchar_t>(text); }

}  // namespace rezezez_ado
