// Procedures: argument words and handles, typed and optional arguments, elements by number and
// by name, failures, and runs that sleep or wait with the engine free for other threads.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "core_fixture.h"

namespace standin::testing {
namespace {

// A procedure handle, its argument count, and one word per argument, with room for 32.
struct Procedure {
  int handle = 0;
  int count = 0;
  int words[32] = {};
};

Procedure create(const wchar_t* name) {
  Procedure p;
  // Creation fills the handle, the count and one word for each argument into `words`.
  EXPECT_EQ(VeltoProcedureHandleCreate<wchar_t>(name, &p.handle, &p.count, p.words), 1);
  return p;
}

TEST_F(CoreTest, ArgumentWordsAndHandlesDescribeEachArgument) {
  openSample();
  const Procedure p = create(L"SetP");
  ASSERT_EQ(p.count, 4);
  // These four words are the same ones the first run in the next test passes.
  EXPECT_EQ(std::vector<int>(p.words, p.words + 4), (std::vector<int>{1, 0x12, 0x94, 0x82}));
  // Argument handles report types 30, 31 and 32, the same values the sample's parameter, element
  // parameter and string identifiers report.
  const std::pair<int, int> types[] = {{0, 30}, {1, 31}, {2, 32}};
  for (const auto& [index, type] : types) {
    int argument = 0, t = 0;
    ASSERT_EQ(VeltoProcedureArgumentHandleCreate(p.handle, index, &argument), 1);
    ASSERT_EQ(VeltoAttributeType(argument, &t), 1);
    EXPECT_EQ(t, type);
    EXPECT_EQ(VeltoIdentifierHandleDelete(argument), 1);
  }
  int none = -1;
  // Index 3 is a valid argument that gets no handle: the call succeeds and writes 0.
  EXPECT_EQ(VeltoProcedureArgumentHandleCreate(p.handle, 3, &none), 1);
  EXPECT_EQ(none, 0);
  // Index 4 equals the count, so it is out of range and gives code 30.
  EXPECT_EQ(VeltoProcedureArgumentHandleCreate(p.handle, 4, &none), 0);
  EXPECT_EQ(lastError().code, 30);
  int range = 0;
  int argument = 0;
  ASSERT_EQ(VeltoProcedureArgumentHandleCreate(p.handle, 1, &argument), 1);
  ASSERT_EQ(VeltoAttributeElementRange(argument, &range), 1);
  // The range set of argument 1 has `x` as its first element.
  EXPECT_EQ(label(range, 1), L"x");
}

TEST_F(CoreTest, RunsReadOneWordAndValuePerArgument) {
  openSample();
  const Procedure p = create(L"SetP");
  const int j = handle(L"J");
  const int z = element(j, L"z");
  wchar_t zName[] = L"z";
  wchar_t note[] = L"from a run";
  struct Case {
    const char* what;
    std::vector<int> types;
    std::vector<EngineValueT<wchar_t>> values;
    int status;
    int code;  // when status 0
  };
  // Text wins, then a nonzero real, else the integer. So v(0, z, nullptr) sets the integer, and a
  // real value of 0 cannot be made this way.
  auto v = [](double real, int64_t integer, wchar_t* text) {
    EngineValueT<wchar_t> value{};
    if (text != nullptr) {
      value.string = {100, text};
    } else if (real != 0) {
      value.real = real;
    } else {
      value.integer = integer;
    }
    return value;
  };
  // In these cases, 0x12 goes with an element given by number, 0x14 with one given by name, and
  // 0x80 with an argument left out. The failing cases all give code 30.
  const Case cases[] = {
      {"element by number",
       {1, 0x12, 0x94, 0x82},
       {v(2.5, 0, nullptr), v(0, z, nullptr), v(0, 0, note), v(0, 3, nullptr)},
       1,
       0},
      {"element by name, optional left out",
       {1, 0x14, 0x80, 0x80},
       {v(2.5, 0, nullptr), v(0, 0, zName), {}, {}},
       1,
       0},
      {"required left out", {0, 0x12, 0x80, 0x80}, {{}, v(0, z, nullptr), {}, {}}, 0, 30},
      {"int for a double", {2, 0x12, 0x80, 0x80}, {v(0, 2, nullptr), v(0, z, nullptr), {}, {}}, 0, 30},
      {"unknown element name", {1, 0x14, 0x80, 0x80}, {v(1, 0, nullptr), v(0, 0, note), {}, {}}, 0, 30},
      {"element of another set",
       {1, 0x12, 0x80, 0x80},
       {v(1, 0, nullptr), v(0, 999, nullptr), {}, {}},
       0,
       30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int result = -1;
    // The run takes mutable arrays, so the values are copied out of the const case.
    auto values = c.values;
    EXPECT_EQ(VeltoProcedureRun<wchar_t>(p.handle, const_cast<int*>(c.types.data()), values.data(), &result),
              c.status);
    // A successful run writes the element z into `result`. A failed run leaves the sentinel -1.
    if (c.status == 1) {
      EXPECT_EQ(result, z);
    } else {
      EXPECT_EQ(lastError().code, c.code);
      EXPECT_EQ(result, -1);
    }
  }
  // The run assigned p(a, x) and the log shows what the first run read.
  const int i = handle(L"I");
  int tuple[2] = {element(i, L"a"), element(j, L"x")};
  EngineValueT<wchar_t> value{};
  ASSERT_EQ(VeltoValueRetrieve<wchar_t>(handle(L"p"), tuple, &value), 1);
  EXPECT_EQ(value.real, 2.5);
  bool logged = false;
  for (size_t k = 0; k < hooks::logSize(); ++k) {
    // The log prints the type words in decimal: 0x12 = 18, 0x94 = 148 and 0x82 = 130. The string
    // is quoted.
    logged = logged || *hooks::logLine(k) == "VeltoProcedureRun procedure=" + std::to_string(p.handle) +
                                                 " types=1,18,148,130 values=2.5," + std::to_string(z) +
                                                 ",\"from a run\",3";
  }
  EXPECT_TRUE(logged);
}

TEST_F(CoreTest, FailingStepsGiveTheirCodeAndText) {
  openSample();
  int result = -1;
  // `Broken` fails with code 7 and an exact message, and the result stays -1.
  EXPECT_EQ(VeltoProcedureRun<wchar_t>(create(L"Broken").handle, nullptr, nullptr, &result), 0);
  const LastError error = lastError();
  EXPECT_EQ(error.code, 7);
  EXPECT_EQ(error.text, L"Bad value on identifier p");
  EXPECT_EQ(result, -1);
  int procedure = 0, count = 0;
  // A procedure that is refused a handle gives code 202, as `draft` does, and writes no argument
  // words.
  EXPECT_EQ(VeltoProcedureHandleCreate<wchar_t>(L"Unfinished", &procedure, &count, nullptr), 0);
  EXPECT_EQ(lastError().code, 202);
}

TEST_F(CoreTest, CopyScalesOneIdentifierIntoAnother) {
  openSample();
  int type = 1;
  EngineValueT<wchar_t> factor{};
  factor.real = 3;
  int result = 0;
  ASSERT_EQ(VeltoProcedureRun<wchar_t>(create(L"Scale").handle, &type, &factor, &result), 1);
  // `rows` keeps each value's integer member, so the doubles are recovered by copying those bytes.
  const auto copied = rows(handle(L"pd"), 2);
  ASSERT_EQ(copied.size(), 3u);
  double values[3];
  for (size_t r = 0; r < 3; ++r) std::memcpy(&values[r], &copied[r].second, sizeof(double));
  EXPECT_EQ(std::vector<double>(values, values + 3), (std::vector<double>{4.5, 3e20, -6.75}));
}

TEST_F(CoreTest, ASleepingRunLeavesTheEngineToOtherThreads) {
  openSample();
  const Procedure slow = create(L"Slow");
  // Clearing the log lets the first line logged by the run signal that it has started.
  hooks::logClear();
  std::atomic<bool> finished{false};
  std::thread runner([&] {
    int result = 0;
    EXPECT_EQ(VeltoProcedureRun<wchar_t>(slow.handle, nullptr, nullptr, &result), 1);
    EXPECT_EQ(result, 7);
    finished = true;
  });
  // The run logs its arguments under the lock before it starts; from then on its handle is busy.
  while (hooks::logSize() == 0) std::this_thread::yield();
  // While the run is in progress its handle cannot be deleted, and the refusal gives code 20.
  EXPECT_EQ(VeltoProcedureHandleDelete(slow.handle), 0);
  EXPECT_EQ(lastError().code, 20);
  int count = 0;
  // Another entry point still succeeds during the sleep, so the run is not holding the engine.
  EXPECT_EQ(VeltoMeRootCount(&count), 1);
  EXPECT_FALSE(finished.load());
  runner.join();
  // Once the run has ended, the same handle deletes normally.
  EXPECT_EQ(VeltoProcedureHandleDelete(slow.handle), 1);
}

TEST_F(CoreTest, AWaitingRunEndsOnTheSignal) {
  openSample();
  const Procedure waiter = create(L"WaitForSignal");
  std::thread runner([&] {
    int result = 0;
    EXPECT_EQ(VeltoProcedureRun<wchar_t>(waiter.handle, nullptr, nullptr, &result), 1);
    EXPECT_EQ(result, 1);
  });
  while (hooks::waitingProcedures() == 0) std::this_thread::yield();
  int count = 0;
  EXPECT_EQ(VeltoMeRootCount(&count), 1);  // the engine is free meanwhile
  hooks::signal();
  runner.join();
  EXPECT_EQ(hooks::waitingProcedures(), 0);
}

TEST_F(CoreTest, ClosingTheProjectEndsAWaitingRun) {
  openSample();
  const Procedure waiter = create(L"WaitForSignal");
  std::thread runner([&] {
    int result = 0;
    EXPECT_EQ(VeltoProcedureRun<wchar_t>(waiter.handle, nullptr, nullptr, &result), 0);
    // A reset while the run waits ends it with failure code 32.
    EXPECT_EQ(lastError().code, 32);
  });
  while (hooks::waitingProcedures() == 0) std::this_thread::yield();
  hooks::reset();
  runner.join();
  // The reset leaves no live handles behind.
  EXPECT_EQ(hooks::liveHandles(0), 0);
}

// A run fails in its return step while another thread renames the procedure: each message names the
// procedure as it was called at one moment (the name is read under the lock).
TEST_F(CoreTest, AReturnStepFailingDuringRenamesNamesTheProcedure) {
  // Two long names of 105 and 106 characters. A message that mixed them would match neither.
  const std::wstring names[2] = {L"First" + std::wstring(100, L'a'), L"Second" + std::wstring(100, L'b')};
  int project = 0;
  ASSERT_EQ(VeltoProjectOpen<char>(write(R"({"roots": [{"name": ")" + hooks::toUtf8(names[0]) +
                                         R"(", "kind": "procedure", "arguments": [{"name": "value"}],
                                            "body": [{"op": "return", "argument": "value"}]}]})")
                                       .c_str(),
                                   &project),
            1);
  int node = 0;
  ASSERT_EQ(VeltoMeOpenNode<wchar_t>(names[0].c_str(), 0, &node), 1);
  const Procedure procedure = create(names[0].c_str());
  std::atomic<bool> running{true};
  std::thread renamer([&] {
    // Starting at k = 1, the first rename is to names[1], and the renames then alternate.
    for (int k = 1; running.load(); ++k) EXPECT_EQ(VeltoMeNodeRename<wchar_t>(node, names[k % 2].c_str()), 1);
  });
  // The loop stops early once a failure is seen, so one bad message does not produce 2000 reports.
  for (int run = 0; run < 2000 && !HasFailure(); ++run) {
    int type = 1;
    EngineValueT<wchar_t> value{};
    // 1e10 cannot be returned, so each run fails with code 18 and a message that names the
    // procedure.
    value.real = 1e10;
    int result = -1;
    EXPECT_EQ(VeltoProcedureRun<wchar_t>(procedure.handle, &type, &value, &result), 0);
    const LastError error = lastError();
    EXPECT_EQ(error.code, 18);
    EXPECT_TRUE(error.text == L"procedure '" + names[0] + L"' cannot return 1e+10" ||
                error.text == L"procedure '" + names[1] + L"' cannot return 1e+10")
        << hooks::toUtf8(error.text);
  }
  // The renamer is stopped before it is joined. Otherwise its loop would never end.
  running = false;
  renamer.join();
}

}  // namespace
}  // namespace standin::testing
