// The ANSI code page with the override that tests pin it with; the system's answer comes from the
// OS file.
#include <mutex>
#include <optional>

#include "veltoifc/common/platform.h"

namespace veltoifc_Common::platform {
namespace {

struct CodePageOverride {
  std::mutex mutex;
  std::optional<unsigned> codePage;
};

CodePageOverride& codePageOverride() {
  static CodePageOverride state;
  return state;
}

}  // namespace

unsigned ansiCodePage() {
  {
    CodePageOverride& state = codePageOverride();
    const std::lock_guard lock(state.mutex);
    if (state.codePage) return *state.codePage;
  }
  return systemAnsiCodePage();
}

void setAnsiCodePageOverride(std::optional<unsigned> codePage) {
  CodePageOverride& state = codePageOverride();
  const std::lock_guard lock(state.mutex);
  state.codePage = codePage;
}

}  // namespace veltoifc_Common::platform
