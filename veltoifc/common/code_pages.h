// Code pages and the iconv names the system uses for them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace veltoifc_Common {

struct CodePageName {
  std::uint32_t codePage;
  const char* name;              // handed to iconv
  const char* description = "";  // kept for the record's shape; nothing reads it
};

inline constexpr std::size_t kCodePageCount = 151;

// Sorted by ascending code page; some code pages share a name.
extern const std::array<CodePageName, kCodePageCount> codePageNames;

// The iconv name of `codePage`, null when the table has no such row.
const char* findCodePageName(int codePage) noexcept;

}  // namespace veltoifc_Common

namespace veltoifc_2_21 {
using veltoifc_Common::CodePageName;
using veltoifc_Common::codePageNames;
using veltoifc_Common::findCodePageName;
}  // namespace veltoifc_2_21
