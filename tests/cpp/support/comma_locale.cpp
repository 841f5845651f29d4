#include "comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <stdexcept>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace standin_test {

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

bool CommaDecimalLocale::enter() {
  // glibc looks a locale name up in LOCPATH before its own folders.
  setenv("LOCPATH", COMMA_LOCALE_DIR, 1);
  if (!std::setlocale(LC_ALL, COMMA_LOCALE_NAME)) return false;
  if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
    std::setlocale(LC_ALL, "C");
    return false;
  }
  try {
    // glibc's newlocale keeps a small copy of LOCPATH it never frees; that is not ours to report.
    [[maybe_unused]] const IgnoredLeaks ignored;
    std::locale::global(std::locale(COMMA_LOCALE_NAME));
  } catch (const std::runtime_error&) {
    std::setlocale(LC_ALL, "C");
    return false;
  }
  name_ = COMMA_LOCALE_NAME;
  return true;
}

}  // namespace standin_test
