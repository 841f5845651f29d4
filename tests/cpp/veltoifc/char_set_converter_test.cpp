/*
 * Tests CharSetConverter, which wraps an iconv descriptor to convert bytes between named character
 * sets. A parameterised table maps each input either to an output or to one of the converter's
 * exceptions, and checks what the output string holds after a failure. Further tests cover the
 * nine convert overloads, output growth, converting a string into itself and shift state across
 * calls. They also cover the closed state, where every call that reaches iconv fails with EBADF.
 * The step, flush and reset calls give direct access to the descriptor between conversions.
 */
#include "veltoifc/common/char_set_converter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "veltoifc/common/wide_char_set.h"

namespace {

using veltoifc_Common::CharSetConverter;
using veltoifc_Common::kWideCharSet;

using namespace std::string_literals;

// The expected result of a table row: a conversion, or which of the two exception types it throws.
enum class Outcome { kConverted, kMalformed, kUnmappable };

constexpr const char* kMalformedText = "input bytes are invalid according to the input charset";
constexpr const char* kUnmappableText = "character cannot be represented in the output charset";

// Any conversion failure must be catchable through both bases.
template <typename Thrown>
void expectCaughtAsBases(const Thrown& thrown) {
  try {
    throw thrown;
  } catch (const CharSetConverter::Exception& caught) {
    EXPECT_STREQ(caught.what(), thrown.what());
  }
  try {
    throw thrown;
  } catch (const std::runtime_error& caught) {
    EXPECT_STREQ(caught.what(), thrown.what());
  }
}

// ---- one table: (from, to, input bytes) -> output bytes or the exception ----

struct ConversionCase {
  const char* name;
  const char* from;
  const char* to;
  std::string input;
  Outcome outcome;
  std::string output;  // the result, or what `out` holds after the failure: the converted prefix
};

class CharSetConverterTable : public testing::TestWithParam<ConversionCase> {};

TEST_P(CharSetConverterTable, ConvertsBytesOrThrows) {
  const ConversionCase& c = GetParam();
  CharSetConverter converter(c.from, c.to);
  ASSERT_TRUE(converter.isOpen());
  // Starts non-empty, so a row expecting an empty output or a prefix proves that convert replaced
  // the old contents.
  std::string out = "left over";
  try {
    converter.convert(c.input.data(), c.input.size(), out);
    EXPECT_EQ(c.outcome, Outcome::kConverted);
  } catch (const CharSetConverter::MalformedCharacterException& error) {
    EXPECT_EQ(c.outcome, Outcome::kMalformed);
    EXPECT_STREQ(error.what(), kMalformedText);
    expectCaughtAsBases(error);
  } catch (const CharSetConverter::UnmappableCharacterException& error) {
    EXPECT_EQ(c.outcome, Outcome::kUnmappable);
    EXPECT_STREQ(error.what(), kUnmappableText);
    expectCaughtAsBases(error);
  }
  // Checked after success and failure alike: after a failure, out holds the prefix converted
  // before the bad input.
  EXPECT_EQ(out, c.output);
}

// A sequence cut off at the end throws the malformed exception, while a bad byte before the end
// throws the unmappable one; after either failure the output is the converted prefix, e.g. "a"
// becomes "a\0" in UTF16LE.
INSTANTIATE_TEST_SUITE_P(
    Rows, CharSetConverterTable,
    testing::Values(
        ConversionCase{"Empty", "UTF8", "UTF16LE", "", Outcome::kConverted, ""},
        ConversionCase{"AbcFromUtf16", "UTF16LE", "UTF8", "a\0b\0c\0"s, Outcome::kConverted, "abc"},
        ConversionCase{"Utf8ToLatin1", "UTF8", "ISO-8859-1", "Z\xC3\xBCrich", Outcome::kConverted,
                       "Z\xFCrich"},
        ConversionCase{"FourByteToSurrogatePair", "UTF8", "UTF16LE", "\xF0\x9F\x98\x80", Outcome::kConverted,
                       "\x3D\xD8\x00\xDE"s},
        ConversionCase{"SurrogatePairToFourByte", "UTF16LE", "UTF8", "\x3D\xD8\x00\xDE"s, Outcome::kConverted,
                       "\xF0\x9F\x98\x80"},
        // A text ending inside a sequence is malformed ...
        ConversionCase{"TruncatedUtf8Tail", "UTF8", "UTF16LE", "a\xE2\x82", Outcome::kMalformed, "a\0"s},
        ConversionCase{"LoneHighSurrogateAtEnd", "UTF16LE", "UTF8", "a\0\x3D\xD8"s, Outcome::kMalformed, "a"},
        // ... invalid input before the end reads as unmappable, like a character the target lacks.
        ConversionCase{"InvalidByteInside", "UTF8", "UTF16LE",
                       "a\xFF"
                       "b",
                       Outcome::kUnmappable, "a\0"s},
        ConversionCase{"EuroIntoLatin1", "UTF8", "ISO-8859-1", "x\xE2\x82\xAC", Outcome::kUnmappable, "x"},
        ConversionCase{"OmegaIntoWindows1252", "UTF8", "WINDOWS-1252", "\xCE\xA9", Outcome::kUnmappable, ""},
        ConversionCase{"UndefinedWindows1252Byte", "WINDOWS-1252", "UTF8", "a\x81", Outcome::kUnmappable,
                       "a"}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// ---- the overloads ----

TEST(CharSetConverter, EveryOverloadConvertsInItsDirection) {
  const std::string narrow = "Z\xC3\xBCrich \xE2\x82\xAC";  // UTF-8
  const std::wstring wide = L"Z\u00FCrich \u20AC";

  CharSetConverter toWide("UTF8", kWideCharSet);
  CharSetConverter toNarrow(kWideCharSet, "UTF8");
  CharSetConverter toLatin1("UTF8", "ISO-8859-1");
  std::wstring wideOut;
  std::string narrowOut;

  toWide.convert(narrow.c_str(), narrow.size(), wideOut);  // 1
  EXPECT_EQ(wideOut, wide);
  toNarrow.convert(wide.c_str(), wide.size(), narrowOut);  // 2
  EXPECT_EQ(narrowOut, narrow);
  toLatin1.convert("\xC3\xA4x", 2, narrowOut);  // 3: only the given length
  EXPECT_EQ(narrowOut, "\xE4");

  toWide.convert(narrow.c_str(), wideOut);  // 4
  EXPECT_EQ(wideOut, wide);
  toNarrow.convert(wide.c_str(), narrowOut);  // 5
  EXPECT_EQ(narrowOut, narrow);
  toLatin1.convert("\xC3\xA4", narrowOut);  // 6
  EXPECT_EQ(narrowOut, "\xE4");

  // The overloads that take a size factor return 0 on success.
  EXPECT_EQ(toLatin1.convert("\xC3\xB6"s, narrowOut, 1.0), 0);  // 7
  EXPECT_EQ(narrowOut, "\xF6");
  toWide.convert(narrow, wideOut);  // 8
  EXPECT_EQ(wideOut, wide);
  toNarrow.convert(wide, narrowOut, 1.0);  // 9
  EXPECT_EQ(narrowOut, narrow);
}

TEST(CharSetConverter, TerminatedOverloadsTakeNullAsEmpty) {
  CharSetConverter converter("UTF8", kWideCharSet);
  std::wstring wideOut = L"old";
  converter.convert(static_cast<const char*>(nullptr), wideOut);
  EXPECT_EQ(wideOut, L"");
}

TEST(CharSetConverter, OutputGrowsByDoublingAndIsCutToWhatWasProduced) {
  // 100 characters of three UTF-8 bytes each: the 100-byte output grows to 200, then 400, ends at 300.
  const std::wstring euros(100, L'\u20AC');
  CharSetConverter converter(kWideCharSet, "UTF8");
  std::string out;
  converter.convert(euros.c_str(), euros.size(), out);
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "\xE2\x82\xAC";
  EXPECT_EQ(out, expected);
  // A capacity of at least 400 shows the buffer doubled twice before being cut back to its 300
  // bytes.
  EXPECT_GE(out.capacity(), 400u);
}

// ---- the input as the output: read to its end before it is replaced ----

std::string eAcutesInUtf8(int count) {
  // The expected output of the in-place tests: count copies of one two-byte UTF-8 sequence.
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xC3\xA9";
  return text;
}

class CharSetConverterInPlace : public testing::TestWithParam<double> {};

// Factors below 1 start the output smaller than the input, above 2 larger than the result.
TEST_P(CharSetConverterInPlace, ConvertsItsOwnOutput) {
  CharSetConverter converter("ISO-8859-1", "UTF8");
  // 100 single-byte characters that each become two bytes, so the result is 200 bytes; a factor of
  // 0.1 starts the output at 10 bytes, and 3.0 starts it at 300.
  std::string text(100, '\xE9');
  // Input and output are the same string, so convert must read all of the input before the result
  // replaces it.
  EXPECT_EQ(converter.convert(text, text, GetParam()), 0);  // 7
  EXPECT_EQ(text, eAcutesInUtf8(100));
}

INSTANTIATE_TEST_SUITE_P(SizeFactors, CharSetConverterInPlace, testing::Values(0.1, 0.5, 1.0, 2.0, 3.0));

TEST(CharSetConverter, PointerOverloadConvertsItsOwnOutput) {
  CharSetConverter converter("ISO-8859-1", "UTF8");
  std::string text(100, '\xE9');
  // The pointer overload is given text's own buffer, which the output then replaces.
  converter.convert(text.data(), text.size(), text);  // 3
  EXPECT_EQ(text, eAcutesInUtf8(100));
}

TEST(CharSetConverter, FailureInPlaceLeavesTheConvertedPrefix) {
  CharSetConverter converter("UTF8", "ISO-8859-1");
  std::string text = "x\xE2\x82\xAC";
  EXPECT_THROW(converter.convert(text, text, 1.0), CharSetConverter::UnmappableCharacterException);  // 7
  // Even in place, a failure keeps the converted prefix, here the single ASCII character.
  EXPECT_EQ(text, "x");
}

TEST(CharSetConverter, SizeFactorsThatTruncateToZeroStillGrow) {
  CharSetConverter converter("UTF8", "ISO-8859-1");
  std::string narrowOut;
  for (const double factor : {0.0, 0.1, -1.0}) {
    SCOPED_TRACE(factor);
    // On three input bytes, factors of 0, 0.1 (0.3 truncated) and -1 give a starting size of zero
    // or less, yet the output still grows to fit.
    EXPECT_EQ(converter.convert("abc"s, narrowOut, factor), 0);  // 7
    EXPECT_EQ(narrowOut, "abc");
  }
  CharSetConverter fromWide(kWideCharSet, "UTF8");
  const std::wstring longer(40, L'\u00E9');
  // 0.01 of 40 characters truncates to 0, and the 40 two-byte characters still come out as 80
  // bytes.
  fromWide.convert(longer, narrowOut, 0.01);  // 9
  EXPECT_EQ(narrowOut.size(), 80u);
}

TEST(CharSetConverter, ConvertStartsFromTheInitialShiftState) {
  // The failed text leaves the descriptor in the two-byte set; "ab" must still read as ASCII.
  CharSetConverter converter("ISO-2022-JP", "UTF8");
  std::string out;
  // The escape switches into the two-byte set and the invalid bytes then throw, leaving the
  // descriptor in the middle of a shift.
  EXPECT_THROW(converter.convert("\x1b$B\x30\x21\xff\xff", 6, out), CharSetConverter::Exception);
  // This reads as plain text only if convert resets the shift state before it starts.
  converter.convert("ab", 2, out);
  EXPECT_EQ(out, "ab");
}

TEST(CharSetConverter, EmptyInputMakesNoIconvCall) {
  // The shift state that step leaves is still there after an empty convert: nothing reset it.
  CharSetConverter converter("UTF8", "ISO-2022-JP");
  const char* input = "\xE6\xBC\xA2";
  std::size_t inputLeft = 3;
  char buffer[32] = {};
  char* output = buffer;
  std::size_t outputLeft = sizeof buffer;
  // Drives the descriptor directly: converting one character moves it out of its initial shift
  // state.
  ASSERT_EQ(converter.step(&input, &inputLeft, &output, &outputLeft), 0);
  const std::ptrdiff_t afterCharacter = output - buffer;

  std::string out = "old";
  // Empty input clears out but returns before the descriptor is touched.
  converter.convert("", 0, out);
  EXPECT_EQ(out, "");

  // The flush still writes the return escape, which shows that the shift state set by step
  // survived the empty convert.
  ASSERT_EQ(converter.flush(&output, &outputLeft), 0);
  EXPECT_EQ(std::string(buffer + afterCharacter, output), "\x1b(B");  // back to ASCII
}

TEST(CharSetConverter, StepReportsAFullOutputAndFlushWritesTheShiftBack) {
  CharSetConverter converter("UTF8", "ISO-2022-JP");
  const char* input = "\xE6\xBC\xA2";
  std::size_t inputLeft = 3;
  char buffer[8] = {};
  char* output = buffer;
  std::size_t outputLeft = 2;  // too small for escape sequence and character
  // With 2 bytes free, the escape and the character do not fit together, and step reports this by
  // returning 2; the second step, given the rest of the buffer, completes.
  EXPECT_EQ(converter.step(&input, &inputLeft, &output, &outputLeft), 2);
  outputLeft += sizeof buffer - 2;
  EXPECT_EQ(converter.step(&input, &inputLeft, &output, &outputLeft), 0);
  EXPECT_EQ(std::string(buffer, output), "\x1b$B4A");
  std::size_t tooSmall = 1;
  char* flushAt = output;
  // One byte is too few for the three-byte return escape, so flush also returns 2; reset then
  // brings the descriptor back to its initial state and returns 0.
  EXPECT_EQ(converter.flush(&flushAt, &tooSmall), 2);
  EXPECT_EQ(converter.reset(), 0);
}

// ---- closed converters ----

TEST(CharSetConverter, FailedOpenLeavesItClosedAndEveryCallFailsWithBadDescriptor) {
  CharSetConverter converter("UTF8", "no-such-charset");
  EXPECT_FALSE(converter.isOpen());
  // Opening a closed converter can fail too, and a failed open leaves it closed.
  EXPECT_FALSE(converter.open("no-such-charset", "UTF8"));
  EXPECT_FALSE(converter.isOpen());

  std::string out = "old";
  converter.convert("", 0, out);  // empty input: no iconv call, so no failure either
  EXPECT_EQ(out, "");

  const auto expectBadDescriptor = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const CharSetConverter::SystemException& error) {
      // Failures from iconv itself carry errno, here EBADF for the closed descriptor, with
      // strerror's text as the message.
      EXPECT_EQ(error.errorNumber(), EBADF);
      EXPECT_STREQ(error.what(), std::strerror(EBADF));
      expectCaughtAsBases(error);
    }
  };
  expectBadDescriptor([&] { converter.convert("abc", 3, out); });
  expectBadDescriptor([&] { converter.convert("abc"s, out, 1.0); });
  expectBadDescriptor([&] { converter.reset(); });
  char buffer[4];
  char* output = buffer;
  std::size_t outputLeft = sizeof buffer;
  expectBadDescriptor([&] { converter.flush(&output, &outputLeft); });
  const char* input = "a";
  std::size_t inputLeft = 1;
  expectBadDescriptor([&] { converter.step(&input, &inputLeft, &output, &outputLeft); });
  // None of the failed calls changed out, which the empty convert had cleared.
  EXPECT_EQ(out, "");
}

TEST(CharSetConverter, OpenRefusesEmptyAndNullNames) {
  // An empty name would otherwise open the locale's character set.
  CharSetConverter converter;
  EXPECT_FALSE(converter.isOpen());
  for (const auto& [from, to] : {std::pair<const char*, const char*>{"", "UTF8"},
                                 {"UTF8", ""},
                                 {nullptr, "UTF8"},
                                 {"UTF8", nullptr}}) {
    // The converter is reopened before every attempt, so each refused open is shown to close a
    // converter that was open.
    ASSERT_TRUE(converter.open("UTF8", "UTF16LE"));
    EXPECT_FALSE(converter.open(from, to));
    EXPECT_FALSE(converter.isOpen());
  }
}

TEST(CharSetConverter, OpenSwitchesSetsAndCloseEndsTheOpenState) {
  CharSetConverter converter;
  std::string out;
  ASSERT_TRUE(converter.open("UTF8", "ISO-8859-1"));
  converter.convert("\xC3\xA9", out);
  EXPECT_EQ(out, "\xE9");
  ASSERT_TRUE(converter.open("ISO-8859-1", "UTF8"));  // the other way round: from first
  converter.convert("\xE9", out);
  EXPECT_EQ(out, "\xC3\xA9");
  converter.close();
  EXPECT_FALSE(converter.isOpen());
  // A second close on an already closed converter does not throw.
  converter.close();
  EXPECT_THROW(converter.convert("a", out), CharSetConverter::SystemException);
}

TEST(CharSetConverter, WideNamesOpenLikeNarrowOnes) {
  CharSetConverter converter;
  ASSERT_TRUE(converter.open(L"UTF8", L"ISO-8859-1"));
  std::string out;
  converter.convert("\xC3\xA9", out);
  EXPECT_EQ(out, "\xE9");
  // A failed wide open also leaves the converter closed, dropping the descriptor it had open.
  EXPECT_FALSE(converter.open(L"UTF8", L"no-such-charset"));
  EXPECT_FALSE(converter.isOpen());
}

TEST(CharSetConverter, MovingHandsOverTheDescriptor) {
  CharSetConverter source("UTF8", "ISO-8859-1");
  // The moved-to converter owns the descriptor and converts with it; the source is not used
  // afterwards.
  CharSetConverter target(std::move(source));
  std::string out;
  target.convert("\xC3\xA9", out);
  EXPECT_EQ(out, "\xE9");
  EXPECT_TRUE(target.isOpen());
}

}  // namespace
