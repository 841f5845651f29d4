// The rows of the entry-point table as enumerators, with their plain names, and the three
// forms a row can be exported in. Call counts and faults are kept per row and form.
#pragma once

#include <array>
#include <string_view>

namespace standin::exports {

enum class Row : int {
#define VELTO_EP_AW(result, name, params, args) name,
#define VELTO_EP(result, name, params, args) name,
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
};

inline constexpr std::array kRowNames{
#define VELTO_EP_AW(result, name, params, args) std::string_view{#name},
#define VELTO_EP(result, name, params, args) std::string_view{#name},
#include "core/entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP
};

inline constexpr int kRowCount = static_cast<int>(kRowNames.size());

constexpr std::string_view rowName(Row row) { return kRowNames[static_cast<int>(row)]; }

// kPlain: the name itself; kA / kW: the name with "A" (char) or "W" (wchar_t) appended.
enum class Form : int { kPlain, kA, kW };
inline constexpr int kFormCount = 3;

constexpr int counterIndex(Row row, Form form) {
  return static_cast<int>(row) * kFormCount + static_cast<int>(form);
}
inline constexpr int kCounterCount = kRowCount * kFormCount;

// These read the last error or the error list; clearing the last error on their entry would
// destroy what they are asked for.
constexpr bool keepsLastError(Row row) {
  switch (row) {
    case Row::VeltoAPILastError:
    case Row::VeltoErrorStatus:
    case Row::VeltoErrorCount:
    case Row::VeltoErrorMessage:
    case Row::VeltoErrorSeverity:
    case Row::VeltoErrorCode:
    case Row::VeltoErrorCategory:
    case Row::VeltoErrorNumberOfLocations:
    case Row::VeltoErrorFilename:
    case Row::VeltoErrorNode:
    case Row::VeltoErrorAttributeName:
    case Row::VeltoErrorLine:
    case Row::VeltoErrorColumn:
      return true;
    default:
      return false;
  }
}

// One name in a build's dynamic symbol table (hooks aside).
struct ExportedName {
  std::string_view name;
  Row row;
  Form form;
};

}  // namespace standin::exports
