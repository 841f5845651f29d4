// The value store and the label table against plain reference containers, with enough rows to
// split chunks and grow the hash table, in every key width.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "label_table.h"
#include "row_store.h"

namespace standin {
namespace {

using Tuple = std::vector<int32_t>;
using Rows = std::vector<std::pair<Tuple, uint64_t>>;

class RowStoreTest : public ::testing::TestWithParam<int> {};

TEST_P(RowStoreTest, MatchesAnOrderedMapThroughInsertsErasesAndReads) {
  const int dimension = GetParam();
  auto store = RowStore::create(dimension);
  std::map<Tuple, uint64_t> reference;
  std::mt19937 random(1234 + dimension);
  // Element numbers up to 2^31 - 1 check that no position spills into its neighbour.
  std::uniform_int_distribution<int32_t> element(1, 40);
  auto randomTuple = [&] {
    Tuple t(static_cast<size_t>(dimension));
    for (auto& e : t) e = random() % 3 == 0 ? INT32_MAX - element(random) : element(random);
    return t;
  };
  const int operations = dimension == 0 ? 20 : 6000;
  for (int k = 0; k < operations; ++k) {
    const Tuple t = randomTuple();
    if (random() % 4 == 0) {
      uint64_t old = 0;
      const bool erased = store->erase(t.data(), old);
      const auto it = reference.find(t);
      ASSERT_EQ(erased, it != reference.end());
      if (erased) {
        EXPECT_EQ(old, it->second);
        reference.erase(it);
      }
    } else {
      bool inserted = false;
      *store->upsert(t.data(), inserted) = static_cast<uint64_t>(k);
      EXPECT_EQ(inserted, reference.count(t) == 0);
      reference[t] = static_cast<uint64_t>(k);
    }
  }
  ASSERT_EQ(store->size(), reference.size());

  // Reading in batches of 7 after the last row read gives the reference's order.
  const size_t width = static_cast<size_t>(std::max(dimension, 1));
  Rows read;
  Tuple after;
  for (;;) {
    std::vector<int32_t> tuples(7 * width);
    std::vector<uint64_t> payloads(7);
    const size_t n = store->read(read.empty() ? nullptr : after.data(), 7, tuples.data(), payloads.data(),
                                 sizeof(uint64_t));
    if (n == 0) break;
    for (size_t r = 0; r < n; ++r) {
      read.emplace_back(Tuple(tuples.begin() + static_cast<std::ptrdiff_t>(r * dimension),
                              tuples.begin() + static_cast<std::ptrdiff_t>((r + 1) * dimension)),
                        payloads[r]);
    }
    after = read.back().first;
    after.resize(width);
  }
  EXPECT_EQ(read, Rows(reference.begin(), reference.end()));

  // Look-ups and the first row at or after a tuple.
  for (int k = 0; k < 200; ++k) {
    const Tuple t = randomTuple();
    const uint64_t* found = store->find(t.data());
    const auto it = reference.find(t);
    ASSERT_EQ(found != nullptr, it != reference.end());
    Tuple at(width);
    uint64_t payload = 0;
    const auto lower = reference.lower_bound(t);
    ASSERT_EQ(store->lowerBound(t.data(), at.data(), payload), lower != reference.end());
    if (lower != reference.end()) {
      at.resize(static_cast<size_t>(dimension));
      EXPECT_EQ(at, lower->first);
      EXPECT_EQ(payload, lower->second);
    }
  }

  // Removing by a predicate keeps the rest in order.
  const size_t removed = store->eraseIf(
      [&](const int32_t* t, uint64_t p) { return dimension > 0 ? t[0] % 2 == 0 : p % 2 == 0; });
  size_t expected = 0;
  for (auto it = reference.begin(); it != reference.end();) {
    const bool drop = dimension > 0 ? it->first[0] % 2 == 0 : it->second % 2 == 0;
    if (drop) {
      it = reference.erase(it);
      ++expected;
    } else {
      ++it;
    }
  }
  EXPECT_EQ(removed, expected);
  Rows visited;
  store->forEach([&](const int32_t* t, uint64_t p) { visited.emplace_back(Tuple(t, t + dimension), p); });
  EXPECT_EQ(visited, Rows(reference.begin(), reference.end()));
}

INSTANTIATE_TEST_SUITE_P(Dimensions, RowStoreTest, ::testing::Values(0, 1, 2, 3, 5, 9, 17, 32));

TEST(RowStore, AppendsInOrderCostSixteenBytesPerRowForTwoIndices) {
  auto store = RowStore::create(2);
  for (int32_t i = 1; i <= 200; ++i) {
    for (int32_t j = 1; j <= 500; ++j) {
      const int32_t t[2] = {i, j};
      bool inserted = false;
      *store->upsert(t, inserted) = 1;
    }
  }
  EXPECT_EQ(store->size(), 100000u);
  EXPECT_LT(store->bytes(), 100000u * 17);
}

TEST(LabelTable, FindsEveryLabelThroughGrowthAndRenames) {
  LabelTable table;
  std::map<std::wstring, int32_t> reference;
  for (int k = 0; k < 20000; ++k) {
    const std::wstring label = L"L" + std::to_wstring(k * 7919 % 100003);
    if (reference.count(label) != 0) continue;
    ASSERT_EQ(table.find(label), 0);
    reference[label] = table.add(label);
  }
  // Renaming moves a label's slot; the probe chains of the others stay intact.
  for (int k = 0; k < 5000; ++k) {
    const std::wstring from = L"L" + std::to_wstring(k * 7919 % 100003);
    const std::wstring to = L"R" + std::to_wstring(k);
    const int32_t element = reference.at(from);
    table.rename(element, to);
    reference.erase(from);
    reference[to] = element;
  }
  for (const auto& [label, element] : reference) {
    ASSERT_EQ(table.find(label), element) << std::string(label.begin(), label.end());
    ASSERT_EQ(table.label(element), label);
  }
  EXPECT_EQ(table.find(L"L0"), 0);  // renamed away
  EXPECT_EQ(table.find(L""), 0);
}

}  // namespace
}  // namespace standin
