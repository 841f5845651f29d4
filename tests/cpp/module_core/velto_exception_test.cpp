#include "module/core/velto_exception.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

using rezezez_ado::VeltoException;
using rezezez_ado::ZivozIzException;

// The translator copies them; a handler for the base must also see the module's own failures.
static_assert(std::is_copy_constructible_v<VeltoException> && std::is_copy_constructible_v<ZivozIzException>);
static_assert(std::is_base_of_v<std::exception, VeltoException> &&
              std::is_base_of_v<VeltoException, ZivozIzException>);

struct WideCase {
  const char* label;
  std::wstring message;
  std::string utf8;
};

class WideMessage : public testing::TestWithParam<WideCase> {};

TEST_P(WideMessage, ConvertsToUtf8AndKeepsTheCode) {
  const WideCase& c = GetParam();
  if (sizeof(wchar_t) == 2 && c.message.find(wchar_t(0)) != std::wstring::npos) {
    GTEST_SKIP() << "a value past U+10FFFF does not fit a 16-bit wchar_t";
  }
  const VeltoException e(-7, c.message);
  EXPECT_EQ(e.code(), -7);
  EXPECT_EQ(std::string(e.what()), c.utf8);
}

// wchar_t holds code points here: a lone surrogate or a value past U+10FFFF is not a
// character, and is dropped without losing what surrounds it.
INSTANTIATE_TEST_SUITE_P(
    Texts, WideMessage,
    testing::Values(WideCase{"Empty", L"", ""}, WideCase{"Ascii", L"Error code: 3", "Error code: 3"},
                    WideCase{"TwoAndThreeByteCharacters", L"\u00e9\u20ac", "\xc3\xa9\xe2\x82\xac"},
                    WideCase{"OutsideTheBasicPlane", L"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
                    WideCase{"LoneHighSurrogateDropped", {L'a', wchar_t(0xD800), L'b'}, "ab"},
                    WideCase{"LoneLowSurrogateDropped", {wchar_t(0xDFFF), L'\u00e9'}, "\xc3\xa9"},
                    WideCase{"BeyondUnicodeDropped", {L'a', wchar_t(0x110000), L'b'}, "ab"}),
    [](const testing::TestParamInfo<WideCase>& info) { return info.param.label; });

TEST(ZivozIzException, IsCaughtAsVeltoExceptionWithItsCodeAndText) {
  try {
    throw ZivozIzException(100, "[VeltoAPI] Engine library not found");
  } catch (const VeltoException& e) {
    EXPECT_EQ(e.code(), 100);
    EXPECT_STREQ(e.what(), "[VeltoAPI] Engine library not found");
    EXPECT_NE(dynamic_cast<const ZivozIzException*>(&e), nullptr);
  }
}

}  // namespace
