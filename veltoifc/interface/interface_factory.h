// Turns the located engine into an interface object.
#pragma once

#include <memory>
#include <string>

#include "veltoifc/interface/engine_locator.h"
#include "veltoifc/interface/velto_interface.h"

namespace veltoifc_2_21 {

class InterfaceFactory {
 public:
  static InterfaceFactory& instance();

  InterfaceFactory(const InterfaceFactory&) = delete;
  InterfaceFactory& operator=(const InterfaceFactory&) = delete;

  // A new wide interface over a 3.14 engine on every call; empty for any other kind or none.
  // Constructor failures pass to the caller.
  std::shared_ptr<iVeltoT<wchar_t>> createInterfaceW(bool searchLoadedModules, const char* dllDirectory);

  EngineKind locateEngine(bool searchLoadedModules, const char* dllDirectory, std::string& path);

 private:
  InterfaceFactory() = default;
  ~InterfaceFactory() = default;
};

std::shared_ptr<iVeltoT<wchar_t>> createInterfaceW(bool searchLoadedModules, const char* dllDirectory);

}  // namespace veltoifc_2_21
