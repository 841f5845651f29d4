/*
 * Checks handle_error, which turns an engine call's status into an exception. The fixture makes
 * one engine call fail with an injected code and text, then calls handle_error with a chosen
 * status. Status 1 returns without any query. Any other status reads the engine's last error and
 * throws a VeltoException carrying that code and the text cut to 255 characters. If the last error
 * itself cannot be read, it throws the module's own ZivozIzException instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "api_fixture.h"
#include "module/core/velto_exception.h"

namespace {

using module_core_test::SampleProjectTest;
using rezezez_ado::VeltoException;
using rezezez_ado::ZivozIzException;

// Joins times copies of unit; used to repeat a two-byte UTF-8 letter.
std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// 300 distinct-looking characters, so that a cut at the wrong place shows.
std::string alphabetRun(int length) {
  std::string out;
  // The letters cycle from a to z, so a cut at 255 characters ends on a different letter than a
  // cut at 256 or 300 would.
  for (int i = 0; i < length; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

class HandleError : public SampleProjectTest {
 protected:
  void SetUp() override { open(); }

  // Makes the next engine call fail with the given last error, then makes that call.
  void failOneCall(int code, const std::string& text) {
    // The fault is used up by the AttributeType call, which returns 0, so the last error the
    // engine holds is the injected one.
    hooks->injectFault("VeltoAttributeType", 0, 1, 0, code, text.c_str());
    int type = 0;
    ASSERT_EQ(api->engine_interface->AttributeType(0, &type), 0);
  }
};

TEST_F(HandleError, StatusOneReturnsWithoutAskingTheEngine) {
  failOneCall(5, "pending");
  // Status 1 is success, so the pending error is never read.
  EXPECT_NO_THROW(api->handle_error(1));
  EXPECT_EQ(hooks->callCount("VeltoAPILastErrorW"), 0);
}

struct EngineErrorCase {
  const char* label;
  int status;
  int code;
  // For the non-ASCII cut, 300 two-byte letters make 600 bytes, and the expected message keeps 255
  // letters, which is 510 bytes, so a cut by bytes would split a letter.
  std::string engineText;  // UTF-8, as injected
  std::string what;
};

class HandleErrorMessage : public HandleError, public testing::WithParamInterface<EngineErrorCase> {};

TEST_P(HandleErrorMessage, ThrowsTheEnginesCodeAndText) {
  const EngineErrorCase& c = GetParam();
  failOneCall(c.code, c.engineText);
  try {
    api->handle_error(c.status);
    FAIL() << "no exception";
  } catch (const VeltoException& e) {
    EXPECT_EQ(dynamic_cast<const ZivozIzException*>(&e), nullptr) << "an engine error is no module failure";
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(std::string(e.what()), c.what);
  }
  // The wide-character last-error entry point is called exactly once for each thrown engine error.
  EXPECT_EQ(hooks->callCount("VeltoAPILastErrorW"), 1);
}

// The text is cut at 255 characters (not bytes); the code is written in decimal with its sign.
INSTANTIATE_TEST_SUITE_P(
    Errors, HandleErrorMessage,
    testing::Values(EngineErrorCase{"LongTextCutTo255", 0, -7, alphabetRun(300),
                                    "Error code: -7, message: " + alphabetRun(255)},
                    EngineErrorCase{"TextOf255Kept", 0, 9, alphabetRun(255),
                                    "Error code: 9, message: " + alphabetRun(255)},
                    EngineErrorCase{"LongNonAsciiCutByCharacters", 0, 12, repeat("\xc3\xa9", 300),
                                    "Error code: 12, message: " + repeat("\xc3\xa9", 255)},
                    EngineErrorCase{"NonAsciiSurvives", 0, 42, "\xc3\xa9\xe2\x82\xac",
                                    "Error code: 42, message: \xc3\xa9\xe2\x82\xac"},
                    EngineErrorCase{"EmptyText", 0, 3, "", "Error code: 3, message: "},
                    EngineErrorCase{"LargestCode", 0, 2147483647, "x", "Error code: 2147483647, message: x"},
                    EngineErrorCase{"SmallestCode", 0, -2147483647 - 1, "x",
                                    "Error code: -2147483648, message: x"},
                    EngineErrorCase{"NegativeStatus", -1, 11, "unknown", "Error code: 11, message: unknown"},
                    EngineErrorCase{"StatusTwo", 2, 11, "unknown", "Error code: 11, message: unknown"}),
    [](const testing::TestParamInfo<EngineErrorCase>& info) { return info.param.label; });

TEST_F(HandleError, UnreadableLastErrorIsTheModulesOwnFailure) {
  failOneCall(5, "lost");
  // A second fault makes the engine's last-error query itself fail.
  hooks->injectFault("VeltoAPILastError", 0, 1, 0, 0, "");
  try {
    api->handle_error(0);
    FAIL() << "no exception";
  } catch (const ZivozIzException& e) {
    EXPECT_EQ(e.code(), 100);
    // The bracketed prefix names handle_error, just as the constructor's not-found error carries
    // its own prefix.
    EXPECT_STREQ(e.what(), "[handle_error] Could not get error message");
  }
}

}  // namespace
