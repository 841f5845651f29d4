// What sets one interface implementation apart from the others: the character sets of its caller
// and of its engine, and which entry-point names and libraries it binds.
#pragma once

#include <concepts>
#include <string>
#include <type_traits>

#include "veltoifc/interface/entry_points.h"

namespace veltoifc_2_21 {

// The character sets strings cross between. `System` is the process's narrow set, asked of
// getSystemCharSet when a converter opens; `Wide` is wchar_t text (kWideCharSet).
enum class CharSet : unsigned char { System, Utf8, Wide };

// The unit type of a character set's strings.
template <CharSet Set>
using UnitOf = std::conditional_t<Set == CharSet::Wide, wchar_t, char>;

// A traits class names, as static constexpr members:
//   caller        the caller's strings;
//   engine        the engine's own strings: what IsUnicode and the copy slots 108 to 111 see;
//   bound         the strings of the entry points bound (the 3.14 engine's "A" forms take the
//                 process's narrow set although the engine itself is wide);
//   form          the names bound for the 60 slots with A and W forms;
//   loadsSibling  whether the engine's sibling library is loaded beside it (the 3.14 engine).
// Converters exist when `caller` differs from `engine`; strings of the forwarding slots are
// converted when `caller` differs from `bound`.
template <class T>
concept InterfaceTraits =
    requires {
      { T::caller } -> std::convertible_to<CharSet>;
      { T::engine } -> std::convertible_to<CharSet>;
      { T::bound } -> std::convertible_to<CharSet>;
      { T::form } -> std::convertible_to<EntryForm>;
      { T::loadsSibling } -> std::convertible_to<bool>;
    } && (T::form != EntryForm::A || T::bound != CharSet::Wide) &&
    (T::form != EntryForm::W || T::bound == CharSet::Wide) &&
    (T::form == EntryForm::Plain) != T::loadsSibling;

// The traits of one implementation class. Each class derives a traits class of its own from it,
// so that what is kept per class (the returned texts) is never shared between two classes.
template <CharSet Caller, CharSet Engine, CharSet Bound, EntryForm Form>
struct TraitsOf {
  static constexpr CharSet caller = Caller;
  static constexpr CharSet engine = Engine;
  static constexpr CharSet bound = Bound;
  static constexpr EntryForm form = Form;
  // Only the 3.14 engine has A and W forms, and only it has the sibling library.
  static constexpr bool loadsSibling = Form != EntryForm::Plain;
};

}  // namespace veltoifc_2_21
