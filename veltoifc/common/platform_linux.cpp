#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "veltoifc/common/platform.h"

namespace veltoifc_Common::platform {

ModuleHandle loadLibrary(const char* nameOrPath) {
  // dlopen("") would hand out the main program.
  if (nameOrPath == nullptr || *nameOrPath == '\0') return nullptr;
  if (std::strchr(nameOrPath, '/') == nullptr) {
    // A bare name goes through the loader's own search (and matches an already loaded soname).
    return dlopen(nameOrPath, RTLD_NOW | RTLD_LOCAL);
  }
  // Absolute paths keep the loader's module list free of relative names.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(nameOrPath, error);
  if (error) return nullptr;
  return dlopen(absolute.lexically_normal().c_str(), RTLD_NOW | RTLD_LOCAL);
}

void freeLibrary(ModuleHandle module) noexcept {
  if (module != nullptr) dlclose(module);
}

void* findSymbol(ModuleHandle module, const char* name) noexcept {
  if (module == nullptr || name == nullptr) return nullptr;
  if (name[0] != '?') return dlsym(module, name);
  // A decorated name cannot be an ELF export ("@@" reads as a symbol version): the library exports
  // the plain C name between the leading '?' and the first '@' instead.
  const char* begin = name + 1;
  const char* end = std::strchr(begin, '@');
  try {
    const std::string cName = end == nullptr ? std::string(begin) : std::string(begin, end);
    return dlsym(module, cName.c_str());
  } catch (...) {
    return nullptr;  // allocation failure: treat as not found rather than escape a noexcept
  }
}

}  // namespace veltoifc_Common::platform
