#include "loaded_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace standin_test {

bool isLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

PreloadedLibrary::PreloadedLibrary(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error("cannot load " + path + ": " + (why != nullptr ? why : "unknown error"));
  }
}

PreloadedLibrary::~PreloadedLibrary() { dlclose(handle_); }

HeldLibrary::HeldLibrary(const std::string& path)
    : path_(path), handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
  if (handle_ == nullptr) throw std::runtime_error(path_ + " is not loaded");
}

HeldLibrary::~HeldLibrary() { dlclose(handle_); }

void* HeldLibrary::symbol(const char* name) const {
  void* address = dlsym(handle_, name);
  if (address == nullptr) throw std::runtime_error(path_ + " does not export " + name);
  return address;
}

}  // namespace standin_test
