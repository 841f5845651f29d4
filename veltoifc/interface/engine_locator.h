// Finds the engine library: among the modules already loaded, else by name from a directory.
#pragma once

#include <string>

#include "veltoifc/common/platform.h"

namespace veltoifc_2_21 {

enum EngineKind : int {
  EngineNotFound = 0,
  Engine314 = 1,     // "libvelto3.dll"
  Engine313asc = 2,  // "libvelto.dll" whose version description lacks "Unicode"
  Engine313uni = 3,  // "libvelto.dll" whose version description contains "Unicode"
};

// Looks among the loaded modules first when `searchLoadedModules`, then probes `dllDirectory`.
// Sets `path` to the engine's full file name (found loaded) or its bare name (probed).
EngineKind locateEngine(bool searchLoadedModules, const char* dllDirectory, std::string& path);

// The first loaded module whose base file name is "libvelto3.dll" or "libvelto.dll" (ASCII letters
// in any case) decides; `path` gets its full file name. `path` is left alone when none is loaded.
EngineKind findLoadedEngine(std::string& path);

// Makes `dllDirectory` (unless null or "") the DLL directory for good, then loads and frees
// "libvelto3.dll", else "libvelto.dll", by bare name; `path` gets the bare name last tried. A
// directory the loader refuses gives EngineNotFound at once, loads nothing and leaves `path` alone.
EngineKind probeEngineLibrary(const char* dllDirectory, std::string& path);

// True when `text` ends with `suffix`, ASCII letters compared case-insensitively. Null never
// matches.
bool endsWithNoCase(const char* text, const char* suffix);

// True when the file's version description contains "Unicode"; false also when it cannot be read.
bool isUnicodeBuild(const char* fileName);
bool isUnicodeBuild(veltoifc_Common::platform::ModuleHandle module);

// The version string `key` under language 0409, code page 04b0. Throws std::runtime_error.
std::string getFileVersionString(const char* fileName, const char* key);

// The sibling library beside the engine: its directory followed by "Tidewire.dll". Throws
// std::runtime_error "libvelto not found" when the path does not name the engine.
std::string getTidewirePath(const std::string& enginePath);

// Frees a library taken by loadLibrary; null is ignored.
void freeLibrary(veltoifc_Common::platform::ModuleHandle module);
// Loads by path or bare name through the process's search order (DLL directory included).
veltoifc_Common::platform::ModuleHandle loadLibrary(const char* fileName);

}  // namespace veltoifc_2_21
