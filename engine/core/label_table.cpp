#include "label_table.h"

#include <functional>

namespace standin {

uint32_t LabelTable::hashOf(std::wstring_view label) {
  const size_t h = std::hash<std::wstring_view>{}(label);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

int32_t LabelTable::find(std::wstring_view label) const {
  if (slots_.empty()) return 0;
  const uint32_t h = hashOf(label);
  for (size_t i = home(h);; i = (i + 1) & (slots_.size() - 1)) {
    const int32_t element = slots_[i];
    if (element == 0) return 0;
    if (hashes_[static_cast<size_t>(element - 1)] == h &&
        labels_[static_cast<size_t>(element - 1)] == label) {
      return element;
    }
  }
}

int32_t LabelTable::add(std::wstring label) {
  if ((labels_.size() + 1) * 2 > slots_.size()) grow();
  hashes_.push_back(hashOf(label));
  labels_.push_back(std::move(label));
  const auto element = static_cast<int32_t>(labels_.size());
  insertSlot(element);
  return element;
}

void LabelTable::rename(int32_t element, std::wstring label) {
  eraseSlot(slotOf(element));
  hashes_[static_cast<size_t>(element - 1)] = hashOf(label);
  labels_[static_cast<size_t>(element - 1)] = std::move(label);
  insertSlot(element);
}

size_t LabelTable::bytes() const {
  size_t total = labels_.capacity() * sizeof(std::wstring) + hashes_.capacity() * sizeof(uint32_t) +
                 slots_.capacity() * sizeof(int32_t);
  for (const auto& label : labels_) {
    if (label.capacity() * sizeof(wchar_t) > sizeof(std::wstring))
      total += (label.capacity() + 1) * sizeof(wchar_t);
  }
  return total;
}

size_t LabelTable::slotOf(int32_t element) const {
  for (size_t i = home(hashes_[static_cast<size_t>(element - 1)]);; i = (i + 1) & (slots_.size() - 1)) {
    if (slots_[i] == element) return i;
  }
}

void LabelTable::insertSlot(int32_t element) {
  size_t i = home(hashes_[static_cast<size_t>(element - 1)]);
  while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
  slots_[i] = element;
}

// Backward-shift deletion keeps every probe sequence unbroken without tombstones.
void LabelTable::eraseSlot(size_t slot) {
  const size_t mask = slots_.size() - 1;
  slots_[slot] = 0;
  for (size_t j = (slot + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
    const size_t k = home(hashes_[static_cast<size_t>(slots_[j] - 1)]);
    const bool movable = slot <= j ? (k <= slot || k > j) : (k <= slot && k > j);
    if (movable) {
      slots_[slot] = slots_[j];
      slots_[j] = 0;
      slot = j;
    }
  }
}

void LabelTable::grow() {
  slots_.assign(slots_.empty() ? 16 : slots_.size() * 2, 0);
  for (int32_t element = 1; element <= count(); ++element) insertSlot(element);
}

}  // namespace standin
