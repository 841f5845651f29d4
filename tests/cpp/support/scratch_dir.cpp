/*
 * Creates an empty folder with a random name under the system temporary directory for one test. It
 * hands out paths, written files and copies inside that folder, and removes everything when
 * destroyed. deepCopy builds a chain of nested folders so that a copy's full path reaches an exact
 * length. It records each folder it makes, and the copy, in deepEntries_, which the destructor
 * removes one by one before removing the whole tree.
 */
#include "scratch_dir.h"

#include <algorithm>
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
    // The modulo gives at most twelve decimal digits; a name already taken makes create_directory
    // return false with no error, and another name is drawn, up to 100 times.
    std::filesystem::path candidate = parent / ("standin-test-" + std::to_string(random() % 1000000000000));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = std::move(candidate);
      return;
    }
    // An error code, unlike a plain false, means the parent itself cannot take a folder, so
    // another name would not help.
    if (error)
      throw std::runtime_error("cannot make a folder in " + parent.string() + ": " + error.message());
  }
  throw std::runtime_error("no free folder name in " + parent.string());
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Reverse order removes the copy and then the innermost folder first, so each folder is empty
  // when its turn comes; errors are ignored so the destructor never throws.
  for (auto entry = deepEntries_.rbegin(); entry != deepEntries_.rend(); ++entry)
    std::filesystem::remove(*entry, ignored);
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

std::filesystem::path ScratchDir::deepCopy(const std::filesystem::path& source, std::string_view name,
                                           std::size_t length) {
  constexpr std::size_t kLongestFolderName = 100;
  // Every folder and the copy add a separator and their name.
  const std::size_t fixed = path_.native().size() + 1 + name.size();
  // Example: a path_ of 20 characters and name "f" give fixed 22; length 24 leaves 2, one folder
  // "d" plus its separator, while 23 is refused.
  if (length < fixed + 2) {
    throw std::invalid_argument("no folder fits in a name of " + std::to_string(length) +
                                " characters under " + path_.string());
  }
  std::filesystem::path folder = path_;
  for (std::size_t left = length - fixed; left > 0;) {
    std::size_t take = std::min(left, kLongestFolderName + 1);
    // Example: left 102 gives take 101 and 1 left over, so take becomes 100 (a 99-character
    // folder), leaving 2 for a final one-character folder.
    if (left - take == 1) --take;  // a lone separator cannot be left over
    folder /= std::string(take - 1, 'd');
    left -= take;
    std::filesystem::create_directory(folder);
    deepEntries_.push_back(folder);
  }
  std::filesystem::path target = folder / name;
  std::filesystem::copy_file(source, target);
  deepEntries_.push_back(target);
  return target;
}

}  // namespace standin_test
