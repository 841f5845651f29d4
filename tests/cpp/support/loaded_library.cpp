#include "loaded_library.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <stdexcept>

namespace standin_test {
namespace {

#ifdef _WIN32

void* load(const std::string& path) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    throw std::runtime_error("cannot load " + path + ": error " + std::to_string(GetLastError()));
  }
  return reinterpret_cast<void*>(handle);
}

// A library the process holds already, with or without a reference of the caller's own.
HMODULE loaded(const std::string& path, bool takeReference) {
  HMODULE handle = nullptr;
  const DWORD flags = takeReference ? 0 : GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  return GetModuleHandleExA(flags, path.c_str(), &handle) ? handle : nullptr;
}

void* hold(const std::string& path) {
  HMODULE handle = loaded(path, true);
  if (handle == nullptr) throw std::runtime_error(path + " is not loaded");
  return reinterpret_cast<void*>(handle);
}

void* exported(void* handle, const std::string& name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name.c_str()));
}

int release(void* handle) { return FreeLibrary(static_cast<HMODULE>(handle)) ? 0 : -1; }

}  // namespace

bool isLoaded(const std::string& path) { return loaded(path, false) != nullptr; }

#else

void* load(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error("cannot load " + path + ": " + (why != nullptr ? why : "unknown error"));
  }
  return handle;
}

void* hold(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) throw std::runtime_error(path + " is not loaded");
  return handle;
}

void* exported(void* handle, const std::string& name) { return dlsym(handle, name.c_str()); }

int release(void* handle) { return dlclose(handle); }

}  // namespace

bool isLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

#endif

LibraryReference::~LibraryReference() { close(); }

void* LibraryReference::find(std::string_view name) const {
  if (handle_ == nullptr) return nullptr;
  return exported(handle_, std::string(name));
}

void* LibraryReference::symbol(std::string_view name) const {
  void* address = find(name);
  if (address == nullptr) throw std::runtime_error(path_ + " does not export " + std::string(name));
  return address;
}

int LibraryReference::close() {
  if (handle_ == nullptr) return 0;
  const int result = release(handle_);
  handle_ = nullptr;
  return result;
}

PreloadedLibrary::PreloadedLibrary(const std::string& path) : LibraryReference(path, load(path)) {}

HeldLibrary::HeldLibrary(const std::string& path) : LibraryReference(path, hold(path)) {}

}  // namespace standin_test
