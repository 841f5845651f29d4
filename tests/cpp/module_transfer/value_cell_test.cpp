/*
 * Checks ValueCell, which holds one engine value with its storage type, tuple indices and text
 * buffer. value holds the EngineValue in the cell's storage type, and as() fills converted with it
 * in a requested kind without touching value. String cells point value.string at a wide buffer,
 * owned in textStorage or supplied by the caller, and keep a UTF-8 copy in utf8. Setters convert
 * incoming doubles, integers and texts to the cell's storage. An integer conversion that cannot
 * fit throws ZivozIzException code 100 and leaves the cell as it was. Tuple helpers set index
 * positions and compare them with a prefix and another cell.
 */
#include "module/transfer/value_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cwctype>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "comma_locale.h"
#include "module/core/velto_exception.h"

namespace {

using rezezez_ado::EngineValue;
using rezezez_ado::kStorageBinary;
using rezezez_ado::kStorageDouble;
using rezezez_ado::kStorageInteger;
using rezezez_ado::kStorageString;
using rezezez_ado::TextTransformer;
using rezezez_ado::ValueCell;
using rezezez_ado::ZivozIzException;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The text a string value points at, up to its first NUL.
std::wstring valueText(const EngineValue& value) { return value.string.text ? value.string.text : L""; }

// A cell the way the module makes one, switched to another storage; it keeps its text buffer.
struct CellOf {
  explicit CellOf(int storage) { cell.storageType = storage; }
  ValueCell cell;
};

// --- capacity and buffers -----------------------------------------------------------------------

struct CapacityCase {
  const char* name;
  int asked;
  int expected;
};

// Asked capacities of zero, negative or below 1024 give 1024; above 1048576 they are clamped to
// 1048576; anything between is kept as asked.
const CapacityCase kCapacityCases[] = {
    {"ZeroGivesTheDefault", 0, 1024},     {"NegativeGivesTheDefault", -5, 1024},
    {"BelowTheDefault", 64, 1024},        {"InBetweenKept", 5000, 5000},
    {"TheMaximumKept", 1048576, 1048576}, {"TwoMillionClamped", 2000000, 1048576},
};

class CellCapacity : public testing::TestWithParam<CapacityCase> {};

TEST_P(CellCapacity, OwnedBuffersAreClampedAndOffered) {
  ValueCell cell(kStorageString, GetParam().asked, 0);
  EXPECT_EQ(cell.textCapacity, GetParam().expected);
  EXPECT_EQ(cell.textStorage.size(), static_cast<std::size_t>(GetParam().expected));
  EXPECT_EQ(cell.text, cell.textStorage.data());
  // A reset string cell offers its whole buffer to the engine.
  EXPECT_EQ(cell.value.string.length, GetParam().expected);
  EXPECT_EQ(cell.value.string.text, cell.text);
  EXPECT_EQ(cell.text[0], L'\0');
}

INSTANTIATE_TEST_SUITE_P(Cases, CellCapacity, testing::ValuesIn(kCapacityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// setCapacity replaces the buffer even when shrinking. The earlier "abc" is gone and the cell is
// reset with the new capacity offered.
TEST(CellBuffers, SetCapacityShrinksAndResets) {
  ValueCell cell(kStorageString, 4096, 0);
  cell.setText(L"abc");
  cell.setCapacity(1024);
  EXPECT_EQ(cell.textCapacity, 1024);
  EXPECT_EQ(cell.textStorage.size(), 1024u);
  EXPECT_EQ(cell.text, cell.textStorage.data());
  EXPECT_EQ(cell.value.string.length, 1024);
  EXPECT_EQ(cell.text[0], L'\0');
}

// A double cell gets no text pointer even when asked for 5000 units, and its value starts as
// integer 0 with the tuple size kept. A binary request is stored as integer storage.
TEST(CellBuffers, NumberCellsHaveNoBufferAndBinaryIsInteger) {
  ValueCell real(kStorageDouble, 5000, 2);
  EXPECT_EQ(real.text, nullptr);
  EXPECT_EQ(real.value.integer, 0);
  EXPECT_EQ(real.tupleSize, 2);
  ValueCell binary(kStorageBinary, 0, 0);
  EXPECT_EQ(binary.storageType, kStorageInteger);
}

// The wide-buffer constructor makes a string cell that points at the caller's buffer without
// clearing it, unlike an owned buffer, which starts empty.
TEST(CellBuffers, ACallersBufferIsTakenAsItIs) {
  wchar_t buffer[256] = L"left as it was";
  ValueCell cell(buffer, 256);
  EXPECT_EQ(cell.storageType, kStorageString);
  EXPECT_EQ(cell.text, buffer);
  EXPECT_EQ(cell.textCapacity, 256);
  EXPECT_EQ(cell.value.string.length, 256);
  EXPECT_EQ(cell.value.string.text, buffer);
  EXPECT_EQ(std::wstring(buffer), L"left as it was");
  // A small caller's buffer is not clamped; text is cut to it.
  wchar_t small[4];
  // The caller's 4 units are kept as given, below the 1024 an owned buffer would get. "abcdef" is
  // cut to "abc" plus a terminator, and length becomes 4, the buffer size, rather than 6.
  cell.setBuffer(small, 4);
  cell.setText(L"abcdef");
  EXPECT_EQ(std::wstring(small), L"abc");
  EXPECT_EQ(cell.value.string.length, 4);
  // Null means an owned buffer again.
  cell.setBuffer(nullptr, 0);
  EXPECT_EQ(cell.text, cell.textStorage.data());
  EXPECT_EQ(cell.textCapacity, 1024);
}

// Null falls back to an owned 1024-unit buffer; the size 10 is not used as a capacity.
TEST(CellBuffers, ANullCallersBufferGivesAnOwnedOne) {
  ValueCell cell(nullptr, 10);
  EXPECT_EQ(cell.textCapacity, 1024);
  EXPECT_EQ(cell.text, cell.textStorage.data());
  EXPECT_EQ(cell.value.string.length, 1024);
}

// --- numbers into cells -------------------------------------------------------------------------

using Number = std::variant<double, std::int64_t>;

struct NumberTextCase {
  const char* name;
  Number input;
  std::wstring text;
};

// Doubles are written like printf %g with six significant digits. 1234567 becomes 1.23457e+06,
// 100000 stays plain while 1e6 takes an exponent, and 1e-5 is 1e-05. Integers are written in full,
// the smallest int64 included.
const NumberTextCase kNumberTextCases[] = {
    {"SixSignificantDigits", 1.234567e6, L"1.23457e+06"},
    {"OneTenth", 0.1, L"0.1"},
    {"SmallUsesExponent", 1e-5, L"1e-05"},
    {"SixDigitsStayPlain", 100000.0, L"100000"},
    {"SevenDigitsUseExponent", 1e6, L"1e+06"},
    {"NegativeHalf", -0.5, L"-0.5"},
    {"NotANumber", kNan, L"nan"},
    {"NegativeInfinity", -kInf, L"-inf"},
    {"NegativeInteger", std::int64_t{-42}, L"-42"},
    {"SmallestInteger", std::numeric_limits<std::int64_t>::min(), L"-9223372036854775808"},
};

class NumberToText : public testing::TestWithParam<NumberTextCase> {};

// A default cell is a string cell, so both setters write the number as text into its buffer, and
// length is that text's own length.
TEST_P(NumberToText, AsTheEngineWritesThem) {
  ValueCell cell;
  if (const double* x = std::get_if<double>(&GetParam().input)) cell.setFromDouble(*x);
  if (const std::int64_t* n = std::get_if<std::int64_t>(&GetParam().input)) cell.setFromInt(*n);
  EXPECT_EQ(valueText(cell.value), GetParam().text);
  EXPECT_EQ(cell.value.string.length, static_cast<int>(GetParam().text.size()));
  EXPECT_EQ(cell.value.string.text, cell.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberToText, testing::ValuesIn(kNumberTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under a comma locale, the written text and the parsed UTF-8 text both keep the point.
TEST(NumberToTextUnderCommaLocale, StaysWithAPoint) {
  standin_test::CommaDecimalLocale locale;
  ASSERT_TRUE(locale.enter()) << "the build's comma-decimal locale cannot be loaded";
  ValueCell cell;
  cell.setFromDouble(2.5);
  EXPECT_EQ(valueText(cell.value), L"2.5");
  CellOf real(kStorageDouble);
  real.cell.setFromUtf8("1.25");
  EXPECT_EQ(real.cell.value.real, 1.25);
}

struct StoreDoubleCase {
  const char* name;
  int storage;
  double input;
  Number stored;
};

// Double storage keeps the value, and integer storage rounds half away from zero, 2.5 to 3 and
// -2.5 to -3. Binary storage is 1 for anything nonzero, NaN included, and 0 for both zeros.
// 9223372036854774784 is the largest double below 2^63, so it still fits int64.
const StoreDoubleCase kStoreDoubleCases[] = {
    {"DoubleKeeps", kStorageDouble, 2.5, 2.5},
    {"IntegerRoundsHalfUp", kStorageInteger, 2.5, std::int64_t{3}},
    {"IntegerRoundsHalfDownAwayFromZero", kStorageInteger, -2.5, std::int64_t{-3}},
    {"IntegerRoundsBelowHalf", kStorageInteger, 0.49, std::int64_t{0}},
    {"IntegerLargestBelowTwoTo63", kStorageInteger, 9223372036854774784.0, std::int64_t{9223372036854774784}},
    {"BinaryNanIsOne", kStorageBinary, kNan, std::int64_t{1}},
    {"BinaryNegativeZeroIsZero", kStorageBinary, -0.0, std::int64_t{0}},
    {"BinaryFractionIsOne", kStorageBinary, 0.2, std::int64_t{1}},
};

class StoreDouble : public testing::TestWithParam<StoreDoubleCase> {};

TEST_P(StoreDouble, ByStorageKind) {
  CellOf c(GetParam().storage);
  c.cell.setFromDouble(GetParam().input);
  if (const double* x = std::get_if<double>(&GetParam().stored)) {
    EXPECT_EQ(c.cell.value.real, *x);
  }
  if (const std::int64_t* n = std::get_if<std::int64_t>(&GetParam().stored)) {
    EXPECT_EQ(c.cell.value.integer, *n);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreDouble, testing::ValuesIn(kStoreDoubleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Double storage converts the integer, and integer storage keeps it in full, 2^40 included. Binary
// storage keeps only whether it is nonzero, so -7 becomes 1.
TEST(StoreInt, ByStorageKind) {
  CellOf real(kStorageDouble);
  real.cell.setFromInt(-3);
  EXPECT_EQ(real.cell.value.real, -3.0);
  CellOf integer(kStorageInteger);
  integer.cell.setFromInt(1099511627776);
  EXPECT_EQ(integer.cell.value.integer, 1099511627776);
  CellOf binary(kStorageBinary);
  binary.cell.setFromInt(-7);
  EXPECT_EQ(binary.cell.value.integer, 1);
  binary.cell.setFromInt(0);
  EXPECT_EQ(binary.cell.value.integer, 0);
}

// --- integers refused ---------------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  int storage;
  std::function<void(ValueCell&)> prepare;  // puts the offending value in the cell
  std::function<void(ValueCell&)> convert;
  std::string shown;  // the value as the message shows it
};

// Writes a double straight into the union and storage type, bypassing the setters, so the
// conversion methods meet values no setter checked.
void holdDouble(ValueCell& cell, double x) {
  cell.storageType = kStorageDouble;
  cell.value.real = x;
}

// Each factory captures the value and returns the call to make, so a table row names both the
// method and its argument.
const auto kSetFromDouble = [](double x) { return [x](ValueCell& cell) { cell.setFromDouble(x); }; };
const auto kKeepInt = [](double x) { return [x](ValueCell& cell) { cell.setDoubleKeepInt(x); }; };
const auto kHold = [](double x) { return [x](ValueCell& cell) { holdDouble(cell, x); }; };
const auto kNothing = [](ValueCell&) {};
const auto kAsInteger = [](ValueCell& cell) { cell.as(kStorageInteger); };
const auto kAsInt = [](ValueCell& cell) { cell.asInt(); };
const auto kAsLong = [](ValueCell& cell) { cell.asLong(); };

// Storing into integer refuses NaN, either infinity and any magnitude at or above 2^63. asLong
// also refuses anything outside 32 bits after rounding, e.g. 2147483647.5 rounds to 2147483648.
// Messages show doubles with six significant digits, so 2^63 appears as 9.22337e+18, and show
// integers in full.
const RefusalCase kRefusalCases[] = {
    {"SetFromDoubleNan", kStorageInteger, kNothing, kSetFromDouble(kNan), "nan"},
    {"SetFromDoubleInfinity", kStorageInteger, kNothing, kSetFromDouble(kInf), "inf"},
    {"SetFromDoubleNegativeInfinity", kStorageInteger, kNothing, kSetFromDouble(-kInf), "-inf"},
    {"SetFromDouble1e19", kStorageInteger, kNothing, kSetFromDouble(1e19), "1e+19"},
    {"SetFromDoubleTwoTo63", kStorageInteger, kNothing, kSetFromDouble(0x1p63), "9.22337e+18"},
    {"KeepIntNan", kStorageInteger, kNothing, kKeepInt(kNan), "nan"},
    {"KeepIntInfinity", kStorageInteger, kNothing, kKeepInt(kInf), "inf"},
    {"KeepInt1e19", kStorageInteger, kNothing, kKeepInt(1e19), "1e+19"},
    {"AsIntegerNan", kStorageString, kHold(kNan), kAsInteger, "nan"},
    {"AsIntegerInfinity", kStorageString, kHold(kInf), kAsInteger, "inf"},
    {"AsInteger1e19", kStorageString, kHold(-1e19), kAsInteger, "-1e+19"},
    {"AsIntNan", kStorageString, kHold(kNan), kAsInt, "nan"},
    {"AsInt1e19", kStorageString, kHold(1e19), kAsInt, "1e+19"},
    {"AsLongNan", kStorageString, kHold(kNan), kAsLong, "nan"},
    {"AsLongInfinity", kStorageString, kHold(kInf), kAsLong, "inf"},
    {"AsLong1e19", kStorageString, kHold(1e19), kAsLong, "1e+19"},
    {"AsLongDoubleBeyond32Bits", kStorageString, kHold(3e9), kAsLong, "3e+09"},
    {"AsLongHalfRoundsBeyond32Bits", kStorageString, kHold(2147483647.5), kAsLong, "2.14748e+09"},
    {"AsLongIntegerBeyond32Bits", kStorageInteger, [](ValueCell& c) { c.setFromInt(2147483648); }, kAsLong,
     "2147483648"},
    {"AsLongIntegerBelow32Bits", kStorageInteger, [](ValueCell& c) { c.setFromInt(-2147483649); }, kAsLong,
     "-2147483649"},
};

class IntegerRefusal : public testing::TestWithParam<RefusalCase> {};

// value, converted and storageType are set to known contents (77 and 55) before converting, so the
// memcmp checks after the throw show a refused conversion writes none of them. Integer rows that
// prepare with setFromInt replace the 77 first.
TEST_P(IntegerRefusal, NamesTheValueAndLeavesTheCellAlone) {
  ValueCell cell;
  cell.storageType = GetParam().storage;
  if (GetParam().storage == kStorageInteger) cell.value.integer = 77;
  GetParam().prepare(cell);
  cell.converted.integer = 55;
  EngineValue valueBefore = cell.value;
  EngineValue convertedBefore = cell.converted;
  const int storageBefore = cell.storageType;
  try {
    GetParam().convert(cell);
    FAIL() << "no exception";
  } catch (const ZivozIzException& e) {
    EXPECT_EQ(e.code(), 100);
    EXPECT_EQ(std::string(e.what()),
              "[ValueCell] Value " + GetParam().shown + " cannot be converted to an integer");
  }
  EXPECT_EQ(std::memcmp(&cell.value, &valueBefore, sizeof(EngineValue)), 0);
  EXPECT_EQ(std::memcmp(&cell.converted, &convertedBefore, sizeof(EngineValue)), 0);
  EXPECT_EQ(cell.storageType, storageBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerRefusal, testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 32-bit ends pass after rounding: 2147483647.4 gives the largest int and -2147483648.4 the
// smallest. -2.5 rounds away from zero to -3, and a string cell parses its text.
TEST(IntegerConversions, The32BitEdgesPass) {
  CellOf real(kStorageDouble);
  real.cell.value.real = 2147483647.4;
  EXPECT_EQ(real.cell.asLong(), 2147483647);
  real.cell.value.real = -2147483648.4;
  EXPECT_EQ(real.cell.asLong(), -2147483647 - 1);
  real.cell.value.real = -2.5;
  EXPECT_EQ(real.cell.asLong(), -3);
  CellOf integer(kStorageInteger);
  integer.cell.setFromInt(-2147483648LL);
  EXPECT_EQ(integer.cell.asLong(), -2147483647 - 1);
  ValueCell text;
  text.setText(L"-17");
  EXPECT_EQ(text.asLong(), -17);
}

// --- the conversion table -----------------------------------------------------------------------

using Converted = std::variant<double, std::int64_t, std::wstring>;

struct AsCase {
  const char* name;
  int storage;
  std::variant<double, std::int64_t, std::wstring> held;
  // From the table: 1 is double, 2 integer, 3 binary and 4 text; 0, 5 and other values are
  // unknown.
  int kind;
  Converted expected;
};

// A text converts as its parse gives, so "true" is 1.0 and the empty text is integer 0. As binary,
// a text cell is 1 for "0" and for the empty text alike. A number asked for as text is written
// into the cell's buffer, and converted points there.
const AsCase kAsCases[] = {
    {"DoubleToDouble", kStorageDouble, 2.5, 1, 2.5},
    {"DoubleToInteger", kStorageDouble, 2.5, 2, std::int64_t{3}},
    {"DoubleToBinary", kStorageDouble, 2.5, 3, std::int64_t{1}},
    {"DoubleZeroToBinary", kStorageDouble, 0.0, 3, std::int64_t{0}},
    {"DoubleNanToBinary", kStorageDouble, kNan, 3, std::int64_t{1}},
    {"DoubleToText", kStorageDouble, 1.234567e6, 4, std::wstring(L"1.23457e+06")},
    {"IntegerToDouble", kStorageInteger, std::int64_t{-7}, 1, -7.0},
    {"IntegerToInteger", kStorageInteger, std::int64_t{1099511627776}, 2, std::int64_t{1099511627776}},
    {"IntegerToBinary", kStorageInteger, std::int64_t{-7}, 3, std::int64_t{1}},
    {"IntegerZeroToBinary", kStorageInteger, std::int64_t{0}, 3, std::int64_t{0}},
    {"IntegerToText", kStorageInteger, std::int64_t{-7}, 4, std::wstring(L"-7")},
    {"BinaryToDouble", kStorageBinary, std::int64_t{1}, 1, 1.0},
    {"BinaryToText", kStorageBinary, std::int64_t{1}, 4, std::wstring(L"1")},
    {"TextToDouble", kStorageString, std::wstring(L"1.5"), 1, 1.5},
    {"TextTrueToDouble", kStorageString, std::wstring(L"true"), 1, 1.0},
    {"TextToInteger", kStorageString, std::wstring(L"-42"), 2, std::int64_t{-42}},
    {"EmptyTextToInteger", kStorageString, std::wstring(L""), 2, std::int64_t{0}},
    {"TextToBinary", kStorageString, std::wstring(L"0"), 3, std::int64_t{1}},
    {"EmptyTextToBinary", kStorageString, std::wstring(L""), 3, std::int64_t{1}},
    {"TextToText", kStorageString, std::wstring(L"abc"), 4, std::wstring(L"abc")},
};

class AsTable : public testing::TestWithParam<AsCase> {};

// Numbers go into value directly and texts through setText. as() must return a pointer to
// converted, and a text result must point at the cell's own buffer.
TEST_P(AsTable, ConvertsIntoConverted) {
  const AsCase& c = GetParam();
  ValueCell cell;
  cell.storageType = c.storage;
  if (const double* x = std::get_if<double>(&c.held)) cell.value.real = *x;
  if (const std::int64_t* n = std::get_if<std::int64_t>(&c.held)) cell.value.integer = *n;
  if (const std::wstring* s = std::get_if<std::wstring>(&c.held)) cell.setText(*s);
  const EngineValue valueBefore = cell.value;
  EngineValue* const result = cell.as(c.kind);
  EXPECT_EQ(result, &cell.converted);
  if (const double* x = std::get_if<double>(&c.expected)) {
    EXPECT_EQ(result->real, *x);
  }
  if (const std::int64_t* n = std::get_if<std::int64_t>(&c.expected)) {
    EXPECT_EQ(result->integer, *n);
  }
  if (const std::wstring* s = std::get_if<std::wstring>(&c.expected)) {
    EXPECT_EQ(valueText(*result), *s);
    EXPECT_EQ(result->string.length, static_cast<int>(s->size()));
    EXPECT_EQ(result->string.text, cell.text);
  }
  // The value itself is never changed by a conversion (a number's text goes to the buffer).
  EXPECT_EQ(std::memcmp(&cell.value, &valueBefore, sizeof(EngineValue)), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsTable, testing::ValuesIn(kAsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Kinds 0 and 5 and storage 7 fall outside the table, so as() leaves converted at its earlier 99.
TEST(AsTableEdges, UnknownKindOrStorageLeavesConverted) {
  ValueCell cell;
  cell.converted.integer = 99;
  cell.setText(L"5");
  cell.as(0);
  cell.as(5);
  EXPECT_EQ(cell.converted.integer, 99);
  cell.storageType = 7;
  cell.as(1);
  EXPECT_EQ(cell.converted.integer, 99);
}

// A string cell whose text pointer is null converts to binary 0, unlike an empty text, which gives
// 1.
TEST(AsTableEdges, TextWithoutPointerIsZeroAsBinary) {
  ValueCell cell;
  cell.value.string.text = nullptr;
  EXPECT_EQ(cell.as(3)->integer, 0);
}

// Parsing "4.5" as an integer throws the parser's runtime_error out of as() with converted
// unchanged; the same text still converts as a double.
TEST(AsTableEdges, ABadTextPropagatesAndLeavesConverted) {
  ValueCell cell;
  cell.setText(L"4.5");
  cell.converted.integer = 99;
  EXPECT_THROW(cell.as(2), std::runtime_error);
  EXPECT_EQ(cell.converted.integer, 99);
  EXPECT_EQ(cell.asDouble(), 4.5);
}

// Capacity 0 on a double cell gives no buffer, so a text conversion has nowhere to write and
// converted stays 99.
TEST(AsTableEdges, ANumberCellWithoutBufferCannotTurnIntoText) {
  ValueCell cell(kStorageDouble, 0, 0);
  cell.value.real = 1.5;
  cell.converted.integer = 99;
  cell.as(4);
  EXPECT_EQ(cell.converted.integer, 99);
}

// --- rounding -----------------------------------------------------------------------------------

struct RoundCase {
  const char* name;
  double x;
  int decimals;
  double expected;
};

// Expected results follow the scaled product in double arithmetic, not the decimal literal, so
// 2.675 gives 2.68 but 1.005 gives 1.0. A negative half goes up, -2.5 to -2. Decimals from 0 to 16
// round, while 17 or more and negative decimals return x unchanged.
const RoundCase kRoundCases[] = {
    {"HalfUpInBinary", 2.675, 2, 2.68},
    {"BelowHalfInBinary", 1.005, 2, 1.0},
    {"NegativeHalfGoesUp", -2.5, 0, -2.0},
    {"OneDecimal", 1.25, 1, 1.3},
    {"SixteenDecimalsStillRound", 0.5, 16, 0.5},
    {"SeventeenUnchanged", 2.675, 17, 2.675},
    {"NegativeDecimalsUnchanged", 2.675, -1, 2.675},
};

class Rounding : public testing::TestWithParam<RoundCase> {};

// rounded on a double cell must agree with the static roundTo for every row.
TEST_P(Rounding, FloorOfScaledPlusHalf) {
  const RoundCase& c = GetParam();
  EXPECT_EQ(ValueCell::roundTo(c.x, c.decimals), c.expected);
  CellOf real(kStorageDouble);
  real.cell.value.real = c.x;
  EXPECT_EQ(real.cell.rounded(c.decimals), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Rounding, testing::ValuesIn(kRoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An integer cell is converted to double before rounding, so 7 stays 7.0.
TEST(RoundingIntegers, AnIntegerCellConvertsItsInteger) {
  CellOf integer(kStorageInteger);
  integer.cell.setFromInt(7);
  EXPECT_EQ(integer.cell.rounded(2), 7.0);
}

// --- texts --------------------------------------------------------------------------------------

TEST(SetFromUtf8, ByStorageKind) {
  // Parsing follows the storage. A double cell accepts "true" and a leading blank, and an integer
  // cell reads the empty text as 0 and holds the smallest 32-bit int. A binary cell stores 1 for
  // "0" but 0 for the empty text.
  CellOf real(kStorageDouble);
  real.cell.setFromUtf8("true");
  EXPECT_EQ(real.cell.value.real, 1.0);
  real.cell.setFromUtf8(" 1.5");
  EXPECT_EQ(real.cell.value.real, 1.5);
  CellOf integer(kStorageInteger);
  integer.cell.setFromUtf8("");
  EXPECT_EQ(integer.cell.value.integer, 0);
  integer.cell.setFromUtf8("-2147483648");
  EXPECT_EQ(integer.cell.value.integer, -2147483648LL);
  CellOf binary(kStorageBinary);
  binary.cell.setFromUtf8("0");
  EXPECT_EQ(binary.cell.value.integer, 1);
  binary.cell.setFromUtf8("");
  EXPECT_EQ(binary.cell.value.integer, 0);
}

TEST(SetFromUtf8, ABadNumberLeavesTheValue) {
  CellOf integer(kStorageInteger);
  integer.cell.setFromInt(5);
  // The parse throws before anything is written, so the earlier 5 remains.
  try {
    integer.cell.setFromUtf8("12abc");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "String value '12abc' contains invalid characters for conversion to int");
  }
  EXPECT_EQ(integer.cell.value.integer, 5);
}

// A number text holding bytes that are not well-formed UTF-8 is no number: dropping them would join
// what they separate ("1\xff5" would be 15). The message shows each such byte as \xNN.
struct InvalidNumberCase {
  const char* name;
  int storage;
  std::string text;
  std::string message;
};

TEST(SetFromUtf8, ANumberTextWithInvalidBytesIsNoNumber) {
  // Each case starts from 5, so the check after the throw shows nothing was written. ADD_FAILURE
  // is used rather than FAIL so the loop goes on to the next case.
  const InvalidNumberCase cases[] = {
      {"StrayByteInside", kStorageDouble,
       "1\xff"
       "5",
       "String value '1\\xff5' contains invalid characters for conversion to double"},
      {"CutSequenceAtTheEnd", kStorageDouble, "2.5\xe2\x82",
       "String value '2.5\\xe2\\x82' contains invalid characters for conversion to double"},
      {"ContinuationByteInFront", kStorageInteger,
       "\x80"
       "12",
       "String value '\\x8012' contains invalid characters for conversion to int"},
      {"OnlyAStrayByte", kStorageInteger, "\xff",
       "String value '\\xff' contains invalid characters for conversion to int"},
  };
  for (const InvalidNumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    CellOf number(c.storage);
    number.cell.setFromInt(5);
    try {
      number.cell.setFromUtf8(c.text);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Both branches compare with 5; for the double branch it is promoted to 5.0.
    EXPECT_EQ(c.storage == kStorageDouble ? number.cell.value.real : number.cell.value.integer, 5);
  }
}

// Texts only lose their invalid bytes.
TEST(SetFromUtf8, AStringCellDropsInvalidBytes) {
  ValueCell cell;
  cell.setFromUtf8(
      "1\xff"
      "5");
  EXPECT_EQ(valueText(cell.value), L"15");
}

// The decoded wide text is stored with length 5 in units, and the given UTF-8 is kept in utf8.
// Storing cell.utf8 back passes a reference to the very member being replaced, so the text must be
// read before utf8 is overwritten.
TEST(SetFromUtf8, AStringCellKeepsTheTextAndItsUtf8) {
  ValueCell cell;
  const std::string utf8 =
      "gr\xc3\xbc\xc3\x9f"
      "e";
  cell.setFromUtf8(utf8);
  EXPECT_EQ(valueText(cell.value),
            L"gr\u00fc\u00df"
            L"e");
  EXPECT_EQ(cell.value.string.length, 5);
  EXPECT_EQ(cell.utf8, utf8);
  // Its own UTF-8 copy may be stored again.
  cell.setFromUtf8(cell.utf8);
  EXPECT_EQ(valueText(cell.value),
            L"gr\u00fc\u00df"
            L"e");
  EXPECT_EQ(cell.utf8, utf8);
}

// 2000 bytes fill the 1024-unit buffer with 1023 characters and a terminator. length is clamped to
// the capacity, 1024, rather than the 2000 given.
TEST(SetFromUtf8, ALongTextIsCutButKeepsItsLength) {
  ValueCell cell;
  cell.setFromUtf8(std::string(2000, 'x'));
  EXPECT_EQ(valueText(cell.value), std::wstring(1023, L'x'));
  EXPECT_EQ(cell.value.string.length, 1024);
}

// The wide text is copied only up to its first NUL, yet length records the string's own size, 5.
// setText on an integer cell leaves its value alone.
TEST(SetText, StopsAtANulAndRecordsTheGivenLength) {
  ValueCell cell;
  cell.setText(std::wstring(L"ab\0cd", 5));
  EXPECT_EQ(valueText(cell.value), L"ab");
  EXPECT_EQ(cell.value.string.length, 5);
  CellOf integer(kStorageInteger);
  integer.cell.setFromInt(3);
  integer.cell.setText(L"ignored");
  EXPECT_EQ(integer.cell.value.integer, 3);
}

// Upper-cases each unit and appends "!", so a transformed text differs in length from its source.
class Shouting : public TextTransformer {
 public:
  std::wstring transform(const std::wstring& text) override {
    std::wstring out;
    for (wchar_t c : text) out += static_cast<wchar_t>(std::towupper(c));
    return out + L"!";
  }
};

// The buffer gets the transformed "ABC!" while length stays 3, the length of the original.
TEST(Transformers, SetTextStoresTheTransformWithTheOriginalsLength) {
  ValueCell cell;
  Shouting shouting;
  cell.setText(L"abc", &shouting);
  EXPECT_EQ(valueText(cell.value), L"ABC!");
  EXPECT_EQ(cell.value.string.length, 3);
}

// Without a transformer, transformedText returns the buffer itself. With one, it keeps the result
// in transformed and returns its c_str, valid until that member next changes, while the buffer and
// value stay as they were. Number cells return null either way.
TEST(Transformers, TransformedText) {
  ValueCell cell;
  cell.setText(L"abc");
  EXPECT_EQ(cell.transformedText(nullptr), cell.text);
  Shouting shouting;
  const wchar_t* const shouted = cell.transformedText(&shouting);
  EXPECT_EQ(shouted, cell.transformed.c_str());
  EXPECT_EQ(cell.transformed, L"ABC!");
  EXPECT_EQ(valueText(cell.value), L"abc");
  CellOf integer(kStorageInteger);
  EXPECT_EQ(integer.cell.transformedText(nullptr), nullptr);
  EXPECT_EQ(integer.cell.transformedText(&shouting), nullptr);
}

// utf8Text converts the buffer's current contents on each call and returns a reference to the utf8
// member, so text written into the buffer after reset is seen. A double cell gives an empty
// string.
TEST(Utf8Text, FollowsTheBufferAndIsEmptyForNumbers) {
  ValueCell cell;
  cell.setText(
      L"gr\u00fc\u00df"
      L"e");
  EXPECT_EQ(cell.utf8Text(),
            "gr\xc3\xbc\xc3\x9f"
            "e");
  // The engine writes into the offered buffer; the next call sees the new text.
  cell.reset();
  cell.text[0] = L'x';
  cell.text[1] = L'\0';
  EXPECT_EQ(cell.utf8Text(), "x");
  EXPECT_EQ(&cell.utf8Text(), &cell.utf8);
  CellOf real(kStorageDouble);
  real.cell.value.real = 1.5;
  EXPECT_EQ(real.cell.utf8Text(), "");
}

// reset offers the whole buffer again with an empty text and clears utf8. resetValue zeroes a
// number cell's union, seen here through integer.
TEST(Reset, StringAndNumberCells) {
  ValueCell cell;
  cell.setFromUtf8("abc");
  cell.reset();
  EXPECT_EQ(cell.value.string.length, 1024);
  EXPECT_EQ(cell.text[0], L'\0');
  EXPECT_TRUE(cell.utf8.empty());
  CellOf real(kStorageDouble);
  real.cell.value.real = 2.5;
  EXPECT_EQ(real.cell.resetValue().integer, 0);
}

// --- storage switches ---------------------------------------------------------------------------

TEST(StorageSwitches, IntKeepDouble) {
  // A string cell switches to integer storage, but a double cell keeps double storage and stores
  // 7.0.
  ValueCell text;
  text.setIntKeepDouble(7);
  EXPECT_EQ(text.storageType, kStorageInteger);
  EXPECT_EQ(text.value.integer, 7);
  CellOf real(kStorageDouble);
  real.cell.setIntKeepDouble(7);
  EXPECT_EQ(real.cell.storageType, kStorageDouble);
  EXPECT_EQ(real.cell.value.real, 7.0);
}

TEST(StorageSwitches, DoubleKeepInt) {
  // A string cell switches to double storage, but an integer cell keeps integer storage and rounds
  // 2.5 to 3.
  ValueCell text;
  text.setDoubleKeepInt(2.5);
  EXPECT_EQ(text.storageType, kStorageDouble);
  EXPECT_EQ(text.value.real, 2.5);
  CellOf integer(kStorageInteger);
  integer.cell.setDoubleKeepInt(2.5);
  EXPECT_EQ(integer.cell.storageType, kStorageInteger);
  EXPECT_EQ(integer.cell.value.integer, 3);
}

// --- tuples -------------------------------------------------------------------------------------

struct CompareCase {
  const char* name;
  std::vector<int> tuple;
  std::vector<int> prefix;
  std::optional<std::vector<int>> other;
  int expected;
};

// With neither a prefix nor another tuple, nothing decides and the result is -1. Against another
// tuple it is the difference at the first differing position, e.g. 5 - 7 = -2, and 0 when equal. A
// prefix entry is checked first: 4 against 3 gives 1, while a position below it decides nothing
// and comparison goes on against the other tuple. Past the prefix only the other tuple counts,
// e.g. {3,9} against {3,4} gives 9 - 4 = 5. Without another tuple it stays -1.
const CompareCase kCompareCases[] = {
    {"NothingToCompare", {}, {}, std::nullopt, -1},
    {"NothingToCompareWithOther", {}, {}, std::vector<int>{}, 0},
    {"LexicographicDifference", {3, 5}, {}, std::vector<int>{3, 7}, -2},
    {"LaterFirstPosition", {4, 1}, {}, std::vector<int>{3, 9}, 1},
    {"Equal", {3, 5}, {}, std::vector<int>{3, 5}, 0},
    {"GreaterThanPrefix", {4, 1}, {3}, std::nullopt, 1},
    {"SmallerThanPrefixDecidesNothing", {2, 9}, {3}, std::vector<int>{2, 9}, 0},
    {"PastThePrefixWithoutOther", {3, 9}, {3}, std::nullopt, -1},
    {"PastThePrefixAgainstOther", {3, 9}, {3}, std::vector<int>{3, 4}, 5},
    {"WholeTupleIsPrefix", {3, 9}, {3, 9}, std::nullopt, -1},
};

class CompareTuple : public testing::TestWithParam<CompareCase> {};

// Both cells are built with the tuple's size. other gets only the given positions and is passed as
// null when the row has none.
TEST_P(CompareTuple, OrdersAgainstPrefixThenOther) {
  const CompareCase& c = GetParam();
  ValueCell cell(kStorageString, 0, static_cast<std::int64_t>(c.tuple.size()));
  for (std::size_t i = 0; i < c.tuple.size(); ++i) cell.setTupleIndex(static_cast<int>(i), c.tuple[i]);
  ValueCell other(kStorageString, 0, static_cast<std::int64_t>(c.tuple.size()));
  if (c.other) {
    for (std::size_t i = 0; i < c.other->size(); ++i) other.setTupleIndex(static_cast<int>(i), (*c.other)[i]);
  }
  EXPECT_EQ(cell.compareTuple(c.other ? &other : nullptr, c.prefix), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareTuple, testing::ValuesIn(kCompareCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Positions 0 to 31 are accepted and the stored index is returned; 32 or a negative position
// throws out_of_range.
TEST(TupleIndex, OutsideThe32PositionsIsRefused) {
  ValueCell cell;
  EXPECT_EQ(cell.setTupleIndex(31, 8), 8);
  EXPECT_EQ(cell.tuple[31], 8);
  EXPECT_THROW(cell.setTupleIndex(32, 1), std::out_of_range);
  EXPECT_THROW(cell.setTupleIndex(-1, 1), std::out_of_range);
}

}  // namespace
