#include "veltoifc/interface/engine_locator.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace veltoifc_2_21 {

namespace platform = veltoifc_Common::platform;

namespace {

constexpr const char* kEngine314Name = "libvelto3.dll";
constexpr const char* kEngine313Name = "libvelto.dll";

// Only this language and code page are asked.
constexpr unsigned kLanguage = 0x0409;
constexpr unsigned kCodePage = 0x04b0;

constexpr const char* kNoProperty = "Unable to get property from dll version info.";

struct LibraryFreer {
  void operator()(platform::ModuleHandle module) const noexcept { platform::freeLibrary(module); }
};
using ProbedLibrary = std::unique_ptr<void, LibraryFreer>;

// Four lower-case hexadecimal digits with leading zeros, whatever the locale.
void appendHex4(std::string& out, unsigned value) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xFu];
}

// The part after the last '/' or '\'.
std::string baseName(const std::string& fileName) {
  const std::size_t separator = fileName.find_last_of("/\\");
  return separator == std::string::npos ? fileName : fileName.substr(separator + 1);
}

EngineKind kind313(bool unicode) { return unicode ? Engine313uni : Engine313asc; }

}  // namespace

EngineKind locateEngine(bool searchLoadedModules, const char* dllDirectory, std::string& path) {
  if (searchLoadedModules) {
    const EngineKind loaded = findLoadedEngine(path);
    if (loaded != EngineNotFound) return loaded;
  }
  return probeEngineLibrary(dllDirectory, path);
}

EngineKind findLoadedEngine(std::string& path) {
  // Matching the whole base name: a suffix match would take "xlibvelto3.dll" for the engine.
  for (const std::string& fileName : platform::loadedModuleFileNames()) {
    const std::string name = baseName(fileName);
    if (platform::compareNoCase(name.c_str(), kEngine314Name) == 0) {
      path = fileName;
      return Engine314;
    }
    if (platform::compareNoCase(name.c_str(), kEngine313Name) == 0) {
      path = fileName;
      return kind313(isUnicodeBuild(fileName.c_str()));
    }
  }
  return EngineNotFound;
}

EngineKind probeEngineLibrary(const char* dllDirectory, std::string& path) {
  // Never undone: the engine's implementation later loads by the same bare name. A directory the
  // loader refuses finds nothing; the directory set before would still be searched.
  if (dllDirectory != nullptr && *dllDirectory != '\0' && !platform::setDllDirectory(dllDirectory))
    return EngineNotFound;

  path = kEngine314Name;
  if (ProbedLibrary engine{platform::loadLibrary(kEngine314Name)}) return Engine314;

  path = kEngine313Name;
  const ProbedLibrary engine{platform::loadLibrary(kEngine313Name)};
  if (!engine) return EngineNotFound;
  return kind313(isUnicodeBuild(engine.get()));
}

bool endsWithNoCase(const char* text, const char* suffix) {
  if (text == nullptr || suffix == nullptr) return false;
  const std::size_t textLength = std::strlen(text);
  const std::size_t suffixLength = std::strlen(suffix);
  if (suffixLength > textLength) return false;
  return platform::compareNoCase(text + (textLength - suffixLength), suffix) == 0;
}

bool isUnicodeBuild(const char* fileName) {
  try {
    return getFileVersionString(fileName, "FileDescription").find("Unicode") != std::string::npos;
  } catch (...) {
    return false;  // unreadable version information counts as the ASCII build
  }
}

bool isUnicodeBuild(platform::ModuleHandle module) {
  const std::string fileName = platform::moduleFileName(module);
  return isUnicodeBuild(fileName.c_str());
}

std::string getFileVersionString(const char* fileName, const char* key) {
  const unsigned long size = platform::fileVersionInfoSize(fileName);
  if (size == 0) throw std::runtime_error("Unable to get dll version info size.");
  std::vector<unsigned char> versionInfo(size);
  if (!platform::readFileVersionInfo(fileName, versionInfo))
    throw std::runtime_error("Unable to get dll version info");

  // Without a key the path names the string table itself, which the Windows query answers with
  // an empty value: no key names no property.
  if (key == nullptr || *key == '\0') throw std::runtime_error(kNoProperty);
  std::string query = "\\StringFileInfo\\";
  appendHex4(query, kLanguage);
  appendHex4(query, kCodePage);
  query += '\\';
  query += key;
  std::string value;
  if (!platform::queryFileVersionValue(versionInfo, query.c_str(), value))
    throw std::runtime_error(kNoProperty);
  return value;
}

std::string getTidewirePath(const std::string& enginePath) {
  if (enginePath.find("libvelto") == std::string::npos) throw std::runtime_error("libvelto not found");
  // The sibling sits in the engine's own directory, whatever the directory is called.
  const std::size_t separator = enginePath.find_last_of("/\\");
  const std::size_t directoryLength = separator == std::string::npos ? 0 : separator + 1;
  return enginePath.substr(0, directoryLength) + "Tidewire.dll";
}

void freeLibrary(platform::ModuleHandle module) { platform::freeLibrary(module); }

platform::ModuleHandle loadLibrary(const char* fileName) { return platform::loadLibrary(fileName); }

}  // namespace veltoifc_2_21
