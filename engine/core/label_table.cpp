/*
 * Maps labels to element numbers with an open-addressing table probed linearly over a power-of-two
 * slot array. Labels get numbers in the order they are added, kept in labels_, while each slot
 * carries its hash, element and a copy of the label, so a lookup compares hashes first and only
 * then the label copy. The table doubles before it would be more than half full, which keeps an
 * empty slot for every probe to stop at. Renaming removes the old slot by backward shift and
 * inserts a new one.
 */
#include "label_table.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <stdexcept>

namespace standin {

uint32_t LabelTable::hashOf(std::wstring_view label) {
  const size_t h = std::hash<std::wstring_view>{}(label);
  // Folds the upper half of the hash into the lower 32 bits kept in a slot.
  return static_cast<uint32_t>(h ^ (h >> 32));
}

int32_t LabelTable::find(std::wstring_view label) const {
  if (slots_.empty()) return 0;
  const uint32_t h = hashOf(label);
  // The load bound guarantees an empty slot, so this loop ends either there (absent) or at a
  // match.
  for (size_t i = home(h);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[i];
    if (slot.element == 0) return 0;
    if (slot.hash == h && sameLabel(slot, label, pool_.data())) return slot.element;
  }
}

int32_t LabelTable::add(std::wstring label) {
  // Example: 8 labels in 16 slots; adding a ninth gives 18 > 16, so the table doubles to 32. The
  // first add finds no slots and grows to 16.
  if ((labels_.size() + 1) * 2 > slots_.size()) grow();
  const auto element = static_cast<int32_t>(labels_.size() + 1);
  const Slot slot = pooled(element, label);
  labels_.push_back(std::move(label));
  insertSlot(slot);
  return element;
}

void LabelTable::rename(int32_t element, std::wstring label) {
  // The slot must be found and erased while labels_ still holds the old label, since slotOf hashes
  // it. A pooled copy of the old label stays in pool_, which only grows.
  eraseSlot(slotOf(element));
  const Slot slot = pooled(element, label);
  labels_[static_cast<size_t>(element - 1)] = std::move(label);
  insertSlot(slot);
}

size_t LabelTable::bytes() const {
  size_t total = labels_.capacity() * sizeof(std::wstring) + slots_.capacity() * sizeof(Slot) +
                 pool_.capacity() * sizeof(wchar_t);
  for (const auto& label : labels_) {
    // A label whose capacity fits inside the string object itself adds nothing; otherwise its
    // buffer plus terminator is counted.
    if (label.capacity() * sizeof(wchar_t) > sizeof(std::wstring))
      total += (label.capacity() + 1) * sizeof(wchar_t);
  }
  return total;
}

size_t LabelTable::slotOf(int32_t element) const {
  // No empty-slot stop: `element` must be present, or this probes forever.
  for (size_t i = home(hashOf(label(element)));; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i].element == element) return i;
  }
}

bool LabelTable::sameLabel(const Slot& slot, std::wstring_view label, const wchar_t* pool) {
  if (slot.length != label.size()) return false;
  if (slot.inSlot) {
    for (size_t k = 0; k < label.size(); ++k) {
      if (label[k] != static_cast<wchar_t>(slot.units[k])) return false;
    }
    return true;
  }
  // An empty label skips wmemcmp, so an empty pool is never read.
  return label.empty() || std::wmemcmp(pool + slot.offset, label.data(), label.size()) == 0;
}

LabelTable::Slot LabelTable::pooled(int32_t element, std::wstring_view label) {
  // Lengths beyond 16 bits would not fit `length`; offsets beyond 32 bits would not fit `offset`.
  if (label.size() > UINT16_MAX) throw std::length_error("label too long for the label table");
  Slot slot;
  slot.hash = hashOf(label);
  slot.element = element;
  slot.length = static_cast<uint16_t>(label.size());
  // Example: "abc" is kept in the slot, while an 18-unit label or one with a unit above 0xFF is
  // appended to the pool.
  slot.inSlot = label.size() <= kSlotUnits && std::all_of(label.begin(), label.end(), [](wchar_t c) {
                  return static_cast<uint32_t>(c) <= 0xFF;
                });
  if (slot.inSlot) {
    for (size_t k = 0; k < label.size(); ++k) slot.units[k] = static_cast<uint8_t>(label[k]);
    return slot;
  }
  if (pool_.size() + label.size() > UINT32_MAX) throw std::length_error("label pool full");
  slot.offset = static_cast<uint32_t>(pool_.size());
  pool_.insert(pool_.end(), label.begin(), label.end());
  return slot;
}

void LabelTable::insertSlot(Slot slot) {
  size_t i = home(slot.hash);
  while (slots_[i].element != 0) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = slot;
}

// Backward-shift deletion keeps every probe sequence unbroken without tombstones.
void LabelTable::eraseSlot(size_t slot) {
  const size_t mask = slots_.size() - 1;
  slots_[slot] = Slot{};
  for (size_t j = (slot + 1) & mask; slots_[j].element != 0; j = (j + 1) & mask) {
    const size_t k = home(slots_[j].hash);
    // The entry at j may fill the hole only if its home lies cyclically outside (slot, j]; e.g.
    // hole 3, j 5, home 4 stays, because moving it to 3 would place it before its home.
    const bool movable = slot <= j ? (k <= slot || k > j) : (k <= slot && k > j);
    if (movable) {
      slots_[slot] = slots_[j];
      slots_[j] = Slot{};
      slot = j;
    }
  }
}

void LabelTable::grow() {
  // Slots are reinserted, not copied, because each home depends on the table size.
  std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.element != 0) insertSlot(slot);
  }
}

}  // namespace standin
