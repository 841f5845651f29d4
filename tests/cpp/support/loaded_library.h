// The process's view of the libraries it holds, apart from the code under test.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace standin_test {

// Whether the process holds the library at `path`, without taking a reference.
bool isLoaded(const std::string& path);

// A reference to a library, dropped with the object, with its exports looked up by name.
class LibraryReference {
 public:
  ~LibraryReference();
  LibraryReference(const LibraryReference&) = delete;
  LibraryReference& operator=(const LibraryReference&) = delete;

  const std::string& path() const { return path_; }
  // The address of an export; null when the library lacks it.
  void* find(std::string_view name) const;
  // The address of an export; throws std::runtime_error naming it when the library lacks it.
  void* symbol(std::string_view name) const;
  template <class F>
  F* fn(std::string_view name) const {
    static_assert(std::is_function_v<F>);
    return reinterpret_cast<F*>(symbol(name));
  }
  // Drops the reference now (the destructor then does nothing); returns 0 when it is released,
  // as dlclose does.
  int close();

 protected:
  LibraryReference(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}

 private:
  std::string path_;
  void* handle_;
};

// A library loaded for the object's lifetime the way another part of the process would load it
// (a host program, ctypes), apart from the code under test.
class PreloadedLibrary : public LibraryReference {
 public:
  // Throws std::runtime_error with dlerror()'s text when the library does not load.
  explicit PreloadedLibrary(const std::string& path);
};

// A reference of its own to a library the process holds already; it never loads one, so a test
// that expected the library to be loaded and finds it missing fails with std::runtime_error.
class HeldLibrary : public LibraryReference {
 public:
  explicit HeldLibrary(const std::string& path);
};

}  // namespace standin_test
