// The constant table of the engine's entry points, one row per entry-point slot, and the typed
// address of each slot's entry point. Both come from slots.def.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "veltoifc/interface/engine_records.h"

namespace veltoifc_2_21 {

// How an entry point is exported by the 3.14 engine: `Str` and `Aw` under the name followed by
// "A" (narrow strings) and "W" (wide strings), `Plain` under the name itself.
enum class EntryKind : unsigned char { Plain, Str, Aw };

// The names an implementation binds: the plain names of the 3.13 engines, or the A or W forms of
// the 3.14 engine.
enum class EntryForm : unsigned char { Plain = 0, A = 1, W = 2 };

inline constexpr std::size_t kEntryPointSlots = 153;
// One entry per distinct entry point (146) and one spare.
inline constexpr std::size_t kCacheEntries = 147;

struct EntryPointRow {
  int slot;
  const char* name;  // as the 3.13 engines export it
  EntryKind kind;
  bool sibling;  // looked up in the engine's sibling library instead of the engine
  int cacheEntry;
  std::array<const char*, 3> boundNames;  // indexed by EntryForm, ready for lookup

  constexpr const char* boundName(EntryForm form) const { return boundNames[static_cast<std::size_t>(form)]; }
};

namespace detail {
constexpr bool inSiblingLibrary(std::string_view name) { return name == "DLLGetTidewire"; }
}  // namespace detail

#define VELTO_ENTRY_KIND_plain EntryKind::Plain
#define VELTO_ENTRY_KIND_str EntryKind::Str
#define VELTO_ENTRY_KIND_aw EntryKind::Aw
#define VELTO_ENTRY_NAMES_plain(name) name, name, name
#define VELTO_ENTRY_NAMES_str(name) name, name "A", name "W"
#define VELTO_ENTRY_NAMES_aw(name) name, name "A", name "W"
#define VELTO_ENTRY_ROW(slot, name, kind, cache) \
  EntryPointRow{slot,                            \
                name,                            \
                VELTO_ENTRY_KIND_##kind,         \
                detail::inSiblingLibrary(name),  \
                cache,                           \
                {VELTO_ENTRY_NAMES_##kind(name)}},

inline constexpr std::array<EntryPointRow, kEntryPointSlots> kEntryPoints = {{
#define VELTO_SLOT_FORWARD(slot, Operation, name, kind, cache, ...) VELTO_ENTRY_ROW(slot, name, kind, cache)
#define VELTO_SLOT_ADAPTED(slot, Operation, name, kind, cache, ...) VELTO_ENTRY_ROW(slot, name, kind, cache)
#define VELTO_SLOT_LOCAL(...)
#include "veltoifc/interface/slots.def"
}};

#undef VELTO_ENTRY_ROW
#undef VELTO_ENTRY_NAMES_aw
#undef VELTO_ENTRY_NAMES_str
#undef VELTO_ENTRY_NAMES_plain
#undef VELTO_ENTRY_KIND_aw
#undef VELTO_ENTRY_KIND_str
#undef VELTO_ENTRY_KIND_plain

// The row of an entry-point slot; in a constant expression an unknown slot fails to compile.
constexpr const EntryPointRow& entryPointRow(int slot) {
  for (const EntryPointRow& row : kEntryPoints) {
    if (row.slot == slot) return row;
  }
  throw std::out_of_range("no entry point at this slot");
}

// The function type of a slot's entry point when the engine's character type is `C`.
template <int Slot, class C>
struct EntryPointSignature;

#define VELTO_SLOT_FORWARD(slot, Operation, name, kind, cache, Result, parameters, arguments) \
  template <class C>                                                                          \
  struct EntryPointSignature<slot, C> {                                                       \
    using type = Result(*) parameters;                                                        \
  };
#define VELTO_SLOT_ADAPTED(slot, Operation, name, kind, cache, Result, parameters, EntryResult, \
                           entryParameters)                                                     \
  template <class C>                                                                            \
  struct EntryPointSignature<slot, C> {                                                         \
    using type = EntryResult(*) entryParameters;                                                \
  };
#define VELTO_SLOT_LOCAL(...)
#include "veltoifc/interface/slots.def"

template <int Slot, class C>
using EntryPointType = typename EntryPointSignature<Slot, C>::type;

}  // namespace veltoifc_2_21
