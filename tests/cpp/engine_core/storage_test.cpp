// The value store and the label table against plain reference containers, with enough rows to
// split chunks and grow the hash table, in every key width.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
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

// Assigns and removes out of tuple order wait and are merged when the store is looked at; a
// reference map applies each call at once. Every look compares rows, size, look-ups and the
// count of changes.
struct Interleaving {
  const char* name;
  int dimension;
  int elements;     // element numbers per position: 1..elements, or near INT32_MAX when negative
  int ordered;      // rows assigned in tuple order first
  int calls;        // assign / remove calls in random order after that
  int removeEvery;  // every n-th call removes (0: none)
  int values;       // payloads 1..values, so repeats of the current value happen
  int lookEvery;    // calls between looks (0: only at the end)
  int clearAt;      // call before which the store is cleared (-1: never)
  int eraseIfAt;    // call before which rows with an odd first element are dropped (-1: never)
};

void PrintTo(const Interleaving& c, std::ostream* out) { *out << c.name; }

class RowStoreInterleaving : public ::testing::TestWithParam<Interleaving> {};

TEST_P(RowStoreInterleaving, MatchesCallsAppliedAtOnce) {
  const Interleaving& c = GetParam();
  auto store = RowStore::create(c.dimension);
  std::map<Tuple, uint64_t> reference;
  uint64_t changes = 0;
  std::mt19937 random(99);
  const auto elementAt = [&](int n) { return c.elements > 0 ? n : INT32_MAX + c.elements + n; };
  const int span = std::abs(c.elements);
  const auto randomTuple = [&] {
    Tuple t(static_cast<size_t>(c.dimension));
    for (auto& e : t) e = elementAt(1 + static_cast<int>(random() % static_cast<unsigned>(span)));
    return t;
  };
  const auto assign = [&](const Tuple& t, uint64_t payload) {
    store->assign(t.data(), payload);
    const auto [it, inserted] = reference.try_emplace(t, payload);
    if (inserted || it->second != payload) ++changes;
    it->second = payload;
  };
  const size_t width = static_cast<size_t>(std::max(c.dimension, 1));
  const auto look = [&](int call) {
    SCOPED_TRACE("look after call " + std::to_string(call));
    ASSERT_EQ(store->changes(), changes);
    ASSERT_EQ(store->size(), reference.size());
    Rows read;
    Tuple after;
    for (;;) {
      std::vector<int32_t> tuples(5 * width);
      std::vector<uint64_t> payloads(5);
      const size_t n = store->read(read.empty() ? nullptr : after.data(), 5, tuples.data(), payloads.data(),
                                   sizeof(uint64_t));
      if (n == 0) break;
      for (size_t r = 0; r < n; ++r) {
        const auto row = tuples.begin() + static_cast<std::ptrdiff_t>(r * static_cast<size_t>(c.dimension));
        read.emplace_back(Tuple(row, row + c.dimension), payloads[r]);
      }
      after = read.back().first;
      after.resize(width);
    }
    ASSERT_EQ(read, Rows(reference.begin(), reference.end()));
    for (int k = 0; k < 20; ++k) {
      const Tuple t = randomTuple();
      const uint64_t* found = store->find(t.data());
      const auto it = reference.find(t);
      ASSERT_EQ(found != nullptr, it != reference.end());
      if (found != nullptr) {
        EXPECT_EQ(*found, it->second);
      }
    }
  };

  // In tuple order: every combination of the first elements until `ordered` rows.
  Tuple next(static_cast<size_t>(c.dimension), 1);
  for (int r = 0; r < c.ordered; ++r) {
    Tuple t(next.size());
    std::transform(next.begin(), next.end(), t.begin(), elementAt);
    assign(t, static_cast<uint64_t>(r % c.values + 1));
    for (size_t p = next.size(); p-- > 0;) {
      if (++next[p] <= span) break;
      next[p] = 1;
    }
  }
  for (int call = 0; call < c.calls; ++call) {
    if (call == c.clearAt) {
      // Clearing is no assign or remove: the count keeps what the calls before it changed.
      store->clear();
      reference.clear();
    }
    if (call == c.eraseIfAt) {
      const auto odd = [](const int32_t* t) { return t[0] % 2 != 0; };
      size_t expected = 0;
      for (auto it = reference.begin(); it != reference.end();) {
        if (c.dimension > 0 && odd(it->first.data())) {
          it = reference.erase(it);
          ++expected;
        } else {
          ++it;
        }
      }
      const auto drop = [&](const int32_t* t, uint64_t) { return c.dimension > 0 && odd(t); };
      EXPECT_EQ(store->eraseIf(drop), expected);
    }
    const Tuple t = randomTuple();
    if (c.removeEvery > 0 && call % c.removeEvery == 0) {
      store->remove(t.data());
      changes += reference.erase(t);
    } else {
      assign(t, 1 + random() % static_cast<unsigned>(c.values));
    }
    if (c.lookEvery > 0 && call % c.lookEvery == c.lookEvery - 1) look(call);
    if (::testing::Test::HasFatalFailure()) return;
  }
  look(c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowStoreInterleaving,
    ::testing::Values(Interleaving{"ShuffledIntoEmpty", 2, 60, 0, 5000, 0, 3, 0, -1, -1},
                      Interleaving{"ShuffledWithRemovesAndRepeats", 2, 40, 0, 6000, 5, 2, 0, -1, -1},
                      Interleaving{"FewWaitingOverManyStoredLookedAtOften", 2, 200, 30000, 3000, 4, 3, 37, -1,
                                   -1},
                      Interleaving{"ManyWaitingOverManyStored", 2, 200, 30000, 20000, 6, 3, 0, -1, -1},
                      Interleaving{"EveryCallLookedAt", 2, 12, 50, 600, 3, 2, 1, -1, -1},
                      Interleaving{"ClearedWhileRowsWait", 2, 30, 100, 2000, 7, 4, 500, 900, -1},
                      Interleaving{"DroppedByPredicateWhileRowsWait", 2, 30, 100, 2000, 7, 4, 0, -1, 1200},
                      Interleaving{"ElementsNearTheTopOfTheRange", 2, -50, 0, 3000, 9, 3, 0, -1, -1},
                      Interleaving{"Scalar", 0, 1, 1, 40, 3, 2, 5, -1, -1},
                      Interleaving{"OneIndex", 1, 3000, 0, 4000, 5, 3, 0, -1, -1},
                      Interleaving{"ThreeIndices", 3, 15, 200, 5000, 6, 3, 0, -1, -1},
                      Interleaving{"FiveIndicesNearTheTop", 5, -6, 0, 4000, 6, 3, 0, -1, -1},
                      Interleaving{"SeventeenIndices", 17, 2, 0, 3000, 5, 2, 0, -1, -1},
                      Interleaving{"ThirtyTwoIndices", 32, 2, 10, 3000, 5, 2, 250, -1, -1}),
    [](const ::testing::TestParamInfo<Interleaving>& info) { return std::string(info.param.name); });

TEST(RowStore, ShuffledWritesEndAtSixteenBytesPerRowForTwoIndices) {
  auto store = RowStore::create(2);
  std::vector<std::pair<int32_t, int32_t>> tuples;
  for (int32_t i = 1; i <= 200; ++i) {
    for (int32_t j = 1; j <= 500; ++j) tuples.emplace_back(i, j);
  }
  std::shuffle(tuples.begin(), tuples.end(), std::mt19937(7));
  for (const auto& [i, j] : tuples) {
    const int32_t t[2] = {i, j};
    store->assign(t, 1);
  }
  EXPECT_EQ(store->size(), 100000u);
  EXPECT_LT(store->bytes(), 100000u * 17);
  EXPECT_EQ(store->changes(), 100000u);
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

// Labels are told apart by every unit, whatever their length and whichever units they use: short
// ones of byte-sized units, long ones and wide units alike.
TEST(LabelTable, TellsApartLabelsThatDifferInOneUnit) {
  const std::vector<std::wstring> stems = {L"a",
                                           std::wstring(16, L'x'),
                                           std::wstring(17, L'x'),
                                           std::wstring(18, L'x'),
                                           std::wstring(255, L'y'),
                                           L"gr\u00f6\u00dfe",
                                           L"\u65e5\u672c",
                                           L"\u00ff\u0100",
                                           L"z\U0001F600"};
  LabelTable table;
  std::map<std::wstring, int32_t> reference;
  for (const std::wstring& stem : stems) {
    // The stem, and copies that differ from it in the first or the last unit only.
    for (const std::wstring& label :
         {stem, L"#" + stem.substr(1), stem.substr(0, stem.size() - 1) + L"\u0101",
          stem.substr(0, stem.size() - 1) + L"\u00e1"}) {
      if (reference.count(label) == 0) reference[label] = table.add(label);
    }
  }
  for (const auto& [label, element] : reference) {
    ASSERT_EQ(table.find(label), element) << label.size();
    ASSERT_EQ(table.label(element), label);
    // A prefix or an extension of a label is another label.
    if (reference.count(label + L"x") == 0) {
      EXPECT_EQ(table.find(label + L"x"), 0) << label.size();
    }
    const std::wstring prefix = label.substr(0, label.size() - 1);
    if (reference.count(prefix) == 0) {
      EXPECT_EQ(table.find(prefix), 0) << label.size();
    }
  }
  // A unit outside a byte never matches the byte it would be cut to.
  EXPECT_EQ(table.find(L"\u0161"), 0);
  EXPECT_NE(table.find(L"a"), 0);
  EXPECT_EQ(table.find(std::wstring(1, static_cast<wchar_t>(0x161))), 0);
  EXPECT_EQ(table.find(std::wstring(1, static_cast<wchar_t>(-0x9f))), 0);
}

}  // namespace
}  // namespace standin
