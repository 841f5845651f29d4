// An engine interface that reaches no engine: every operation returns a zero value. Tests put it
// in the process-wide slot without loading an engine, or derive from it to script a few operations.
#pragma once

#include <type_traits>

#include "veltoifc/interface/velto_interface.h"

namespace standin_test {

template <class R>
R zeroResult() {
  if constexpr (!std::is_void_v<R>) return R{};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class ZeroInterface : public veltoifc_2_21::iVeltoT<wchar_t> {
  using C = wchar_t;
  template <class T>
  using EngineStringT = veltoifc_2_21::EngineStringT<T>;
  template <class T>
  using EngineValueT = veltoifc_2_21::EngineValueT<T>;

 public:
#define VELTO_SLOT_FORWARD(slot, Operation, name, kind, cache, Result, parameters, arguments) \
  Result Operation parameters override { return zeroResult<Result>(); }
#define VELTO_SLOT_ADAPTED(slot, Operation, name, kind, cache, Result, parameters, EntryResult, \
                           entryParameters)                                                     \
  Result Operation parameters override { return zeroResult<Result>(); }
#define VELTO_SLOT_LOCAL(slot, Operation, Result, parameters) \
  Result Operation parameters override { return zeroResult<Result>(); }
#include "veltoifc/interface/slots.def"
};

#pragma GCC diagnostic pop

}  // namespace standin_test
