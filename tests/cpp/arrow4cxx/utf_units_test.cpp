#include "arrow4cxx/utf_units.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The conversions serve 2-byte units too, where characters beyond the BMP take surrogate pairs.
TEST(Utf16Units, CharactersBeyondTheBmpBecomeSurrogatePairs) {
  EXPECT_EQ(arrow4cxx::utf8ToUnits<char16_t>("a\xF0\x9D\x84\x9E\xEF\xBF\xBF"),
            (std::u16string{u'a', 0xD834, 0xDD1E, 0xFFFF}));
  EXPECT_EQ(arrow4cxx::utf8ToUnits<char16_t>("\xF4\x8F\xBF\xBF"), (std::u16string{0xDBFF, 0xDFFF}));
  EXPECT_EQ(arrow4cxx::utf8ToUnits<char32_t>("a\xF0\x9D\x84\x9E"), (std::u32string{U'a', 0x1D11E}));
}

struct Utf16Case {
  const char* label;
  std::u16string units;
  std::string utf8;
};

class Utf16ToUtf8 : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8, CombinesPairsAndDropsLoneSurrogates) {
  EXPECT_EQ(arrow4cxx::unitsToUtf8<char16_t>(GetParam().units), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Units, Utf16ToUtf8,
    testing::Values(Utf16Case{"pair", std::u16string{u'a', 0xD834, 0xDD1E, u'b'},
                              "a\xF0\x9D\x84\x9E"
                              "b"},
                    Utf16Case{"highest_pair", std::u16string{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
                    Utf16Case{"reversed_pair", std::u16string{u'a', 0xDD1E, 0xD834, u'b'}, "ab"},
                    Utf16Case{"high_then_high_then_low", std::u16string{0xD800, 0xD834, 0xDD1E},
                              "\xF0\x9D\x84\x9E"},
                    Utf16Case{"high_at_end", std::u16string{u'a', 0xD834}, "a"},
                    Utf16Case{"bmp_top", std::u16string{0xFFFF, 0xE000}, "\xEF\xBF\xBF\xEE\x80\x80"}),
    [](const testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.label); });

}  // namespace
