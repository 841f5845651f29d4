#include "module/core/wide_to_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rezezez_ado::without_unpaired_surrogates;

// UTF-16 units as a platform with a 16-bit wchar_t hands them over; the decoder that follows
// would lose the unit after a lone high surrogate, so only the surrogate itself may go.
struct UnitCase {
  const char* label;
  std::u16string units;
  std::u16string kept;
};

class UnpairedSurrogates : public testing::TestWithParam<UnitCase> {};

TEST_P(UnpairedSurrogates, GoAloneAndPairsStay) {
  const UnitCase& c = GetParam();
  EXPECT_EQ(without_unpaired_surrogates<char16_t>(c.units), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Units, UnpairedSurrogates,
                         testing::Values(UnitCase{"Empty", u"", u""},
                                         UnitCase{"Pair", u"a\U0001F600b", u"a\U0001F600b"},
                                         UnitCase{"HighBeforeALetter", {u'a', 0xD800, u'b'}, u"ab"},
                                         UnitCase{"HighAtTheEnd", {u'a', 0xDBFF}, u"a"},
                                         UnitCase{"LowAlone", {0xDC00, u'\u00e9'}, u"\u00e9"},
                                         UnitCase{"HighBeforeAPair", {0xD83D, 0xD83D, 0xDE00}, u"\U0001F600"},
                                         UnitCase{"LowBeforeHigh", {0xDE00, 0xD83D, u'x'}, u"x"}),
                         [](const testing::TestParamInfo<UnitCase>& info) { return info.param.label; });

}  // namespace
