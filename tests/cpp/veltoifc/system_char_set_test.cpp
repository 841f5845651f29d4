/*
 * Tests how the process's character set is worked out: taking the character set from a locale
 * name, looking up code-page names in a table, choosing between the locale and the ANSI code page,
 * and narrowing wide strings through the current locale. Tests that change LC_CTYPE or the
 * code-page override derive from CharSetEnvironment, which saves the locale in SetUp and restores
 * it, and clears the override, in TearDown. Without it, one test's settings would leak into the
 * next.
 */
#include "veltoifc/common/system_char_set.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "veltoifc/common/char_set_converter.h"
#include "veltoifc/common/code_pages.h"
#include "veltoifc/common/platform.h"

namespace {

namespace platform = veltoifc_Common::platform;
using veltoifc_Common::CharSetConverter;
using veltoifc_Common::codePageNames;
using veltoifc_Common::findCodePageName;
using veltoifc_Common::getCodePageCharSet;
using veltoifc_Common::getSystemCharSet;
using veltoifc_Common::parseLocaleCharSet;
using veltoifc_Common::toNarrowString;

// Outputs are preset to this value so a call that reports false can be checked to have left its
// output untouched.
constexpr const char* kUnchanged = "unchanged";

// Test names for table rows without a name of their own.
template <typename Row>
std::string rowName(const testing::TestParamInfo<Row>& info) {
  // Rows are named by their index, because names must be unique and a locale or code page is not
  // always usable as one.
  return "Row" + std::to_string(info.index);
}

// Sets LC_CTYPE and the code page for one test and puts both back afterwards.
class CharSetEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // Passing null only queries the locale; a null answer falls back to "C" so TearDown always has
    // a name to restore.
    savedLocale_ = current == nullptr ? "C" : current;
  }
  void TearDown() override {
    std::setlocale(LC_CTYPE, savedLocale_.c_str());
    // Clearing the override lets later tests see the platform's own code page again.
    platform::setAnsiCodePageOverride(std::nullopt);
  }
  static void setCharacterLocale(const char* locale) {
    // A locale the system lacks fails the test, and the message names that locale.
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
  }

 private:
  std::string savedLocale_;
};

// ---- the character set part of a locale name ----

struct LocaleCase {
  const char* locale;
  bool found;
  const char* name;
};

class ParseLocaleCharSet : public testing::TestWithParam<LocaleCase> {};

TEST_P(ParseLocaleCharSet, TakesTheTextAfterTheFirstDot) {
  const LocaleCase& c = GetParam();
  std::string name = kUnchanged;
  EXPECT_EQ(parseLocaleCharSet(c.locale, name), c.found);
  EXPECT_EQ(name, c.name);
}

// Only the first dot splits, so "a.b.c" gives "b.c". An "@" followed by a modifier ends the name,
// but a trailing "@" with nothing after it is kept. A dot with nothing after it, no dot at all, an
// empty string and null all report false.
INSTANTIATE_TEST_SUITE_P(Rows, ParseLocaleCharSet,
                         testing::Values(LocaleCase{"English_United States.1252", true, "1252"},
                                         LocaleCase{"de_DE.UTF-8@euro", true, "UTF-8"},
                                         LocaleCase{"de_DE.UTF-8@", true, "UTF-8@"},  // nothing after "@"
                                         LocaleCase{"C.UTF-8", true, "UTF-8"},
                                         LocaleCase{"a.b.c", true, "b.c"}, LocaleCase{"C", false, kUnchanged},
                                         LocaleCase{"en_US.", false, kUnchanged},
                                         LocaleCase{"", false, kUnchanged},
                                         LocaleCase{nullptr, false, kUnchanged}),
                         rowName<LocaleCase>);

// ---- the code-page table ----

struct CodePageCase {
  int codePage;
  const char* name;  // null: not in the table
};

class FindCodePageName : public testing::TestWithParam<CodePageCase> {};

// When no row is expected, the returned name is streamed only if the lookup wrongly found one.
TEST_P(FindCodePageName, FindsExactRowsOnly) {
  const CodePageCase& c = GetParam();
  const char* found = findCodePageName(c.codePage);
  if (c.name == nullptr) {
    EXPECT_EQ(found, nullptr) << found;
  } else {
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, c.name);
  }
}

// 936 and 52936 both give GB2312, so names need not be unique. 38 falls just after the first row
// (37), and 1259 falls between rows.
INSTANTIATE_TEST_SUITE_P(Rows, FindCodePageName,
                         testing::Values(CodePageCase{37, "IBM037"}, CodePageCase{1200, "UTF-16LE"},
                                         CodePageCase{1252, "WINDOWS-1252"}, CodePageCase{20127, "US-ASCII"},
                                         CodePageCase{65001, "UTF8"}, CodePageCase{936, "GB2312"},
                                         CodePageCase{52936, "GB2312"}, CodePageCase{51932, "EUC-JP"},
                                         CodePageCase{38598, "ISO-8859-8:1998"},
                                         // Before the first row, between rows, after the last one.
                                         CodePageCase{1, nullptr}, CodePageCase{0, nullptr},
                                         CodePageCase{-1, nullptr}, CodePageCase{38, nullptr},
                                         CodePageCase{1259, nullptr}, CodePageCase{65002, nullptr}),
                         rowName<CodePageCase>);

TEST(CodePageNames, EveryRowIsFoundByItsCodePage) {
  // These pin the first and last rows (37 and 65001), which puts 1, 0, -1 and 65002 outside the
  // table.
  EXPECT_EQ(codePageNames.front().codePage, 37u);
  EXPECT_EQ(codePageNames.back().codePage, 65001u);
  for (const auto& row : codePageNames) {
    SCOPED_TRACE(row.codePage);
    // Every row must be reachable by its own code page, including those that share a name with
    // another row.
    EXPECT_EQ(findCodePageName(static_cast<int>(row.codePage)), row.name);
  }
}

// ---- the process's character set ----

TEST_F(CharSetEnvironment, CodePageOverrideDecidesTheAnsiCodePage) {
  // With the override set, ansiCodePage reports it whatever the platform says. Code page 1 has no
  // row, so getCodePageCharSet then fails and keeps the preset name.
  platform::setAnsiCodePageOverride(1252u);
  EXPECT_EQ(platform::ansiCodePage(), 1252u);
  std::string name = kUnchanged;
  EXPECT_TRUE(getCodePageCharSet(name));
  EXPECT_EQ(name, "WINDOWS-1252");

  platform::setAnsiCodePageOverride(1u);
  name = kUnchanged;
  EXPECT_FALSE(getCodePageCharSet(name));
  EXPECT_EQ(name, kUnchanged);
}

struct SystemCase {
  const char* name;
  const char* locale;
  unsigned codePage;
  bool found;
  const char* charSet;
};

// Combining the fixture with the parameter interface gives every row the same locale save and
// restore.
class SystemCharSet : public CharSetEnvironment, public testing::WithParamInterface<SystemCase> {};

TEST_P(SystemCharSet, LocaleFirstThenCodePage) {
  const SystemCase& c = GetParam();
  setCharacterLocale(c.locale);
  platform::setAnsiCodePageOverride(c.codePage);
  std::string name = kUnchanged;
  // A locale naming a character set wins over the code page ("C.UTF-8" with 1252 gives UTF-8). A
  // bare "C" falls back to the code page, and a code page of 0 or one without a row reports false.
  EXPECT_EQ(getSystemCharSet(name), c.found);
  EXPECT_EQ(name, c.charSet);
  // Asking never changes the locale.
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), c.locale);
}

INSTANTIATE_TEST_SUITE_P(Rows, SystemCharSet,
                         testing::Values(SystemCase{"CodePageUnderC", "C", 1252, true, "WINDOWS-1252"},
                                         SystemCase{"LocaleBeforeCodePage", "C.UTF-8", 1252, true, "UTF-8"},
                                         SystemCase{"LocaleWithoutCodePage", "C.UTF-8", 1, true, "UTF-8"},
                                         SystemCase{"UnknownCodePageUnderC", "C", 1, false, kUnchanged},
                                         SystemCase{"NoCodePageUnderC", "C", 0, false, kUnchanged}),
                         [](const testing::TestParamInfo<SystemCase>& info) {
                           return std::string(info.param.name);
                         });

#ifndef _WIN32
// Without an override, Linux takes the code page from the environment's locale, not the process's.
struct EnvironmentCase {
  const char* lcAll;
  unsigned codePage;
};

class EnvironmentCodePage : public CharSetEnvironment, public testing::WithParamInterface<EnvironmentCase> {
 protected:
  void SetUp() override {
    CharSetEnvironment::SetUp();
    // Whether LC_ALL existed is kept apart from its value, so an unset variable is unset again
    // instead of being set to empty.
    if (const char* value = std::getenv("LC_ALL")) savedLcAll_ = value;
  }
  void TearDown() override {
    if (savedLcAll_) {
      setenv("LC_ALL", savedLcAll_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    CharSetEnvironment::TearDown();
  }

 private:
  std::optional<std::string> savedLcAll_;
};

TEST_P(EnvironmentCodePage, MapsTheEnvironmentsCharacterSet) {
  const EnvironmentCase& c = GetParam();
  setCharacterLocale("C");  // the process's own locale plays no part
  ASSERT_EQ(setenv("LC_ALL", c.lcAll, 1), 0);
  // Setting and then clearing an override makes the lookup run in the cleared state, so the code
  // page comes from LC_ALL.
  platform::setAnsiCodePageOverride(4242u);
  platform::setAnsiCodePageOverride(std::nullopt);
  EXPECT_EQ(platform::ansiCodePage(), c.codePage);
}

// UTF-8 maps to 65001, "C" and "POSIX" map to 20127, and a character set with no row gives 0.
INSTANTIATE_TEST_SUITE_P(Rows, EnvironmentCodePage,
                         testing::Values(EnvironmentCase{"C.UTF-8", 65001}, EnvironmentCase{"C", 20127},
                                         EnvironmentCase{"POSIX", 20127},
                                         EnvironmentCase{"xx_NOWHERE.NO-SUCH-SET", 0}),
                         rowName<EnvironmentCase>);
#endif

// ---- wide names to narrow ----

TEST_F(CharSetEnvironment, ToNarrowStringSizesItsOutputFromTheConversion) {
  // Under UTF-8, U+00E9 becomes the two bytes C3 A9 and the euro sign three bytes, so the output
  // length cannot be taken from the wide character count.
  setCharacterLocale("C.UTF-8");
  EXPECT_EQ(toNarrowString(L"\u00E9a"),
            "\xC3\xA9"
            "a");
  EXPECT_EQ(toNarrowString(L"\u20AC"), "\xE2\x82\xAC");
  EXPECT_EQ(toNarrowString(L""), "");
  // A null pointer is treated like an empty string.
  EXPECT_EQ(toNarrowString(nullptr), "");
}

TEST_F(CharSetEnvironment, ToNarrowStringRefusesWhatTheLocaleCannotWrite) {
  setCharacterLocale("C");
  // Plain ASCII still narrows under "C", but U+00E9 cannot be written, so the conversion throws
  // with EILSEQ. The ADD_FAILURE line is reached only if nothing is thrown.
  EXPECT_EQ(toNarrowString(L"UTF8"), "UTF8");
  try {
    toNarrowString(L"caf\u00E9");
    ADD_FAILURE() << "no exception";
  } catch (const CharSetConverter::SystemException& error) {
    EXPECT_EQ(error.errorNumber(), EILSEQ);
  }
  // The wide open narrows its names the same way.
  CharSetConverter converter("UTF8", "UTF16LE");
  EXPECT_THROW(converter.open(L"UTF8", L"caf\u00E9"), CharSetConverter::SystemException);
  // A failed open leaves the converter closed.
  EXPECT_FALSE(converter.isOpen());
}

}  // namespace
