#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// The K32 names live in kernel32 itself (Windows 7 and later), so psapi.lib is not needed.
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2
#endif
#include <psapi.h>
#include <winver.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "veltoifc/common/platform.h"

namespace veltoifc_Common::platform {

namespace {

// File names are read into this many characters; a longer name comes back cut.
constexpr DWORD kFileNameChars = MAX_PATH;
// The module enumeration fills this many handles; modules beyond it are not examined.
constexpr std::size_t kModuleSlots = 1024;

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using ProcessHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace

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

bool setDllDirectory(const char* directory) { return SetDllDirectoryA(directory) != 0; }

std::string dllDirectory() {
  const DWORD needed = GetDllDirectoryA(0, nullptr);  // counts the terminator
  if (needed == 0) return {};
  std::string directory(needed, '\0');
  const DWORD written = GetDllDirectoryA(needed, directory.data());
  if (written == 0 || written >= needed) return {};
  directory.resize(written);
  return directory;
}

std::vector<std::string> loadedModuleFileNames() {
  const ProcessHandle process(
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId()));
  if (!process) return {};
  std::array<HMODULE, kModuleSlots> modules{};
  DWORD neededBytes = 0;
  if (!K32EnumProcessModules(process.get(), modules.data(), static_cast<DWORD>(sizeof(modules)),
                             &neededBytes)) {
    return {};
  }
  const std::size_t count = std::min<std::size_t>(neededBytes / sizeof(HMODULE), modules.size());
  std::vector<std::string> names;
  names.reserve(count);
  std::array<char, kFileNameChars> name{};
  for (std::size_t i = 0; i < count; ++i) {
    const DWORD length = K32GetModuleFileNameExA(process.get(), modules[i], name.data(), kFileNameChars);
    if (length == 0) continue;
    names.emplace_back(name.data(), std::min<DWORD>(length, kFileNameChars));
  }
  return names;
}

std::string moduleFileName(ModuleHandle module) {
  if (module == nullptr) return {};
  std::array<char, kFileNameChars> name{};
  const DWORD length = GetModuleFileNameA(reinterpret_cast<HMODULE>(module), name.data(), kFileNameChars);
  if (length == 0) return {};
  return std::string(name.data(), std::min<DWORD>(length, kFileNameChars));
}

unsigned long fileVersionInfoSize(const char* fileName) {
  if (fileName == nullptr) return 0;
  DWORD ignored = 0;
  return GetFileVersionInfoSizeA(fileName, &ignored);
}

bool readFileVersionInfo(const char* fileName, std::vector<unsigned char>& buffer) {
  if (fileName == nullptr || buffer.empty()) return false;
  return GetFileVersionInfoA(fileName, 0, static_cast<DWORD>(buffer.size()), buffer.data()) != 0;
}

bool queryFileVersionValue(std::vector<unsigned char>& versionInfo, const char* queryPath,
                           std::string& value) {
  if (queryPath == nullptr || versionInfo.empty()) return false;
  void* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(versionInfo.data(), queryPath, &text, &length) || text == nullptr) return false;
  // The reported length may count the terminator; the value ends at the first NUL within it.
  const char* characters = static_cast<const char*>(text);
  value.assign(characters, strnlen(characters, length));
  return true;
}

unsigned systemAnsiCodePage() { return GetACP(); }

}  // namespace veltoifc_Common::platform
