#include "module/core/velto_exception.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <type_traits>

namespace {

using rezezez_ado::VeltoException;
using rezezez_ado::ZivozIzException;

// The translator copies them; a handler for the base must also see the module's own failures.
static_assert(std::is_copy_constructible_v<VeltoException> && std::is_copy_constructible_v<ZivozIzException>);
static_assert(std::is_base_of_v<std::exception, VeltoException> &&
              std::is_base_of_v<VeltoException, ZivozIzException>);

// The conversion's own cases (surrogates, values past U+10FFFF) are arrow4cxx's; here only that
// the exception goes through it.
TEST(VeltoException, AWideMessageArrivesInUtf8WithItsCode) {
  const VeltoException e(-7, std::wstring(L"x\u00e9\U0001F600") + wchar_t(0xDC00) + L"y");
  EXPECT_EQ(e.code(), -7);
  EXPECT_EQ(std::string(e.what()), "x\xc3\xa9\xf0\x9f\x98\x80y");
}

// A NUL would end the message for every reader of what(): it is shown, and what follows it stays.
TEST(VeltoException, ANulInTheMessageIsShownAndWhatFollowsIsKept) {
  constexpr char kNarrow[] = "Element 'w\0x' not found in set I\0";
  constexpr wchar_t kWide[] = L"Element 'w\0x' not found in set I\0";
  const std::string expected = "Element 'w\\x00x' not found in set I\\x00";
  const VeltoException narrow(16, std::string(kNarrow, std::size(kNarrow) - 1));
  const VeltoException wide(16, std::wstring(kWide, std::size(kWide) - 1));
  const ZivozIzException own(100, std::string(kNarrow, std::size(kNarrow) - 1));
  for (const VeltoException* e : {&narrow, &wide, static_cast<const VeltoException*>(&own)}) {
    EXPECT_EQ(std::string(e->what()), expected);
    EXPECT_EQ(e->message(), expected);
  }
}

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
