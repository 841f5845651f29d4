// Text at the engine's edges: narrow units, UTF-8 with broken input, and numbers without locale.
#include "text.h"

#include <gtest/gtest.h>

#include <string>

#include "comma_locale.h"

namespace standin {
namespace {

// Each broken sequence becomes one U+FFFD and decoding resumes at the next byte, so "a\xE2\x82"
// gives "a" plus one replacement and the lone lead E2 in "\xE2ab" leaves "ab" intact. Literals are
// split before "b" because a hex escape would otherwise swallow the following hex digit.
TEST(Text, Utf8DecodesAndReplacesBrokenSequences) {
  struct Case {
    const char* what;
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"ascii", "abc", L"abc"},
      {"two and three bytes", "\xC3\xBC\xE2\x82\xAC", L"\u00FC\u20AC"},
      {"four bytes", "\xF0\x9F\x98\x80", L"\U0001F600"},
      {"truncated tail", "a\xE2\x82", L"a\uFFFD"},
      {"overlong",
       "\xC0\xAF"
       "b",
       L"\uFFFD"
       "b"},
      {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD"},
      {"lone continuation", "\x80z", L"\uFFFDz"},
      {"sequence broken by ascii",
       "\xE2"
       "ab",
       L"\uFFFD"
       "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text::fromUtf8(c.utf8), c.wide);
  }
  // Encoding the same three characters takes two, three and four bytes in turn.
  EXPECT_EQ(text::toUtf8(L"\u00FC\u20AC\U0001F600"), "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
}

// Widening maps each byte to the code point of the same number, so bytes 1 to 255 survive a round
// trip; narrowing writes '?' for any unit above 0xFF.
TEST(Text, NarrowUnitsRoundTripBytesAndMarkWiderCharacters) {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  EXPECT_EQ(text::narrow(text::widen(bytes)), bytes);
  EXPECT_EQ(text::widen("\xFC"), L"\u00FC");
  EXPECT_EQ(text::narrow(L"a\u0100\u20AC"), "a??");
}

// The helper switches the process to a comma-decimal locale and enter() reports whether that
// worked; the number texts must still use a point.
TEST(Text, NumbersIgnoreTheProcessLocale) {
  standin_test::CommaDecimalLocale locale;
  ASSERT_TRUE(locale.enter()) << "the build's comma-decimal locale cannot be loaded";
  EXPECT_EQ(text::number(1.5), "1.5");
  EXPECT_EQ(text::number(1e20), "1e+20");
  EXPECT_EQ(text::number(int64_t{-1234567}), "-1234567");
  EXPECT_EQ(text::wideNumber(0.1), L"0.1");
}

// A record of size 4 takes three units plus the terminator, and length becomes the whole text plus
// one: 6 + 1 = 7. With size 0 nothing is written but the length is still reported.
TEST(Text, OutputRecordsAreCutTerminatedAndReportTheWholeLength) {
  wchar_t buffer[4] = {L'#', L'#', L'#', L'#'};
  EngineStringT<wchar_t> record{4, buffer};
  text::output(record, L"abcdef");
  EXPECT_EQ(std::wstring(buffer), L"abc");
  EXPECT_EQ(record.length, 7);
  char narrow[2] = {'#', '#'};
  EngineStringT<char> empty{0, narrow};
  text::output(empty, L"xy");
  EXPECT_EQ(narrow[0], '#');
  EXPECT_EQ(empty.length, 3);
  EXPECT_FALSE(text::outputUsable<char>(nullptr));
  EngineStringT<char> noBuffer{5, nullptr};
  EXPECT_FALSE(text::outputUsable(&noBuffer));
  noBuffer.length = 0;
  EXPECT_TRUE(text::outputUsable(&noBuffer));
}

}  // namespace
}  // namespace standin
