/*
 * Keeps the three MemberSet arrays in step: `order_` holds members in insertion order, `ordinals_`
 * maps an element number to its 1-based position in `order_`, and the `present_` bitmap mirrors
 * which entries of `ordinals_` are non-zero.
 */
#include "member_set.h"

#include <algorithm>

namespace standin {

bool MemberSet::add(int32_t element) {
  if (contains(element)) return false;
  // Grows by at least doubling. For example, adding 5 to an empty set sizes `ordinals_` to 6;
  // adding 6 next sizes it to 12. `present_` is then sized to cover every ordinal slot: (12 + 63)
  // / 64 = 1 word.
  if (static_cast<size_t>(element) >= ordinals_.size()) {
    ordinals_.resize(std::max(static_cast<size_t>(element) + 1, ordinals_.size() * 2), 0);
    present_.resize((ordinals_.size() + 63) / 64, 0);
  }
  const auto e = static_cast<size_t>(element);
  order_.push_back(element);
  // The ordinal is the new size, so the first member gets 1 and 0 can keep meaning "not a member".
  ordinals_[e] = static_cast<int32_t>(order_.size());
  present_[e / 64] |= uint64_t{1} << (e % 64);
  return true;
}

bool MemberSet::remove(int32_t element) {
  if (!contains(element)) return false;
  const auto position = static_cast<size_t>(ordinals_[static_cast<size_t>(element)] - 1);
  order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(position));
  const auto e = static_cast<size_t>(element);
  ordinals_[e] = 0;
  present_[e / 64] &= ~(uint64_t{1} << (e % 64));
  // Erasing shifted every later member one place forward, so their ordinals are lowered to match;
  // this makes a removal cost linear time.
  for (size_t i = position; i < order_.size(); ++i)
    ordinals_[static_cast<size_t>(order_[i])] = static_cast<int32_t>(i + 1);
  return true;
}

void MemberSet::clear() {
  order_.clear();
  ordinals_.clear();
  present_.clear();
}

int32_t MemberSet::nextAfter(int32_t after) const {
  // Scans by element number, not set order. A negative `after` starts the scan like 0 does, so the
  // smallest member is found first.
  for (size_t e = static_cast<size_t>(std::max(after, 0)) + 1; e < ordinals_.size(); ++e) {
    if (ordinals_[e] != 0) return static_cast<int32_t>(e);
  }
  return 0;
}

}  // namespace standin
