// A folder of a test's own under the system's temporary directory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace standin_test {

// A fresh empty folder, removed with everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();  // throws std::runtime_error when no folder can be made
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Where `name` lives in the folder; nothing is created.
  std::filesystem::path file(std::string_view name) const;
  // Writes `content` byte for byte to `name` in the folder; returns the file's path. Throws
  // std::runtime_error naming the file when it cannot be written.
  std::filesystem::path write(std::string_view name, std::string_view content) const;
  // Copies `source` into the folder as `name`; returns the copy's path. Throws
  // std::filesystem::filesystem_error when the copy fails.
  std::filesystem::path copy(const std::filesystem::path& source, std::string_view name) const;
  // Copies `source` as `name` into folders made inside this one (names of at most 100 characters)
  // such that the copy's full name has exactly `length` characters, this folder's path and `name`
  // being ASCII; returns the copy's path. Throws std::invalid_argument when `length` leaves no room
  // for a folder, std::filesystem::filesystem_error when a folder or the copy cannot be made.
  std::filesystem::path deepCopy(const std::filesystem::path& source, std::string_view name,
                                 std::size_t length);

 private:
  std::filesystem::path path_;
  // What deepCopy made, outermost first: removed one by one by name, since Windows C runtimes list
  // no folder whose name is longer than 260 characters.
  std::vector<std::filesystem::path> deepEntries_;
};

}  // namespace standin_test
