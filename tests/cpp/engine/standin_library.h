// A stand-in engine build loaded by absolute path, with typed symbol lookups.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace enginetest {

class StandInLibrary {
 public:
  // dlopen(RTLD_NOW | RTLD_LOCAL); throws std::runtime_error with dlerror()'s text on failure.
  explicit StandInLibrary(std::string path);
  ~StandInLibrary();
  StandInLibrary(const StandInLibrary&) = delete;
  StandInLibrary& operator=(const StandInLibrary&) = delete;

  const std::string& path() const { return path_; }
  // Null when the file does not export the name.
  void* find(std::string_view name) const;
  // Throws std::runtime_error naming the symbol when it is missing, which fails the running test.
  void* require(std::string_view name) const;

  template <class F>
  F* fn(std::string_view name) const {
    static_assert(std::is_function_v<F>);
    return reinterpret_cast<F*>(require(name));
  }

  // Unloads now (the destructor then does nothing); returns dlclose's result.
  int close();

 private:
  std::string path_;
  void* handle_ = nullptr;
};

}  // namespace enginetest
