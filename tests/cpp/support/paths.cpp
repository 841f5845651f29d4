/*
 * Turns a file's path into the folder that holds it.
 */
#include "paths.h"

namespace standin_test {

// A bare name such as "x.dll" has no parent, giving "".
std::string directoryOf(const std::filesystem::path& file) { return file.parent_path().string(); }

}  // namespace standin_test
