// Compile-time checks of the entry-point table: a wrong cache entry or kind would bind the wrong
// function or ask the engine for a name it does not export.
#include "veltoifc/interface/entry_points.h"

#include <string_view>

namespace veltoifc_2_21 {
namespace {

constexpr bool sameName(const EntryPointRow& a, const EntryPointRow& b) {
  return std::string_view(a.name) == std::string_view(b.name);
}

// Rows share a cache entry exactly when they share an entry point.
constexpr bool cacheEntriesMatchNames() {
  for (const EntryPointRow& a : kEntryPoints) {
    if (a.cacheEntry < 0 || a.cacheEntry >= static_cast<int>(kCacheEntries) - 1) return false;
    for (const EntryPointRow& b : kEntryPoints) {
      if (sameName(a, b) != (a.cacheEntry == b.cacheEntry)) return false;
      // Both slots of an overload pair bind one name, so both need A/W forms or neither.
      if (sameName(a, b) && (a.kind == EntryKind::Plain) != (b.kind == EntryKind::Plain)) return false;
    }
  }
  return true;
}

constexpr bool isFirstOfItsName(std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    if (sameName(kEntryPoints[i], kEntryPoints[index])) return false;
  }
  return true;
}

constexpr int distinctNames(bool onlyWithForms) {
  int count = 0;
  for (std::size_t i = 0; i < kEntryPoints.size(); ++i) {
    if (!isFirstOfItsName(i)) continue;
    if (!onlyWithForms || kEntryPoints[i].kind != EntryKind::Plain) ++count;
  }
  return count;
}

constexpr bool onlyTheSiblingRowAsksTheSibling() {
  for (const EntryPointRow& row : kEntryPoints) {
    if (row.sibling != (row.slot == 116)) return false;
  }
  return true;
}

static_assert(cacheEntriesMatchNames());
static_assert(distinctNames(false) == 146);
static_assert(distinctNames(true) == 53);
static_assert(onlyTheSiblingRowAsksTheSibling());
static_assert(std::string_view(entryPointRow(1).boundName(EntryForm::W)) == "VeltoAttributeNameW");
static_assert(std::string_view(entryPointRow(2).boundName(EntryForm::W)) == "VeltoAttributeType");

}  // namespace
}  // namespace veltoifc_2_21
