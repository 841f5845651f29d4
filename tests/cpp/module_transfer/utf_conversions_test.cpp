/*
 * Checks the conversions between wide strings and UTF-8, the failure report raised when a
 * conversion fails, and bounded_copy into wide buffers. Both conversions drop whatever does not
 * form a valid code point instead of failing, and both carry embedded NULs through.
 * raise_conversion_failure reports through the process-wide engine slot when one is set, then
 * throws std::range_error carrying only the short text. The ConversionFailure fixture empties that
 * slot after each test. bounded_copy writes at most size minus one characters and a terminator.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/core/engine_slot.h"
#include "module/transfer/conversion_failure.h"
#include "module/transfer/text_conversions.h"
#include "zero_interface.h"

namespace {

using rezezez_ado::bounded_copy;
using rezezez_ado::get_engine_interface;
using rezezez_ado::raise_conversion_failure;
using rezezez_ado::release_shared_engine_interface;
using rezezez_ado::set_shared_engine_interface;
using rezezez_ado::utf8_to_wstring;
using rezezez_ado::wstring_to_utf8;

struct WideToUtf8Case {
  const char* name;
  std::wstring wide;
  std::string utf8;
  bool beyondUtf16 = false;  // holds a unit past U+FFFF, which a 16-bit wchar_t cannot
};

// Lone surrogates and values past 0x10FFFF are dropped with no replacement character, so the text
// around them closes up: "a", 0xD800, "b" gives "ab". The 0x110000 row can only be written with a
// 32-bit wchar_t.
const WideToUtf8Case kWideToUtf8Cases[] = {
    {"Ascii", L"abc", "abc"},
    {"Empty", L"", ""},
    {"TwoByteAndThreeByte", L"gr\u00fc\u00df\u20ac", "gr\xc3\xbc\xc3\x9f\xe2\x82\xac"},
    {"BeyondTheBasicPlane", L"\U0001F600", "\xf0\x9f\x98\x80"},
    {"LoneHighSurrogateDropped", std::wstring(L"a") + wchar_t(0xD800) + L"b", "ab"},
    {"LoneLowSurrogateAtEndDropped", std::wstring(L"a") + wchar_t(0xDFFF), "a"},
    {"AboveTheLastCodePointDropped", std::wstring(L"a") + wchar_t(0x110000) + L"b", "ab", true},
};

class WideToUtf8 : public testing::TestWithParam<WideToUtf8Case> {};

TEST_P(WideToUtf8, DropsWhatIsNotACodePoint) {
  // With a 16-bit wchar_t the 0x110000 value would wrap to another unit when cast, so that row is
  // skipped rather than checked.
  if (sizeof(wchar_t) == 2 && GetParam().beyondUtf16) GTEST_SKIP() << "wchar_t holds UTF-16 units here";
  EXPECT_EQ(wstring_to_utf8(GetParam().wide), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Cases, WideToUtf8, testing::ValuesIn(kWideToUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Utf8ToWideCase {
  const char* name;
  std::string utf8;
  std::wstring wide;
};

// Every malformed form is dropped: a cut-off tail, an overlong form, an encoded surrogate, a value
// above the last code point and a stray continuation byte. A cut sequence loses only the bytes
// read so far. For example, in "x", E2, 82, "yz" the y ends the sequence early, so E2 and 82 go
// and the result is "xyz".
const Utf8ToWideCase kUtf8ToWideCases[] = {
    {"Ascii", "abc", L"abc"},
    {"Empty", "", L""},
    {"TwoByteAndThreeByte", "gr\xc3\xbc\xc3\x9f\xe2\x82\xac", L"gr\u00fc\u00df\u20ac"},
    {"BeyondTheBasicPlane", "\xf0\x9f\x98\x80", L"\U0001F600"},
    {"TruncatedTailDropped", "ab\xe2\x82", L"ab"},
    {"OverlongDropped",
     "a\xc0\xaf"
     "b",
     L"ab"},
    {"EncodedSurrogateDropped",
     "a\xed\xa0\x80"
     "b",
     L"ab"},
    {"AboveTheLastCodePointDropped",
     "a\xf4\x90\x80\x80"
     "b",
     L"ab"},
    {"StrayContinuationDropped",
     "a\x80"
     "b",
     L"ab"},
    // A sequence cut short loses its own bytes only: the byte that cuts it starts the next character.
    {"TruncatedThreeByteInTheMiddle",
     "x\xE2\x82"
     "yz",
     L"xyz"},
    {"TruncatedTwoByteBeforePunctuation", "ok\xC3!", L"ok!"},
    {"TruncatedFourByteBeforeATwoByte", "\xF0\x9F\x98\xC3\xA9", L"\u00e9"},
    {"TruncatedTwoByteAtTheEnd", "ok\xC3", L"ok"},
    {"StrayContinuationBetweenCharacters", "\xC3\xBC\x80\xC3\xBC", L"\u00fc\u00fc"},
};

class Utf8ToWide : public testing::TestWithParam<Utf8ToWideCase> {};

TEST_P(Utf8ToWide, DropsInvalidSequences) { EXPECT_EQ(utf8_to_wstring(GetParam().utf8), GetParam().wide); }

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToWide, testing::ValuesIn(kUtf8ToWideCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Explicit lengths put the NUL inside both strings; each direction must keep all three units
// rather than stop at it.
TEST(UtfConversions, EmbeddedNulsCrossBothWays) {
  const std::wstring wide(L"a\0b", 3);
  const std::string utf8("a\0b", 3);
  EXPECT_EQ(wstring_to_utf8(wide), utf8);
  EXPECT_EQ(utf8_to_wstring(utf8), wide);
}

// --- the failure report -------------------------------------------------------------------------

struct RaisedError {
  int severity;
  std::wstring message;
  std::wstring code;
};

// Records each ErrorRaise call, or throws when throws is set. The throwing mode shows whether a
// failing report can replace the caller's error.
class RecordingInterface : public standin_test::ZeroInterface {
 public:
  int ErrorRaise(int severity, const wchar_t* message, const wchar_t* code) override {
    if (throws) throw std::runtime_error("entry point missing");
    raised.push_back({severity, message, code});
    return 1;
  }
  bool throws = false;
  std::vector<RaisedError> raised;
};

// Requires std::range_error whose what() is exactly the short text, whatever the reason was;
// another exception type or none fails the test.
void expectRangeError(const char* shortText, const wchar_t* prefix, const char* reason) {
  try {
    raise_conversion_failure(prefix, shortText, reason);
    FAIL() << "no exception";
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), shortText);
  }
}

// The slot is process-wide: leave it empty for whatever runs next in this process.
class ConversionFailure : public testing::Test {
 protected:
  void TearDown() override { release_shared_engine_interface(); }
};

// The engine receives severity 1, the wide prefix followed by the reason decoded from UTF-8, and
// the code VELTO_FACTORY. The caller still gets range_error with the short text. The shared_ptr is
// moved into the slot, so the recorder is read afterwards through a raw pointer.
TEST_F(ConversionFailure, WithAnEngineTheEngineHearsFirst) {
  auto engine = std::make_shared<RecordingInterface>();
  const RecordingInterface* const recorder = engine.get();
  set_shared_engine_interface(std::move(engine));
  expectRangeError("Invalid UTF-8 string in string", L"Invalid UTF-8 string in string: ",
                   "gr\xc3\xbc\xc3\x9f"
                   "e");
  ASSERT_EQ(recorder->raised.size(), 1u);
  EXPECT_EQ(recorder->raised[0].severity, 1);
  EXPECT_EQ(recorder->raised[0].message,
            L"Invalid UTF-8 string in string: gr\u00fc\u00df"
            L"e");
  EXPECT_EQ(recorder->raised[0].code, L"VELTO_FACTORY");
}

TEST_F(ConversionFailure, WithoutAnEngineOnlyTheCallerHears) {
  // No engine is loaded by this test, so the slot stays empty and is never called through.
  release_shared_engine_interface();
  // Confirms the slot is empty before the report, so the report has no engine to go through.
  ASSERT_EQ(get_engine_interface(), nullptr);
  expectRangeError("Invalid UTF-16 string in string", L"Invalid UTF-16 string in string: ", "std::bad_alloc");
}

// ErrorRaise throws runtime_error here, yet the caller must still receive range_error with the
// short text, so the report's own exception does not escape.
TEST_F(ConversionFailure, AFailingReportStillGivesTheCallerItsError) {
  auto engine = std::make_shared<RecordingInterface>();
  engine->throws = true;
  set_shared_engine_interface(std::move(engine));
  expectRangeError("Invalid UTF-16 string in string", L"Invalid UTF-16 string in string: ", "std::bad_alloc");
}

// --- bounded copies -----------------------------------------------------------------------------

struct WideCopyCase {
  const char* name;
  const wchar_t* source;
  std::size_t size;
  std::wstring expected;  // what precedes the terminator
};

// size counts the terminator: size 4 fits three characters, size 1 only the terminator, and a
// shorter source stops at its own end.
const WideCopyCase kWideCopyCases[] = {
    {"SizeOneWritesOnlyTheTerminator", L"abc", 1, L""},
    {"CutToSizeMinusOne", L"abcdef", 4, L"abc"},
    {"ExactFit", L"abc", 4, L"abc"},
    {"ShortSourceStopsAtItsEnd", L"ab", 8, L"ab"},
    {"EmptySource", L"", 8, L""},
};

class WideBoundedCopy : public testing::TestWithParam<WideCopyCase> {};

// The buffer starts as ten '#', so any write past the terminator would show. The return value must
// be the destination pointer.
TEST_P(WideBoundedCopy, CopiesAtMostSizeMinusOneAndTerminates) {
  const WideCopyCase& c = GetParam();
  std::wstring buffer(10, L'#');
  EXPECT_EQ(bounded_copy(buffer.data(), c.source, c.size), buffer.data());
  const std::size_t end = c.expected.size();
  EXPECT_EQ(buffer.substr(0, end), c.expected);
  EXPECT_EQ(buffer[end], L'\0');
  // Nothing is written past the terminator.
  EXPECT_EQ(buffer.substr(end + 1), std::wstring(buffer.size() - end - 1, L'#'));
}

INSTANTIATE_TEST_SUITE_P(Cases, WideBoundedCopy, testing::ValuesIn(kWideCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A narrow byte of 0x80 or above becomes 0xFF00 plus the byte, as the expected 0xFF80 and 0xFFFF
// show, while ASCII bytes keep their value.
TEST(NarrowBoundedCopy, HighBytesBecomeTheTopOfTheBasicPlane) {
  std::wstring buffer(8, L'#');
  bounded_copy(buffer.data(),
               "A\x80\xff"
               "z",
               8);
  EXPECT_EQ(buffer.substr(0, 5), (std::wstring{L'A', wchar_t(0xFF80), wchar_t(0xFFFF), L'z', L'\0'}));
}

// Size 3 copies "ab" and a terminator and leaves the rest. A second copy with size 1 writes only
// the terminator at index 0, leaving the earlier b at index 1.
TEST(NarrowBoundedCopy, CutToSizeMinusOne) {
  std::wstring buffer(8, L'#');
  bounded_copy(buffer.data(), "abcdef", 3);
  EXPECT_EQ(buffer, (std::wstring{L'a', L'b', L'\0', L'#', L'#', L'#', L'#', L'#'}));
  bounded_copy(buffer.data(), "xyz", 1);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(buffer[1], L'b');
}

// With size 0 there is no room even for the terminator, so both the wide and narrow overloads
// leave the buffer untouched.
TEST(BoundedCopy, SizeZeroWritesNothing) {
  std::wstring buffer(2, L'#');
  bounded_copy(buffer.data(), L"abc", 0);
  bounded_copy(buffer.data(), "abc", 0);
  EXPECT_EQ(buffer, L"##");
}

}  // namespace
