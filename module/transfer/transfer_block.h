// The pooled buffer that carries one batch of rows between an IO handler and the engine, and the
// process-wide pool that hands the buffers on from one handler to the next.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "module/core/engine_codes.h"
#include "module/transfer/value_cell.h"

namespace rezezez_ado {

// Rows one block carries, and the wide text units its text area holds.
inline constexpr int kBlockRows = 1024;
inline constexpr int kBlockTextUnits = 1048576;

// One raw buffer with four areas in this order: elements queued for a set (kBlockRows ints),
// tuples (kBlockRows x kMaxIndexPositions ints, packed by the identifier's free positions),
// values (kBlockRows EngineValues) and texts (kBlockTextUnits wide units).
class TransferBlock {
 public:
  static constexpr std::size_t kElementBytes = kBlockRows * sizeof(int);
  static constexpr std::size_t kTupleBytes = std::size_t{kBlockRows} * kMaxIndexPositions * sizeof(int);
  static constexpr std::size_t kValueBytes = kBlockRows * sizeof(EngineValue);
  static constexpr std::size_t kTextBytes = std::size_t{kBlockTextUnits} * sizeof(wchar_t);
  static constexpr std::size_t kBytes = kElementBytes + kTupleBytes + kValueBytes + kTextBytes;
  static_assert(kBytes == 4096 + 131072 + 16384 + 1048576 * sizeof(wchar_t));

  // All four areas zeroed.
  TransferBlock();

  int* elements() noexcept { return reinterpret_cast<int*>(buffer_.get()); }
  int* tuples() noexcept { return reinterpret_cast<int*>(buffer_.get() + kElementBytes); }
  EngineValue* values() noexcept {
    return reinterpret_cast<EngineValue*>(buffer_.get() + kElementBytes + kTupleBytes);
  }
  wchar_t* texts() noexcept {
    return reinterpret_cast<wchar_t*>(buffer_.get() + kElementBytes + kTupleBytes + kValueBytes);
  }

 private:
  std::unique_ptr<std::byte[]> buffer_;
};

// Free blocks of the process, reused last in, first out. No lock: every caller holds the
// interpreter lock.
class TransferBlockPool {
 public:
  // More free blocks than this are freed when given back.
  static constexpr std::size_t kMaxFreeBlocks = 8;

  TransferBlockPool();

  // The block given back last, or a new zeroed one (a reused block keeps its old contents).
  std::unique_ptr<TransferBlock> take();
  // Keeps the block for the next taker unless kMaxFreeBlocks are kept already.
  void give(std::unique_ptr<TransferBlock> block) noexcept;

  std::size_t freeCount() const noexcept { return free_.size(); }
  // The block the next take() returns; null when a new one would be made.
  const TransferBlock* nextFree() const noexcept { return free_.empty() ? nullptr : free_.back().get(); }
  // Frees every kept block.
  void clear() noexcept { free_.clear(); }

 private:
  std::vector<std::unique_ptr<TransferBlock>> free_;
};

TransferBlockPool& transferBlockPool();

}  // namespace rezezez_ado
