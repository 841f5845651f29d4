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
  // The character type the rows of slots.def are written in.
  using C = wchar_t;

 public:
  // Loads the engine, then its sibling library beside it. Throws std::runtime_error
  // "libvelto not found" (the engine unloaded again) when the path is null or does not name the
  // engine. A library that does not load is not reported: its operations throw when called.
  explicit iVeltoW_uni_314(const char* enginePath);
  ~iVeltoW_uni_314() override;

  iVeltoW_uni_314(const iVeltoW_uni_314&) = delete;
  iVeltoW_uni_314& operator=(const iVeltoW_uni_314&) = delete;

  // A new object owned by the caller, freed with release().
  static iVeltoW_uni_314* create(const char* enginePath);

  // One override per slot; defined in the source file.
#define VELTO_SLOT_FORWARD(slot, Operation, name, kind, cache, Result, parameters, arguments) \
  Result Operation parameters override;
#define VELTO_SLOT_ADAPTED(slot, Operation, name, kind, cache, Result, parameters, EntryResult, \
                           entryParameters)                                                     \
  Result Operation parameters override;
#define VELTO_SLOT_LOCAL(slot, Operation, Result, parameters) Result Operation parameters override;
#include "veltoifc/interface/slots.def"
};

}  // namespace veltoifc_2_21
