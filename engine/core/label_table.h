// The labels of one root set and their element numbers (1, 2, ... in the order labels first
// appear). Look-up by label is an open-addressing hash table of element numbers, so a label is
// stored once and a million labels cost per label about what ten thousand do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

inline constexpr size_t kMaxLabelUnits = 255;

class LabelTable {
 public:
  // The element of `label`, 0 when absent.
  int32_t find(std::wstring_view label) const;
  // Adds a label that is not present yet; returns its element number.
  int32_t add(std::wstring label);
  // Gives element `element` a label that is not present yet.
  void rename(int32_t element, std::wstring label);

  bool known(int32_t element) const { return element >= 1 && element <= count(); }
  const std::wstring& label(int32_t element) const { return labels_[static_cast<size_t>(element - 1)]; }
  int32_t count() const { return static_cast<int32_t>(labels_.size()); }
  size_t bytes() const;

 private:
  static uint32_t hashOf(std::wstring_view label);
  size_t home(uint32_t hash) const { return hash & (slots_.size() - 1); }
  size_t slotOf(int32_t element) const;
  void insertSlot(int32_t element);
  void eraseSlot(size_t slot);
  void grow();

  std::vector<std::wstring> labels_;  // element e at e - 1
  std::vector<uint32_t> hashes_;      // per element
  std::vector<int32_t> slots_;        // element numbers, 0 = empty; size a power of two
};

}  // namespace standin
