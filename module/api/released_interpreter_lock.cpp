#include "module/api/released_interpreter_lock.h"

#include <chrono>
#include <thread>

namespace rezezez_ado {
namespace {

// What CPython 3.14 does itself with a thread that asks for the lock too late.
[[noreturn]] void park_until_exit() noexcept {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

ReleasedInterpreterLock::~ReleasedInterpreterLock() {
  // No test of the finalising flag first: the thread that finalises (a __del__ or an atexit
  // handler running a procedure) must get the lock back, and CPython alone tells it from the
  // others, inside this call.
#if defined(__GLIBCXX__)
  try {
    PyEval_RestoreThread(state_);
  } catch (...) {
    // The forced unwind of a thread that CPython ends: it stops here and the thread parks.
    park_until_exit();
  }
#else
  PyEval_RestoreThread(state_);
#endif
}

}  // namespace rezezez_ado
