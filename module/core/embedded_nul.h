// The engine reads a text up to its first NUL, so a text holding one would arrive cut without a
// word: such texts are refused instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rezezez_ado {

inline bool has_embedded_nul(std::string_view text) noexcept { return text.find('\0') != text.npos; }
inline bool has_embedded_nul(std::wstring_view text) noexcept { return text.find(L'\0') != text.npos; }

// Throws ZivozIzException 100 "[<method>] <argument> holds an embedded null character" when
// `text` holds one.
void refuse_embedded_nul(std::string_view method, std::string_view argument, std::wstring_view text);
void refuse_embedded_nul(std::string_view method, std::string_view argument, std::string_view text);

// The same for each of `texts`, the argument named "<argument> <position>", counted from 1.
void refuse_embedded_nuls(std::string_view method, std::string_view argument,
                          const std::vector<std::wstring>& texts);

}  // namespace rezezez_ado
