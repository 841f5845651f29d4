#include "scratch_dir.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace standin_test {

ScratchDir::ScratchDir() {
  // A random name that no one holds yet; create_directory refuses one that exists.
  const std::filesystem::path parent = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = parent / ("standin-test-" + std::to_string(random() % 1000000000000));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = std::move(candidate);
      return;
    }
    if (error)
      throw std::runtime_error("cannot make a folder in " + parent.string() + ": " + error.message());
  }
  throw std::runtime_error("no free folder name in " + parent.string());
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
