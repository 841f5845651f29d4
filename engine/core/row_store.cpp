#include "row_store.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace standin {
namespace {

template <size_t W>
class ChunkedRows final : public RowStore {
  using Key = std::array<uint64_t, W>;
  struct Entry {
    Key key;
    uint64_t payload;
  };
  using Chunk = std::vector<Entry>;
  static constexpr size_t kChunkRows = std::max<size_t>(16, 8192 / sizeof(Entry));

 public:
  explicit ChunkedRows(int dimension) : dimension_(dimension) {}

  size_t size() const override { return size_; }

  const uint64_t* find(const int32_t* tuple) const override {
    const Key key = pack(tuple);
    const size_t c = chunkFor(key);
    if (c == chunks_.size()) return nullptr;
    const Chunk& chunk = chunks_[c];
    const auto it = lowerIn(chunk, key);
    return it != chunk.end() && it->key == key ? &it->payload : nullptr;
  }

  uint64_t* upsert(const int32_t* tuple, bool& inserted) override {
    const Key key = pack(tuple);
    inserted = false;
    // Rows arriving in tuple order append to the last chunk, which is then never split.
    if (chunks_.empty() || lasts_.back() < key) {
      if (chunks_.empty() || chunks_.back().size() == kChunkRows) newChunk(chunks_.size());
      inserted = true;
      return &appendTo(chunks_.size() - 1, key);
    }
    const size_t c = chunkFor(key);
    Chunk& chunk = chunks_[c];
    auto it = lowerIn(chunk, key);
    if (it != chunk.end() && it->key == key) return &it->payload;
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

  bool erase(const int32_t* tuple, uint64_t& payload) override {
    const Key key = pack(tuple);
    const size_t c = chunkFor(key);
    if (c == chunks_.size()) return false;
    Chunk& chunk = chunks_[c];
    const auto it = lowerIn(chunk, key);
    if (it == chunk.end() || it->key != key) return false;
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

  void clear() override {
    chunks_.clear();
    lasts_.clear();
    chunks_.shrink_to_fit();
    lasts_.shrink_to_fit();
    size_ = 0;
  }

  size_t read(const int32_t* after, size_t n, int32_t* tuples, void* payloads,
              size_t payloadStride) const override {
    size_t c = 0;
    size_t i = 0;
    if (after != nullptr) {
      const Key key = pack(after);
      c = static_cast<size_t>(std::upper_bound(lasts_.begin(), lasts_.end(), key) - lasts_.begin());
      if (c < chunks_.size()) {
        const Chunk& chunk = chunks_[c];
        i = static_cast<size_t>(std::upper_bound(chunk.begin(), chunk.end(), key,
                                                 [](const Key& k, const Entry& e) { return k < e.key; }) -
                                chunk.begin());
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
    const Key key = pack(tuple);
    const size_t c = chunkFor(key);
    if (c == chunks_.size()) return false;
    const auto it = lowerIn(chunks_[c], key);
    unpack(it->key, found);
    payload = it->payload;
    return true;
  }

  size_t eraseIf(const std::function<bool(const int32_t*, uint64_t)>& drop) override {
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
    std::array<int32_t, kMaxDimension> tuple{};
    for (const Chunk& chunk : chunks_) {
      for (const Entry& e : chunk) {
        unpack(e.key, tuple.data());
        visit(tuple.data(), e.payload);
      }
    }
  }

  size_t bytes() const override {
    size_t total = chunks_.capacity() * sizeof(Chunk) + lasts_.capacity() * sizeof(Key);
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

  // The chunk whose range takes `key`: the first with a last key not below it.
  size_t chunkFor(const Key& key) const {
    return static_cast<size_t>(std::lower_bound(lasts_.begin(), lasts_.end(), key) - lasts_.begin());
  }

  static typename Chunk::const_iterator lowerIn(const Chunk& chunk, const Key& key) {
    return std::lower_bound(chunk.begin(), chunk.end(), key,
                            [](const Entry& e, const Key& k) { return e.key < k; });
  }
  static typename Chunk::iterator lowerIn(Chunk& chunk, const Key& key) {
    return std::lower_bound(chunk.begin(), chunk.end(), key,
                            [](const Entry& e, const Key& k) { return e.key < k; });
  }

  void newChunk(size_t at) {
    Chunk chunk;
    chunk.reserve(kChunkRows);
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(at), std::move(chunk));
    lasts_.insert(lasts_.begin() + static_cast<std::ptrdiff_t>(at), Key{});
  }

  uint64_t& appendTo(size_t c, const Key& key) {
    Chunk& chunk = chunks_[c];
    chunk.push_back(Entry{key, 0});
    lasts_[c] = key;
    ++size_;
    return chunk.back().payload;
  }

  int dimension_;
  size_t size_ = 0;
  std::vector<Chunk> chunks_;
  std::vector<Key> lasts_;  // the last key of each chunk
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
