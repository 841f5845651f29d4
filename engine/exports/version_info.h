// The version strings of a build, kept in the ELF section ".velto_verinfo" as NUL-separated
// (query path, value) pairs: the same query paths a Windows version resource answers.
#pragma once

#include <array>
#include <cstddef>

#include "core/core_hooks.h"

namespace standin::exports {

// The strings themselves, STANDIN_FILE_DESCRIPTION and STANDIN_PRODUCT_VERSION, come from the
// build (standin_version_strings in engine/CMakeLists.txt), which also writes the Windows resource.

// One pair; the "\0" pieces stay separate literals so a value starting with a digit is never
// read as part of an octal escape.
#define STANDIN_VERSION_PAIR(key, value) "\\StringFileInfo\\040904b0\\" key "\0" value "\0"

// The pairs without the literal's own final NUL, so the section ends with the last value's.
template <std::size_t N>
consteval std::array<char, N - 1> versionSection(const char (&pairs)[N]) {
  std::array<char, N - 1> bytes{};
  for (std::size_t i = 0; i + 1 < N; ++i) bytes[i] = pairs[i];
  return bytes;
}

}  // namespace standin::exports

#ifdef _WIN32
// Windows builds carry the same strings in a version resource (exports/version_info.rc.in).
#define STANDIN_VERSION_SECTION(pairs) static_assert(true)
#else
// Places the build's version strings; the section must survive into the linked file.
#define STANDIN_VERSION_SECTION(pairs)                                           \
  [[gnu::section(".velto_verinfo"), gnu::used]] constexpr auto kVersionSection = \
      ::standin::exports::versionSection(pairs)
#endif

// Tells the core which version GetVersionNumber reports, as soon as the file is loaded.
#define STANDIN_BUILD_VERSION(major, minor, release, build)          \
  [[gnu::constructor]] void announceBuildVersion() {                 \
    ::standin::hooks::setBuildVersion(major, minor, release, build); \
  }
