#include "veltoifc/interface/velto_interface.h"

#include <array>
#include <cstddef>

namespace veltoifc_2_21 {

template class iVeltoT<char>;
template class iVeltoT<wchar_t>;

namespace {

// The declarations above follow the rows in file order; the slot order holds only when the rows
// are numbered 1, 2, 3, ... without a gap.
constexpr std::array kDeclaredSlots = {
#define VELTO_SLOT_FORWARD(slot, ...) slot,
#define VELTO_SLOT_ADAPTED(slot, ...) slot,
#define VELTO_SLOT_LOCAL(slot, ...) slot,
#include "veltoifc/interface/slots.def"
};

constexpr bool slotsAreConsecutive() {
  for (std::size_t i = 0; i < kDeclaredSlots.size(); ++i) {
    if (kDeclaredSlots[i] != static_cast<int>(i) + 1) return false;
  }
  return true;
}

static_assert(kDeclaredSlots.size() == 158, "slots 1 to 158 each need a row");
static_assert(slotsAreConsecutive(), "rows must appear in slot order");

}  // namespace

}  // namespace veltoifc_2_21
