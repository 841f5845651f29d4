// ASCII text as the engine's wide operations take it: test paths, names and labels are ASCII.
#pragma once

#include <string>
#include <string_view>

namespace standin_test {

inline std::wstring widen(std::string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace standin_test
