/*
 * Tests the conversions between UTF-8 bytes and 16-bit, 32-bit and wchar_t units.
 * utf8ToUnits<Unit> turns UTF-8 into units and unitsToUtf8<Unit> turns them back, dropping units
 * that are not a code point. utf8UnitsAtMost gives an upper bound for sizing a buffer before
 * converting. isValidUtf8 and utf8SequenceLength must agree with what a round trip through the
 * conversions keeps. wchar_t is checked against whichever of the 16-bit or 32-bit expectations
 * matches its width on the platform.
 */
#include "arrow4cxx/utf_units.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The conversions serve 2-byte units too, where characters beyond the BMP take surrogate pairs.
TEST(Utf16Units, CharactersBeyondTheBmpBecomeSurrogatePairs) {
  // The same four-byte sequence gives a surrogate pair with char16_t but a single unit with
  // char32_t. A three-byte sequence at the top of the BMP stays one unit.
  EXPECT_EQ(arrow4cxx::utf8ToUnits<char16_t>("a\xF0\x9D\x84\x9E\xEF\xBF\xBF"),
            (std::u16string{u'a', 0xD834, 0xDD1E, 0xFFFF}));
  // The highest code point gives the last possible pair, 0xDBFF followed by 0xDFFF.
  EXPECT_EQ(arrow4cxx::utf8ToUnits<char16_t>("\xF4\x8F\xBF\xBF"), (std::u16string{0xDBFF, 0xDFFF}));
  EXPECT_EQ(arrow4cxx::utf8ToUnits<char32_t>("a\xF0\x9D\x84\x9E"), (std::u32string{U'a', 0x1D11E}));
}

// The bound a caller sizes a buffer by is never below what the conversion gives, for each unit
// width: four-byte characters take two 16-bit units.
TEST(UnitsAtMost, BoundTheConversion) {
  // The later texts hold truncated, stray or impossible byte sequences. The bound must hold there
  // too, where the conversion may give fewer units than it does for valid text.
  const std::string texts[] = {"",
                               "abc",
                               "\xC3\xA9\xE2\x82\xAC",
                               "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                               "a\xF4\x8F\xBF\xBF",
                               "x\xE2\x82yz\x80\xF0\x9F\x98",
                               "\xF8\x88\x80\x80\x80\xFF"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_LE(arrow4cxx::utf8ToUnits<char16_t>(text).size(), arrow4cxx::utf8UnitsAtMost<char16_t>(text));
    EXPECT_LE(arrow4cxx::utf8ToUnits<char32_t>(text).size(), arrow4cxx::utf8UnitsAtMost<char32_t>(text));
    EXPECT_LE(arrow4cxx::utf8ToUnits<wchar_t>(text).size(), arrow4cxx::utf8UnitsAtMost<wchar_t>(text));
  }
  // Valid text: exactly what the conversion gives.
  EXPECT_EQ(arrow4cxx::utf8UnitsAtMost<char16_t>("a\xF0\x9F\x98\x80\xC3\xA9"), 4u);
  EXPECT_EQ(arrow4cxx::utf8UnitsAtMost<char32_t>("a\xF0\x9F\x98\x80\xC3\xA9"), 3u);
}

struct Utf16Case {
  const char* label;
  std::u16string units;
  std::string utf8;
};

class Utf16ToUtf8 : public testing::TestWithParam<Utf16Case> {};

// wchar_t takes the same path where it has 2 bytes.
TEST_P(Utf16ToUtf8, CombinesPairsAndDropsLoneSurrogates) {
  EXPECT_EQ(arrow4cxx::unitsToUtf8<char16_t>(GetParam().units), GetParam().utf8);
  if constexpr (sizeof(wchar_t) == 2) {
    // Copies each 16-bit unit into a wchar_t of the same width.
    const std::wstring wide(GetParam().units.begin(), GetParam().units.end());
    EXPECT_EQ(arrow4cxx::unitsToUtf8<wchar_t>(wide), GetParam().utf8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Units, Utf16ToUtf8,
    testing::Values(
        Utf16Case{"pair", std::u16string{u'a', 0xD834, 0xDD1E, u'b'},
                  "a\xF0\x9D\x84\x9E"
                  "b"},
        Utf16Case{"highest_pair", std::u16string{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        Utf16Case{"reversed_pair", std::u16string{u'a', 0xDD1E, 0xD834, u'b'}, "ab"},
        Utf16Case{"high_then_high_then_low", std::u16string{0xD800, 0xD834, 0xDD1E}, "\xF0\x9D\x84\x9E"},
        Utf16Case{"high_at_end", std::u16string{u'a', 0xD834}, "a"}, Utf16Case{"empty", std::u16string{}, ""},
        Utf16Case{"high_before_a_letter", std::u16string{u'a', 0xD800, u'b'}, "ab"},
        Utf16Case{"low_alone", std::u16string{0xDC00, 0x00E9}, "\xC3\xA9"},
        Utf16Case{"same_high_twice_then_low", std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        Utf16Case{"low_before_high", std::u16string{0xDE00, 0xD83D, u'x'}, "x"},
        Utf16Case{"bmp_top", std::u16string{0xFFFF, 0xE000}, "\xEF\xBF\xBF\xEE\x80\x80"}),
    [](const testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.label); });

struct Utf32Case {
  const char* label;
  std::u32string units;
  std::string utf8;
};

class Utf32ToUtf8 : public testing::TestWithParam<Utf32Case> {};

// 4-byte units hold code points: a surrogate or a value past U+10FFFF is none and goes alone, the
// units around it stay. wchar_t takes the same path where it has 4 bytes.
TEST_P(Utf32ToUtf8, KeepsCodePointsAndDropsTheRest) {
  EXPECT_EQ(arrow4cxx::unitsToUtf8<char32_t>(GetParam().units), GetParam().utf8);
  if constexpr (sizeof(wchar_t) == 4) {
    const std::wstring wide(GetParam().units.begin(), GetParam().units.end());
    EXPECT_EQ(arrow4cxx::unitsToUtf8<wchar_t>(wide), GetParam().utf8);
  }
}

// In 32-bit units a surrogate value or 0x110000 and above is not a code point, so it is dropped
// alone; 0x10FFFF is still encoded.
INSTANTIATE_TEST_SUITE_P(
    Units, Utf32ToUtf8,
    testing::Values(Utf32Case{"empty", std::u32string{}, ""},
                    Utf32Case{"ascii", U"Error code: 3", "Error code: 3"},
                    Utf32Case{"two_and_three_bytes", U"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
                    Utf32Case{"beyond_the_bmp", U"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
                    Utf32Case{"highest", std::u32string{0x10FFFF}, "\xf4\x8f\xbf\xbf"},
                    Utf32Case{"lone_high_surrogate", std::u32string{U'a', 0xD800, U'b'}, "ab"},
                    Utf32Case{"lone_low_surrogate", std::u32string{0xDFFF, 0x00E9}, "\xc3\xa9"},
                    Utf32Case{"beyond_unicode", std::u32string{U'a', 0x110000, U'b'}, "ab"}),
    [](const testing::TestParamInfo<Utf32Case>& info) { return std::string(info.param.label); });

// Valid exactly when the conversion keeps every byte; a sequence's length as it is read.
TEST(Utf8Validity, AgreesWithTheConversion) {
  struct Case {
    std::string text;
    bool valid;
    std::size_t firstLength;
  };
  // firstLength is the byte length of the first sequence, or 0 when that sequence is invalid.
  // "1\xFF5" therefore gives 1, since its first byte is a one-byte sequence. The embedded NUL
  // needs the explicit length, or the string would end at it.
  const Case cases[] = {{"", true, 0},
                        {"abc", true, 1},
                        {"\xC3\xA9x", true, 2},
                        {"\xE2\x82\xAC", true, 3},
                        {"\xF4\x8F\xBF\xBF", true, 4},
                        {std::string("a\0b", 3), true, 1},
                        {"\xFF", false, 0},
                        {"\x80", false, 0},
                        {"\xE2\x82", false, 0},
                        {"\xE2\x82y", false, 0},
                        {"\xC0\xAF", false, 0},
                        {"\xED\xA0\x80", false, 0},
                        {"\xF4\x90\x80\x80", false, 0},
                        {"1\xFF"
                         "5",
                         false, 1},
                        {"ok\xC3!", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    // A round trip through 32-bit units returns the input exactly when no byte was dropped, which
    // is the test's definition of valid.
    const bool kept = arrow4cxx::unitsToUtf8<char32_t>(arrow4cxx::utf8ToUnits<char32_t>(c.text)) == c.text;
    EXPECT_EQ(kept, c.valid);
    EXPECT_EQ(arrow4cxx::isValidUtf8(c.text), c.valid);
    EXPECT_EQ(arrow4cxx::utf8SequenceLength(c.text), c.firstLength);
  }
}

}  // namespace
