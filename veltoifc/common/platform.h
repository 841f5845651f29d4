// The operating system's loader behind one interface; one source file per OS implements it.
// File names given to and returned by these functions are bytes on Linux and UTF-8 on Windows,
// where the loader is asked in UTF-16: a name the ANSI code page cannot spell is found too, and a
// name that is not valid UTF-8 names no file there.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veltoifc_Common::platform {

// An opaque loaded-module handle; null means "nothing loaded".
using ModuleHandle = void*;

// Loads a library by path or bare name through the loader's search order: a bare name is first
// matched against the libraries already loaded, then looked for in the DLL directory, then in the
// loader's own search. Returns null when nothing could be loaded; the reason is not kept (a
// failed load is not reported). Null or "" loads nothing.
ModuleHandle loadLibrary(const char* nameOrPath);

// Releases one reference taken by loadLibrary; null is ignored.
void freeLibrary(ModuleHandle module) noexcept;

// Address of an exported symbol of `module`, or null.
void* findSymbol(ModuleHandle module, const char* name) noexcept;

// Adds `directory` to the search order of later bare-name loads, for the rest of the process's
// life; a later call replaces it. Returns false when the loader refuses it.
bool setDllDirectory(const char* directory);

// The directory the last setDllDirectory made current, "" when none. Lets tests and diagnostics
// see the process-wide setting; the loader itself does not need it.
std::string dllDirectory();

// The full file names of the modules loaded into the process, in load order, whatever their
// length; a module whose name cannot be read whole is left out. Empty when the module list cannot
// be read.
std::vector<std::string> loadedModuleFileNames();

// The full file name of a module loaded by this process, whatever its length; empty on failure.
std::string moduleFileName(ModuleHandle module);

// The size in bytes of a file's version information; 0 when the file cannot be read or has none.
unsigned long fileVersionInfoSize(const char* fileName);

// Reads a file's version information into `buffer` (sized by fileVersionInfoSize).
bool readFileVersionInfo(const char* fileName, std::vector<unsigned char>& buffer);

// The string value under `queryPath` (e.g. "\StringFileInfo\040904b0\FileDescription") in version
// information read by readFileVersionInfo; false when there is none. The block is not const: the
// Windows query may write into it.
bool queryFileVersionValue(std::vector<unsigned char>& versionInfo, const char* queryPath,
                           std::string& value);

// Compares case-insensitively in the C locale's sense, whatever the process locale: <0, 0 or >0
// like strcmp, ASCII letters folded, other bytes compared unsigned and never folded. The same
// on every OS (_stricmp as some C runtimes give it compares bytes above ASCII as signed). Null
// counts as "".
int compareNoCase(const char* left, const char* right) noexcept;

// The process's ANSI code page; 0 when it has none the system knows. Windows asks the process;
// Linux maps the environment's character set (LC_ALL, LC_CTYPE, LANG) through a short table of
// aliases ("UTF-8" 65001, "ANSI_X3.4-1968" 20127, "ISO-8859-1" 28591, ...), 0 for any other.
unsigned ansiCodePage();

// Makes ansiCodePage answer `codePage` from now on; nullopt returns to the system's answer.
// For tests: the character set of a process must not depend on the machine it runs on.
void setAnsiCodePageOverride(std::optional<unsigned> codePage);

// The system's answer to ansiCodePage, one per OS file.
unsigned systemAnsiCodePage();

}  // namespace veltoifc_Common::platform
