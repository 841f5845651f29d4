// The built engine at the process's exit while other threads use it: one may keep calling (the engine,
// the argument log and the fault table), one may wait in a procedure. The process ends at once with
// its own status, and so does a child forked meanwhile.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine_api.h"
#include "engine_fixture.h"
#include "scratch_dir.h"

namespace enginetest {
namespace {

#ifndef _WIN32

// The procedure waits far longer than any exit may take: an engine torn down at exit would wait for
// it (or hang for good in a forked child), so a process still alive after a fraction of the wait
// shows the fault.
constexpr int kWaitTimeoutS = 600;
constexpr auto kEndsWithin = std::chrono::seconds(kWaitTimeoutS / 10);
constexpr int kStillRunning = -1;

std::string project() {
  return R"({"roots": [{"name": "Model", "kind": "container", "children": [
    {"name": "x", "kind": "parameter"},
    {"name": "Hold", "kind": "procedure", "body": [{"op": "wait", "timeout_ms": )" +
         std::to_string(kWaitTimeoutS * 1000) + R"(}]}]}]})";
}

// The exit status of the child `pid` (128 + the signal when a signal ended it), or kStillRunning
// when it has not ended within `limit`; it is killed then.
int statusWithin(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return kStillRunning;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Ending {
  const char* name;
  bool waiting;    // a procedure waits
  bool calling;    // a thread calls the engine nonstop
  bool forkFirst;  // a child forked then ends, and the process ends with its status
  int status;
};

// Runs in a child process and never returns: starts the threads, then ends the process through
// std::exit (its exit handlers run), or first forks a child that does so and ends with its status.
[[noreturn]] void exitWhileThreadsCall(const std::string& path, const Ending& ending) {
  const PreloadedLibrary lib(STANDIN_ENGINE_V314);  // never unloaded: the threads run on
  const Engine<wchar_t> w(lib, "W");
  const Hooks hooks(lib);
  hooks.Reset();
  int handle = 0, hold = 0, count = 0, words[1] = {}, x = 0;
  const std::wstring widePath = unitsOf(path);
  if (w.ProjectOpen(widePath.c_str(), &handle) != 1 ||
      w.ProcedureHandleCreate(L"Hold", &hold, &count, words) != 1 ||
      w.IdentifierHandleCreate(L"x", nullptr, nullptr, 72, &x) != 1 ||
      hooks.InjectFault("VeltoMeRootCount", 0, -1, 0, 1, "armed, so that every call reads the fault table") !=
          1) {
    std::_Exit(90);
  }
  if (ending.waiting) {
    std::thread([&] {
      int result = 0;
      w.ProcedureRun(hold, nullptr, nullptr, &result);
      std::_Exit(91);  // the wait ended: not what this case is about
    }).detach();
  }
  std::atomic<long> calls{0};
  if (ending.calling)
    std::thread([&] {
      Value<wchar_t> value{};
      for (;;) {
        value.real += 1;
        if (w.ValueAssign(x, nullptr, &value) != 1) {  // logged
          // Only a state torn down at exit refuses it; then nothing more is called.
          int code = 0;
          wchar_t text[1024] = {};
          if (w.APILastError(&code, text) != 1 || code != 90 ||
              std::wstring(text) != L"the engine is shut down") {
            std::_Exit(94);
          }
          for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
        calls.fetch_add(1);
      }
    }).detach();
  while ((ending.waiting && hooks.WaitingProcedures() == 0) || (ending.calling && calls.load() < 1000)) {
    std::this_thread::yield();
  }
  if (!ending.forkFirst) std::exit(ending.status);
  const pid_t child = fork();
  if (child == 0) std::exit(5);
  // Within less time than the test gives this process, so that no child outlives the test.
  const int status = child == -1 ? 92 : statusWithin(child, kEndsWithin / 2);
  std::exit(status == kStillRunning ? 93 : status);
}

#endif

TEST(ExitTest, TheProcessEndsWithItsOwnStatusWhileThreadsAreInsideTheEngine) {
#ifdef _WIN32
  GTEST_SKIP() << "fork() is POSIX only";
#else
  const standin_test::ScratchDir scratch;
  const std::string path = scratch.write("exit.json", project()).string();
  const Ending endings[] = {
      {"a procedure waits", true, true, false, 7},
      // No thread calls: one inside malloc when the child is forked would hold the sanitizer
      // allocator's lock, which the child's leak check at exit then waits for forever.
      {"a child is forked while a procedure waits", true, false, true, 5},
      {"no call waits: the engine may be torn down under the calling thread", false, true, false, 7},
  };
  for (const Ending& ending : endings) {
#ifdef __SANITIZE_THREAD__
    // ThreadSanitizer does not support fork() once threads run; the other rows still run under it.
    if (ending.forkFirst) continue;
#endif
    SCOPED_TRACE(ending.name);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) exitWhileThreadsCall(path, ending);
    EXPECT_EQ(statusWithin(pid, kEndsWithin), ending.status);
  }
#endif
}

}  // namespace
}  // namespace enginetest
