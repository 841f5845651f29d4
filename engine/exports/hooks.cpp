// The test hooks of standin_hooks.h, over the core's hooks and this layer's faults and counts.
// Like the entry points, none lets an exception out, and none touches the engine's state once it
// is torn down.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/call_gate.h"
#include "core/core_hooks.h"
#include "exports/api.h"
#include "exports/call_state.h"
#include "standin_hooks.h"

using namespace standin::exports;
namespace hooks = standin::hooks;

namespace {

// Runs `hook`; an exception becomes `fallback`, since nothing may cross the C boundary.
template <class R, class Hook>
R shielded(R fallback, Hook&& hook) noexcept {
  const standin::gate::CallScope inside;
  if (!inside) return fallback;
  try {
    return hook();
  } catch (...) {
    return fallback;
  }
}

template <class Hook>
void shielded(Hook&& hook) noexcept {
  const standin::gate::CallScope inside;
  if (!inside) return;
  try {
    hook();
  } catch (...) {
    // A hook without a result has no way to report; the other hooks show what it left.
  }
}

// Copies `text` cut and terminated within `size` bytes; returns the size the whole text needs.
int copyOut(std::string_view text, char* buffer, int size) {
  if (buffer != nullptr && size > 0) {
    const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
  }
  return static_cast<int>(text.size()) + 1;
}

}  // namespace

STANDIN_API void StandInReset(void) {
  shielded([] {
    clearFaults();
    hooks::reset();
  });
  clearCallCounts();
}

STANDIN_API int StandInInjectFault(const char* entryPoint, int skip, int times, int status, int code,
                                   const char* message) {
  if (entryPoint == nullptr || skip < 0 || times < -1) return 0;
  const auto row = exportedRow(entryPoint);
  if (!row) return 0;
  return shielded(0, [&] {
    injectFault(*row, skip, times, status, code, message == nullptr ? std::string_view{} : message);
    return 1;
  });
}

STANDIN_API void StandInClearFaults(void) {
  shielded([] { clearFaults(); });
}

STANDIN_API long long StandInCallCount(const char* exportedName) {
  if (exportedName == nullptr) return 0;
  const auto* counter = callCounter(exportedName);
  return counter == nullptr ? 0 : counter->load(std::memory_order_relaxed);
}

STANDIN_API void StandInLogEnable(int enabled) {
  shielded([&] { hooks::logEnable(enabled != 0); });
}

STANDIN_API int StandInLogSize(void) {
  return shielded(0, [] { return static_cast<int>(hooks::logSize()); });
}

STANDIN_API int StandInLogLine(int index, char* buffer, int size) {
  if (index < 0) return -1;
  return shielded(-1, [&] {
    const auto line = hooks::logLine(static_cast<std::size_t>(index));
    return line ? copyOut(*line, buffer, size) : -1;
  });
}

STANDIN_API void StandInLogClear(void) {
  shielded([] { hooks::logClear(); });
}

STANDIN_API int StandInLiveHandles(int kind) {
  return shielded(0, [&] { return hooks::liveHandles(kind); });
}

STANDIN_API int StandInHandleFlags(int handle, int* flags) {
  if (flags == nullptr) return 0;
  return shielded(0, [&] { return hooks::handleFlags(handle, flags) ? 1 : 0; });
}

STANDIN_API int StandInWalkMode(void) {
  return shielded(0, [] { return hooks::walkMode() ? 1 : 0; });
}

STANDIN_API int StandInWaitingProcedures(void) {
  return shielded(0, [] { return hooks::waitingProcedures(); });
}

STANDIN_API void StandInSignal(void) {
  shielded([] { hooks::signal(); });
}

STANDIN_API long long StandInValueStoreBytes(void) {
  return shielded(0LL, [] { return hooks::valueStoreBytes(); });
}

STANDIN_API int StandInReadBack(const char* identifier, char* buffer, int size) {
  if (identifier == nullptr) return -1;
  return shielded(-1, [&] {
    std::string lines;
    return hooks::readBack(identifier, lines) ? copyOut(lines, buffer, size) : -1;
  });
}
