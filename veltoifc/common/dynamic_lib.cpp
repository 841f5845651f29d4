#include "veltoifc/common/dynamic_lib.h"

namespace veltoifc_Common {

DynamicLib::DynamicLib(const char* path) {
  if (path != nullptr) load(path);
}

DynamicLib::~DynamicLib() {
  // Not the virtual unload: a derived part is already gone here.
  platform::freeLibrary(handle);
}

bool DynamicLib::load(const char* path) {
  // Freed only after the new load so that reloading the same file does not unload and reload it.
  platform::ModuleHandle previous = handle;
  handle = platform::loadLibrary(path);
  platform::freeLibrary(previous);
  return handle != nullptr;
}

void DynamicLib::unload() {
  platform::freeLibrary(handle);
  handle = nullptr;
}

void* DynamicLib::symbol(const char* name) const { return platform::findSymbol(handle, name); }

bool DynamicLib::isLoaded() const { return handle != nullptr; }

}  // namespace veltoifc_Common
