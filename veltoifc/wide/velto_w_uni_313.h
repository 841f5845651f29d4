// Wide caller strings over the two 3.13 engine builds, bound by their plain names. The sibling
// library is never loaded, so DLLGetTidewire always throws.
#pragma once

#include "veltoifc/interface/interface_implementation.h"
#include "veltoifc/interface/interface_traits.h"

namespace veltoifc_2_21 {

struct iVeltoW_uni_313ascTraits
    : TraitsOf<CharSet::Wide, CharSet::System, CharSet::System, EntryForm::Plain> {};
struct iVeltoW_uni_313uniTraits : TraitsOf<CharSet::Wide, CharSet::Wide, CharSet::Wide, EntryForm::Plain> {};

// Over the ASCII build: every string is converted between wide text and the process's narrow
// character set on its way in and out.
class iVeltoW_uni_313asc final : public InterfaceImplementation<iVeltoW_uni_313ascTraits> {
 public:
  using InterfaceImplementation::InterfaceImplementation;

  // A new object owned by the caller, freed with release().
  static iVeltoW_uni_313asc* create(const char* enginePath);
};

// Over the Unicode build: strings pass unchanged.
class iVeltoW_uni_313uni final : public InterfaceImplementation<iVeltoW_uni_313uniTraits> {
 public:
  using InterfaceImplementation::InterfaceImplementation;

  // A new object owned by the caller, freed with release().
  static iVeltoW_uni_313uni* create(const char* enginePath);
};

}  // namespace veltoifc_2_21
