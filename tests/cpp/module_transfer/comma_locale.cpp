#include "comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale>
#include <optional>
#include <stdexcept>

#include "scratch_dir.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace module_transfer_test {

constexpr const char* kCompiledLocale = "de_DE.ISO-8859-1";

namespace {

// Allocations made while it lives are not reported as leaks under LeakSanitizer.
struct IgnoredLeaks {
#ifdef __SANITIZE_ADDRESS__
  IgnoredLeaks() { __lsan_disable(); }
  ~IgnoredLeaks() { __lsan_enable(); }
#endif
};

}  // namespace

CommaDecimalLocale::~CommaDecimalLocale() {
  if (name_.empty()) return;
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
}

bool CommaDecimalLocale::tryLocale(const std::string& name) {
  if (!std::setlocale(LC_ALL, name.c_str())) return false;
  if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
    std::setlocale(LC_ALL, "C");
    return false;
  }
  try {
    // glibc's newlocale keeps a small copy of LOCPATH it never frees; that is not ours to report.
    [[maybe_unused]] const IgnoredLeaks ignored;
    std::locale::global(std::locale(name));
  } catch (const std::runtime_error&) {
    std::setlocale(LC_ALL, "C");
    return false;
  }
  name_ = name;
  return true;
}

namespace {

// The folder of a locale compiled for this process: made on first need, removed at exit; null
// when it cannot be made.
const standin_test::ScratchDir* compiledLocales() {
  static std::optional<standin_test::ScratchDir> folder;
  static const bool attempted = [] {
    folder.emplace();
    const std::string target = folder->file(kCompiledLocale).string();
    const std::string command = "localedef -i de_DE -f ISO-8859-1 '" + target + "' >/dev/null 2>&1";
    // localedef may report warnings through its exit status; the compiled folder is what counts.
    [[maybe_unused]] const int status = std::system(command.c_str());
    if (!std::filesystem::exists(target + "/LC_NUMERIC")) folder.reset();
    return true;
  }();
  return attempted && folder ? &*folder : nullptr;
}

}  // namespace

bool CommaDecimalLocale::enter() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
    if (tryLocale(name)) return true;
  }
  // None installed: compile a small one (Latin-1 suffices for the numeric category).
  const standin_test::ScratchDir* const compiled = compiledLocales();
  if (!compiled) return false;
  setenv("LOCPATH", compiled->path().c_str(), 1);
  return tryLocale(kCompiledLocale);
}

}  // namespace module_transfer_test
