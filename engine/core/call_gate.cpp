#include "call_gate.h"

#include <atomic>
#include <cstdint>

namespace standin::gate {
namespace {

constexpr uint32_t kClosed = 1u << 31;
constexpr uint32_t kKept = 1u << 30;

// The calls inside in the low bits. Constant-initialised and trivially destroyed, so it holds
// until the very end.
std::atomic<uint32_t> gateState{0};

}  // namespace

CallScope::CallScope() noexcept
    : entered_((gateState.fetch_add(1, std::memory_order_acquire) & kClosed) == 0) {
  if (!entered_) gateState.fetch_sub(1, std::memory_order_relaxed);
}

CallScope::~CallScope() {
  if (entered_) gateState.fetch_sub(1, std::memory_order_release);
}

bool closeWhenIdle() noexcept {
  uint32_t seen = 0;
  if (gateState.compare_exchange_strong(seen, kClosed, std::memory_order_acq_rel)) return true;
  if ((seen & kClosed) != 0) return true;  // closed by an earlier teardown
  // A call is inside, or an earlier teardown found one: every part of the state stays. The
  // teardowns run one after another on one thread, so none sees the count drop in between.
  gateState.fetch_or(kKept, std::memory_order_relaxed);
  return false;
}

}  // namespace standin::gate
