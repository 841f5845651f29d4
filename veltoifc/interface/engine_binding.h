// The part every interface implementation shares: the engine library, its sibling library, the
// cache of bound entry points and the binding step.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "veltoifc/common/dynamic_lib.h"
#include "veltoifc/interface/engine_records.h"
#include "veltoifc/interface/entry_points.h"
#include "veltoifc/interface/slot_algorithms.h"

namespace veltoifc_2_21 {

// The binding step: the address cached in `entry`, or else `boundName` looked up in `library`
// and cached. Throws MethodNotSupportedException (boundName + " not found.") when the library is
// not loaded (without asking it) or lacks the name; the entry then stays null, so the next call
// looks again.
void* bindEntryPoint(std::atomic<void*>& entry, const veltoifc_Common::DynamicLib& library,
                     const char* boundName);

// `Form` picks the names bound (plain, or the A / W forms of the 3.14 engine); `EngineChar` is the
// character type the engine's strings use. Implementations derive from it after their two
// interface bases, so that the members follow them in this order.
template <EntryForm Form, class EngineChar>
class EngineBinding {
  static_assert(std::is_same_v<EngineChar, char> || std::is_same_v<EngineChar, wchar_t>);
  static_assert(Form != EntryForm::A || std::is_same_v<EngineChar, char>, "A entry points take char");
  static_assert(Form != EntryForm::W || std::is_same_v<EngineChar, wchar_t>, "W entry points take wchar_t");

 public:
  // Loads both libraries; a library that does not load is not reported (its entry points then
  // fail when called). A null path leaves that library empty.
  EngineBinding(const char* enginePath, const char* tidewirePath)
      : engineLib(enginePath), tidewireLib(tidewirePath) {}

  // The sibling's path comes from `siblingPathOf(enginePath)`, asked after the engine has loaded;
  // when it throws, the engine is unloaded again and the exception passes on.
  template <class SiblingPathOf>
    requires std::is_invocable_r_v<std::string, SiblingPathOf, const char*>
  EngineBinding(const char* enginePath, SiblingPathOf&& siblingPathOf)
      : engineLib(enginePath),
        tidewireLib(
            std::string(std::invoke(std::forward<SiblingPathOf>(siblingPathOf), enginePath)).c_str()) {}

  // The cache first, then the sibling, then the engine: nothing is unloaded while a part that came
  // after it still holds on to it. Spelled out so that a reordering of the members cannot change it.
  ~EngineBinding() {
    for (std::atomic<void*>& entry : entryPointCache) entry.store(nullptr, std::memory_order_relaxed);
    tidewireLib.unload();
    engineLib.unload();
  }

  // The untyped address of a row's entry point, bound on first use.
  void* entryAddress(const EntryPointRow& row) {
    return bindEntryPoint(entryPointCache[static_cast<std::size_t>(row.cacheEntry)],
                          row.sibling ? tidewireLib : engineLib, row.boundName(Form));
  }

  // The typed entry point of `Slot`, bound on first use.
  template <int Slot>
  EntryPointType<Slot, EngineChar> entryPoint() {
    static constexpr const EntryPointRow& row = entryPointRow(Slot);
    // Conditionally supported in C++, defined on every platform with a dynamic loader.
    return reinterpret_cast<EntryPointType<Slot, EngineChar>>(entryAddress(row));
  }

  // Binds `Slot` and calls its entry point with `arguments`.
  template <int Slot, class... Arguments>
  decltype(auto) call(Arguments&&... arguments) {
    return entryPoint<Slot>()(std::forward<Arguments>(arguments)...);
  }

  // ProcedureRun: the string-argument check comes before binding; the engine gets no argCount.
  template <class C>
  int procedureRun(int procedure, int argCount, int* argTypes, EngineValueT<C>* args, int* result) {
    checkProcedureRunArgumentTypes(argCount, argTypes);
    return call<70>(procedure, argTypes, engineValues(args), result);
  }

  // ProcedureAsyncRunCreate: no check, no argCount.
  template <class C>
  int procedureAsyncRunCreate(int procedure, int /*argCount*/, int* argTypes, EngineValueT<C>* args,
                              int* request) {
    return call<71>(procedure, argTypes, engineValues(args), request);
  }

  // APILastError for callers whose units are the engine's (see fetchLastError).
  int apiLastError(int* code, EngineChar* message, int bufferLength) {
    return fetchLastError(code, message, bufferLength, [this](int* fetchedCode, EngineChar* buffer) {
      return call<76>(fetchedCode, buffer);
    });
  }

  veltoifc_Common::DynamicLib engineLib;
  veltoifc_Common::DynamicLib tidewireLib;
  std::array<std::atomic<void*>, kCacheEntries> entryPointCache{};

 protected:
  // Value records pass unconverted, also when they hold a string: the records of both character
  // types share one layout. A procedure's string value is refused (ProcedureRun) or left unread
  // (ProcedureAsyncRunCreate).
  template <class C>
  static EngineValueT<EngineChar>* engineValues(EngineValueT<C>* values) {
    if constexpr (std::is_same_v<C, EngineChar>) {
      return values;
    } else {
      return reinterpret_cast<EngineValueT<EngineChar>*>(values);
    }
  }
};

}  // namespace veltoifc_2_21
