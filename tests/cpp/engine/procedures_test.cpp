// Procedures: argument words and handles, typed and optional arguments, elements by number and by
// name, results and failures, and runs that sleep or wait while other threads go on.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// Polls until `condition` holds; gives up after a generous bound so a broken engine cannot hang
// the test.
bool eventually(const std::function<bool()>& condition) {
  // 30000 attempts with a 1 ms sleep each wait at least 30 seconds before giving up.
  for (int attempt = 0; attempt < 30000; ++attempt) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// What a run gives back; result stays at the canary unless the run writes it.
struct RunOutcome {
  int status = 0;
  int result = kCanary;
  LastError error{};
};

// A procedure run on its own thread; the destructor releases a waiting run and joins.
class BackgroundRun {
 public:
  // thread_ is declared after outcome_ and done_, so both exist before the thread starts writing
  // them.
  BackgroundRun(const Hooks& hooks, std::function<RunOutcome()> run)
      : hooks_(hooks), thread_([this, run = std::move(run)] {
          outcome_ = run();
          done_ = true;
        }) {}
  // Signalling before the join lets a run that still waits end, so the join cannot hang; once
  // finish() has joined, the thread is no longer joinable and no signal is sent.
  ~BackgroundRun() {
    if (thread_.joinable()) {
      hooks_.Signal();
      thread_.join();
    }
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  bool done() const { return done_; }
  // The join happens first, so outcome_ is read only after the thread has written it.
  RunOutcome finish() {
    thread_.join();
    return outcome_;
  }

 private:
  const Hooks& hooks_;
  RunOutcome outcome_;
  // Atomic because the test thread polls it while the run thread sets it.
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// Fixture with handles for what Store writes and reads, the three Cities elements and the Store
// procedure.
class ProceduresTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    cities = handle(L"Cities");
    rate = handle(L"Rate");
    count = handle(L"Count");
    capital = handle(L"Capital");
    note = handle(L"Note");
    price = handle(L"Price");
    zurich = element(cities, L"Zurich");
    amsterdam = element(cities, L"Amsterdam");
    berlin = element(cities, L"Berlin");
    store = procedure(L"Store");
  }

  // Runs a procedure without arguments on the calling thread.
  RunOutcome runBare(int procedureHandle) {
    int types[1] = {0};
    Value<wchar_t> values[1]{};
    RunOutcome outcome;
    outcome.status = w.ProcedureRun(procedureHandle, types, values, &outcome.result);
    outcome.error = lastError();
    return outcome;
  }

  // What Store wrote: Rate, Count(Zurich), Capital, Note(Zurich).
  struct Effects {
    double rate;
    int64_t count;
    int64_t capital;
    std::wstring note;
    bool operator==(const Effects&) const = default;
  };
  // Four retrieves; Count and Note are read at the single-element tuple Zurich, Rate and Capital
  // with a null tuple.
  Effects effects() {
    Effects now{};
    Value<wchar_t> value{};
    EXPECT_EQ(w.ValueRetrieve(rate, nullptr, &value), 1);
    now.rate = value.real;
    int at = zurich;
    EXPECT_EQ(w.ValueRetrieve(count, &at, &value), 1);
    now.count = value.integer;
    EXPECT_EQ(w.ValueRetrieve(capital, nullptr, &value), 1);
    now.capital = value.integer;
    wchar_t text[64] = {};
    value.string = {64, text};
    EXPECT_EQ(w.ValueRetrieve(note, &at, &value), 1);
    now.note = text;
    return now;
  }

  int cities = 0, rate = 0, count = 0, capital = 0, note = 0, price = 0, zurich = 0, amsterdam = 0,
      berlin = 0;
  int store = 0;
};

// Store has five arguments; the low four bits of the words are 1, 2, 2, 4 and 2, the type codes
// the Argument helpers below use.
TEST_F(ProceduresTest, HandleCreateWritesOneWordPerArgumentAndArgumentHandlesDescribeThem) {
  int created = 0;
  int argumentCount = kCanary;
  // 33 slots left at the canary; only the first argumentCount slots may be written.
  std::vector<int> words(33, kCanary);
  ASSERT_EQ(w.ProcedureHandleCreate(L"Store", &created, &argumentCount, words.data()), 1);
  EXPECT_NE(created, 0);
  ASSERT_EQ(argumentCount, 5);
  EXPECT_EQ(std::vector<int>(words.begin(), words.begin() + 5),
            (std::vector<int>{0x01, 0x82, 0x82, 0x94, 0x82}));
  EXPECT_EQ(words[5], kCanary) << "written beyond the argument count";

  struct Argument {
    const wchar_t* name;
    int type;
    int storage;
  };
  // The four arguments that have handles; index 4 has none.
  const Argument arguments[] = {{L"factor", 30, 1}, {L"count", 30, 2}, {L"city", 31, 2}, {L"text", 32, 4}};
  const int identifiersBefore = hooks.LiveHandles(1);
  for (int index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    int argument = 0;
    ASSERT_EQ(w.ProcedureArgumentHandleCreate(created, index, &argument), 1);
    ASSERT_NE(argument, 0);
    wchar_t name[64] = {};
    Value<wchar_t> record{};
    record.string = {64, name};
    ASSERT_EQ(w.AttributeName(argument, &record), 1);
    EXPECT_EQ(std::wstring(name), arguments[index].name);
    int type = 0, storage = 0;
    ASSERT_EQ(w.AttributeType(argument, &type), 1);
    ASSERT_EQ(w.AttributeStorage(argument, &storage), 1);
    EXPECT_EQ(type, arguments[index].type);
    EXPECT_EQ(storage, arguments[index].storage);
  }
  // Each argument handle counts as one more identifier handle.
  EXPECT_EQ(hooks.LiveHandles(1), identifiersBefore + 4);

  // The element argument ranges over Cities and holds its default.
  int city = 0;
  ASSERT_EQ(w.ProcedureArgumentHandleCreate(created, 2, &city), 1);
  int range = 0;
  ASSERT_EQ(w.AttributeElementRange(city, &range), 1);
  wchar_t rangeName[64] = {};
  Value<wchar_t> record{};
  record.string = {64, rangeName};
  ASSERT_EQ(w.AttributeName(range, &record), 1);
  EXPECT_EQ(std::wstring(rangeName), L"Cities");
  Value<wchar_t> value{};
  // Retrieving the argument with a null tuple gives its default element number, Amsterdam.
  ASSERT_EQ(w.ValueRetrieve(city, nullptr, &value), 1);
  EXPECT_EQ(value.integer, amsterdam);

  // An argument without a handle gives handle 0 and success.
  int none = kCanary;
  // Index 4 succeeds with handle 0 instead of failing.
  ASSERT_EQ(w.ProcedureArgumentHandleCreate(created, 4, &none), 1);
  EXPECT_EQ(none, 0);
}

// One argument entry of a run: its type word and what the value record holds.
struct Argument {
  int word;
  double real;
  int64_t integer;
  const wchar_t* text;  // with `length` units, NULs included
  int length;
};
// Default words: 1 for a real, 2 for an integer, 4 for a text and 0 for an argument not given.
constexpr Argument real(double value, int word = 1) { return {word, value, 0, nullptr, 0}; }
constexpr Argument integer(int64_t value, int word = 2) { return {word, 0, value, nullptr, 0}; }
constexpr Argument text(const wchar_t* units, int length, int word = 4) {
  return {word, 0, 0, units, length};
}
constexpr Argument notGiven(int word = 0) { return {word, 0, 0, nullptr, 0}; }

// Element numbers of Cities, in file order.
constexpr int kZurich = 1;
constexpr int kAmsterdam = 2;
constexpr int kBerlin = 3;

TEST_F(ProceduresTest, RunReadsOneTypedEntryPerArgumentWithDefaultsForThoseNotGiven) {
  ASSERT_EQ(zurich, kZurich);
  ASSERT_EQ(amsterdam, kAmsterdam);
  ASSERT_EQ(berlin, kBerlin);
  struct Run {
    const char* name;
    std::vector<Argument> arguments;  // factor, count, city, text, extra
    int code;                         // 0: the run succeeds with `result` and `effects`
    int result;
    Effects effects;
    std::string logLine;  // after "procedure=<handle> ", when checked
  };
  // Read once before any run; the failing rows expect the emptied identifiers to read back exactly
  // this, so a failed run writes nothing.
  const Effects untouched = effects();
  const Run runs[] = {
      {"every argument given",
       {real(2.5), integer(11), integer(kBerlin), text(L"hello", 5), integer(3)},
       0,
       11,
       {2.5, 11, kBerlin, L"hello"},
       "types=1,2,2,4,2 values=2.5,11,3,\"hello\",3"},
      {"optional arguments not given take their defaults",
       {real(0.5), notGiven(), notGiven(), notGiven(), notGiven()},
       0,
       7,
       {0.5, 7, kAmsterdam, L"n/a"},
       "types=1,0,0,0,0 values=0.5,-,-,-,-"},
      {"the words of ProcedureHandleCreate, flags included",
       {real(1.5), integer(4, 0x82), integer(kZurich, 0x82), text(L"hello", 5, 0x94), notGiven(0x80)},
       0,
       4,
       {1.5, 4, kZurich, L"hello"},
       ""},
      {"element by name without the NUL counted",
       {real(1), notGiven(), text(L"Zurich", 6), notGiven(), notGiven()},
       0,
       7,
       {1, 7, kZurich, L"n/a"},
       ""},
      {"element by name with the NUL counted",
       {real(1), notGiven(), text(L"Zurich", 7), notGiven(), notGiven()},
       0,
       7,
       {1, 7, kZurich, L"n/a"},
       ""},
      {"texts read up to their first NUL",
       {real(1), notGiven(), text(L"Berlin\0xx", 9), text(L"hi\0", 3), notGiven()},
       0,
       7,
       {1, 7, kBerlin, L"hi"},
       ""},
      {"a required argument not given",
       {notGiven(), integer(1), integer(kZurich), notGiven(), notGiven()},
       30,
       0,
       untouched,
       ""},
      {"an element given as a double",
       {real(1), notGiven(), real(2), notGiven(), notGiven()},
       30,
       0,
       untouched,
       ""},
      {"an element name that is no label of the range",
       {real(1), notGiven(), text(L"Paris", 5), notGiven(), notGiven()},
       30,
       0,
       untouched,
       ""},
      {"an element number outside the range",
       {real(1), notGiven(), integer(999), notGiven(), notGiven()},
       30,
       0,
       untouched,
       ""},
      {"a text for a number",
       {text(L"2.5", 3), notGiven(), notGiven(), notGiven(), notGiven()},
       30,
       0,
       untouched,
       ""},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    // Emptying first means the effects come only from this run.
    for (const int identifier : {rate, count, capital, note}) ASSERT_EQ(w.IdentifierEmpty(identifier), 1);
    std::vector<int> types;
    std::vector<Value<wchar_t>> values(run.arguments.size());
    std::vector<std::wstring> texts;
    texts.reserve(run.arguments.size());
    for (size_t i = 0; i < run.arguments.size(); ++i) {
      const Argument& argument = run.arguments[i];
      types.push_back(argument.word);
      // reserve keeps emplace_back from reallocating, so each record's pointer into `texts` stays
      // valid until the run.
      if (argument.text != nullptr) {
        texts.emplace_back(argument.text, static_cast<size_t>(argument.length));
        values[i].string = {argument.length, texts.back().data()};
      } else if ((argument.word & 0xF) == 1) {
        values[i].real = argument.real;
      } else {
        values[i].integer = argument.integer;
      }
    }
    int result = kCanary;
    hooks.LogClear();
    // Rows with code 0 must return 1, all the others 0.
    EXPECT_EQ(w.ProcedureRun(store, types.data(), values.data(), &result), run.code == 0 ? 1 : 0);
    const LastError error = lastError();
    const std::vector<std::string> lines = hooks.logLines();
    EXPECT_EQ(error.code, run.code) << utf8(error.text);
    // A failed run leaves the result at the canary.
    EXPECT_EQ(result, run.code == 0 ? run.result : kCanary);
    EXPECT_EQ(effects(), run.effects);
    // In the logged values, '-' marks an argument not given, texts are quoted and elements show as
    // numbers.
    if (!run.logLine.empty()) {
      ASSERT_EQ(lines.size(), 1U);
      EXPECT_EQ(lines[0], "VeltoProcedureRun procedure=" + std::to_string(store) + " " + run.logLine);
    }
  }
}

// The A form takes the element label and the text as byte strings with byte lengths.
TEST_F(ProceduresTest, NarrowRunTakesElementNamesAndTextsAsBytes) {
  char city[] = "Berlin";
  char text[] = "Gr\xFC";
  int types[] = {1, 0, 4, 4, 0};
  Value<char> values[5]{};
  values[0].real = 3;
  values[2].string = {6, city};
  values[3].string = {3, text};
  int result = kCanary;
  ASSERT_EQ(a.ProcedureRun(store, types, values, &result), 1) << utf8(lastError().text);
  // 7 is the default count, since that argument is not given.
  EXPECT_EQ(result, 7);
  EXPECT_EQ(effects(), (Effects{3, 7, berlin, L"Gr\u00FC"}));
}

// Broken's own code and text come through as the last error, and the result is not written.
TEST_F(ProceduresTest, FailingStepReportsItsCodeAndText) {
  const int broken = procedure(L"Broken");
  const RunOutcome outcome = runBare(broken);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.result, kCanary);
  EXPECT_EQ(outcome.error.code, 77);
  EXPECT_EQ(outcome.error.text, L"Broken on purpose");
}

TEST_F(ProceduresTest, WaitStepTimesOutWithCode31) {
  const RunOutcome outcome = runBare(procedure(L"Impatient"));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.error.code, 31);
}

// Hold blocks in a wait until Signal; meanwhile other threads must get through the engine.
TEST_F(ProceduresTest, WaitingRunLeavesTheEngineToOtherThreadsUntilSignalled) {
  const int hold = procedure(L"Hold");
  hooks.Signal();  // nobody waits yet, so this releases nobody
  BackgroundRun run(hooks, [&] { return runBare(hold); });
  // The run has reached its wait once WaitingProcedures shows 1.
  ASSERT_TRUE(eventually([&] { return hooks.WaitingProcedures() == 1; }));

  // A read and a write on another thread both finish while Hold waits.
  std::thread([&] {
    int cardinality = 0;
    EXPECT_EQ(w.ValueCard(price, &cardinality), 1);
    Value<wchar_t> value{};
    value.real = 6;
    EXPECT_EQ(w.ValueAssign(rate, nullptr, &value), 1);
  }).join();
  EXPECT_FALSE(run.done()) << "the run ended without the signal";
  // The handle of a procedure that is still running cannot be deleted, and code 20 says why.
  EXPECT_EQ(w.ProcedureHandleDelete(hold), 0) << "a running procedure's handle stays";
  EXPECT_EQ(lastError().code, 20);

  // The signal lets Hold go on and end with result 9, and no procedure is waiting any more.
  hooks.Signal();
  const RunOutcome outcome = run.finish();
  EXPECT_EQ(outcome.status, 1) << utf8(outcome.error.text);
  EXPECT_EQ(outcome.result, 9);
  EXPECT_EQ(hooks.WaitingProcedures(), 0);
  EXPECT_EQ(w.ProcedureHandleDelete(hold), 1);
}

// Nap sleeps inside its run; a Store run from another thread must finish before Nap does.
TEST_F(ProceduresTest, AnotherThreadsCallFinishesWhileARunSleeps) {
  const int nap = procedure(L"Nap");
  BackgroundRun run(hooks, [&] { return runBare(nap); });
  // A count of 1 on the W export means the background run has entered the engine.
  ASSERT_TRUE(eventually([&] { return hooks.CallCount("VeltoProcedureRunW") == 1; }));
  std::thread([&] {
    int types[] = {1, 0, 0, 0, 0};
    Value<wchar_t> values[5]{};
    values[0].real = 4;
    int result = 0;
    // Only the factor is given, so Store uses the default count and returns 7.
    EXPECT_EQ(w.ProcedureRun(store, types, values, &result), 1);
    EXPECT_EQ(result, 7);
  }).join();
  EXPECT_FALSE(run.done()) << "the other call waited for the sleeping run";
  const RunOutcome outcome = run.finish();
  EXPECT_EQ(outcome.status, 1) << utf8(outcome.error.text);
  // Nap gives result 5 once its sleep is over.
  EXPECT_EQ(outcome.result, 5);
}

// Closing the project while Hold waits makes the run fail with code 32 instead of the result a
// signal alone gives.
TEST_F(ProceduresTest, ClosingTheProjectEndsAWaitingRunWithCode32) {
  const int hold = procedure(L"Hold");
  BackgroundRun run(hooks, [&] { return runBare(hold); });
  ASSERT_TRUE(eventually([&] { return hooks.WaitingProcedures() == 1; }));
  EXPECT_EQ(w.ProjectClose(project, 0), 1);
  hooks.Signal();
  const RunOutcome outcome = run.finish();
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.error.code, 32);
}

}  // namespace
}  // namespace enginetest
