// The labels of one root set and their element numbers (1, 2, ... in the order labels first
// appear). Look-up by label is an open-addressing hash table whose slots hold an element number,
// its label's hash and a copy of the label: in the slot itself when it is short and every unit
// fits a byte, else in one flat pool. A probe reads one slot and only a matching hash compares
// the label, mostly without touching other memory, so a million labels cost per label about what
// ten thousand do.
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
  static constexpr size_t kSlotUnits = 17;  // what fills a slot to 32 bytes
  struct alignas(32) Slot {                 // one slot never straddles two cache lines
    uint32_t hash = 0;
    int32_t element = 0;  // 0 = empty
    uint32_t offset = 0;  // the label's copy in pool_ unless inSlot
    uint16_t length = 0;  // labels have at most kMaxLabelUnits units
    bool inSlot = false;  // the label's units are `units`, one byte each
    uint8_t units[kSlotUnits] = {};
  };
  static_assert(sizeof(Slot) == 32);

  static uint32_t hashOf(std::wstring_view label);
  size_t home(uint32_t hash) const { return hash & (slots_.size() - 1); }
  size_t slotOf(int32_t element) const;
  static bool sameLabel(const Slot& slot, std::wstring_view label, const wchar_t* pool);
  // A slot for `element`, its label copied into it or to the pool.
  Slot pooled(int32_t element, std::wstring_view label);
  void insertSlot(Slot slot);
  void eraseSlot(size_t slot);
  void grow();

  std::vector<std::wstring> labels_;  // element e at e - 1
  std::vector<Slot> slots_;           // size a power of two
  std::vector<wchar_t> pool_;         // the labels no slot holds, one after another
};

}  // namespace standin
