// The label cache answers exactly like a plain map from label to element: labels that differ only
// in length, in a NUL or in one byte, of every length around the packed and pooled forms, while the
// table grows many times.
#include "module/transfer/label_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using rezezez_ado::LabelCache;

const int* cached(const LabelCache& cache, std::string_view label) {
  return cache.find(label, LabelCache::hashOf(label));
}

struct Case {
  const char* name;
  int maxLength;
  int alphabet;  // bytes 0 .. alphabet-1: small ones make many near-equal labels
};

class LabelCacheAgrees : public testing::TestWithParam<Case> {};

TEST_P(LabelCacheAgrees, WithAPlainMap) {
  const Case& c = GetParam();
  std::mt19937 random(20240101);
  LabelCache cache;
  std::map<std::string, int> expected;
  for (int i = 1; i <= 50000; ++i) {
    std::string label(random() % static_cast<unsigned>(c.maxLength + 1), '\0');
    for (char& byte : label) byte = static_cast<char>(random() % static_cast<unsigned>(c.alphabet));
    const auto known = expected.find(label);
    const int* found = cached(cache, label);
    if (known == expected.end() || label.empty()) {
      ASSERT_EQ(found, nullptr) << "label of " << label.size() << " bytes, step " << i;
    } else {
      ASSERT_NE(found, nullptr) << "label of " << label.size() << " bytes, step " << i;
      ASSERT_EQ(*found, known->second);
    }
    if (known == expected.end()) {
      cache.insert(label, LabelCache::hashOf(label), i % 7 == 0 ? 0 : i);  // a cached 0 is a miss remembered
      expected.emplace(label, i % 7 == 0 ? 0 : i);
    }
  }
  EXPECT_EQ(cache.size(), expected.size() - expected.count(""));
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelCacheAgrees,
                         testing::Values(Case{"PackedOnly", 8, 3}, Case{"AroundThePackedLimit", 12, 2},
                                         Case{"LongAndShort", 40, 2}, Case{"ManyDistinct", 10, 256}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(LabelCache, TellsLabelsApartThatPackAlike) {
  LabelCache cache;
  const std::vector<std::string> labels = {
      "a",        std::string("a\0", 2), std::string("\0a", 2), "ab", "ba", "abcdefgh", "abcdefghi",
      "abcdefgi", std::string(20, 'x'),  std::string(21, 'x')};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    cache.insert(labels[i], LabelCache::hashOf(labels[i]), static_cast<int>(i) + 1);
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(i);
    const int* found = cached(cache, labels[i]);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, static_cast<int>(i) + 1);
  }
  EXPECT_EQ(cached(cache, "abcdefgj"), nullptr);
  EXPECT_EQ(cached(cache, std::string(19, 'x')), nullptr);
}

TEST(LabelCache, KeepsNoEmptyLabel) {
  LabelCache cache;
  cache.insert("", LabelCache::hashOf(""), 5);
  EXPECT_EQ(cache.size(), 0U);
  EXPECT_EQ(cached(cache, ""), nullptr);
}

// Copies answer on their own: the copy keeps its labels when the original goes.
TEST(LabelCache, CopiesOwnTheirLabels) {
  auto original = std::make_unique<LabelCache>();
  const std::string longLabel(30, 'q');
  original->insert(longLabel, LabelCache::hashOf(longLabel), 3);
  original->insert("short", LabelCache::hashOf("short"), 4);
  const LabelCache copy = *original;
  original.reset();
  ASSERT_NE(cached(copy, longLabel), nullptr);
  EXPECT_EQ(*cached(copy, longLabel), 3);
  ASSERT_NE(cached(copy, "short"), nullptr);
  EXPECT_EQ(*cached(copy, "short"), 4);
}

}  // namespace
