// The stand-in's entry points that the benchmarks call, bound by name from the loaded library and
// typed by the engine's own declarations, with the status check they share.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/standin.h"
#include "loaded_library.h"
#include "standin_hooks.h"

namespace bench {

inline std::string narrow(std::wstring_view text) {
  std::string out;
  for (const wchar_t unit : text) out += (unit > 0 && unit < 0x80) ? static_cast<char>(unit) : '?';
  return out;
}

// Points `function` at the export `name`, of the type the engine declares for it.
template <class Fn>
void bind(const standin_test::LibraryReference& lib, Fn*& function, const char* name) {
  function = lib.fn<Fn>(name);
}

// The entry points the benchmark calls, typed by the engine's own declarations.
struct Engine {
  explicit Engine(const standin_test::PreloadedLibrary& lib) {
    bind(lib, projectOpen, "VeltoProjectOpenW");
    bind(lib, projectClose, "VeltoProjectClose");
    bind(lib, lastError, "VeltoAPILastErrorW");
    bind(lib, handleCreate, "VeltoIdentifierHandleCreateW");
    bind(lib, handleDelete, "VeltoIdentifierHandleDelete");
    bind(lib, nameToElement, "VeltoSetNameToElementW");
    bind(lib, elementNumber, "VeltoSetElementNumberW");
    bind(lib, resetHandle, "VeltoValueResetHandle");
    bind(lib, identifierEmpty, "VeltoIdentifierEmpty");
    bind(lib, valueCard, "VeltoValueCard");
    bind(lib, assignMulti, "VeltoValueAssignMultiW");
    bind(lib, nextMulti, "VeltoValueNextMultiW");
    bind(lib, reset, "StandInReset");
    bind(lib, logEnable, "StandInLogEnable");
    bind(lib, storeBytes, "StandInValueStoreBytes");
  }

  // Throws with the engine's last error when `status` is not success.
  void check(int status, std::string_view call) const {
    if (status == 1) return;
    int code = 0;
    std::wstring message(4096, L'\0');
    lastError(&code, message.data());
    message.resize(message.find(L'\0'));
    throw std::runtime_error(std::string(call) + " failed: code " + std::to_string(code) + ", " +
                             narrow(message));
  }

  int identifier(const wchar_t* name) const {
    int handle = 0;
    check(handleCreate(name, nullptr, nullptr, 0, &handle),
          "VeltoIdentifierHandleCreateW(" + narrow(name) + ")");
    return handle;
  }

  decltype(&standin::VeltoProjectOpen<wchar_t>) projectOpen = nullptr;
  decltype(&standin::VeltoProjectClose) projectClose = nullptr;
  decltype(&standin::VeltoAPILastError<wchar_t>) lastError = nullptr;
  decltype(&standin::VeltoIdentifierHandleCreate<wchar_t>) handleCreate = nullptr;
  decltype(&standin::VeltoIdentifierHandleDelete) handleDelete = nullptr;
  decltype(&standin::VeltoSetNameToElement<wchar_t>) nameToElement = nullptr;
  decltype(&standin::VeltoSetElementNumber<wchar_t>) elementNumber = nullptr;
  decltype(&standin::VeltoValueResetHandle) resetHandle = nullptr;
  decltype(&standin::VeltoIdentifierEmpty) identifierEmpty = nullptr;
  decltype(&standin::VeltoValueCard) valueCard = nullptr;
  decltype(&standin::VeltoValueAssignMulti<wchar_t>) assignMulti = nullptr;
  decltype(&standin::VeltoValueNextMulti<wchar_t>) nextMulti = nullptr;
  decltype(&StandInReset) reset = nullptr;
  decltype(&StandInLogEnable) logEnable = nullptr;
  decltype(&StandInValueStoreBytes) storeBytes = nullptr;
};

}  // namespace bench
