// Narrow caller strings in UTF-8, over each engine kind; every string is converted.
#pragma once

#include "veltoifc/interface/interface_implementation.h"
#include "veltoifc/interface/interface_traits.h"

namespace veltoifc_2_21 {

struct iVeltoA_UTF8_314Traits : TraitsOf<CharSet::Utf8, CharSet::Wide, CharSet::Wide, EntryForm::W> {};
struct iVeltoA_UTF8_313ascTraits
    : TraitsOf<CharSet::Utf8, CharSet::System, CharSet::System, EntryForm::Plain> {};
struct iVeltoA_UTF8_313uniTraits : TraitsOf<CharSet::Utf8, CharSet::Wide, CharSet::Wide, EntryForm::Plain> {};

// Over the 3.14 engine's "W" entry points. Throws std::runtime_error "libvelto not found" for a
// null path or one that does not name the engine.
class iVeltoA_UTF8_314 final : public InterfaceImplementation<iVeltoA_UTF8_314Traits> {
 public:
  using InterfaceImplementation::InterfaceImplementation;

  // A new object owned by the caller, freed with release().
  static iVeltoA_UTF8_314* create(const char* enginePath);
};

// Over the 3.13 ASCII build, whose strings are in the process's narrow character set.
class iVeltoA_UTF8_313asc final : public InterfaceImplementation<iVeltoA_UTF8_313ascTraits> {
 public:
  using InterfaceImplementation::InterfaceImplementation;

  static iVeltoA_UTF8_313asc* create(const char* enginePath);
};

// Over the 3.13 Unicode build.
class iVeltoA_UTF8_313uni final : public InterfaceImplementation<iVeltoA_UTF8_313uniTraits> {
 public:
  using InterfaceImplementation::InterfaceImplementation;

  static iVeltoA_UTF8_313uni* create(const char* enginePath);
};

}  // namespace veltoifc_2_21
