#include "module/transfer/transfer_block.h"

#include <utility>

namespace rezezez_ado {

// Value-initialised: every area starts zeroed.
TransferBlock::TransferBlock() : buffer_(std::make_unique<std::byte[]>(kBytes)) {}

// Room for every kept block up front, so that giving one back never allocates.
TransferBlockPool::TransferBlockPool() { free_.reserve(kMaxFreeBlocks); }

std::unique_ptr<TransferBlock> TransferBlockPool::take() {
  if (free_.empty()) return std::make_unique<TransferBlock>();
  std::unique_ptr<TransferBlock> block = std::move(free_.back());
  free_.pop_back();
  return block;
}

void TransferBlockPool::give(std::unique_ptr<TransferBlock> block) noexcept {
  if (block && free_.size() < kMaxFreeBlocks) free_.push_back(std::move(block));
}

TransferBlockPool& transferBlockPool() {
  static TransferBlockPool pool;
  return pool;
}

}  // namespace rezezez_ado
