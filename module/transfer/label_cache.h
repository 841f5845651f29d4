// The elements of the labels one table column has met, for the rows that repeat them. A row asks
// once per cell, so a hit must cost little: the table is open-addressed in 16-byte slots, a label
// of up to 8 bytes is kept in its slot as a number (compared without touching any other memory),
// longer ones in one owned pool, and the caller hashes a label once for both the search and the
// insertion after a miss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace rezezez_ado {

class LabelCache {
 public:
  static std::uint64_t hashOf(std::string_view label) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(label.data());
    const std::size_t n = label.size();
    if (n <= kInlineBytes) return mix(packed(p, n) ^ kSeedA, n ^ kSeedB);
    std::uint64_t state = kSeed;
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      state = mix(load64(p + i) ^ kSeedA, load64(p + i + 8) ^ state);
    }
    const std::uint64_t a = n > 16 ? load64(p + n - 16) ^ state : load64(p);
    return mix(a ^ kSeedA, load64(p + n - 8) ^ kSeedB ^ n);
  }

  // The element cached for `label` (hashed by hashOf), or null.
  const int* find(std::string_view label, std::uint64_t hash) const noexcept {
    const std::size_t n = label.size();
    if (slots_.empty() || n == 0) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    const auto* p = reinterpret_cast<const unsigned char*>(label.data());
    if (n <= kInlineBytes) {
      const std::uint64_t word = packed(p, n);
      for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.size == n && slot.word == word) return &slot.element;
        if (slot.size == 0) return nullptr;
      }
    }
    const std::uint64_t tag = hash >> 32;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.size == n && (slot.word >> 32) == tag &&
          std::memcmp(keys_.data() + (slot.word & kOffsetMask), p, n) == 0) {
        return &slot.element;
      }
      if (slot.size == 0) return nullptr;
    }
  }

  // Starts fetching the slot where a search for `hash` begins.
  void prefetch(std::uint64_t hash) const noexcept {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  // Adds a label that find did not give. Empty labels, labels of 4 GiB or more and a label that
  // would take the pool past 4 GiB are not kept: the caller asks again for them.
  void insert(std::string_view label, std::uint64_t hash, int element) {
    const std::size_t n = label.size();
    if (n == 0 || n > kOffsetMask) return;
    Slot slot{0, static_cast<std::uint32_t>(n), element};
    if (n <= kInlineBytes) {
      slot.word = packed(reinterpret_cast<const unsigned char*>(label.data()), n);
    } else {
      if (n > kOffsetMask - keys_.size()) return;
      slot.word = (hash >> 32 << 32) | keys_.size();
      keys_.append(label);
    }
    if (4 * (count_ + 1) > 3 * slots_.size()) grow();
    place(slot, hash);
    ++count_;
  }

  std::size_t size() const noexcept { return count_; }

 private:
  struct Slot {
    // Up to 8 bytes: the label itself (packed); longer: the hash's high half over the pool offset.
    std::uint64_t word = 0;
    std::uint32_t size = 0;  // 0: free
    int element = 0;
  };
  static_assert(sizeof(Slot) == 16);

  static constexpr std::size_t kInlineBytes = 8;
  static constexpr std::uint64_t kOffsetMask = 0xffffffffU;
  static constexpr std::uint64_t kSeed = 0x243f6a8885a308d3ULL;
  static constexpr std::uint64_t kSeedA = 0xa0761d6478bd642fULL;
  static constexpr std::uint64_t kSeedB = 0xe7037ed1a0b428dbULL;
  static constexpr std::size_t kFirstSlots = 64;

  static std::uint64_t load64(const unsigned char* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static std::uint64_t load32(const unsigned char* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // The n <= 8 bytes at p as one number, byte k at bits 8k, zeros above: two overlapping loads
  // put equal bytes in the same places.
  static std::uint64_t packed(const unsigned char* p, std::size_t n) noexcept {
    if (n >= 4) return load32(p) | load32(p + n - 4) << (8 * (n - 4));
    if (n == 0) return 0;
    const std::uint64_t middle = std::uint64_t{p[n / 2]} << (8 * (n / 2));
    return std::uint64_t{p[0]} | middle | std::uint64_t{p[n - 1]} << (8 * (n - 1));
  }
  // Both halves of the full product folded together: every input bit reaches most output bits.
  static std::uint64_t mix(std::uint64_t a, std::uint64_t b) noexcept {
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  }

  std::uint64_t hashOfSlot(const Slot& slot) const noexcept {
    if (slot.size <= kInlineBytes) return mix(slot.word ^ kSeedA, slot.size ^ kSeedB);
    return hashOf(std::string_view(keys_.data() + (slot.word & kOffsetMask), slot.size));
  }

  void place(const Slot& slot, std::uint64_t hash) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].size != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  // Twice the slots; a long label is hashed again, a short one only mixed.
  void grow() {
    std::vector<Slot> old(slots_.empty() ? kFirstSlots : 2 * slots_.size());
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.size != 0) place(slot, hashOfSlot(slot));
    }
  }

  std::vector<Slot> slots_;
  std::string keys_;
  std::size_t count_ = 0;
};

}  // namespace rezezez_ado
