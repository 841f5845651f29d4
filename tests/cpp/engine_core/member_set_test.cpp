// A set's membership bitmap and ordinals against a plain reference, across word boundaries
// of the bitmap and through removals that shift the ordinals after them.
#include "member_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace standin {
namespace {

// Checks every value from -1 to largest + 65, which takes in 0, negatives and a whole bitmap word
// past the largest member. Ordinals are 1-based positions in the order of adding, and `at` must
// invert `ordinalOf`.
void expectMatches(const MemberSet& set, const std::vector<int32_t>& reference, int32_t largest) {
  ASSERT_EQ(set.size(), static_cast<int32_t>(reference.size()));
  for (int32_t e = -1; e <= largest + 65; ++e) {
    const auto at = std::find(reference.begin(), reference.end(), e);
    const bool member = at != reference.end();
    EXPECT_EQ(set.contains(e), member) << "element " << e;
    if (member) {
      const auto ordinal = static_cast<int32_t>(at - reference.begin()) + 1;
      EXPECT_EQ(set.ordinalOf(e), ordinal) << "element " << e;
      EXPECT_EQ(set.at(ordinal), e);
    }
  }
}

TEST(MemberSetTest, EdgesOfTheBitmapWords) {
  // Elements on both sides of each 64-bit word boundary, added out of order.
  const std::vector<int32_t> elements{64, 63, 1, 127, 128, 65, 200};
  MemberSet set;
  // Adding reports true only for a new member, and false for the second add of each.
  for (const int32_t e : elements) EXPECT_TRUE(set.add(e));
  for (const int32_t e : elements) EXPECT_FALSE(set.add(e)) << "element " << e << " added twice";
  expectMatches(set, elements, 200);
  // nextAfter goes by element value, not by the order of adding: after 63 comes 64, though 1 was
  // added after 63. Past the largest member it gives 0.
  EXPECT_EQ(set.nextAfter(0), 1);
  EXPECT_EQ(set.nextAfter(63), 64);
  // From 65 it must jump over the empty bits 66..126 to 127 in the next word.
  EXPECT_EQ(set.nextAfter(65), 127);
  EXPECT_EQ(set.nextAfter(200), 0);
}

TEST(MemberSetTest, RemoveThenContainsAndReadd) {
  std::vector<int32_t> reference{63, 64, 65, 10};
  MemberSet set;
  for (const int32_t e : reference) set.add(e);
  // Removal reports true once, then false. An element never added, such as 1000, also gives false.
  EXPECT_TRUE(set.remove(64));
  EXPECT_FALSE(set.remove(64));
  EXPECT_FALSE(set.remove(1000));
  // Removing 64 shifts the later ordinals down: 65 goes from 3 to 2 and 10 from 4 to 3.
  reference.erase(reference.begin() + 1);
  expectMatches(set, reference, 65);
  EXPECT_TRUE(set.add(64));  // back at the end of the set order
  reference.push_back(64);
  expectMatches(set, reference, 65);
}

TEST(MemberSetTest, ClearForgetsEveryMember) {
  MemberSet set;
  for (int32_t e = 1; e <= 130; ++e) set.add(e);
  // After clear, 129 re-added gets ordinal 1, so the order was reset along with the bits.
  set.clear();
  expectMatches(set, {}, 130);
  EXPECT_TRUE(set.add(129));
  expectMatches(set, {129}, 130);
}

TEST(MemberSetTest, RandomOperationsMatchAReference) {
  // The fixed seed makes the 3000 operations the same on every run. About one in three is a
  // removal, over elements 1 to 300.
  std::mt19937 random(77);
  std::uniform_int_distribution<int32_t> element(1, 300);
  MemberSet set;
  std::vector<int32_t> reference;
  for (int k = 0; k < 3000; ++k) {
    const int32_t e = element(random);
    const auto at = std::find(reference.begin(), reference.end(), e);
    if (random() % 3 == 0) {
      EXPECT_EQ(set.remove(e), at != reference.end());
      if (at != reference.end()) reference.erase(at);
    } else {
      EXPECT_EQ(set.add(e), at == reference.end());
      if (at == reference.end()) reference.push_back(e);
    }
  }
  expectMatches(set, reference, 300);
}

}  // namespace
}  // namespace standin
