// The elements of one set: their order (ordinals from 1) and a membership test by element number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

class MemberSet {
 public:
  bool contains(int32_t element) const {
    return element > 0 && static_cast<size_t>(element) < ordinals_.size() &&
           ordinals_[static_cast<size_t>(element)] != 0;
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
  size_t bytes() const { return (order_.capacity() + ordinals_.capacity()) * sizeof(int32_t); }

 private:
  std::vector<int32_t> order_;     // members in set order
  std::vector<int32_t> ordinals_;  // element -> ordinal, 0 = not a member
};

}  // namespace standin
