// The elements of one set: their order (ordinals from 1) and a membership test by element number.
// The test reads a bitmap, 1/32 the size of the ordinals: rows check every element of their tuple,
// and over a large set the bitmap stays in cache where the ordinals would not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

class MemberSet {
 public:
  bool contains(int32_t element) const {
    const auto e = static_cast<size_t>(element);
    return element > 0 && e / 64 < present_.size() && ((present_[e / 64] >> (e % 64)) & 1) != 0;
  }
  // Appends an element; false when it is already a member.
  bool add(int32_t element);
  // Removes an element; false when it was not a member.
  bool remove(int32_t element);
  void clear();

  int32_t size() const { return static_cast<int32_t>(order_.size()); }
  // 1-based ordinal of a member, 0 otherwise.
  int32_t ordinalOf(int32_t element) const {
    return contains(element) ? ordinals_[static_cast<size_t>(element)] : 0;
  }
  // The member at a 1-based ordinal (which must be valid).
  int32_t at(int32_t ordinal) const { return order_[static_cast<size_t>(ordinal - 1)]; }
  // The smallest member greater than `after` (0 to start), 0 when none.
  int32_t nextAfter(int32_t after) const;
  size_t bytes() const {
    return (order_.capacity() + ordinals_.capacity()) * sizeof(int32_t) +
           present_.capacity() * sizeof(uint64_t);
  }

 private:
  std::vector<int32_t> order_;     // members in set order
  std::vector<int32_t> ordinals_;  // element -> ordinal, 0 = not a member
  std::vector<uint64_t> present_;  // bit e set: element e is a member
};

}  // namespace standin
