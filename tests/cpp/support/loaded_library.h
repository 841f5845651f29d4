// The process's view of the libraries it holds, apart from the code under test.
#pragma once

#include <string>

namespace standin_test {

// Whether the process holds the library at `path`, without taking a reference.
bool isLoaded(const std::string& path);

// A library loaded for the object's lifetime the way another part of the process would load it
// (a host program, ctypes), apart from the code under test.
class PreloadedLibrary {
 public:
  // Throws std::runtime_error with dlerror()'s text when the library does not load.
  explicit PreloadedLibrary(const std::string& path);
  ~PreloadedLibrary();
  PreloadedLibrary(const PreloadedLibrary&) = delete;
  PreloadedLibrary& operator=(const PreloadedLibrary&) = delete;

 private:
  void* handle_;
};

// A reference of its own to a library the process holds already; it never loads one, so a test
// that expected the library to be loaded and finds it missing fails with std::runtime_error.
class HeldLibrary {
 public:
  explicit HeldLibrary(const std::string& path);
  ~HeldLibrary();
  HeldLibrary(const HeldLibrary&) = delete;
  HeldLibrary& operator=(const HeldLibrary&) = delete;

  const std::string& path() const { return path_; }
  // The address of an export; throws std::runtime_error naming it when the library lacks it.
  void* symbol(const char* name) const;

 private:
  std::string path_;
  void* handle_;
};

}  // namespace standin_test
