// The interpreter lock released while the engine works, and taken back safely.
#pragma once

#include <Python.h>

namespace rezezez_ado {

// Releases the lock on construction; the destructor takes it back. While the interpreter
// finalises, CPython gives the lock back to the finalising thread only; any other thread it ends
// (pthread_exit, a forced unwind, up to 3.13) or hangs (3.14). An unwind would run this module's
// and pybind11's cleanups without the lock, dropping Python references, and meet noexcept frames;
// so such a thread, and only such a thread, stays parked in the destructor until the process ends
// and never returns into Python.
class ReleasedInterpreterLock {
 public:
  ReleasedInterpreterLock() : state_(PyEval_SaveThread()) {}
  ~ReleasedInterpreterLock();

  ReleasedInterpreterLock(const ReleasedInterpreterLock&) = delete;
  ReleasedInterpreterLock& operator=(const ReleasedInterpreterLock&) = delete;

 private:
  PyThreadState* state_;
};

}  // namespace rezezez_ado
