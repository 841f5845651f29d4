/*
 * Checks Exception, which is built from UTF-8 or wide text and gives the message in both forms
 * through what() and wideWhat(). The form that was not given is converted when first asked for,
 * and invalid UTF-8 sequences or invalid wide units (lone surrogates, values past U+10FFFF) are
 * dropped while the characters around them stay. A null pointer gives an empty message in both
 * forms, the type is caught as std::exception, and copies and assignments keep both texts whether
 * or not the conversion has already run.
 */
#include "arrow4cxx/exception.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>

namespace {

using arrow4cxx::Exception;

// label becomes the instantiated test's name; utf8 and wide hold the same text in each encoding.
struct TextCase {
  const char* label;
  std::string utf8;
  std::wstring wide;
};

class ValidText : public testing::TestWithParam<TextCase> {};

TEST_P(ValidText, WhatGivesUtf8OfWideText) {
  const Exception e(GetParam().wide.c_str());
  EXPECT_EQ(std::string(e.what()), GetParam().utf8);
  EXPECT_EQ(std::wstring(e.wideWhat()), GetParam().wide);
}

TEST_P(ValidText, WideWhatGivesWideOfUtf8Text) {
  const Exception e(GetParam().utf8.c_str());
  EXPECT_EQ(std::wstring(e.wideWhat()), GetParam().wide);
  EXPECT_EQ(std::string(e.what()), GetParam().utf8);
}

// The cases reach each UTF-8 length edge: U+0080 and U+07FF are the first and last two-byte
// characters, U+0800 and U+FFFF the three-byte ones, and the last case needs four bytes up to
// U+10FFFF, which a 16-bit wchar_t holds as a surrogate pair and a 32-bit one as a single unit.
INSTANTIATE_TEST_SUITE_P(
    Texts, ValidText,
    testing::Values(TextCase{"empty", "", L""},
                    TextCase{"ascii", "Cannot finish column price", L"Cannot finish column price"},
                    TextCase{"two_and_three_byte",
                             "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC 5",
                             L"Gr\u00FC\u00DFe \u20AC 5"},
                    TextCase{"bmp_edges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF",
                             L"\u0080\u07FF\u0800\uFFFF"},
                    TextCase{"beyond_bmp", "\xF0\x9D\x84\x9E x \xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
                             L"\U0001D11E x \U0001F600\U0010FFFF"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.label); });

// utf8 holds malformed bytes, wide the text expected once they are dropped.
struct BadUtf8Case {
  const char* label;
  std::string utf8;
  std::wstring wide;
};

class BadUtf8 : public testing::TestWithParam<BadUtf8Case> {};

TEST_P(BadUtf8, IsDroppedByWideWhat) {
  const Exception e(GetParam().utf8.c_str());
  EXPECT_EQ(std::wstring(e.wideWhat()), GetParam().wide);
  // The original bytes stay what what() reports.
  EXPECT_EQ(std::string(e.what()), GetParam().utf8);
}

// A bad sequence is dropped whole and decoding resumes at the next byte that can start a
// character, so in cut_by_next_character the incomplete lead and its one continuation byte vanish
// while z and the following character survive. Overlong forms, encoded surrogates and code points
// past U+10FFFF are dropped even though their byte shapes look complete.
INSTANTIATE_TEST_SUITE_P(
    Sequences, BadUtf8,
    testing::Values(BadUtf8Case{"stray_continuation",
                                "a\x80"
                                "b",
                                L"ab"},
                    BadUtf8Case{"invalid_byte",
                                "a\xFF"
                                "b\xFE",
                                L"ab"},
                    BadUtf8Case{"overlong_two_byte",
                                "a\xC0\xAF"
                                "b",
                                L"ab"},
                    BadUtf8Case{"overlong_three_byte",
                                "a\xE0\x80\xAF"
                                "b",
                                L"ab"},
                    BadUtf8Case{"encoded_surrogate",
                                "a\xED\xA0\x80"
                                "b",
                                L"ab"},
                    BadUtf8Case{"above_max_code_point",
                                "a\xF4\x90\x80\x80"
                                "b",
                                L"ab"},
                    BadUtf8Case{"five_byte_lead",
                                "a\xF8\x88\x80\x80\x80"
                                "b",
                                L"ab"},
                    BadUtf8Case{"truncated_at_end", "a\xE2\x82", L"a"},
                    BadUtf8Case{"cut_by_next_character", "a\xE2\x82z\xC3\xBC", L"az\u00FC"},
                    BadUtf8Case{"cut_by_next_lead", "\xF0\x9F\xC3\xBC", L"\u00FC"}),
    [](const testing::TestParamInfo<BadUtf8Case>& info) { return std::string(info.param.label); });

// wide holds invalid units, utf8 the text expected once what() drops them.
struct BadWideCase {
  const char* label;
  std::wstring wide;
  std::string utf8;
  bool beyondUtf16 = false;  // holds a unit past U+FFFF, which a 16-bit wchar_t cannot
};

class BadWide : public testing::TestWithParam<BadWideCase> {};

TEST_P(BadWide, IsDroppedByWhat) {
  // On a 16-bit wchar_t the value 0x110000 wraps to another unit, so the case would test something
  // else.
  if (sizeof(wchar_t) == 2 && GetParam().beyondUtf16) {
    GTEST_SKIP() << "a value past U+10FFFF does not fit a 16-bit wchar_t";
  }
  const Exception e(GetParam().wide.c_str());
  EXPECT_EQ(std::string(e.what()), GetParam().utf8);
  EXPECT_EQ(std::wstring(e.wideWhat()), GetParam().wide);
}

// Builds text unit by unit, so surrogate halves and out-of-range values that a valid wide literal
// cannot spell can be placed directly.
std::wstring wideOf(std::initializer_list<wchar_t> units) { return std::wstring(units); }

INSTANTIATE_TEST_SUITE_P(
    Units, BadWide,
    testing::Values(BadWideCase{"lone_high_surrogate", wideOf({L'a', wchar_t(0xD800), L'b'}), "ab"},
                    BadWideCase{"lone_low_surrogate", wideOf({L'a', wchar_t(0xDFFF), L'b'}), "ab"},
                    BadWideCase{"high_surrogate_at_end", wideOf({L'a', wchar_t(0xDBFF)}), "a"},
                    BadWideCase{"above_max_code_point", wideOf({L'a', wchar_t(0x110000), L'b'}), "ab", true},
                    BadWideCase{"only_invalid", wideOf({wchar_t(0xDC00)}), ""}),
    [](const testing::TestParamInfo<BadWideCase>& info) { return std::string(info.param.label); });

TEST(ExceptionText, FourByteWideUnitsNeverPairSurrogates) {
  // With 32-bit units each unit is one code point, so a high surrogate followed by a low one
  // counts as two invalid units rather than one character, and wchar_t(-1) is outside the code
  // point range whether wchar_t is signed or not; only x survives.
  if constexpr (sizeof(wchar_t) == 4) {
    const Exception e(wideOf({wchar_t(0xD834), wchar_t(0xDD1E), L'x', wchar_t(-1)}).c_str());
    EXPECT_STREQ(e.what(), "x");
  } else {
    GTEST_SKIP() << "wchar_t holds UTF-16 units here";
  }
}

// Text whose every unit is invalid converts to empty, and a second call gives the same empty text.
TEST(ExceptionText, InvalidOnlyTextStaysEmptyOnEveryCall) {
  const Exception e(wideOf({wchar_t(0xD800)}).c_str());
  EXPECT_STREQ(e.what(), "");
  EXPECT_STREQ(e.what(), "");
  const Exception f("\xFF\xFE");
  EXPECT_STREQ(f.wideWhat(), L"");
  EXPECT_STREQ(f.wideWhat(), L"");
}

// The casts pick the narrow or the wide constructor, which a bare nullptr could not do.
TEST(ExceptionText, NullPointersGiveEmptyMessages) {
  const Exception narrow(static_cast<const char*>(nullptr));
  EXPECT_STREQ(narrow.what(), "");
  EXPECT_STREQ(narrow.wideWhat(), L"");
  const Exception wide(static_cast<const wchar_t*>(nullptr));
  EXPECT_STREQ(wide.what(), "");
  EXPECT_STREQ(wide.wideWhat(), L"");
}

TEST(ExceptionText, CaughtAsStandardException) {
  try {
    throw Exception(L"Cannot finish column \u00E9t\u00E9");
  } catch (const std::exception& e) {
    // Through the std::exception base, what() still gives the UTF-8 form of a message built from
    // wide text.
    EXPECT_STREQ(e.what(), "Cannot finish column \xC3\xA9t\xC3\xA9");
  }
}

// Copies made before and after the lazy conversion, from either side, keep both texts.
struct CopyCase {
  const char* label;
  // true builds the original from kWide, false from kUtf8.
  bool fromWide;
  // When true, both accessors run before the copy, so the converted text already exists in the
  // original.
  bool convertFirst;
};

class ExceptionCopy : public testing::TestWithParam<CopyCase> {
 protected:
  // The same text in both encodings, with a two-byte and a four-byte character so the conversion
  // has real work to do.
  static constexpr const char* kUtf8 = "caf\xC3\xA9 \xF0\x9F\x98\x80";
  static constexpr const wchar_t* kWide = L"caf\u00E9 \U0001F600";

  Exception makeOriginal() const {
    Exception e = GetParam().fromWide ? Exception(kWide) : Exception(kUtf8);
    if (GetParam().convertFirst) {
      e.what();
      e.wideWhat();
    }
    return e;
  }
};

TEST_P(ExceptionCopy, CopyConstructionKeepsBothTexts) {
  const Exception original = makeOriginal();
  const Exception copy(original);
  EXPECT_STREQ(copy.what(), kUtf8);
  EXPECT_STREQ(copy.wideWhat(), kWide);
  // A new record: the copy's buffers are its own.
  EXPECT_NE(static_cast<const void*>(copy.what()), static_cast<const void*>(original.what()));
  EXPECT_STREQ(original.what(), kUtf8);
  EXPECT_STREQ(original.wideWhat(), kWide);
}

TEST_P(ExceptionCopy, AssignmentReplacesBothTexts) {
  const Exception original = makeOriginal();
  Exception target(L"old wide text");
  // The target's own converted text exists before the assignment, so the test checks it is
  // replaced and not kept.
  target.what();
  target = original;
  EXPECT_STREQ(target.what(), kUtf8);
  EXPECT_STREQ(target.wideWhat(), kWide);
  EXPECT_STREQ(original.what(), kUtf8);
}

TEST_P(ExceptionCopy, SelfAssignmentKeepsTheTexts) {
  Exception e = makeOriginal();
  // Assigning through a reference makes source and target the same object, which must come out
  // with both texts intact.
  Exception& alias = e;
  e = alias;
  EXPECT_STREQ(e.what(), kUtf8);
  EXPECT_STREQ(e.wideWhat(), kWide);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, ExceptionCopy,
    testing::Values(CopyCase{"utf8_unconverted", false, false}, CopyCase{"utf8_converted", false, true},
                    CopyCase{"wide_unconverted", true, false}, CopyCase{"wide_converted", true, true}),
    [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.label); });

}  // namespace
