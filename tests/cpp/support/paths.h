// Path helpers for tests that hand an engine's folder to the code under test.
#pragma once

#include <filesystem>
#include <string>

namespace standin_test {

// The folder that holds `file` ("/a/b/libvelto3.dll" gives "/a/b").
std::string directoryOf(const std::filesystem::path& file);

}  // namespace standin_test
