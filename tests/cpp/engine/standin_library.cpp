/*
 * Loads a shared library with dlopen and looks up its exported symbols by name. The handle lives
 * until close or destruction. find and close treat a null handle as already unloaded, and require
 * turns a missing symbol into std::runtime_error.
 */
#include "standin_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace enginetest {

StandInLibrary::StandInLibrary(std::string path) : path_(std::move(path)) {
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    throw std::runtime_error("cannot load " + path_ + ": " + (why != nullptr ? why : "unknown error"));
  }
}

StandInLibrary::~StandInLibrary() { close(); }

void* StandInLibrary::find(std::string_view name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, std::string(name).c_str());
}

void* StandInLibrary::require(std::string_view name) const {
  void* address = find(name);
  if (address == nullptr) throw std::runtime_error(path_ + " does not export " + std::string(name));
  return address;
}

int StandInLibrary::close() {
  if (handle_ == nullptr) return 0;
  const int result = dlclose(handle_);
  handle_ = nullptr;
  return result;
}

}  // namespace enginetest
