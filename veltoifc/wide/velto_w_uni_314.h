// Wide caller strings over the 3.14 engine's "W" entry points: nothing is converted.
#pragma once

#include "veltoifc/interface/interface_implementation.h"
#include "veltoifc/interface/interface_traits.h"

namespace veltoifc_2_21 {

struct iVeltoW_uni_314Traits : TraitsOf<CharSet::Wide, CharSet::Wide, CharSet::Wide, EntryForm::W> {};

// Loads the engine, then its sibling library beside it. Throws std::runtime_error
// "libvelto not found" (the engine unloaded again) when the path is null or does not name the
// engine. A library that does not load is not reported: its operations throw when called.
class iVeltoW_uni_314 final : public InterfaceImplementation<iVeltoW_uni_314Traits> {
 public:
  using InterfaceImplementation::InterfaceImplementation;

  // A new object owned by the caller, freed with release().
  static iVeltoW_uni_314* create(const char* enginePath);
};

}  // namespace veltoifc_2_21
