#include "module/api/released_interpreter_lock.h"

#include <chrono>
#include <thread>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

namespace rezezez_ado {
namespace {

// Readable without the lock: an atomic flag of the runtime, which lives as long as the process.
bool interpreter_finalising() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

// What CPython 3.14 does itself with a thread that asks for the lock too late.
[[noreturn]] void park_until_exit() noexcept {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

ReleasedInterpreterLock::~ReleasedInterpreterLock() {
  if (interpreter_finalising()) park_until_exit();
#if defined(__GLIBCXX__)
  // Finalisation may start between the check and the call; the thread is then ended from
  // inside it. The unwind stops here and the thread parks instead.
  try {
    PyEval_RestoreThread(state_);
  } catch (abi::__forced_unwind&) {
    park_until_exit();
  }
#else
  PyEval_RestoreThread(state_);
#endif
}

}  // namespace rezezez_ado
