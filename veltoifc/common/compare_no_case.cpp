// The platform layer's one answer that needs no OS.
#include "veltoifc/common/platform.h"

namespace veltoifc_Common::platform {
namespace {

// Folds only 'A' to 'Z': 'Q' (81) becomes 'q' (113), and bytes from 128 up pass unchanged.
constexpr unsigned char foldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

int compareNoCase(const char* left, const char* right) noexcept {
  const auto* l = reinterpret_cast<const unsigned char*>(left == nullptr ? "" : left);
  const auto* r = reinterpret_cast<const unsigned char*>(right == nullptr ? "" : right);
  for (;; ++l, ++r) {
    const unsigned char a = foldAscii(*l);
    const unsigned char b = foldAscii(*r);
    // Stops at the first difference or the shared end: "abc" against "ABD" gives 'c' - 'd' = -1.
    if (a != b || a == '\0') return static_cast<int>(a) - static_cast<int>(b);
  }
}

}  // namespace veltoifc_Common::platform
