/*
 * Tests the wide binding's slot algorithms with no engine loaded. Each test builds an
 * EngineBinding over a library path that cannot load, puts a plain fake function into one
 * entry-point cache slot, and checks what the binding passes in and writes back. The fakes record
 * their inputs in file-level globals that each test resets before use. Parameterised suites cover
 * three areas: the last-error copy into caller buffers of varying length, the refusal of argument
 * type 4 in procedureRun before any engine lookup, and the bounded copy helpers between caller
 * side and engine side.
 */
#include "veltoifc/interface/slot_algorithms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltoifc/interface/engine_binding.h"
#include "veltoifc/interface/method_not_supported.h"

namespace {

using veltoifc_2_21::copyFromEngineSide;
using veltoifc_2_21::copyToEngineSide;
using veltoifc_2_21::EngineBinding;
using veltoifc_2_21::EngineValueT;
using veltoifc_2_21::EntryForm;
using veltoifc_2_21::entryPointRow;
using Wide314 = EngineBinding<EntryForm::W, wchar_t>;

// A path that cannot load, so every entry point is absent until seed fills its cache slot; an
// unseeded call throws, as ApiLastErrorUnbound checks.
constexpr const char* kMissingEngine = "/nonexistent/dir/libvelto3.dll";
// Fill value for guard and spare units; any unit still holding it was never written.
constexpr wchar_t kCanary = L'#';
// Units of canary placed in front of the caller's buffer, so a write before its start is caught.
constexpr std::size_t kGuard = 4;
// The engine's error buffer is 4096 units by its contract; pinned here, not taken from the code under test.
constexpr std::size_t kLastErrorBufferUnits = 4096;

// Puts a fake entry point into a binding's cache, as if the engine had exported it.
template <class Function>
void seed(Wide314& binding, int slot, Function* fake) {
  // Looks up the cache index of the slot's row and stores the function pointer there, so the
  // binding finds it as if it had been resolved from the library; the slot number must be the one
  // the tested method reads.
  binding.entryPointCache[static_cast<std::size_t>(entryPointRow(slot).cacheEntry)].store(
      reinterpret_cast<void*>(fake));
}

// Cycles through the 26 lowercase letters so a cut at any point shows; 28 units, for example, end
// in "...zab".
std::wstring testMessage(std::size_t units) {
  std::wstring text;
  for (std::size_t i = 0; i < units; ++i) text.push_back(static_cast<wchar_t>(L'a' + i % 26));
  return text;
}

// ---- APILastError -------------------------------------------------------------------------------

struct FakeLastError {
  // Text the fake writes, followed by a terminator unless unterminated is set.
  std::wstring message;
  bool unterminated = false;  // fill the whole buffer without a terminator
  // The call count and the buffer pointer the fake received let the test tell whether the caller's
  // own buffer was handed to the engine.
  int calls = 0;
  wchar_t* bufferSeen = nullptr;
};
// Shared by the fake entry point and the test; each parameterised run reassigns it whole.
FakeLastError fakeLastError;

// Sets the code to 42, writes the message with no length limit, and returns 3.
int fakeLastErrorEntry(int* code, wchar_t* buffer) {
  ++fakeLastError.calls;
  fakeLastError.bufferSeen = buffer;
  *code = 42;
  if (fakeLastError.unterminated) {
    // Fills all 4096 units with no terminator, so the binding must bound what it copies by the
    // engine buffer size rather than by a terminator.
    std::fill_n(buffer, kLastErrorBufferUnits, L'x');
  } else {
    std::copy(fakeLastError.message.begin(), fakeLastError.message.end(), buffer);
    // The terminator goes right after the message, so the buffer needs message.size() + 1 units.
    buffer[fakeLastError.message.size()] = L'\0';
  }
  return 3;  // not 1, to show the engine's result is passed on as it is
}

// One row per caller buffer length: expect textUnits of the message, then zeros up to zeroUntil,
// then untouched canary.
struct LastErrorCase {
  const char* label;
  int bufferLength;
  std::size_t messageUnits;
  bool unterminated;
  std::size_t textUnits;  // leading units that hold the message
  std::size_t zeroUntil;  // then zeros up to here; the canary after that
};

class ApiLastError : public testing::TestWithParam<LastErrorCase> {};

TEST_P(ApiLastError, CopiesIntoTheCallersBuffer) {
  const LastErrorCase& c = GetParam();
  fakeLastError = FakeLastError{testMessage(c.messageUnits), c.unterminated};
  // Nothing loads, so only the seeded slot can be called.
  Wide314 binding(kMissingEngine, nullptr);
  seed(binding, 76, &fakeLastErrorEntry);

  // Guard units before the caller's buffer catch a write in front of it.
  std::vector<wchar_t> guarded(kGuard + kLastErrorBufferUnits + 1000, kCanary);
  // The caller's buffer starts after the guard and reaches past the largest tested length, so an
  // overrun lands on canary units that the loop below checks.
  wchar_t* caller = guarded.data() + kGuard;
  int code = 0;
  // The engine's result 3 and its code 42 must both come back unchanged.
  EXPECT_EQ(binding.apiLastError(&code, caller, c.bufferLength), 3);
  EXPECT_EQ(code, 42);
  // The engine is called exactly once, even for lengths that copy nothing back.
  EXPECT_EQ(fakeLastError.calls, 1);
  // Only length -1 passes the caller's buffer straight to the engine; every other length makes the
  // engine write elsewhere, and the result is copied afterwards.
  EXPECT_EQ(fakeLastError.bufferSeen == caller, c.bufferLength == -1);

  // In the unterminated case the engine wrote 4096 'x' units, so those are what is expected, not
  // the empty message.
  const std::wstring sent =
      c.unterminated ? std::wstring(kLastErrorBufferUnits, L'x') : fakeLastError.message;
  EXPECT_EQ(std::wstring(guarded.data(), kGuard), std::wstring(kGuard, kCanary));
  for (std::size_t i = 0; i + kGuard < guarded.size(); ++i) {
    // For LongMessageIsCut (length 256, 300-unit message), units 0 to 254 hold the message, unit
    // 255 is the terminator, and canary starts at 256.
    const wchar_t expected = i < c.textUnits ? sent[i] : i < c.zeroUntil ? L'\0' : kCanary;
    if (caller[i] != expected) {
      // Reports only the first differing unit, to keep failure output short.
      ADD_FAILURE() << "unit " << i << " is " << static_cast<int>(caller[i]) << ", expected "
                    << static_cast<int>(expected);
      break;
    }
  }
}

// 256 cuts a 300-unit message to 255 units and a terminator. A 10-unit message in 256 is
// zero-filled to the end. Length 1 writes only a terminator. 0 and -2 write nothing. With -1 the
// engine writes directly, so only the message and its terminator appear. A length 500 past the
// engine buffer, with unterminated engine text, gives 4095 units and zeros through unit 4595.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ApiLastError,
    testing::Values(LastErrorCase{"LongMessageIsCut", 256, 300, false, 255, 256},
                    LastErrorCase{"ShortMessageIsZeroFilled", 256, 10, false, 10, 256},
                    LastErrorCase{"LengthOneWritesOnlyTheTerminator", 1, 300, false, 0, 1},
                    LastErrorCase{"LengthZeroWritesNothing", 0, 10, false, 0, 0},
                    LastErrorCase{"LengthBelowMinusOneWritesNothing", -2, 10, false, 0, 0},
                    LastErrorCase{"MinusOneHandsTheBufferToTheEngine", -1, 10, false, 10, 11},
                    LastErrorCase{"UnterminatedEngineBufferStaysBounded",
                                  static_cast<int>(kLastErrorBufferUnits) + 500, 0, true,
                                  kLastErrorBufferUnits - 1, kLastErrorBufferUnits + 500}),
    [](const testing::TestParamInfo<LastErrorCase>& info) { return info.param.label; });

// With no slot seeded the call throws, and the message names the wide export the binding looked
// for.
TEST(ApiLastErrorUnbound, ThrowsNamingTheBoundName) {
  Wide314 binding(kMissingEngine, nullptr);
  wchar_t buffer[8] = {};
  int code = 0;
  try {
    binding.apiLastError(&code, buffer, 8);
    ADD_FAILURE() << "nothing thrown";
  } catch (const veltoifc_2_21::MethodNotSupportedException& error) {
    EXPECT_STREQ(error.what(), "VeltoAPILastErrorW not found.");
  }
}

// ---- ProcedureRun ---------------------------------------------------------------------------------

struct FakeRun {
  int calls = 0;
  int procedure = 0;
  int* argTypes = nullptr;
  EngineValueT<wchar_t>* args = nullptr;
  int* result = nullptr;
};
FakeRun fakeRun;

// Four parameters: the engine never receives argCount.
int fakeRunEntry(int procedure, int* argTypes, EngineValueT<wchar_t>* args, int* result) {
  // Records the forwarded arguments and counts calls; writing 99 through result shows it is the
  // caller's pointer.
  fakeRun = FakeRun{fakeRun.calls + 1, procedure, argTypes, args, result};
  *result = 99;
  return 1;
}

struct RunCase {
  const char* label;
  std::vector<int> argTypes;
  int argCount;
  bool refused;
};

class ProcedureRun : public testing::TestWithParam<RunCase> {};

TEST_P(ProcedureRun, RefusesStringArgumentsBeforeTheEngine) {
  const RunCase& c = GetParam();
  std::vector<int> types = c.argTypes;
  std::vector<EngineValueT<wchar_t>> args(types.size());
  int result = 0;

  // Over a library that did not load, the check still comes first.
  Wide314 unbound(kMissingEngine, nullptr);
  try {
    // Argument types are checked before the entry point is looked up: refused cases throw the type
    // message, and the rest throw the not-found message.
    unbound.procedureRun(17, c.argCount, types.data(), args.data(), &result);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 c.refused ? veltoifc_2_21::kProcedureRunStringArgument : "VeltoProcedureRunW not found.");
  }

  // Reset so counts from the unbound call or earlier cases do not carry over.
  fakeRun = FakeRun{};
  Wide314 binding(kMissingEngine, nullptr);
  seed(binding, 70, &fakeRunEntry);
  if (c.refused) {
    EXPECT_THROW(binding.procedureRun(17, c.argCount, types.data(), args.data(), &result),
                 std::runtime_error);
    // A refused call must neither reach the engine nor touch the result.
    EXPECT_EQ(fakeRun.calls, 0);
    EXPECT_EQ(result, 0);
  } else {
    EXPECT_EQ(binding.procedureRun(17, c.argCount, types.data(), args.data(), &result), 1);
    EXPECT_EQ(fakeRun.calls, 1);
    EXPECT_EQ(fakeRun.procedure, 17);
    // The binding forwards the caller's arrays and result pointer unchanged.
    EXPECT_EQ(fakeRun.argTypes, types.data());
    EXPECT_EQ(fakeRun.args, args.data());
    EXPECT_EQ(fakeRun.result, &result);
    EXPECT_EQ(result, 99);
  }
}

// Only types within argCount are examined. {1,4} with count 1 passes, but 4 first with count 1 is
// refused. Counts of 0 and -1 examine nothing. Of the types 1, 2, 3, 5 and 0x14, none is refused;
// only 4 is.
INSTANTIATE_TEST_SUITE_P(ArgumentTypes, ProcedureRun,
                         testing::Values(RunCase{"StringWithinCount", {1, 4}, 2, true},
                                         RunCase{"StringBeyondCount", {1, 4}, 1, false},
                                         RunCase{"StringFirst", {4, 1}, 1, true},
                                         RunCase{"CountZeroExaminesNothing", {4}, 0, false},
                                         RunCase{"NegativeCountExaminesNothing", {4}, -1, false},
                                         RunCase{"OnlyFourIsRefused", {1, 2, 3, 5, 0x14}, 5, false}),
                         [](const testing::TestParamInfo<RunCase>& info) { return info.param.label; });

// When the count is not positive the check must not read the type array, so a null pointer is
// accepted.
TEST(ProcedureRunCheck, NonPositiveCountReadsNoType) {
  EXPECT_NO_THROW(veltoifc_2_21::checkProcedureRunArgumentTypes(0, nullptr));
  EXPECT_NO_THROW(veltoifc_2_21::checkProcedureRunArgumentTypes(-1, nullptr));
}

// Same shape as the run entry and shares its recording; the last pointer receives the request
// instead of a result.
int fakeAsyncRunEntry(int procedure, int* argTypes, EngineValueT<wchar_t>* args, int* request) {
  return fakeRunEntry(procedure, argTypes, args, request);
}

TEST(ProcedureAsyncRunCreate, PassesStringArgumentsWithoutArgCount) {
  fakeRun = FakeRun{};
  Wide314 binding(kMissingEngine, nullptr);
  // Here type 4 within the count is forwarded, unlike in procedureRun.
  seed(binding, 71, &fakeAsyncRunEntry);
  int types[] = {1, 4};
  EngineValueT<wchar_t> args[2] = {};
  int request = 0;
  EXPECT_EQ(binding.procedureAsyncRunCreate(5, 2, types, args, &request), 1);
  EXPECT_EQ(fakeRun.calls, 1);
  EXPECT_EQ(fakeRun.argTypes, types);
  // 99 written through the request pointer shows the pointer was forwarded.
  EXPECT_EQ(request, 99);
}

// ---- ConvertToVelto / ConvertFromVelto ------------------------------------------------------------

struct CopyCase {
  const char* label;
  std::size_t size;
  const wchar_t* source;  // null: no source
  bool nullDestination;
  const wchar_t* expected;  // the first `size` units; null: nothing written, null returned
};

class CopyRule : public testing::TestWithParam<CopyCase> {};

TEST_P(CopyRule, CopiesIntoTheEngineSideOfAWideEngine) {
  const CopyCase& c = GetParam();
  std::vector<wchar_t> guarded(kGuard + 16, kCanary);
  wchar_t* buffer = guarded.data() + kGuard;
  // A non-null return is the destination; a null return means nothing was written, which the
  // guarded buffer confirms.
  wchar_t* returned = copyToEngineSide<wchar_t>(c.nullDestination ? nullptr : buffer, c.size, c.source);
  std::wstring expected(kGuard + 16, kCanary);
  if (c.expected == nullptr) {
    EXPECT_EQ(returned, nullptr);
  } else {
    EXPECT_EQ(returned, buffer);
    // Only the first size units may change; everything after them, and the guard, stays canary.
    expected.replace(kGuard, c.size, c.expected, c.size);
  }
  EXPECT_EQ(std::wstring(guarded.begin(), guarded.end()), expected);
}

// Size 4 with "abcdef" keeps 3 units and a terminator. Size 8 with "ab" zero-fills the other 6.
// Size 1 writes only a terminator. Size 0, a null source or a null destination write nothing and
// return null.
INSTANTIATE_TEST_SUITE_P(Sizes, CopyRule,
                         testing::Values(CopyCase{"LongerSourceIsCut", 4, L"abcdef", false, L"abc\0"},
                                         CopyCase{"ShortSourceIsZeroFilled", 8, L"ab", false,
                                                  L"ab\0\0\0\0\0\0"},
                                         CopyCase{"ExactFit", 4, L"abc", false, L"abc\0"},
                                         CopyCase{"SizeOneWritesOnlyTheTerminator", 1, L"abc", false, L"\0"},
                                         CopyCase{"SizeZero", 0, L"abc", false, nullptr},
                                         CopyCase{"NullSource", 4, nullptr, false, nullptr},
                                         CopyCase{"NullDestination", 4, L"abc", true, nullptr}),
                         [](const testing::TestParamInfo<CopyCase>& info) { return info.param.label; });

TEST(CopyRuleMismatch, TheSlotOfTheOtherCharacterTypeAlwaysThrows) {
  char narrow[4] = {'#', '#', '#', '#'};
  wchar_t wide[4] = {kCanary, kCanary, kCanary, kCanary};
  // Runs the copy and expects exactly the mismatch message; no throw at all counts as a failure.
  const auto expectMismatch = [](auto&& copy) {
    try {
      copy();
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "ConvertToVelto type mismatch with underlying Velto");
    }
  };
  int conversions = 0;
  const auto toWide = [&](const char*) {
    ++conversions;
    return std::wstring();
  };
  const auto toNarrow = [&](const wchar_t*) {
    ++conversions;
    return std::string();
  };
  // Wide engine: the char destination (to) and the char source (from) are the wrong side.
  expectMismatch([&] { copyToEngineSide<wchar_t>(narrow, 4, L"abc"); });
  // The mismatch is raised even for a null destination with size 0, so it comes before the size
  // and null checks.
  expectMismatch([&] { copyToEngineSide<wchar_t>(static_cast<char*>(nullptr), 0, L"abc"); });
  expectMismatch([&] { copyFromEngineSide<wchar_t>(wide, 4, "abc", toWide); });
  // Narrow engine: the other way round.
  expectMismatch([&] { copyToEngineSide<char>(wide, 4, L"abc"); });
  expectMismatch([&] { copyFromEngineSide<char>(narrow, 4, L"abc", toNarrow); });
  // Mismatch is detected before any conversion runs and before any buffer is touched.
  EXPECT_EQ(conversions, 0);
  EXPECT_EQ(std::string(narrow, 4), "####");
  EXPECT_EQ(std::wstring(wide, 4), std::wstring(4, kCanary));
  // The matching narrow overload copies "abcdef" into 4 units as "abc" and a terminator.
  EXPECT_EQ(copyToEngineSide<char>(narrow, 4, "abcdef"), narrow);
  EXPECT_EQ(std::string(narrow, 4), std::string("abc\0", 4));
}

TEST(CopyRuleConverter, ConvertsBeforeCuttingAndOnlyWhenThereIsRoom) {
  int conversions = 0;
  // Doubles every unit, so the converted text is longer than the source.
  const auto doubling = [&](const wchar_t* src) {
    ++conversions;
    std::string out;
    for (; *src != L'\0'; ++src) out.append(2, static_cast<char>(*src));
    return out;
  };
  char narrow[8];
  std::fill(std::begin(narrow), std::end(narrow), '#');
  // Converts first, then cuts: "abc" becomes "aabbcc", size 5 keeps "aabb" and a terminator, and
  // units 5 to 7 stay '#'.
  EXPECT_EQ(copyToEngineSide<char>(narrow, 5, L"abc", doubling), narrow);
  EXPECT_EQ(std::string(narrow, 8), std::string("aabb\0###", 8));

  std::fill(std::begin(narrow), std::end(narrow), '#');
  // The from-engine direction also zero-fills the rest of the size: "aabb" followed by four zeros
  // fills 8 units.
  EXPECT_EQ(copyFromEngineSide<wchar_t>(narrow, 8, L"ab", doubling), narrow);
  EXPECT_EQ(std::string(narrow, 8), std::string("aabb\0\0\0\0", 8));

  // Size 0 and a null destination return null without calling the converter, so only the two
  // copies above were counted.
  EXPECT_EQ(copyToEngineSide<char>(narrow, 0, L"abc", doubling), nullptr);
  EXPECT_EQ(copyToEngineSide<char>(static_cast<char*>(nullptr), 4, L"abc", doubling), nullptr);
  EXPECT_EQ(conversions, 2);
}

}  // namespace
