// The texts of a string identifier; its rows hold slot numbers into the pool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// Slot numbers are indexes into texts_. Released slots are reused last-in first-out, so the slot
// of a live text never moves.
class TextPool {
 public:
  uint64_t put(std::wstring text) {
    if (free_.empty()) {
      texts_.push_back(std::move(text));
      return texts_.size() - 1;
    }
    const uint64_t slot = free_.back();
    free_.pop_back();
    texts_[slot] = std::move(text);
    return slot;
  }
  void release(uint64_t slot) {
    // Clearing the text frees its contents now, while the slot waits in free_.
    texts_[slot] = std::wstring();
    free_.push_back(slot);
  }
  const std::wstring& get(uint64_t slot) const { return texts_[slot]; }
  std::wstring& get(uint64_t slot) { return texts_[slot]; }
  void clear() {
    texts_.clear();
    free_.clear();
  }
  size_t bytes() const {
    size_t total = texts_.capacity() * sizeof(std::wstring) + free_.capacity() * sizeof(uint64_t);
    for (const auto& t : texts_) {
      // A text counts its own buffer only when its capacity outgrows the string object itself;
      // shorter texts are treated as inline. The +1 is for the terminator.
      if (t.capacity() * sizeof(wchar_t) > sizeof(std::wstring))
        total += (t.capacity() + 1) * sizeof(wchar_t);
    }
    return total;
  }

 private:
  std::vector<std::wstring> texts_;
  std::vector<uint64_t> free_;
};

}  // namespace standin
