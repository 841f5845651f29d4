#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "veltoifc/common/platform.h"

namespace veltoifc_Common::platform {

ModuleHandle loadLibrary(const char* nameOrPath) {
  if (nameOrPath == nullptr || *nameOrPath == '\0') return nullptr;
  return reinterpret_cast<ModuleHandle>(LoadLibraryA(nameOrPath));
}

void freeLibrary(ModuleHandle module) noexcept {
  if (module != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

void* findSymbol(ModuleHandle module, const char* name) noexcept {
  if (module == nullptr || name == nullptr) return nullptr;
  // Decorated names are real exports here and are asked as they are.
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

}  // namespace veltoifc_Common::platform
