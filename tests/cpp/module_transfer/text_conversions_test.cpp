/*
 * Checks the module's text conversions as callers use them. These are whole-text parsing of wide
 * strings into double and int with one fixed refusal message, a stoi-like parse that stops at the
 * first non-digit, trimming and cutting of element names, and fixed-format date and number texts.
 * Each parsed or printed case runs twice through UnderProcessLocale, whose SetUp switches to a
 * comma-decimal process locale and probes it for the second run. A result that leaned on the C
 * library's locale-dependent parsing or printing would then differ between runs. Case tables are
 * plain arrays crossed with the two locales, and caseName builds each test name from the case name
 * and locale label.
 */
#include "module/transfer/text_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "comma_locale.h"

namespace {

using rezezez_ado::date_time_text;
using rezezez_ado::kElementNameTrimSet;
using rezezez_ado::sanitize_element_name;
using rezezez_ado::shortest_number_text;
using rezezez_ado::stoi_decimal;
using rezezez_ado::string_to_double;
using rezezez_ado::string_to_int;

// Every number conversion runs twice: in the "C" locale and under a comma-decimal global locale,
// where the C library's own parsers read "1,5" as a number and stop at the point of "1.5".
enum class ProcessLocale { kClassic, kCommaDecimal };

// Gives the suffix caseName appends, so each case appears once per locale under a distinct test
// name.
std::string localeLabel(ProcessLocale locale) {
  return locale == ProcessLocale::kClassic ? "ClassicLocale" : "CommaDecimalLocale";
}

// Fixture for a case table crossed with the two locales; the parameter is a tuple of case and
// locale. The classic run changes nothing, so it runs under whatever locale the process already
// has.
template <class Case>
class UnderProcessLocale : public testing::TestWithParam<std::tuple<Case, ProcessLocale>> {
 protected:
  void SetUp() override {
    // Only the comma-decimal run enters the locale.
    if (std::get<1>(this->GetParam()) == ProcessLocale::kClassic) return;
    ASSERT_TRUE(locale_.enter()) << "the build's comma-decimal locale cannot be loaded";
    // The rerun only means something if the process locale really reads a comma.
    const wchar_t* const probe = L"1,5";
    wchar_t* end = nullptr;
    // wcstod is locale-aware. Under a real comma locale it reads all three units of "1,5" as 1.5
    // and leaves end past the 5, while under the "C" locale it would stop at the comma with 1.
    // Both asserts together prove the switch took effect.
    ASSERT_EQ(std::wcstod(probe, &end), 1.5) << locale_.name();
    ASSERT_EQ(end, probe + 3);
  }
  // The case half of the tuple; the locale half is read only by SetUp and caseName.
  const Case& testCase() const { return std::get<0>(this->GetParam()); }

 private:
  standin_test::CommaDecimalLocale locale_;
};

// Produces names such as "Plain_CommaDecimalLocale". Case names must therefore be unique within a
// table and use only characters gtest accepts in test names.
template <class Case>
std::string caseName(const testing::TestParamInfo<std::tuple<Case, ProcessLocale>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + localeLabel(std::get<1>(info.param));
}

// The second axis of every Combine below.
const auto kLocales = testing::Values(ProcessLocale::kClassic, ProcessLocale::kCommaDecimal);

// --- string_to_double ---------------------------------------------------------------------------

struct DoubleCase {
  const char* name;
  // Handed to string_to_double unchanged, blanks, signs and non-ASCII units included.
  std::wstring text;
  std::optional<double> expected;  // empty: refused as invalid for double
  std::string shownText = {};      // the text as the message shows it (UTF-8), when not ASCII
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// Accepted: leading blanks and C-style forms (sign, exponent, hex float, inf, infinity),
// lower-case true and false as 1 and 0, and the empty text as 0. Refused: trailing characters, a
// comma, capitalised True, overflow, and underflow to zero. 4.9e-324 is still held as the smallest
// subnormal, but 1e-400 would round to zero and is refused.
const DoubleCase kDoubleCases[] = {
    {"Plain", L"1.5", 1.5},
    {"LeadingBlank", L" 1.5", 1.5},
    {"LeadingTabSignExponent", L"\t-2.5e3", -2500},
    {"PlusSign", L"+3", 3},
    {"Hexadecimal", L"0x1p3", 8},
    {"Infinity", L"inf", kInf},
    {"NegativeInfinityLongForm", L"-INFINITY", -kInf},
    {"True", L"true", 1},
    {"False", L"false", 0},
    {"Empty", L"", 0},
    {"TrailingBlank", L"1.5 ", std::nullopt},
    {"CommaDecimal", L"1,5", std::nullopt},
    {"CapitalTrue", L"True", std::nullopt},
    {"OnlyBlanks", L"  ", std::nullopt},
    {"Letters", L"abc", std::nullopt},
    {"Overflow", L"1e999", std::nullopt},
    {"OverflowJustPastTheLargest", L"1e400", std::nullopt},
    // Below the smallest normal double, within the subnormals: a value a double holds.
    {"Subnormal", L"1e-310", 1e-310},
    {"SmallestSubnormal", L"4.9e-324", 4.9e-324},
    {"NegativeSubnormal", L"-2.5e-320", -2.5e-320},
    {"UnderflowToZero", L"1e-400", std::nullopt},
    {"NonAsciiNamedInUtf8", L"gr\u00fc\u00dfe", std::nullopt,
     "gr\xc3\xbc\xc3\x9f"
     "e"},
};

using StringToDouble = UnderProcessLocale<DoubleCase>;

// Accepted rows compare exactly, since each expected value is the double the same C++ literal
// gives. A refused row must throw runtime_error whose message quotes the text.
TEST_P(StringToDouble, ParsesTheWholeTextOrNamesIt) {
  const DoubleCase& c = testCase();
  if (c.expected) {
    EXPECT_EQ(string_to_double(c.text), *c.expected);
    return;
  }
  // Narrowing each wchar_t to char keeps ASCII intact but would mangle anything else, which is why
  // only the non-ASCII row carries its UTF-8 form in shownText.
  const std::string shown = c.shownText.empty() ? std::string(c.text.begin(), c.text.end()) : c.shownText;
  try {
    string_to_double(c.text);
    // Reached only if nothing was thrown; an exception of another type escapes the catch and fails
    // the test as well.
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "String value '" + shown + "' contains invalid characters for conversion to double");
  }
}

// Crosses every double case with both locales, giving twice the table's row count.
INSTANTIATE_TEST_SUITE_P(Cases, StringToDouble, testing::Combine(testing::ValuesIn(kDoubleCases), kLocales),
                         caseName<DoubleCase>);

// The message names the whole text, its NUL shown: what() would end at a NUL.
TEST(StringToDoubleNul, AnEmbeddedNulIsNotTheEnd) {
  try {
    // Built with an explicit length of 5: "1.5", the NUL and "7". The literal is split so the 7 is
    // not read as part of an octal escape after the backslash-zero.
    string_to_double(
        std::wstring(L"1.5\0"
                     L"7",
                     5));
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "String value '1.5\\x007' contains invalid characters for conversion to double");
  }
  try {
    // The int conversion spells its NUL the same way. Here the NUL is the last of three units,
    // trailing text after "15" that makes the whole text invalid.
    string_to_int(std::wstring(L"15\0", 3));
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "String value '15\\x00' contains invalid characters for conversion to int");
  }
}

// NaN never compares equal, so these forms cannot sit in the table and are checked with isnan; a
// leading blank, a sign and upper case are all accepted.
TEST(StringToDoubleNan, NanFormsParse) {
  EXPECT_TRUE(std::isnan(string_to_double(L"nan")));
  EXPECT_TRUE(std::isnan(string_to_double(L" -NAN")));
}

// --- string_to_int ------------------------------------------------------------------------------

struct IntCase {
  const char* name;
  std::wstring text;
  std::optional<int> expected;  // empty: refused as invalid for int
};

// Accepted: decimal digits with an optional leading blank and sign, the full 32-bit range, true
// and false, and the empty text as 0. Refused: a point, hex, exponent, trailing blank, letters and
// anything outside int, even beyond 64 bits. The smallest int is written as -2147483647 - 1
// because 2147483648 alone is not an int literal.
const IntCase kIntCases[] = {
    {"Plain", L"42", 42},
    {"Negative", L"-7", -7},
    {"LeadingBlankAndSign", L" +13", 13},
    {"Largest", L"2147483647", 2147483647},
    {"Smallest", L"-2147483648", -2147483647 - 1},
    {"False", L"false", 0},
    {"True", L"true", 1},
    {"Empty", L"", 0},
    {"Decimal", L"4.2", std::nullopt},
    {"AboveInt", L"2147483648", std::nullopt},
    {"BelowInt", L"-2147483649", std::nullopt},
    {"FarAboveLong", L"99999999999999999999999", std::nullopt},
    {"Hexadecimal", L"0x10", std::nullopt},
    {"Exponent", L"1e3", std::nullopt},
    {"TrailingBlank", L"42 ", std::nullopt},
    {"Letters", L"abc", std::nullopt},
};

using StringToInt = UnderProcessLocale<IntCase>;

// Same shape as the double test; every int row is ASCII, so the narrowed text is always the quoted
// one.
TEST_P(StringToInt, ParsesTheWholeTextOrNamesIt) {
  const IntCase& c = testCase();
  if (c.expected) {
    EXPECT_EQ(string_to_int(c.text), *c.expected);
    return;
  }
  try {
    string_to_int(c.text);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "String value '" + std::string(c.text.begin(), c.text.end()) +
                                         "' contains invalid characters for conversion to int");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StringToInt, testing::Combine(testing::ValuesIn(kIntCases), kLocales),
                         caseName<IntCase>);

// --- stoi_decimal -------------------------------------------------------------------------------

enum class StoiOutcome { kValue, kInvalid, kOutOfRange };

// value and used matter only for kValue rows. used is the count of units the parse consumed,
// leading blanks and sign included.
struct StoiCase {
  const char* name;
  std::wstring text;
  StoiOutcome outcome;
  int value = 0;
  std::size_t used = 0;
};

// Follows std::stoi in base 10. "  -7x" consumes 4 units (two blanks, sign, digit), "4.2" stops at
// the point after 1 unit, and "0x10" is read as the single digit 0. No digits at all, a lone sign
// included, is invalid_argument; any value outside int is out_of_range.
const StoiCase kStoiCases[] = {
    {"Plain", L"42", StoiOutcome::kValue, 42, 2},
    {"BlanksSignAndRest", L"  -7x", StoiOutcome::kValue, -7, 4},
    {"DecimalStopsAtPoint", L"4.2", StoiOutcome::kValue, 4, 1},
    {"HexadecimalIsDecimalZero", L"0x10", StoiOutcome::kValue, 0, 1},
    {"Largest", L"2147483647", StoiOutcome::kValue, 2147483647, 10},
    {"Empty", L"", StoiOutcome::kInvalid},
    {"Letters", L"abc", StoiOutcome::kInvalid},
    {"SignOnly", L"-", StoiOutcome::kInvalid},
    {"AboveInt", L"2147483648", StoiOutcome::kOutOfRange},
    {"BelowInt", L"-2147483649", StoiOutcome::kOutOfRange},
    {"FarAboveLong", L"99999999999999999999999", StoiOutcome::kOutOfRange},
};

using StoiDecimal = UnderProcessLocale<StoiCase>;

// Each outcome checks both the exception type and its exact what() text. The value case calls
// twice, with and without the count pointer, so omitting it must not change the result.
TEST_P(StoiDecimal, FollowsStoiWithItsTwoTexts) {
  const StoiCase& c = testCase();
  switch (c.outcome) {
    case StoiOutcome::kValue: {
      std::size_t used = 0;
      EXPECT_EQ(stoi_decimal(c.text, &used), c.value);
      EXPECT_EQ(used, c.used);
      // The second call omits the count, so nothing is written through a pointer that was not
      // given.
      EXPECT_EQ(stoi_decimal(c.text), c.value);
      break;
    }
    case StoiOutcome::kInvalid:
      try {
        stoi_decimal(c.text);
        FAIL() << "no exception";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoi argument");
      }
      break;
    case StoiOutcome::kOutOfRange:
      try {
        stoi_decimal(c.text);
        FAIL() << "no exception";
      } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi argument out of range");
      }
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoiDecimal, testing::Combine(testing::ValuesIn(kStoiCases), kLocales),
                         caseName<StoiCase>);

// --- sanitize_element_name ----------------------------------------------------------------------

struct SanitizeCase {
  const char* name;
  std::wstring input;
  std::wstring expected;
};

// U+1F600 in UTF-16.
const std::wstring kPair{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};

// Trimming removes set characters only at the ends, the 0xFEFF mark, form feed and vertical tab
// included. Inside, a tab or another control becomes a space, and the mark is kept. The rows fix
// the order as trim, then cut to 255 units, then replace. A trailing control missing from the set
// becomes a space that is not trimmed. One blank, 255 letters and one blank trims to exactly 255
// with nothing cut. 254 letters, a tab and b cut to 255 units, whose last, the tab, then turns
// into a space.
const SanitizeCase kSanitizeCases[] = {
    {"MarkBlanksTabsAndLineBreaksAround", L"\uFEFF \t name \r\n", L"name"},
    {"FormFeedAndVerticalTab", L"\v\f x\f", L"x"},
    {"TabInsideBecomesSpace", L"  a\tb  ", L"a b"},
    {"ControlOutsideTheSetBecomesSpace",
     L"a\x01"
     L"b",
     L"a b"},
    {"TrailingControlOutsideTheSetStays", L"x\x1f", L"x "},
    {"MarkInsideIsKept",
     L"a\uFEFF"
     L"b",
     L"a\uFEFF"
     L"b"},
    {"OnlyTrimCharacters", L" \t\uFEFF ", L""},
    {"Empty", L"", L""},
    {"Cut300To255", std::wstring(300, L'a'), std::wstring(255, L'a')},
    {"Cut256To255", std::wstring(256, L'a'), std::wstring(255, L'a')},
    {"Keeps255", std::wstring(255, L'a'), std::wstring(255, L'a')},
    {"TrimmedBeforeTheCut", L" " + std::wstring(255, L'a') + L" ", std::wstring(255, L'a')},
    {"CutLeavesATabThatTurnsIntoASpace", std::wstring(254, L'a') + L"\tb", std::wstring(254, L'a') + L" "},
    // A character outside the BMP as two UTF-16 units, as a 16-bit wchar_t holds it: a cut between
    // them drops the whole character, one after them keeps it.
    {"CutInsideASurrogatePairDropsTheCharacter", std::wstring(254, L'a') + kPair + L"b",
     std::wstring(254, L'a')},
    {"CutAfterASurrogatePairKeepsIt", std::wstring(253, L'a') + kPair + L"b",
     std::wstring(253, L'a') + kPair},
};

class SanitizeElementName : public testing::TestWithParam<SanitizeCase> {};

// The name is edited in place and the same string is returned by reference, which the address
// comparison pins down.
TEST_P(SanitizeElementName, TrimsCutsAndBlanksControls) {
  std::wstring name = GetParam().input;
  std::wstring& result = sanitize_element_name(name, kElementNameTrimSet);
  EXPECT_EQ(&result, &name);
  EXPECT_EQ(name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SanitizeElementName, testing::ValuesIn(kSanitizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With only a tab as the set, the spaces next to x stay: the set argument wholly replaces
// kElementNameTrimSet.
TEST(SanitizeElementNameSet, OnlyTheGivenCharactersAreTrimmed) {
  std::wstring name = L"\t x \t";
  EXPECT_EQ(sanitize_element_name(name, L"\t"), L" x ");
}

// --- date_time_text and shortest_number_text ------------------------------------------------------

struct DateTextCase {
  const char* name;
  int year, month, day, hour, minute, second;
  std::string text;
};

class DateTimeText : public UnderProcessLocale<DateTextCase> {};

// The year is padded to at least four digits and never cut, with the sign placed before the
// padding. The other five fields are two digits each. For example, year 7 gives 0007 and year -44
// gives -0044.
TEST_P(DateTimeText, PadsEachFieldFromTheFullYearAndMonth) {
  const DateTextCase& c = testCase();
  EXPECT_EQ(date_time_text(c.year, c.month, c.day, c.hour, c.minute, c.second), c.text);
}

// These rows run under both locales too, so nothing in the formatting may come from
// locale-dependent output.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeText,
    testing::Combine(
        testing::Values(DateTextCase{"Ordinary", 2024, 1, 2, 3, 4, 5, "2024-01-02 03:04:05"},
                        DateTextCase{"LastSecondOf1969", 1969, 12, 31, 23, 59, 59, "1969-12-31 23:59:59"},
                        DateTextCase{"ShortYearPadded", 7, 3, 9, 0, 0, 0, "0007-03-09 00:00:00"},
                        DateTextCase{"YearBeyondFourDigits", 12345, 10, 10, 10, 10, 10,
                                     "12345-10-10 10:10:10"},
                        DateTextCase{"NegativeYearSignFirst", -44, 3, 15, 12, 0, 0, "-0044-03-15 12:00:00"}),
        kLocales),
    caseName<DateTextCase>);

struct NumberTextCase {
  const char* name;
  double value;
  std::string text;
};

class ShortestNumberText : public UnderProcessLocale<NumberTextCase> {};

// Each text is the shortest that reads back as the same double. 2.9 stays 2.9, 2^63 prints all its
// integer digits, 1e300 takes an exponent, the smallest subnormal is 5e-324, and NaN and minus
// infinity are lower case. Under the comma locale the point must stay a point.
TEST_P(ShortestNumberText, ReadsBackAsTheSameDouble) {
  const NumberTextCase& c = testCase();
  EXPECT_EQ(shortest_number_text(c.value), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortestNumberText,
    testing::Combine(
        testing::Values(NumberTextCase{"Fraction", 2.9, "2.9"},
                        NumberTextCase{"NegativeFraction", -2.9, "-2.9"}, NumberTextCase{"Whole", 4.0, "4"},
                        NumberTextCase{"TwoToThe63", 0x1p63, "9223372036854775808"},
                        NumberTextCase{"Huge", 1e300, "1e+300"}, NumberTextCase{"Tiny", 5e-324, "5e-324"},
                        NumberTextCase{"NaN", std::numeric_limits<double>::quiet_NaN(), "nan"},
                        NumberTextCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), "-inf"}),
        kLocales),
    caseName<NumberTextCase>);

}  // namespace
