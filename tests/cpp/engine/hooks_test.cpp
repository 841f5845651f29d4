// The test hooks: reset, fault injection, call counts, the argument log, live handles, creation
// flags, walk mode and the value store's size.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Fixture whose setup adds handles for Price and Cities on top of the base fixture, so each test
// starts with at least one live identifier handle.
class HooksTest : public EngineTest {
 protected:
  // The base setup runs first, since handle() works on the project the base fixture holds.
  void SetUp() override {
    EngineTest::SetUp();
    price = handle(L"Price");
    cities = handle(L"Cities");
  }

  int price = 0, cities = 0;
};

// Every kind of state is built up and asserted present first, so each zero after Reset is shown to
// come from Reset and not from an untouched start.
TEST_F(HooksTest, ResetClosesTheProjectAndDropsHandlesFaultsLogsCountsAndWalkMode) {
  (void)procedure(L"Store");
  int node = kCanary;
  // Opening root 48390712 turns walk mode to 1, as the WalkMode check below shows; the node it
  // writes is not used.
  ASSERT_EQ(w.MeOpenRoot(48390712, &node), 1);
  // The arguments are entry point, skip, times, status, code and message; times -1 never runs out,
  // so a later MeRootCount shows whether Reset removed the fault.
  ASSERT_EQ(hooks.InjectFault("VeltoMeRootCount", 0, -1, 0, 99, "stuck"), 1);
  // Leaves an entry in the error list so that ErrorCount has something for Reset to clear.
  ASSERT_EQ(w.ErrorRaise(1, L"raised", L"TEST"), 1);
  int tuple[] = {1, 1};
  Value<wchar_t> value{};
  // The retrieve also adds a line to the log, so LogSize is above zero before Reset.
  ASSERT_EQ(w.ValueRetrieve(price, tuple, &value), 1);
  ASSERT_GT(hooks.LiveHandles(0), 0);
  ASSERT_GT(hooks.CallCount("VeltoIdentifierHandleCreateW"), 0);
  ASSERT_GT(hooks.LogSize(), 0);
  ASSERT_EQ(hooks.WalkMode(), 1);

  hooks.Reset();
  EXPECT_EQ(hooks.LiveHandles(0), 0);
  EXPECT_EQ(hooks.LiveHandles(1), 0);
  EXPECT_EQ(hooks.LiveHandles(2), 0);
  EXPECT_EQ(hooks.CallCount("VeltoIdentifierHandleCreateW"), 0);
  EXPECT_EQ(hooks.LogSize(), 0);
  EXPECT_EQ(hooks.WalkMode(), 0);
  EXPECT_EQ(hooks.ValueStoreBytes(), 0);
  EXPECT_EQ(w.ErrorCount(), 0);
  int roots = kCanary;
  // MeRootCount now fails with 0, and the next check shows the failure is code 2 from the closed
  // project, not the injected code 99.
  EXPECT_EQ(w.MeRootCount(&roots), 0) << "the project is closed";
  EXPECT_EQ(lastError().code, 2) << "no injected fault any more";
  // The fixture's project handle is stale after Reset, so closing it again returns 0.
  EXPECT_EQ(w.ProjectClose(project, 0), 0);

  // The log is on again and the engine works as after loading.
  project = open(contractProjectPath());
  // The reopened project answers again with its three roots.
  EXPECT_EQ(w.MeRootCount(&roots), 1);
  EXPECT_EQ(roots, 3);
  ASSERT_EQ(w.ValueRetrieve(handle(L"Price"), tuple, &value), 1);
  // A size of 1 means only the retrieve was logged; the open and the handle lookup before it add
  // no line, and logging is back on after Reset.
  EXPECT_EQ(hooks.LogSize(), 1);
}

// Each row installs one fault and then makes its call failing.size() times; failing[i] says
// whether call i must see the injected status, code and message or run normally.
TEST_F(HooksTest, InjectedFaultsSkipThenFailTheGivenNumberOfCallsInEveryForm) {
  // Mirrors the InjectFault arguments in their order.
  struct Injection {
    int skip;
    int times;
    // What a faulted call returns in place of its own status.
    int status;
    int code;
    const char* message;
  };
  struct Fault {
    const char* name;
    const char* entryPoint;
    Injection injection;
    std::function<int()> call;  // writes into `out` when it runs for real
    // With skip 1 and times 2, call 0 runs, calls 1 and 2 fail, and calls 3 and 4 run again.
    std::vector<bool> failing;  // per call
  };
  // Reset to the canary before each call: a real run changes it, a faulted call must leave it.
  int out = kCanary;
  wchar_t wideName[32] = {};
  char narrowName[32] = {};
  bool narrow = false;
  // Flips between forms on every call, starting with the narrow one, so five calls go A, W, A, W,
  // A; the skip-1, times-2 fault then hits a W call and an A call, showing that one fault on
  // VeltoAttributeName counts both forms together.
  auto attributeName = [&] {
    narrow = !narrow;  // alternate the forms: one fault covers A and W alike
    if (narrow) {
      Value<char> record{};
      record.string = {32, narrowName};
      const int status = a.AttributeName(price, &record);
      // The first unit of the name stands in for "written"; an empty name leaves the canary.
      out = narrowName[0] != 0 ? narrowName[0] : kCanary;
      return status;
    }
    Value<wchar_t> record{};
    record.string = {32, wideName};
    const int status = w.AttributeName(price, &record);
    out = wideName[0] != 0 ? static_cast<int>(wideName[0]) : kCanary;
    return status;
  };
  const Fault faults[] = {
      {"skip 1, then 2 failures",
       "VeltoAttributeType",
       {1, 2, 0, 555, "injected"},
       [&] { return w.AttributeType(price, &out); },
       {false, true, true, false, false}},
      {"every call",
       "VeltoValueCard",
       {0, -1, 0, 556, "always"},
       [&] { return w.ValueCard(price, &out); },
       {true, true, true, true}},
      {"a status other than 0",
       "VeltoMeRootCount",
       {0, 1, 7, 557, "seven"},
       [&] { return w.MeRootCount(&out); },
       {true, false}},
      {"A and W forms alike",
       "VeltoAttributeName",
       {1, 2, 0, 558, "named"},
       attributeName,
       {false, true, true, false, false}},
  };
  // Rows run in order against the same Price handle, each with a fresh fault.
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Without this, the never-ending fault on ValueCard from the row before would still be in
    // place.
    hooks.ClearFaults();
    const Injection& injection = fault.injection;
    ASSERT_EQ(hooks.InjectFault(fault.entryPoint, injection.skip, injection.times, injection.status,
                                injection.code, injection.message),
              1);
    for (size_t call = 0; call < fault.failing.size(); ++call) {
      SCOPED_TRACE("call " + std::to_string(call));
      out = kCanary;
      // Zeroed so that a name left over from the previous call cannot make `out` look written.
      std::memset(wideName, 0, sizeof wideName);
      std::memset(narrowName, 0, sizeof narrowName);
      const int status = fault.call();
      // Read right after the call, before any other entry point can clear it.
      const LastError error = lastError();
      if (fault.failing[call]) {
        EXPECT_EQ(status, injection.status);
        EXPECT_EQ(error.code, injection.code);
        EXPECT_EQ(error.text, unitsOf(injection.message));
        // The faulted call does not reach the real code, so nothing is written.
        EXPECT_EQ(out, kCanary) << "a faulted call does nothing";
      } else {
        EXPECT_EQ(status, 1);
        // A normal call clears the last error on entry, so success shows code 0.
        EXPECT_EQ(error.code, 0);
        EXPECT_NE(out, kCanary);
      }
    }
  }
  hooks.ClearFaults();
  // ValueCard succeeds again although its row installed a fault with times -1.
  EXPECT_EQ(w.ValueCard(price, &out), 1) << "ClearFaults removes every fault";
  // An unknown entry point name is refused with 0, and a known one accepted with 1.
  EXPECT_EQ(hooks.InjectFault("VeltoNoSuchEntryPoint", 0, 1, 0, 1, "x"), 0);
  EXPECT_EQ(hooks.InjectFault("VeltoValueCard", 0, 1, 0, 1, "x"), 1);
}

// The fault sits on the error getter itself and is tried in the W form, then in the A form.
TEST_F(HooksTest, FaultOnApiLastErrorReturnsItsStatusAndWritesNothing) {
  int type = kCanary;
  // A real failure on handle 0, so there is a recorded error that the faulted getter could have
  // written.
  ASSERT_EQ(w.AttributeType(0, &type), 0);
  // Times 2 covers exactly the two passes of the loop below.
  ASSERT_EQ(hooks.InjectFault("VeltoAPILastError", 0, 2, 0, 9, "no error for you"), 1);
  for (const bool narrow : {false, true}) {
    SCOPED_TRACE(narrow ? "A" : "W");
    int code = kCanary;
    // Both buffers are filled with '#', so any write by either form shows up.
    std::vector<wchar_t> wide(64, L'#');
    std::vector<char> bytes(64, '#');
    // The injected status 0 is returned and code and both buffers stay as they were.
    const int status = narrow ? a.APILastError(&code, bytes.data()) : w.APILastError(&code, wide.data());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(code, kCanary);
    EXPECT_EQ(wide, std::vector<wchar_t>(64, L'#'));
    EXPECT_EQ(bytes, std::vector<char>(64, '#'));
  }
  // The third read finds no fault left and returns status 1 with the error from handle 0 still
  // there, since the getter does not clear it.
  const LastError after = lastError();
  EXPECT_EQ(after.status, 1) << "the fault was used up";
  EXPECT_NE(after.code, 0);
}

// A faulted function that returns a pointer returns nullptr and records the injected code.
TEST_F(HooksTest, FaultOnAPointerResultGivesNull) {
  // Raising an error gives ErrorMessage(0) an entry to return.
  ASSERT_EQ(w.ErrorRaise(2, L"kept", L"CODE"), 1);
  ASSERT_NE(w.ErrorMessage(0), nullptr);
  ASSERT_EQ(hooks.InjectFault("VeltoErrorMessage", 0, 1, 0, 71, "gone"), 1);
  EXPECT_EQ(w.ErrorMessage(0), nullptr);
  const LastError error = lastError();
  EXPECT_EQ(error.code, 71);
  // With times 1 only one call is faulted; the raised error outlives the fault and its message
  // reads back unchanged.
  ASSERT_NE(w.ErrorMessage(0), nullptr);
  EXPECT_EQ(std::wstring(w.ErrorMessage(0)), L"kept");
}

// Counts are kept under the exported names: W and A forms are counted apart, and names without a
// suffix count only their own export.
TEST_F(HooksTest, CallCountsArePerExportedName) {
  // Reset and reopen so that every count starts from zero and the open and the handle lookup are
  // counted exactly once.
  hooks.Reset();
  project = open(contractProjectPath());
  const int h = handle(L"Price");
  wchar_t wide[16] = {};
  char narrow[16] = {};
  Value<wchar_t> wideRecord{};
  wideRecord.string = {16, wide};
  Value<char> narrowRecord{};
  narrowRecord.string = {16, narrow};
  ASSERT_EQ(w.AttributeName(h, &wideRecord), 1);
  ASSERT_EQ(w.AttributeName(h, &wideRecord), 1);
  ASSERT_EQ(a.AttributeName(h, &narrowRecord), 1);
  int type = 0;
  // Fails on handle 0 and is still counted.
  EXPECT_EQ(w.AttributeType(0, &type), 0);
  ASSERT_EQ(hooks.InjectFault("VeltoAttributeType", 0, 1, 0, 5, "x"), 1);
  // The faulted call also adds to the count, bringing VeltoAttributeType to 2.
  EXPECT_EQ(w.AttributeType(h, &type), 0);
  (void)lastError();

  const std::pair<const char*, long long> counts[] = {
      {"VeltoProjectOpenW", 1},   {"VeltoIdentifierHandleCreateW", 1},
      {"VeltoAttributeNameW", 2}, {"VeltoAttributeNameA", 1},
      {"VeltoAttributeName", 0},  // not an export of this build
      {"VeltoAttributeType", 2},  // a failure and a faulted call count too
      {"VeltoAPILastErrorW", 1},  {"VeltoValueCard", 0},
      {"NoSuchName", 0},
  };
  // Names that were never called, or are not exports, report 0.
  for (const auto& [name, expected] : counts) EXPECT_EQ(hooks.CallCount(name), expected) << name;
}

// Each logged call adds one line naming the entry point and its key arguments; the setup calls
// before LogClear do not show up.
TEST_F(HooksTest, TheLogRecordsArgumentsLineByLine) {
  const int score = handle(L"Score");
  const int letters = handle(L"Letters");
  const int rate = handle(L"Rate");
  const int m = addElement(letters, L"m");
  const int p1 = element(handle(L"Products"), L"p1");
  int root = 0;
  ASSERT_EQ(w.MeOpenRoot(0, &root), 1);
  // Clearing here keeps the handle lookups, the element additions and MeOpenRoot out of the
  // expected lines.
  hooks.LogClear();
  ASSERT_EQ(hooks.LogSize(), 0);

  int tuple[] = {m, p1};
  Value<wchar_t> value{};
  value.real = 1.5;
  ASSERT_EQ(w.ValueAssign(score, tuple, &value), 1);
  ASSERT_EQ(w.ValueRetrieve(score, tuple, &value), 1);
  // Fails with a null tuple, and is logged anyway as tuple=null.
  EXPECT_EQ(w.ValueRetrieve(score, nullptr, &value), 0);
  // Rate has dimension 0, so its tuple is logged empty although the array holds a canary.
  int scalar[1] = {kCanary};
  ASSERT_EQ(w.ValueRetrieve(rate, scalar, &value), 1);
  ASSERT_EQ(w.ValueSearch(score, tuple, &value), 1);
  Value<wchar_t> values[3]{};
  values[0].real = 2;
  // Room for three tuples of two elements, matching the count of 3 asked for below.
  int tuples[6] = {};
  ASSERT_EQ(w.ValueAssignMulti(score, 1, tuple, values), 1);
  // Rewinds iteration so NextMulti starts from the first value; the reset itself adds no log line.
  ASSERT_EQ(w.ValueResetHandle(score), 1);
  int count = 3;
  // count is in and out: 3 asked, and the log line shows 1 delivered.
  ASSERT_EQ(w.ValueNextMulti(score, &count, tuples, values), 1);
  int elements[] = {m};
  ASSERT_EQ(w.SetAddElementRecursiveMulti(letters, 1, elements), 1);
  Value<wchar_t> attribute{};
  wchar_t text[64] = {};
  attribute.string = {64, text};
  ASSERT_EQ(w.MeGetAttribute(root, 1, &attribute), 1);
  ASSERT_EQ(w.MeSetAttribute(root, 2, L"changed"), 1);
  ASSERT_EQ(w.AttributeFlagsSet(score, 4), 1);
  ASSERT_EQ(w.APIPassMessage(0, L"text"), 1);

  const std::string s = std::to_string(score);
  // Tuples are logged as their element numbers joined by commas.
  const std::string t = std::to_string(m) + "," + std::to_string(p1);
  const std::vector<std::string> expected = {
      "VeltoValueAssign handle=" + s + " tuple=" + t,
      "VeltoValueRetrieve handle=" + s + " tuple=" + t,
      "VeltoValueRetrieve handle=" + s + " tuple=null",
      "VeltoValueRetrieve handle=" + std::to_string(rate) + " tuple=",
      "VeltoValueSearch handle=" + s + " tuple=" + t,
      "VeltoValueAssignMulti handle=" + s + " count=1",
      "VeltoValueNextMulti handle=" + s + " asked=3 delivered=1",
      "VeltoSetAddElementRecursiveMulti set=" + std::to_string(letters) + " count=1",
      "VeltoMeGetAttribute node=" + std::to_string(root) + " attribute=1",
      "VeltoMeSetAttribute node=" + std::to_string(root) + " attribute=2",
      "VeltoAttributeFlagsSet handle=" + s + " flags=4",
      "VeltoAPIPassMessage code=0 message=\"text\"",
  };
  // Every call adds exactly one line, in call order, with nothing in between.
  EXPECT_EQ(hooks.logLines(), expected);

  // Lines are cut and terminated within the caller's size; the whole size comes back.
  const std::string& first = expected[0];
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // With size 5 the line is cut to 4 characters plus a NUL, and the return is the full length plus
  // one; for this line that is its size plus one.
  EXPECT_EQ(hooks.LogLine(0, buffer, 5), static_cast<int>(first.size()) + 1);
  EXPECT_EQ(std::string(buffer), first.substr(0, 4));
  // Nothing is written beyond the size the caller gave.
  EXPECT_EQ(buffer[5], '#');
  // Indexes past the last line, and negative ones, give -1.
  EXPECT_EQ(hooks.LogLine(static_cast<int>(expected.size()), buffer, 8), -1);
  EXPECT_EQ(hooks.LogLine(-1, buffer, 8), -1);

  // While disabled, calls still run but add no line.
  hooks.LogEnable(0);
  ASSERT_EQ(w.ValueRetrieve(score, tuple, &value), 1);
  EXPECT_EQ(hooks.LogSize(), static_cast<int>(expected.size())) << "a disabled log stays as it was";
  hooks.LogEnable(1);
  ASSERT_EQ(w.ValueRetrieve(score, tuple, &value), 1);
  EXPECT_EQ(hooks.LogSize(), static_cast<int>(expected.size()) + 1);
  hooks.LogClear();
  EXPECT_EQ(hooks.LogSize(), 0);
}

// From the counts: kind 1 is identifier handles, 2 procedure handles, 3 async runs, and 0 their
// total.
TEST_F(HooksTest, LiveHandlesAreCountedPerKind) {
  hooks.Reset();
  project = open(contractProjectPath());
  EXPECT_EQ(hooks.LiveHandles(0), 0);
  const int h = handle(L"Price");
  int domain[2] = {};
  ASSERT_EQ(w.AttributeDeclarationDomain(h, domain), 1);
  int again[2] = {};
  ASSERT_EQ(w.AttributeDeclarationDomain(h, again), 1);
  // Each domain call adds two new identifier handles for Price's two indices instead of handing
  // back the earlier ones.
  EXPECT_NE(domain[0], again[0]) << "every domain call makes new handles";
  const int p = procedure(L"Store");
  int argument = 0;
  ASSERT_EQ(w.ProcedureArgumentHandleCreate(p, 0, &argument), 1);

  // These exports are looked up by name in the library, since the wrapper `w` has no member for
  // them.
  const auto asyncCreate = lib.fn<int(int, int*, Value<wchar_t>*, int*)>("VeltoProcedureAsyncRunCreateW");
  const auto asyncDelete = lib.fn<int(int)>("VeltoProcedureAsyncRunDelete");
  // Only the first argument is given, as a real; word 0 marks the others as not given.
  int types[5] = {1, 0, 0, 0, 0};
  Value<wchar_t> values[5]{};
  int request = 0;
  ASSERT_EQ(asyncCreate(p, types, values, &request), 1);

  // Identifiers: Price 1, two domain calls of 2 each, and 1 argument handle, 6 in all; with one
  // procedure and one run the total is 8.
  EXPECT_EQ(hooks.LiveHandles(1), 6);
  EXPECT_EQ(hooks.LiveHandles(2), 1);
  EXPECT_EQ(hooks.LiveHandles(3), 1);
  EXPECT_EQ(hooks.LiveHandles(0), 8);

  ASSERT_EQ(w.IdentifierHandleDelete(domain[0]), 1);
  ASSERT_EQ(w.IdentifierHandleDelete(argument), 1);
  ASSERT_EQ(asyncDelete(request), 1);
  // Deleting one domain handle and the argument handle leaves 6 - 2 = 4.
  EXPECT_EQ(hooks.LiveHandles(1), 4);
  EXPECT_EQ(hooks.LiveHandles(3), 0);
  ASSERT_EQ(w.ProcedureHandleDelete(p), 1);
  EXPECT_EQ(hooks.LiveHandles(2), 0);
  // Only the four identifier handles remain, so the total equals the identifier count.
  EXPECT_EQ(hooks.LiveHandles(0), 4);

  // Handles die with their project.
  ASSERT_EQ(w.ProjectClose(project, 0), 1);
  // Closing the project drops the rest without any explicit delete.
  EXPECT_EQ(hooks.LiveHandles(0), 0);
}

TEST_F(HooksTest, HandleFlagsAreTheCreationFlags) {
  // 0x10 | 0x48 is 88; each value, 0 included, must come back exactly as given at creation.
  for (const int flags : {72, 8264, 0x10 | 0x48, 0}) {
    SCOPED_TRACE(flags);
    const int h = handle(L"Price", flags);
    int recorded = kCanary;
    ASSERT_EQ(hooks.HandleFlags(h, &recorded), 1);
    EXPECT_EQ(recorded, flags);
    ASSERT_EQ(w.IdentifierHandleDelete(h), 1);
    recorded = kCanary;
    // A deleted handle is unknown: 0 is returned and the output stays at the canary.
    EXPECT_EQ(hooks.HandleFlags(h, &recorded), 0);
    EXPECT_EQ(recorded, kCanary);
  }
  // Handle 0 fails with 0 before the null output is touched.
  EXPECT_EQ(hooks.HandleFlags(0, nullptr), 0);
}

// Each root number is opened twice in a row, so a repeated open keeps the mode instead of toggling
// it.
TEST_F(HooksTest, WalkModeFollowsTheTwoMagicRoots) {
  const std::pair<int, int> switches[] = {{48390712, 1}, {48390712, 1}, {48390756, 0}, {48390756, 0}};
  for (const auto& [root, mode] : switches) {
    SCOPED_TRACE(root);
    int node = kCanary;
    EXPECT_EQ(w.MeOpenRoot(root, &node), 1);
    // These root numbers write node 0.
    EXPECT_EQ(node, 0);
    EXPECT_EQ(hooks.WalkMode(), mode);
  }
}

// The byte count grows with stored values and drops to zero when the project closes.
TEST_F(HooksTest, ValueStoreBytesFollowTheStoredValues) {
  const long long initial = hooks.ValueStoreBytes();
  EXPECT_GT(initial, 0) << "the project holds initial data";
  const int score = handle(L"Score");
  const int letters = handle(L"Letters");
  const int p1 = element(handle(L"Products"), L"p1");
  for (int i = 0; i < 1000; ++i) {
    // A new Letters element on each pass gives 1000 distinct tuples, so every assignment adds a
    // value instead of overwriting one.
    int tuple[] = {addElement(letters, L"e" + std::to_wstring(i)), p1};
    Value<wchar_t> value{};
    value.real = i + 1;
    ASSERT_EQ(w.ValueAssign(score, tuple, &value), 1);
  }
  const long long filled = hooks.ValueStoreBytes();
  // 1000 values of 8 bytes each give at least 8000 bytes more than at the start.
  EXPECT_GE(filled, initial + 1000 * 8) << "at least the doubles themselves";
  ASSERT_EQ(w.ProjectClose(project, 0), 1);
  // Closing the project frees the whole store.
  EXPECT_EQ(hooks.ValueStoreBytes(), 0);
}

TEST_F(HooksTest, ReadBackShowsStoredValuesInTupleOrder) {
  const int score = handle(L"Score");
  const int letters = handle(L"Letters");
  const int p1 = element(handle(L"Products"), L"p1");
  // Created out of label order: rows follow element numbers.
  for (const auto& [label, value] : {std::pair{L"zz", 2.5}, std::pair{L"aa", -1.0}}) {
    int tuple[] = {addElement(letters, label), p1};
    Value<wchar_t> record{};
    record.real = value;
    ASSERT_EQ(w.ValueAssign(score, tuple, &record), 1);
  }
  char buffer[64];
  // Each row is the labels of the tuple, '=' and the value in short form (-1.0 prints as -1); the
  // 19 characters plus a NUL give 20.
  const int needed = hooks.ReadBack("Score", buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), "zz,p1=2.5\naa,p1=-1\n");
  EXPECT_EQ(needed, static_cast<int>(std::strlen(buffer)) + 1);

  char small[5];
  // A 5-byte buffer holds 4 characters and the NUL, and the return is still the full 20.
  EXPECT_EQ(hooks.ReadBack("Score", small, sizeof small), needed) << "cut, the whole size reported";
  EXPECT_EQ(std::string(small), "zz,p");
  // Unknown names and a null name both give -1.
  EXPECT_EQ(hooks.ReadBack("NoSuchIdentifier", buffer, sizeof buffer), -1);
  EXPECT_EQ(hooks.ReadBack(nullptr, buffer, sizeof buffer), -1);
}

}  // namespace
}  // namespace enginetest
