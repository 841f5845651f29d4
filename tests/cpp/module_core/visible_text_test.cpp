/*
 * Table tests for visible_text and visible_nuls. visible_text keeps valid UTF-8, multibyte
 * sequences included, and shows each NUL and each byte outside valid UTF-8 as a \xNN escape.
 * visible_nuls escapes only NULs and passes every other byte through unchanged. Inputs with
 * embedded NULs are built with an explicit length, because a string literal alone would end at the
 * first NUL.
 */
#include "module/core/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* label;
  std::string bytes;
  std::string shown;
};

class VisibleText : public testing::TestWithParam<Case> {};

TEST_P(VisibleText, ShowsNulsAndInvalidBytesAsEscapes) {
  EXPECT_EQ(rezezez_ado::visible_text(GetParam().bytes), GetParam().shown);
}

// "1\xff" "5" is split because \xff5 would be read as a single hex escape. In CutSequence the lead
// byte and continuation byte of a cut three-byte sequence are each escaped, and 'y' is kept. An
// encoded surrogate is escaped byte by byte. Text that already reads backslash, x, 0, 0 passes
// through unchanged.
INSTANTIATE_TEST_SUITE_P(Texts, VisibleText,
                         testing::Values(Case{"Empty", "", ""}, Case{"Plain", "Element 'w'", "Element 'w'"},
                                         Case{"Multibyte", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                                              "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
                                         Case{"Nul", std::string("w\0x", 3), "w\\x00x"},
                                         Case{"NulAtEnd", std::string("w\0", 2), "w\\x00"},
                                         Case{"InvalidByte",
                                              "1\xff"
                                              "5",
                                              "1\\xff5"},
                                         Case{"CutSequence", "x\xe2\x82yz", "x\\xe2\\x82yz"},
                                         Case{"StrayContinuation",
                                              "\x80"
                                              "a",
                                              "\\x80a"},
                                         Case{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                                         Case{"Backslash", "a\\x00", "a\\x00"}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

class VisibleNuls : public testing::TestWithParam<Case> {};

TEST_P(VisibleNuls, ShowsNulsAndKeepsEveryOtherByte) {
  EXPECT_EQ(rezezez_ado::visible_nuls(GetParam().bytes), GetParam().shown);
}

// InvalidBytesKept shows that 0xff and 0x80 pass through as raw bytes and only the NUL between
// them becomes \x00.
INSTANTIATE_TEST_SUITE_P(Texts, VisibleNuls,
                         testing::Values(Case{"Empty", "", ""}, Case{"Plain", "Element 'w'", "Element 'w'"},
                                         Case{"Nul", std::string("w\0x", 3), "w\\x00x"},
                                         Case{"NulsAtBothEnds", std::string("\0w\0", 3), "\\x00w\\x00"},
                                         Case{"NulsInARow", std::string("\0\0", 2), "\\x00\\x00"},
                                         Case{"InvalidBytesKept", std::string("\xff\0\x80", 3),
                                              "\xff\\x00\x80"}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

}  // namespace
