/*
 * Helpers that reach an engine library through the dynamic loader. PreloadedLibrary holds a
 * reference to a library for its own lifetime. StandInHooks reopens a library that is already
 * loaded and calls its exported hook functions, looking up the symbol anew on each call. TempDir
 * makes a unique scratch folder and removes it. Each loader or hook failure becomes a
 * std::runtime_error naming the library path.
 */
#include "standin_access.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <stdexcept>
#include <system_error>

#include "standin_hooks.h"

namespace module_core_test {

std::string directoryOf(const char* enginePath) {
  return std::filesystem::path(enginePath).parent_path().string();
}

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

bool isLoaded(const char* path) {
  // With RTLD_NOLOAD, dlopen returns a handle only when the library is already loaded, but that
  // handle still adds a reference, so it is closed straight away.
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

PreloadedLibrary::PreloadedLibrary(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error(std::string("cannot load ") + path + ": " +
                             (why != nullptr ? why : "unknown error"));
  }
}

PreloadedLibrary::~PreloadedLibrary() { dlclose(handle_); }

StandInHooks::StandInHooks(const char* enginePath)
    : path_(enginePath), handle_(dlopen(enginePath, RTLD_NOW | RTLD_NOLOAD)) {
  if (handle_ == nullptr) throw std::runtime_error(path_ + " is not loaded");
}

StandInHooks::~StandInHooks() { dlclose(handle_); }

void* StandInHooks::symbol(const char* name) const {
  void* address = dlsym(handle_, name);
  if (address == nullptr) throw std::runtime_error(path_ + " does not export " + name);
  return address;
}

long long StandInHooks::callCount(const char* exportedName) const {
  // Cast to the hook's declared function type through decltype, so the call follows the signature
  // in standin_hooks.h.
  return reinterpret_cast<decltype(&StandInCallCount)>(symbol("StandInCallCount"))(exportedName);
}

int StandInHooks::liveHandles(int kind) const {
  return reinterpret_cast<decltype(&StandInLiveHandles)>(symbol("StandInLiveHandles"))(kind);
}

std::optional<int> StandInHooks::handleFlags(int handle) const {
  int flags = 0;
  // The hook returns 1 only when it wrote the flags; any other result yields an empty optional.
  if (reinterpret_cast<decltype(&StandInHandleFlags)>(symbol("StandInHandleFlags"))(handle, &flags) != 1) {
    return std::nullopt;
  }
  return flags;
}

void StandInHooks::injectFault(const char* entryPoint, int skip, int times, int status, int code,
                               const char* message) const {
  const auto inject = reinterpret_cast<decltype(&StandInInjectFault)>(symbol("StandInInjectFault"));
  if (inject(entryPoint, skip, times, status, code, message) != 1) {
    throw std::runtime_error(path_ + " refuses a fault on " + entryPoint);
  }
}

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX inside pattern's own buffer, so afterwards pattern holds
  // the path it created.
  std::string pattern = (std::filesystem::temp_directory_path() / "module-core-tests-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace module_core_test
