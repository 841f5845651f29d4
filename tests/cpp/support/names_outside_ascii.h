// File names outside ASCII for the suites that hand names to the code under test, which takes and
// gives them as UTF-8 on every OS.
#pragma once

#include <filesystem>
#include <string>

namespace standin_test {

// On Windows the ANSI code page holds the first of these at most.
struct NameOutsideAscii {
  const char* label;
  const char8_t* name;
};

inline constexpr NameOutsideAscii kNamesOutsideAscii[] = {
    {"Latin", u8"J\u00fcrgen \u00e9"},
    {"Greek", u8"\u03a9\u03bc\u03ad\u03b3\u03b1"},
    {"Cjk", u8"\u5de5\u7a0b"},
    {"OutsideBmp", u8"\U0001F600"},
};

// The path as UTF-8, whatever the OS keeps it in.
inline std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace standin_test
