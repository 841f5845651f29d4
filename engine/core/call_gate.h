// Counts the calls inside the engine, so that its state is torn down at unload or exit only when
// none is. At exit another thread may still be in a call (a procedure waiting for its signal), and
// a child forked meanwhile inherits its parent's count without the threads: tearing the state down
// then would wait for the waiter or pull the state from under it.
#pragma once

namespace standin::gate {

// Counts the calling thread in while it lives; false once the state is torn down, and then the
// call must touch none of it.
class CallScope {
 public:
  CallScope() noexcept;
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  explicit operator bool() const noexcept { return entered_; }

 private:
  bool entered_;
};

// Decided once for all the state, at its first teardown: true when no call is inside (and none
// enters from then on), false when one is (the state then stays as it is).
bool closeWhenIdle() noexcept;

}  // namespace standin::gate
