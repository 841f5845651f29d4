/*
 * Checks TransferBlock's layout and zeroing, and TransferBlockPool's reuse policy. A block holds
 * four areas, elements, tuples, values and texts, laid out back to back from the elements pointer
 * and each sized for kBlockRows rows. The pool hands blocks out as unique_ptr through take and
 * takes them back through give. It reuses the most recently returned block first, with its
 * contents as they were, and makes a new zeroed block only when empty.
 */
#include "module/transfer/transfer_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using rezezez_ado::EngineValue;
using rezezez_ado::kBlockRows;
using rezezez_ado::kBlockTextUnits;
using rezezez_ado::kMaxIndexPositions;
using rezezez_ado::TransferBlock;
using rezezez_ado::TransferBlockPool;
using rezezez_ado::transferBlockPool;

const std::byte* bytesOf(const void* p) { return static_cast<const std::byte*>(p); }

// Sizes here are in bytes, not elements, since whole areas are passed with their byte constants.
bool allZero(const void* p, std::size_t bytes) {
  const std::byte* begin = bytesOf(p);
  return std::all_of(begin, begin + bytes, [](std::byte b) { return b == std::byte{0}; });
}

// Areas follow in the order elements, tuples, values, texts with no gaps, at offsets 0, 4096,
// 4096+131072 and 4096+131072+16384. kBytes is their sum, with the text area counted in wchar_t
// units, so the text area alone is 2 MiB or 4 MiB depending on wchar_t size.
TEST(TransferBlockTest, AreasFollowEachOtherInOrderWithTheirSizes) {
  EXPECT_EQ(TransferBlock::kBytes, 4096 + 131072 + 16384 + 1048576 * sizeof(wchar_t));
  TransferBlock block;
  const std::byte* start = bytesOf(block.elements());
  EXPECT_EQ(bytesOf(block.tuples()) - start, 4096);
  EXPECT_EQ(bytesOf(block.values()) - start, 4096 + 131072);
  EXPECT_EQ(bytesOf(block.texts()) - start, 4096 + 131072 + 16384);
  // The areas hold what a full batch needs.
  EXPECT_EQ(TransferBlock::kElementBytes, kBlockRows * sizeof(int));
  EXPECT_EQ(TransferBlock::kTupleBytes, std::size_t{kBlockRows} * kMaxIndexPositions * sizeof(int));
  EXPECT_EQ(TransferBlock::kValueBytes, kBlockRows * sizeof(EngineValue));
  EXPECT_EQ(TransferBlock::kTextBytes, kBlockTextUnits * sizeof(wchar_t));
  EXPECT_EQ(alignof(EngineValue), 8u);
  // The value area starts at an offset that is a multiple of 8, and the check confirms its
  // absolute address meets EngineValue's alignment too.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.values()) % alignof(EngineValue), 0u);
}

TEST(TransferBlockTest, NewBlockIsZeroedInEveryArea) {
  TransferBlock block;
  EXPECT_TRUE(allZero(block.elements(), TransferBlock::kElementBytes));
  EXPECT_TRUE(allZero(block.tuples(), TransferBlock::kTupleBytes));
  EXPECT_TRUE(allZero(block.values(), TransferBlock::kValueBytes));
  EXPECT_TRUE(allZero(block.texts(), TransferBlock::kTextBytes));
}

// give pushes and take pops, so two blocks come back in reverse order. Each still holds the bytes
// written before it was given, because the pool does not clear a reused block.
TEST(TransferBlockPoolTest, ReusesTheBlockGivenBackLastWithItsContents) {
  TransferBlockPool pool;
  auto first = pool.take();
  auto second = pool.take();
  ASSERT_NE(first.get(), second.get());
  first->texts()[kBlockTextUnits - 1] = L'z';
  second->elements()[0] = 42;
  const TransferBlock* firstAddress = first.get();
  const TransferBlock* secondAddress = second.get();
  pool.give(std::move(first));
  pool.give(std::move(second));
  // nextFree shows the block take would return next without removing it.
  EXPECT_EQ(pool.nextFree(), secondAddress);

  auto again = pool.take();
  EXPECT_EQ(again.get(), secondAddress);
  EXPECT_EQ(again->elements()[0], 42);
  auto older = pool.take();
  EXPECT_EQ(older.get(), firstAddress);
  EXPECT_EQ(older->texts()[kBlockTextUnits - 1], L'z');
  EXPECT_EQ(pool.freeCount(), 0u);
  EXPECT_EQ(pool.nextFree(), nullptr);
  // An empty pool makes a new block, zeroed.
  auto fresh = pool.take();
  EXPECT_NE(fresh.get(), firstAddress);
  EXPECT_NE(fresh.get(), secondAddress);
  EXPECT_EQ(fresh->elements()[0], 0);
}

// Blocks given beyond eight are not kept: with 9 or 10 given, freeCount stays 8. The kept ones are
// the first eight given, so taking returns addresses[7] down to addresses[0].
TEST(TransferBlockPoolTest, KeepsAtMostEightFreeBlocks) {
  struct Case {
    int given;
    std::size_t kept;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{8, 8}, Case{9, 8}, Case{10, 8}}) {
    SCOPED_TRACE(c.given);
    TransferBlockPool pool;
    std::vector<std::unique_ptr<TransferBlock>> alive;
    // All blocks are taken before any is given back, so each take makes a distinct new block.
    for (int i = 0; i < c.given; ++i) alive.push_back(pool.take());
    std::vector<const TransferBlock*> addresses;
    for (const auto& block : alive) addresses.push_back(block.get());
    for (auto& block : alive) pool.give(std::move(block));
    EXPECT_EQ(pool.freeCount(), c.kept);
    // The blocks given first are the ones kept, handed out last in, first out.
    for (std::size_t i = c.kept; i > 0; --i) EXPECT_EQ(pool.take().get(), addresses[i - 1]);
  }
}

// Giving null must not fill a free slot. transferBlockPool returns the same instance on every
// call.
TEST(TransferBlockPoolTest, NullIsNotKeptAndThePoolIsProcessWide) {
  TransferBlockPool pool;
  pool.give(nullptr);
  EXPECT_EQ(pool.freeCount(), 0u);
  EXPECT_EQ(&transferBlockPool(), &transferBlockPool());
}

}  // namespace
