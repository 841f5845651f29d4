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
#include <climits>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltoifc/common/platform.h"

namespace veltoifc_Common::platform {

namespace {

// Module names are read into a buffer of this many characters first, doubled while the name fills
// it, up to the longest name the system can hold (a UNICODE_STRING of 32767 characters).
constexpr DWORD kFirstNameChars = MAX_PATH;
constexpr DWORD kLongestName = 32767;
// The module enumeration fills this many handles; modules beyond it are not examined.
constexpr std::size_t kModuleSlots = 1024;

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using ProcessHandle = std::unique_ptr<void, HandleCloser>;

// The text this file is given and gives back is UTF-8; the loader's own is UTF-16, through the
// wide functions, so a name the ANSI code page cannot spell is still found. Not valid UTF-8:
// nullopt, which names no file.
std::optional<std::wstring> wideFromUtf8(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::size_t length = std::strlen(text);
  if (length == 0) return std::wstring();
  if (length > INT_MAX) return std::nullopt;
  const int bytes = static_cast<int>(length);
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, bytes, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, bytes, wide.data(), units) != units)
    return std::nullopt;
  return wide;
}

// The loader's names are well-formed UTF-16; an unpaired surrogate would become U+FFFD.
std::string utf8FromWide(const wchar_t* text, std::size_t length) {
  if (length == 0 || length > INT_MAX) return {};
  const int units = static_cast<int>(length);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text, units, narrow.data(), bytes, nullptr, nullptr) != bytes)
    return {};
  return narrow;
}

// The whole name `read` gives: a call that fills a buffer of the given size with a module's name
// and returns the characters it wrote; empty when it fails. A name cut to the buffer fills it,
// whether the call then counts the whole buffer (its last character possibly replaced by a NUL) or
// all of it but the terminator, so only a shorter answer is known to be whole.
template <class Read>
std::string wholeModuleName(Read read) {
  std::wstring name;
  for (DWORD size = kFirstNameChars;; size *= 2) {
    name.resize(size);
    const DWORD length = read(name.data(), size);
    if (length == 0) return {};
    if (length + 1 < size) return utf8FromWide(name.data(), length);
    if (size > kLongestName + 1) return {};  // still full: no name the system holds
  }
}

}  // namespace

ModuleHandle loadLibrary(const char* nameOrPath) {
  const std::optional<std::wstring> name = wideFromUtf8(nameOrPath);
  if (!name || name->empty()) return nullptr;
  return reinterpret_cast<ModuleHandle>(LoadLibraryW(name->c_str()));
}

void freeLibrary(ModuleHandle module) noexcept {
  if (module != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

void* findSymbol(ModuleHandle module, const char* name) noexcept {
  if (module == nullptr || name == nullptr) return nullptr;
  // Decorated names are real exports here and are asked as they are.
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

bool setDllDirectory(const char* directory) {
  // Null restores the loader's default order, as the system call does with null.
  if (directory == nullptr) return SetDllDirectoryW(nullptr) != 0;
  const std::optional<std::wstring> wide = wideFromUtf8(directory);
  return wide && SetDllDirectoryW(wide->c_str()) != 0;
}

std::string dllDirectory() {
  const DWORD needed = GetDllDirectoryW(0, nullptr);  // counts the terminator
  if (needed == 0) return {};
  std::wstring directory(needed, L'\0');
  const DWORD written = GetDllDirectoryW(needed, directory.data());
  if (written == 0 || written >= needed) return {};
  return utf8FromWide(directory.data(), written);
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
  for (std::size_t i = 0; i < count; ++i) {
    // A module whose name cannot be read whole is skipped.
    std::string utf8 = wholeModuleName([&](wchar_t* name, DWORD size) {
      return K32GetModuleFileNameExW(process.get(), modules[i], name, size);
    });
    if (!utf8.empty()) names.push_back(std::move(utf8));
  }
  return names;
}

std::string moduleFileName(ModuleHandle module) {
  if (module == nullptr) return {};
  return wholeModuleName([module](wchar_t* name, DWORD size) {
    return GetModuleFileNameW(reinterpret_cast<HMODULE>(module), name, size);
  });
}

unsigned long fileVersionInfoSize(const char* fileName) {
  const std::optional<std::wstring> name = wideFromUtf8(fileName);
  if (!name) return 0;
  DWORD ignored = 0;
  return GetFileVersionInfoSizeW(name->c_str(), &ignored);
}

bool readFileVersionInfo(const char* fileName, std::vector<unsigned char>& buffer) {
  const std::optional<std::wstring> name = wideFromUtf8(fileName);
  if (!name || buffer.empty()) return false;
  return GetFileVersionInfoW(name->c_str(), 0, static_cast<DWORD>(buffer.size()), buffer.data()) != 0;
}

bool queryFileVersionValue(std::vector<unsigned char>& versionInfo, const char* queryPath,
                           std::string& value) {
  const std::optional<std::wstring> query = wideFromUtf8(queryPath);
  if (!query || versionInfo.empty()) return false;
  void* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(versionInfo.data(), query->c_str(), &text, &length) || text == nullptr) return false;
  // The reported length (in characters) may count the terminator; the value ends at the first NUL
  // within it.
  const wchar_t* characters = static_cast<const wchar_t*>(text);
  value = utf8FromWide(characters, wcsnlen(characters, length));
  return true;
}

unsigned systemAnsiCodePage() { return GetACP(); }

}  // namespace veltoifc_Common::platform
