// Narrow caller strings in the process's character set, over each engine kind.
#pragma once

#include "veltoifc/interface/interface_implementation.h"
#include "veltoifc/interface/interface_traits.h"

namespace veltoifc_2_21 {

struct iVeltoA_CCP_314Traits : TraitsOf<CharSet::System, CharSet::Wide, CharSet::System, EntryForm::A> {};
struct iVeltoA_CCP_313ascTraits
    : TraitsOf<CharSet::System, CharSet::System, CharSet::System, EntryForm::Plain> {};
struct iVeltoA_CCP_313uniTraits : TraitsOf<CharSet::System, CharSet::Wide, CharSet::Wide, EntryForm::Plain> {
};

// Over the 3.14 engine's "A" entry points, which take the caller's strings as they are; the
// engine itself is wide, so only the wide copy slots convert. Throws std::runtime_error
// "libvelto not found" for a null path or one that does not name the engine.
class iVeltoA_CCP_314 final : public InterfaceImplementation<iVeltoA_CCP_314Traits> {
 public:
  using InterfaceImplementation::InterfaceImplementation;

  // A new object owned by the caller, freed with release().
  static iVeltoA_CCP_314* create(const char* enginePath);
};

// Over the 3.13 ASCII build: strings pass unchanged.
class iVeltoA_CCP_313asc final : public InterfaceImplementation<iVeltoA_CCP_313ascTraits> {
 public:
  using InterfaceImplementation::InterfaceImplementation;

  static iVeltoA_CCP_313asc* create(const char* enginePath);
};

// Over the 3.13 Unicode build: every string is converted to wide text and back.
class iVeltoA_CCP_313uni final : public InterfaceImplementation<iVeltoA_CCP_313uniTraits> {
 public:
  using InterfaceImplementation::InterfaceImplementation;

  static iVeltoA_CCP_313uni* create(const char* enginePath);
};

}  // namespace veltoifc_2_21
