#include "loaded_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace standin_test {
namespace {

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

}  // namespace

bool isLoaded(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

LibraryReference::~LibraryReference() { close(); }

void* LibraryReference::find(std::string_view name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, std::string(name).c_str());
}

void* LibraryReference::symbol(std::string_view name) const {
  void* address = find(name);
  if (address == nullptr) throw std::runtime_error(path_ + " does not export " + std::string(name));
  return address;
}

int LibraryReference::close() {
  if (handle_ == nullptr) return 0;
  const int result = dlclose(handle_);
  handle_ = nullptr;
  return result;
}

PreloadedLibrary::PreloadedLibrary(const std::string& path) : LibraryReference(path, load(path)) {}

HeldLibrary::HeldLibrary(const std::string& path) : LibraryReference(path, hold(path)) {}

}  // namespace standin_test
