#include "row_store.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace standin {
namespace {

// Leaves new elements uninitialised: a sort's scratch rows are all written before they are read.
template <class T>
struct DefaultInit : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInit<U>;
  };
  DefaultInit() = default;
  template <class U>
  DefaultInit(const DefaultInit<U>&) noexcept {}  // NOLINT(google-explicit-constructor): allocators convert
  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    std::construct_at(at, std::forward<Args>(args)...);
  }
};

template <size_t W>
class ChunkedRows final : public RowStore {
  using Key = std::array<uint64_t, W>;
  struct Entry {
    Key key;
    uint64_t payload;
  };
  using Chunk = std::vector<Entry>;
  static constexpr size_t kChunkRows = std::max<size_t>(16, 8192 / sizeof(Entry));
  // A waiting remove carries this bit in its key's first word, which positive element numbers leave clear.
  static constexpr uint64_t kRemoveBit = uint64_t{1} << 63;
  // Fewer waiting rows than this fraction of the stored ones go in one by one; more are merged in one pass.
  static constexpr size_t kMergeFraction = 64;
  // Runs up to this many rows are sorted by comparison, longer ones by radix.
  static constexpr size_t kComparisonSortRows = 256;
  // The waiting run keeps its buffer up to this many rows between settlings.
  static constexpr size_t kKeptPendingRows = 4096;
  // Radix digits of up to 11 bits: the counts of every bucket stay in the first-level cache.
  static constexpr unsigned kDigitBits = 11;
  static constexpr size_t kBuckets = size_t{1} << kDigitBits;
  using Pending = std::vector<Entry, DefaultInit<Entry>>;

 public:
  explicit ChunkedRows(int dimension) : dimension_(dimension) {}

  void assign(const int32_t* tuple, uint64_t payload) override {
    const Key key = pack(tuple);
    // Rows arriving in tuple order append to the last chunk, which is then never split.
    if (pending_.empty() && (chunks_.empty() || less(lasts_.back(), key))) {
      appendRow(key, payload);
      ++changes_;
      return;
    }
    pending_.push_back(Entry{key, payload});
  }

  void remove(const int32_t* tuple) override {
    Key key = pack(tuple);
    if (pending_.empty() && (chunks_.empty() || less(lasts_.back(), key))) return;  // nothing there
    key[0] |= kRemoveBit;
    pending_.push_back(Entry{key, 0});
  }

  uint64_t changes() const override {
    settle();
    return changes_;
  }

  void resetChanges() override {
    settle();
    changes_ = 0;
  }

  size_t size() const override {
    settle();
    return size_;
  }

  const uint64_t* find(const int32_t* tuple) const override {
    settle();
    return findKey(pack(tuple));
  }

  uint64_t* upsert(const int32_t* tuple, bool& inserted) override {
    settle();
    return slotFor(pack(tuple), inserted);
  }

  bool erase(const int32_t* tuple, uint64_t& payload) override {
    settle();
    return eraseKey(pack(tuple), payload);
  }

  void clear() override {
    settle();
    chunks_.clear();
    lasts_.clear();
    chunks_.shrink_to_fit();
    lasts_.shrink_to_fit();
    size_ = 0;
  }

  size_t read(const int32_t* after, size_t n, int32_t* tuples, void* payloads,
              size_t payloadStride) const override {
    settle();
    size_t c = 0;
    size_t i = 0;
    if (after != nullptr) {
      const Key key = pack(after);
      c = static_cast<size_t>(std::upper_bound(lasts_.begin(), lasts_.end(), key, keyLess) - lasts_.begin());
      if (c < chunks_.size()) {
        const Chunk& chunk = chunks_[c];
        const auto above = [](const Key& k, const Entry& e) { return less(k, e.key); };
        i = static_cast<size_t>(std::upper_bound(chunk.begin(), chunk.end(), key, above) - chunk.begin());
      }
    }
    auto* out = static_cast<unsigned char*>(payloads);
    size_t copied = 0;
    for (; c < chunks_.size() && copied < n; ++c, i = 0) {
      const Chunk& chunk = chunks_[c];
      const size_t take = std::min(chunk.size() - i, n - copied);
      for (size_t r = 0; r < take; ++r) {
        const Entry& entry = chunk[i + r];
        if (dimension_ > 0) unpack(entry.key, tuples + (copied + r) * static_cast<size_t>(dimension_));
        std::memcpy(out + (copied + r) * payloadStride, &entry.payload, sizeof(uint64_t));
      }
      copied += take;
      i += take;
      if (i < chunk.size()) break;
    }
    return copied;
  }

  bool lowerBound(const int32_t* tuple, int32_t* found, uint64_t& payload) const override {
    settle();
    const Key key = pack(tuple);
    const size_t c = chunkFor(key);
    if (c == chunks_.size()) return false;
    const auto it = lowerIn(chunks_[c], key);
    unpack(it->key, found);
    payload = it->payload;
    return true;
  }

  size_t eraseIf(const std::function<bool(const int32_t*, uint64_t)>& drop) override {
    settle();
    std::array<int32_t, kMaxDimension> tuple{};
    size_t removed = 0;
    for (size_t c = 0; c < chunks_.size();) {
      Chunk& chunk = chunks_[c];
      const auto end = std::remove_if(chunk.begin(), chunk.end(), [&](const Entry& e) {
        unpack(e.key, tuple.data());
        return drop(tuple.data(), e.payload);
      });
      removed += static_cast<size_t>(chunk.end() - end);
      chunk.erase(end, chunk.end());
      if (chunk.empty()) {
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
        lasts_.erase(lasts_.begin() + static_cast<std::ptrdiff_t>(c));
      } else {
        lasts_[c] = chunk.back().key;
        ++c;
      }
    }
    size_ -= removed;
    return removed;
  }

  void forEach(const std::function<void(const int32_t*, uint64_t)>& visit) const override {
    settle();
    std::array<int32_t, kMaxDimension> tuple{};
    for (const Chunk& chunk : chunks_) {
      for (const Entry& e : chunk) {
        unpack(e.key, tuple.data());
        visit(tuple.data(), e.payload);
      }
    }
  }

  size_t bytes() const override {
    settle();
    size_t total = chunks_.capacity() * sizeof(Chunk) + lasts_.capacity() * sizeof(Key) +
                   pending_.capacity() * sizeof(Entry);
    for (const Chunk& chunk : chunks_) total += chunk.capacity() * sizeof(Entry);
    return total;
  }

 private:
  // Position 2w sits in the high half of word w, so comparing keys compares tuples.
  Key pack(const int32_t* tuple) const {
    Key key{};
    for (int p = 0; p < dimension_; ++p) {
      const auto element = static_cast<uint64_t>(static_cast<uint32_t>(tuple[p]));
      key[static_cast<size_t>(p / 2)] |= p % 2 == 0 ? element << 32 : element;
    }
    return key;
  }

  void unpack(const Key& key, int32_t* tuple) const {
    for (int p = 0; p < dimension_; ++p) {
      const uint64_t word = key[static_cast<size_t>(p / 2)];
      tuple[p] = static_cast<int32_t>(p % 2 == 0 ? word >> 32 : word & 0xFFFFFFFFu);
    }
  }

  // Word by word: std::array's operators call out to memcmp, which costs more than the compare.
  static bool less(const Key& a, const Key& b) {
    for (size_t w = 0; w < W; ++w) {
      if (a[w] != b[w]) return a[w] < b[w];
    }
    return false;
  }
  static constexpr auto keyLess = [](const Key& a, const Key& b) { return less(a, b); };
  static bool same(const Key& a, const Key& b) {
    for (size_t w = 0; w < W; ++w) {
      if (a[w] != b[w]) return false;
    }
    return true;
  }

  static Key tupleKey(const Entry& e) {
    Key key = e.key;
    key[0] &= ~kRemoveBit;
    return key;
  }

  static bool removes(const Entry& e) { return (e.key[0] & kRemoveBit) != 0; }

  // The chunk whose range takes `key`: the first with a last key not below it.
  size_t chunkFor(const Key& key) const {
    return static_cast<size_t>(std::lower_bound(lasts_.begin(), lasts_.end(), key, keyLess) - lasts_.begin());
  }

  static typename Chunk::const_iterator lowerIn(const Chunk& chunk, const Key& key) {
    return std::lower_bound(chunk.begin(), chunk.end(), key,
                            [](const Entry& e, const Key& k) { return less(e.key, k); });
  }
  static typename Chunk::iterator lowerIn(Chunk& chunk, const Key& key) {
    return std::lower_bound(chunk.begin(), chunk.end(), key,
                            [](const Entry& e, const Key& k) { return less(e.key, k); });
  }

  const uint64_t* findKey(const Key& key) const {
    const size_t c = chunkFor(key);
    if (c == chunks_.size()) return nullptr;
    const Chunk& chunk = chunks_[c];
    const auto it = lowerIn(chunk, key);
    return it != chunk.end() && same(it->key, key) ? &it->payload : nullptr;
  }

  uint64_t* slotFor(const Key& key, bool& inserted) {
    inserted = false;
    if (chunks_.empty() || less(lasts_.back(), key)) {
      inserted = true;
      return &appendRow(key, 0);
    }
    const size_t c = chunkFor(key);
    Chunk& chunk = chunks_[c];
    auto it = lowerIn(chunk, key);
    if (it != chunk.end() && same(it->key, key)) return &it->payload;
    inserted = true;
    ++size_;
    if (chunk.size() < kChunkRows) return &chunk.insert(it, Entry{key, 0})->payload;
    // Split the full chunk in halves and insert into the half that takes the key.
    const size_t offset = static_cast<size_t>(it - chunk.begin());
    newChunk(c + 1);
    Chunk& left = chunks_[c];
    Chunk& right = chunks_[c + 1];
    const size_t half = kChunkRows / 2;
    right.assign(left.begin() + static_cast<std::ptrdiff_t>(half), left.end());
    left.resize(half);
    lasts_[c] = left.back().key;
    lasts_[c + 1] = right.back().key;
    const size_t t = offset <= half ? c : c + 1;
    Chunk& target = chunks_[t];
    const size_t at = offset <= half ? offset : offset - half;
    uint64_t* slot = &target.insert(target.begin() + static_cast<std::ptrdiff_t>(at), Entry{key, 0})->payload;
    lasts_[t] = target.back().key;  // the key may end the left half
    return slot;
  }

  bool eraseKey(const Key& key, uint64_t& payload) {
    const size_t c = chunkFor(key);
    if (c == chunks_.size()) return false;
    Chunk& chunk = chunks_[c];
    const auto it = lowerIn(chunk, key);
    if (it == chunk.end() || !same(it->key, key)) return false;
    payload = it->payload;
    chunk.erase(it);
    --size_;
    if (chunk.empty()) {
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c));
      lasts_.erase(lasts_.begin() + static_cast<std::ptrdiff_t>(c));
    } else {
      lasts_[c] = chunk.back().key;
    }
    return true;
  }

  void newChunk(size_t at) {
    Chunk chunk;
    chunk.reserve(kChunkRows);
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(at), std::move(chunk));
    lasts_.insert(lasts_.begin() + static_cast<std::ptrdiff_t>(at), Key{});
  }

  // Appends a row whose key is above every stored one.
  uint64_t& appendRow(const Key& key, uint64_t payload) {
    if (chunks_.empty() || chunks_.back().size() == kChunkRows) newChunk(chunks_.size());
    Chunk& chunk = chunks_.back();
    chunk.push_back(Entry{key, payload});
    lasts_.back() = key;
    ++size_;
    return chunk.back().payload;
  }

  // Brings the waiting rows in. Readers see the same rows before and after, so const members may.
  void settle() const {
    if (!pending_.empty()) const_cast<ChunkedRows*>(this)->mergePending();
  }

  void mergePending() {
    sortPending();
    if (pending_.size() * kMergeFraction < size_) {
      insertEach();
    } else {
      mergeAll();
    }
    if (pending_.capacity() > kKeptPendingRows) {
      Pending().swap(pending_);
    } else {
      pending_.clear();
    }
  }

  // Plays the waiting entries [from, to) of one tuple, in call order, on the row's state.
  bool play(const Entry* from, const Entry* to, bool present, uint64_t& payload) {
    for (; from != to; ++from) {
      if (removes(*from)) {
        if (present) ++changes_;
        present = false;
      } else if (!present || payload != from->payload) {
        present = true;
        payload = from->payload;
        ++changes_;
      }
    }
    return present;
  }

  // The end of the run of waiting entries for the tuple of `from`.
  const Entry* runEnd(const Entry* from, const Entry* end) const {
    const Key key = tupleKey(*from);
    const Entry* next = from + 1;
    while (next != end && same(tupleKey(*next), key)) ++next;
    return next;
  }

  void insertEach() {
    const Entry* const end = pending_.data() + pending_.size();
    for (const Entry* run = pending_.data(); run != end;) {
      const Entry* const next = runEnd(run, end);
      const Key key = tupleKey(*run);
      const uint64_t* stored = findKey(key);
      uint64_t payload = stored != nullptr ? *stored : 0;
      if (play(run, next, stored != nullptr, payload)) {
        bool inserted = false;
        *slotFor(key, inserted) = payload;
      } else if (stored != nullptr) {
        eraseKey(key, payload);
      }
      run = next;
    }
  }

  // Rebuilds the chunks from the stored rows and the waiting ones in one ordered pass, releasing
  // each old chunk once it has been read.
  void mergeAll() {
    std::vector<Chunk> old;
    old.swap(chunks_);
    lasts_.clear();
    size_ = 0;
    const Entry* run = pending_.data();
    const Entry* const end = run + pending_.size();
    size_t c = 0;
    size_t i = 0;
    for (;;) {
      while (c < old.size() && i == old[c].size()) {
        Chunk().swap(old[c]);
        ++c;
        i = 0;
      }
      const bool haveStored = c < old.size();
      if (run == end) {
        if (!haveStored) break;
        appendRow(old[c][i].key, old[c][i].payload);
        ++i;
        continue;
      }
      const Key key = tupleKey(*run);
      if (haveStored && less(old[c][i].key, key)) {
        appendRow(old[c][i].key, old[c][i].payload);
        ++i;
        continue;
      }
      bool present = false;
      uint64_t payload = 0;
      if (haveStored && same(old[c][i].key, key)) {
        present = true;
        payload = old[c][i].payload;
        ++i;
      }
      const Entry* const next = runEnd(run, end);
      if (play(run, next, present, payload)) appendRow(key, payload);
      run = next;
    }
  }

  // Orders the waiting entries by tuple, keeping call order within a tuple (a stable sort).
  void sortPending() {
    const size_t n = pending_.size();
    if (n <= 4 * kComparisonSortRows) {
      std::stable_sort(pending_.begin(), pending_.end(),
                       [](const Entry& a, const Entry& b) { return less(tupleKey(a), tupleKey(b)); });
      return;
    }
    // Radix digits over the bits in which some keys differ only: tuples of a few sets' element
    // numbers vary in few bits, so few passes.
    Key varying{};
    const Key first = tupleKey(pending_[0]);
    for (const Entry& e : pending_) {
      const Key key = tupleKey(e);
      for (size_t w = 0; w < W; ++w) varying[w] |= key[w] ^ first[w];
    }
    std::vector<Digit> digits;
    for (size_t w = W; w-- > 0;) {
      for (unsigned shift = 0; shift < 64 && (varying[w] >> shift) != 0; shift += kDigitBits) {
        shift += static_cast<unsigned>(std::countr_zero(varying[w] >> shift));
        digits.push_back(Digit{w, shift});
      }
    }
    if (digits.empty()) return;  // one tuple throughout: call order is tuple order
    // The most significant digit first, from the run into a scratch run, so that each of its
    // buckets is a small range; the other digits then sort each range on its own, least
    // significant first, between the two runs at the same place, where the range stays in cache.
    Pending scratch(n);
    std::vector<size_t> offsets(kBuckets + 1);
    const Digit top = digits.back();
    digits.pop_back();
    countDigit(pending_.data(), n, top, offsets);
    scatter(pending_.data(), n, top, offsets, scratch.data());
    const std::vector<size_t> bounds = offsets;  // after the scatter: bucket b ends at bounds[b]
    size_t lo = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
      const size_t hi = bounds[b];
      Entry* from = scratch.data() + lo;
      Entry* to = pending_.data() + lo;
      if (hi - lo <= kComparisonSortRows) {
        std::stable_sort(from, from + (hi - lo),
                         [](const Entry& a, const Entry& b) { return less(tupleKey(a), tupleKey(b)); });
      } else {
        for (const Digit& digit : digits) {
          countDigit(from, hi - lo, digit, offsets);
          scatter(from, hi - lo, digit, offsets, to);
          std::swap(from, to);
        }
      }
      if (from != pending_.data() + lo) std::copy(from, from + (hi - lo), pending_.data() + lo);
      lo = hi;
    }
  }

  struct Digit {
    size_t word;
    unsigned shift;
  };

  static size_t digitOf(const Entry& e, const Digit& d) {
    const uint64_t word = d.word == 0 ? e.key[0] & ~kRemoveBit : e.key[d.word];
    return static_cast<size_t>((word >> d.shift) & (kBuckets - 1));
  }

  // offsets[b] = where bucket b starts among `n` rows.
  static void countDigit(const Entry* rows, size_t n, const Digit& digit, std::vector<size_t>& offsets) {
    std::fill(offsets.begin(), offsets.end(), 0);
    for (size_t r = 0; r < n; ++r) ++offsets[digitOf(rows[r], digit) + 1];
    for (size_t b = 1; b <= kBuckets; ++b) offsets[b] += offsets[b - 1];
  }

  // A stable move of `n` rows into `to` by the digit; offsets[b] ends as where bucket b ends.
  static void scatter(const Entry* from, size_t n, const Digit& digit, std::vector<size_t>& offsets,
                      Entry* to) {
    for (size_t r = 0; r < n; ++r) to[offsets[digitOf(from[r], digit)]++] = from[r];
  }

  int dimension_;
  size_t size_ = 0;
  uint64_t changes_ = 0;
  std::vector<Chunk> chunks_;
  std::vector<Key> lasts_;  // the last key of each chunk
  Pending pending_;         // assigns and removes not yet merged, in call order
};

}  // namespace

std::unique_ptr<RowStore> RowStore::create(int dimension) {
  if (dimension <= 2) return std::make_unique<ChunkedRows<1>>(dimension);
  if (dimension <= 4) return std::make_unique<ChunkedRows<2>>(dimension);
  if (dimension <= 8) return std::make_unique<ChunkedRows<4>>(dimension);
  if (dimension <= 16) return std::make_unique<ChunkedRows<8>>(dimension);
  return std::make_unique<ChunkedRows<16>>(dimension);
}

}  // namespace standin
