// The engine interface: one virtual operation per slot, in the fixed slot order of slots.def.
#pragma once

#include <cstddef>

#include "veltoifc/interface/engine_records.h"

namespace veltoifc_2_21 {

// `C` is the character type of the caller's strings. Implementations bind the engine's entry
// points lazily; a missing one surfaces as MethodNotSupportedException at its first use.
template <class C>
class iVeltoT {
 public:
  using char_type = C;
  using EngineString = EngineStringT<C>;
  using EngineValue = EngineValueT<C>;

  virtual ~iVeltoT() = default;

#define VELTO_SLOT_FORWARD(slot, Operation, name, kind, cache, Result, parameters, arguments) \
  virtual Result Operation parameters = 0;
#define VELTO_SLOT_ADAPTED(slot, Operation, name, kind, cache, Result, parameters, EntryResult, \
                           entryParameters)                                                     \
  virtual Result Operation parameters = 0;
#define VELTO_SLOT_LOCAL(slot, Operation, Result, parameters) virtual Result Operation parameters = 0;
#include "veltoifc/interface/slots.def"
};

extern template class iVeltoT<char>;
extern template class iVeltoT<wchar_t>;

}  // namespace veltoifc_2_21
