#include "module/core/wide_to_utf8.h"

#include <boost/locale/encoding_utf.hpp>

namespace rezezez_ado {

std::string wide_to_utf8(std::wstring_view text) {
  if constexpr (sizeof(wchar_t) == 2) {
    const std::wstring paired = without_unpaired_surrogates(text);
    return boost::locale::conv::utf_to_utf<char>(paired, boost::locale::conv::skip);
  }
  return boost::locale::conv::utf_to_utf<char>(text.data(), text.data() + text.size(),
                                               boost::locale::conv::skip);
}

}  // namespace rezezez_ado
