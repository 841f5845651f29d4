// Wide caller strings over the 3.14 engine's "W" entry points: nothing is converted.
#pragma once

#include <cstddef>

#include "veltoifc/interface/engine_binding.h"
#include "veltoifc/interface/factory_manage.h"
#include "veltoifc/interface/velto_interface.h"

namespace veltoifc_2_21 {

class iVeltoW_uni_314 final : public iVeltoT<wchar_t>,
                              public iFactoryManage,
                              private EngineBinding<EntryForm::W, wchar_t> {
 public:
  // Loads the engine, then its sibling library beside it. Throws std::runtime_error
  // "libvelto not found" (the engine unloaded again) when the path does not name the engine.
  explicit iVeltoW_uni_314(const char* enginePath);
  ~iVeltoW_uni_314() override;

  // A new object owned by the caller, freed with release().
  static iVeltoW_uni_314* create(const char* enginePath);

  // ... one override per slot, generated from slots.def
};

}  // namespace veltoifc_2_21
