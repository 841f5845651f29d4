// State built on first use and torn down at unload or exit only when no call is inside the engine
// (call_gate.h); otherwise it is left as it is for the rest of the process.
#pragma once

#include <memory>

#include "call_gate.h"

namespace standin {

template <class T>
class GatedState {
 public:
  GatedState() { std::construct_at(&value_); }
  GatedState(const GatedState&) = delete;
  GatedState& operator=(const GatedState&) = delete;
  ~GatedState() {
    if (gate::closeWhenIdle()) std::destroy_at(&value_);
  }

  T& get() { return value_; }

 private:
  union {
    T value_;
  };
};

}  // namespace standin
