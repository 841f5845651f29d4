// State that lives until the process ends. It is built on first use and never destroyed: at exit
// another thread may still be inside an entry point (a procedure waiting for its signal), and a
// child forked meanwhile inherits that thread's wait without the thread. Destroying it then would
// block on the waiter or pull the state from under it.
#pragma once

#include <memory>

namespace standin {

template <class T>
class ProcessLifetime {
 public:
  ProcessLifetime() { std::construct_at(&value_); }
  ProcessLifetime(const ProcessLifetime&) = delete;
  ProcessLifetime& operator=(const ProcessLifetime&) = delete;
  // Leaves the value alone on purpose.
  ~ProcessLifetime() {}

  T& get() { return value_; }

 private:
  union {
    T value_;
  };
};

}  // namespace standin
