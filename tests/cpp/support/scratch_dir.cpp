#include "scratch_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace standin_test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "standin-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed for " + pattern + ": " + std::generic_category().message(errno));
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDir::file(std::string_view name) const { return path_ / name; }

std::filesystem::path ScratchDir::write(std::string_view name, std::string_view content) const {
  const std::filesystem::path target = file(name);
  std::ofstream out(target, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
  return target;
}

std::filesystem::path ScratchDir::copy(const std::filesystem::path& source, std::string_view name) const {
  const std::filesystem::path target = file(name);
  std::filesystem::copy_file(source, target);
  return target;
}

}  // namespace standin_test
