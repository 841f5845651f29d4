// ASCII text as the module takes it (test paths and names are ASCII).
#pragma once

#include <string>

namespace module_core_test {

inline std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace module_core_test
