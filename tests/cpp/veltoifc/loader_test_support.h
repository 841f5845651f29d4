// Helpers for tests of the loader and the engine locator: a scratch folder and the process's view
// of which libraries it holds.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace loader_test {

// A fresh folder under the system's temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltoifc-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Copies `source` into the folder as `name`; returns the copy's full path.
  std::string copy(const char* source, const char* name) const {
    const std::filesystem::path target = path_ / name;
    std::filesystem::copy_file(source, target);
    return target.string();
  }

 private:
  std::filesystem::path path_;
};

// The folder of a file path.
inline std::string directoryOf(const char* path) {
  return std::filesystem::path(path).parent_path().string();
}

// Whether the process holds the library at `path`, without taking a reference.
inline bool processHolds(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// Loads a library the way another component of the process would (e.g. ctypes), apart from the
// code under test. The reference is kept for the rest of the process.
inline void preload(const std::string& path) {
  if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    throw std::runtime_error("cannot preload " + path + ": " + dlerror());
  }
}

}  // namespace loader_test
