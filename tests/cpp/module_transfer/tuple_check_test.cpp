/*
 * Checks check_tuple_size, which compares an index tuple's length with an identifier's dimension.
 * On a mismatch it throws ZivozIzException with code 100 and a message naming the caller, both
 * counts and the identifier. The parameters cross dimensions 0, 2 and 32 with four tuple lengths,
 * and only a length equal to the dimension passes. A dimension outside 0 to 32 fails even when the
 * lengths agree.
 */
#include "module/transfer/tuple_check.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "module/core/velto_exception.h"

namespace {

using rezezez_ado::check_tuple_size;
using rezezez_ado::ZivozIzException;

// Lengths are relative to the dimension, so the same four rows apply to each dimension;
// kThirtyThree is one past the largest dimension tried.
enum class Length { kZero, kDimension, kDimensionPlusOne, kThirtyThree };

std::size_t lengthFor(Length length, std::int64_t dimension) {
  switch (length) {
    case Length::kZero:
      return 0;
    case Length::kDimension:
      return static_cast<std::size_t>(dimension);
    case Length::kDimensionPlusOne:
      return static_cast<std::size_t>(dimension) + 1;
    case Length::kThirtyThree:
      return 33;
  }
  // Not reached for any enumerator; keeps a return on every path.
  return 0;
}

class TupleCheck : public testing::TestWithParam<std::tuple<std::int64_t, Length>> {};

// With dimension 0 the kZero row passes, so an empty tuple is valid for a zero-dimension
// identifier. With dimension 32, 33 misses by one.
TEST_P(TupleCheck, OnlyTheSlicedDimensionPasses) {
  const auto [dimension, length] = GetParam();
  const std::size_t n = lengthFor(length, dimension);
  if (n == static_cast<std::size_t>(dimension)) {
    EXPECT_NO_THROW(check_tuple_size("set_value", n, L"p", dimension));
    return;
  }
  try {
    check_tuple_size("set_value", n, L"p", dimension);
    FAIL() << "no exception";
  } catch (const ZivozIzException& e) {
    EXPECT_EQ(e.code(), 100);
    EXPECT_EQ(std::string(e.what()), "[set_value] Tuple of " + std::to_string(n) +
                                         " elements does not match identifier 'p' with " +
                                         std::to_string(dimension) + " indices");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TupleCheck,
                         testing::Combine(testing::Values(0, 2, 32),
                                          testing::Values(Length::kZero, Length::kDimension,
                                                          Length::kDimensionPlusOne, Length::kThirtyThree)));

// 33 against 33 still throws, and a negative dimension throws even with an empty tuple, so the
// dimension is checked against a range as well as against the length.
TEST(TupleCheckBeyondTheEngine, ADimensionAbove32RefusesEvenAnEqualTuple) {
  EXPECT_THROW(check_tuple_size("get_value", 33, L"p", 33), ZivozIzException);
  EXPECT_THROW(check_tuple_size("get_value", 0, L"p", -1), ZivozIzException);
}

// The wide identifier goes into the message as UTF-8; the expected bytes are the UTF-8 form of the
// same text.
TEST(TupleCheckMessage, NamesTheIdentifierInUtf8) {
  try {
    check_tuple_size("get_value", 1, L"gr\u00fc\u00dfe", 3);
    FAIL() << "no exception";
  } catch (const ZivozIzException& e) {
    EXPECT_STREQ(e.what(),
                 "[get_value] Tuple of 1 elements does not match identifier 'gr\xc3\xbc\xc3\x9f"
                 "e' with 3 indices");
  }
}

}  // namespace
