// The one wrapper every exported entry point runs through: count the call, clear the last
// error, apply an injected fault, and keep every C++ exception inside the library. A call that
// comes after the engine's state was torn down (at unload or exit) fails without touching it.
#pragma once

#include <atomic>
#include <type_traits>

#include "core/call_gate.h"
#include "core/core_hooks.h"
#include "core/standin.h"
#include "exports/api.h"
#include "exports/call_state.h"

namespace standin::exports {

// Turns the exception being handled into the thread's last error.
void storeCurrentException() noexcept;

template <Row kRow, Form kForm, class R, class Body>
[[gnu::always_inline]] inline R guardedCall(Body&& body) noexcept {
  callCounts[counterIndex(kRow, kForm)].fetch_add(1, std::memory_order_relaxed);
  const gate::CallScope inside;
  if (!inside) [[unlikely]] {
    // The thread's own last error is all that can still be read.
    if constexpr (kRow == Row::VeltoAPILastError) {
      return body();
    } else {
      if constexpr (!keepsLastError(kRow)) {
        hooks::setLastError(hooks::kInternalErrorCode, L"the engine is shut down");
      }
      if constexpr (std::is_void_v<R>) {
        return;
      } else {
        return R{};
      }
    }
  }
  if constexpr (!keepsLastError(kRow)) hooks::clearLastError();
  if (faultsArmed.load(std::memory_order_relaxed)) [[unlikely]] {
    if (const auto status = takeFault(kRow, kRow == Row::VeltoAPILastError)) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else if constexpr (std::is_pointer_v<R>) {
        return nullptr;
      } else {
        return static_cast<R>(*status);
      }
    }
  }
  try {
    return body();
  } catch (...) {
    storeCurrentException();
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

}  // namespace standin::exports

// Defines the exported C function `exported`, which calls `target args` as row `row` in
// form `form` (kPlain, kA or kW). `params` and `args` come from the entry-point table.
#define STANDIN_DEFINE_EXPORT(exported, form, result, row, params, target, args)                         \
  STANDIN_API result exported params {                                                                   \
    return ::standin::exports::guardedCall<::standin::exports::Row::row, ::standin::exports::Form::form, \
                                           result>([&]() -> result { return target args; });             \
  }

// The matching entry of the build's table of exported names.
#define STANDIN_EXPORTED_NAME(exported, form, row) \
  ::standin::exports::ExportedName{#exported, ::standin::exports::Row::row, ::standin::exports::Form::form},
