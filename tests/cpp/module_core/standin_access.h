// Reaching the stand-in engine from the module's tests: the engine is never linked, so a test
// either loads a build the way a host program would, or finds the one the module loaded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace module_core_test {

// The directory that holds `enginePath`, as VeltoAPIBase's constructor takes it.
std::string directoryOf(const char* enginePath);

// ASCII text as a wide string (test paths and names are ASCII).
std::wstring widen(const std::string& text);

// Whether the process holds the library at `path` (without taking a reference).
bool isLoaded(const char* path);

// A library loaded by full path for the test's lifetime, as a host program would have it.
class PreloadedLibrary {
 public:
  explicit PreloadedLibrary(const char* path);  // throws std::runtime_error with dlerror()'s text
  ~PreloadedLibrary();
  PreloadedLibrary(const PreloadedLibrary&) = delete;
  PreloadedLibrary& operator=(const PreloadedLibrary&) = delete;

 private:
  void* handle_;
};

// The hooks of an engine build that is loaded already; a test that expected the engine to be
// loaded and finds it missing fails with std::runtime_error.
class StandInHooks {
 public:
  explicit StandInHooks(const char* enginePath);
  ~StandInHooks();
  StandInHooks(const StandInHooks&) = delete;
  StandInHooks& operator=(const StandInHooks&) = delete;

  long long callCount(const char* exportedName) const;
  int liveHandles(int kind) const;
  // The flags the handle was created with; empty when the handle is not live.
  std::optional<int> handleFlags(int handle) const;
  // Throws when the build does not know `entryPoint`, so that a typo cannot pass silently.
  void injectFault(const char* entryPoint, int skip, int times, int status, int code,
                   const char* message) const;

 private:
  void* symbol(const char* name) const;

  std::string path_;
  void* handle_;
};

// Identifier and procedure handle kinds of StandInLiveHandles.
inline constexpr int kIdentifierHandles = 1;
inline constexpr int kProcedureHandles = 2;

// A fresh empty directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace module_core_test
