// The last error: per thread, cleared on entry, bounded, and empty when nothing was recorded.
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Fixture that resolves Price after the base setup, for the calls that must succeed.
class LastErrorTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    price = handle(L"Price");
  }

  // A failure with code 10 on the calling thread.
  void failWithBadHandle() {
    // A handle of 0 is refused; the canary only stands as the output that must not be needed.
    int type = kCanary;
    ASSERT_EQ(w.AttributeType(0, &type), 0);
  }

  int price = 0;
};

// Status 1 with code 0 is the answer when nothing was recorded, and the text is cut at its first
// unit.
TEST_F(LastErrorTest, NothingRecordedGivesStatusOneCodeZeroAndAnEmptyText) {
  // A fresh thread has recorded nothing, in either form.
  std::thread([this] {
    std::vector<wchar_t> wide(64, L'#');
    int code = kCanary;
    EXPECT_EQ(w.APILastError(&code, wide.data()), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(wide[0], L'\0');
    std::vector<char> narrow(64, '#');
    code = kCanary;
    EXPECT_EQ(a.APILastError(&code, narrow.data()), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(narrow[0], '\0');
  }).join();
}

// One failure on each thread, each read back on its own thread.
TEST_F(LastErrorTest, EachThreadKeepsItsOwnLastError) {
  failWithBadHandle();
  LastError other{};
  LastError otherBefore{};
  std::thread([&] {
    // Read before the second thread fails, showing that this thread starts with code 0.
    otherBefore = lastError();
    int handleOut = kCanary;
    // An unknown name fails with code 11, and the text names the identifier.
    EXPECT_EQ(w.IdentifierHandleCreate(L"Nowhere", nullptr, nullptr, 72, &handleOut), 0);
    other = lastError();
  }).join();
  EXPECT_EQ(otherBefore.code, 0) << "another thread's failure leaked in";
  EXPECT_EQ(other.code, 11);
  EXPECT_NE(other.text.find(L"Nowhere"), std::wstring::npos) << utf8(other.text);
  const LastError mine = lastError();
  EXPECT_EQ(mine.code, 10) << "the other thread's failure replaced this thread's";
}

// Each row first records a code 10 failure, then makes its call; rows marked as clearing must
// leave status 1, code 0 and no text, while the getters must leave the code 10 failure in place.
TEST_F(LastErrorTest, EveryEntryPointButTheErrorGettersClearsItOnEntry) {
  struct Call {
    const char* name;
    bool clears;
    std::function<void()> run;
  };
  int out = 0;
  const Call calls[] = {
      {"a succeeding AttributeType", true, [&] { EXPECT_EQ(w.AttributeType(price, &out), 1); }},
      {"a succeeding ValueCard", true, [&] { EXPECT_EQ(w.ValueCard(price, &out), 1); }},
      {"MeRootCount", true, [&] { EXPECT_EQ(w.MeRootCount(&out), 1); }},
      {"SetIsCalendar returning 0", true, [&] { EXPECT_EQ(w.SetIsCalendar(price), 0); }},
      {"ErrorRaise", true, [&] { EXPECT_EQ(w.ErrorRaise(1, L"raised", L"TEST"), 1); }},
      {"ErrorCount", false, [&] { (void)w.ErrorCount(); }},
      {"ErrorMessage", false, [&] { (void)w.ErrorMessage(0); }},
      {"ErrorSeverity", false, [&] { (void)w.ErrorSeverity(0); }},
      {"APILastError", false, [&] { (void)lastError(); }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    failWithBadHandle();
    call.run();
    const LastError after = lastError();
    EXPECT_EQ(after.status, 1);
    if (call.clears) {
      EXPECT_EQ(after.code, 0);
      EXPECT_EQ(after.text, L"");
    } else {
      EXPECT_EQ(after.code, 10);
      EXPECT_FALSE(after.text.empty());
    }
  }
  // A new failure replaces the previous one.
  failWithBadHandle();
  int created = kCanary;
  ASSERT_EQ(w.IdentifierHandleCreate(L"Nowhere", nullptr, nullptr, 72, &created), 0);
  EXPECT_EQ(lastError().code, 11);
}

// Each row fails once and then reads the message in both forms; a message longer than 1023 units
// is cut to 1023.
TEST_F(LastErrorTest, MessagesAreCappedAt1023Units) {
  struct LongFailure {
    const char* name;
    std::wstring expectedStart;
    std::function<int()> fail;
  };
  const std::string injectedAscii(3000, 'x');
  std::string injectedUtf8;
  for (int i = 0; i < 2000; ++i) injectedUtf8 += "\xC3\xBC";  // U+00FC, two bytes each
  // 3000 units, far past the cap, so the engine's own message has to be cut.
  const std::wstring longName(3000, L'n');
  const LongFailure failures[] = {
      {"an injected ASCII message", std::wstring(1023, L'x'),
       [&] {
         EXPECT_EQ(hooks.InjectFault("VeltoAttributeType", 0, 1, 0, 61, injectedAscii.c_str()), 1);
         int type = 0;
         return w.AttributeType(price, &type);
       }},
      {"an injected UTF-8 message counted in units", std::wstring(1023, L'\u00FC'),
       [&] {
         EXPECT_EQ(hooks.InjectFault("VeltoAttributeType", 0, 1, 0, 62, injectedUtf8.c_str()), 1);
         int type = 0;
         return w.AttributeType(price, &type);
       }},
      {"the engine's own message naming a long identifier", L"",
       [&] {
         int created = 0;
         return w.IdentifierHandleCreate(longName.c_str(), nullptr, nullptr, 72, &created);
       }},
  };
  for (const LongFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    ASSERT_EQ(failure.fail(), 0);
    // Filled with '#', so both the terminator and anything written after it can be seen.
    std::vector<wchar_t> wide(4096, L'#');
    int code = 0;
    ASSERT_EQ(w.APILastError(&code, wide.data()), 1);
    EXPECT_NE(code, 0);
    const auto end = std::find(wide.begin(), wide.end(), L'\0');
    ASSERT_NE(end, wide.end());
    const std::wstring text(wide.begin(), end);
    if (failure.expectedStart.empty()) {
      EXPECT_LE(text.size(), 1023U);
      EXPECT_NE(text.find(std::wstring(100, L'n')), std::wstring::npos) << "the message names the identifier";
    } else {
      EXPECT_EQ(text, failure.expectedStart);
    }
    // Only the text and its terminator are written, nothing after them.
    EXPECT_TRUE(std::all_of(end + 1, wide.end(), [](wchar_t unit) { return unit == L'#'; }))
        << "written after the terminator";

    std::vector<char> narrow(4096, '#');
    ASSERT_EQ(a.APILastError(&code, narrow.data()), 1);
    const auto narrowEnd = std::find(narrow.begin(), narrow.end(), '\0');
    ASSERT_NE(narrowEnd, narrow.end());
    // The narrow text has as many characters as the wide one has units, 1023 in the first two
    // rows.
    EXPECT_EQ(narrowEnd - narrow.begin(), end - wide.begin()) << "the narrow form counts the same units";
  }
}

}  // namespace
}  // namespace enginetest
