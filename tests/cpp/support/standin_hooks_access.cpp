#include "standin_hooks_access.h"

#include <stdexcept>
#include <utility>

namespace standin_test {

std::vector<std::string> readLogLines(decltype(&StandInLogSize) logSize, decltype(&StandInLogLine) logLine) {
  std::vector<std::string> lines;
  const int count = logSize();
  for (int index = 0; index < count; ++index) {
    // The size call passes no buffer, so it only measures the line.
    const int needed = logLine(index, nullptr, 0);
    // A size of zero or less yields an empty line without a second call, so each log index still
    // gives exactly one element and the order is kept.
    std::string line(needed > 0 ? static_cast<std::size_t>(needed) : 0U, '\0');
    if (needed > 0) logLine(index, line.data(), needed);
    if (!line.empty()) line.pop_back();  // the terminator
    lines.push_back(std::move(line));
  }
  return lines;
}

StandInHooks::StandInHooks(const std::string& enginePath) : engine_(enginePath) {}

long long StandInHooks::callCount(const char* exportedName) const {
  return engine_.fn<decltype(StandInCallCount)>("StandInCallCount")(exportedName);
}

int StandInHooks::liveHandles(int kind) const {
  return engine_.fn<decltype(StandInLiveHandles)>("StandInLiveHandles")(kind);
}

std::optional<int> StandInHooks::handleFlags(int handle) const {
  int flags = 0;
  if (engine_.fn<decltype(StandInHandleFlags)>("StandInHandleFlags")(handle, &flags) != 1)
    return std::nullopt;
  return flags;
}

void StandInHooks::injectFault(const char* entryPoint, int skip, int times, int status, int code,
                               const char* message) const {
  const auto inject = engine_.fn<decltype(StandInInjectFault)>("StandInInjectFault");
  // Only a return of 1 means the hook took the fault; anything else throws with the engine path
  // and the entry point in the message.
  if (inject(entryPoint, skip, times, status, code, message) != 1) {
    throw std::runtime_error(engine_.path() + " refuses a fault on " + entryPoint);
  }
}

std::vector<std::string> StandInHooks::logLines() const {
  return readLogLines(engine_.fn<decltype(StandInLogSize)>("StandInLogSize"),
                      engine_.fn<decltype(StandInLogLine)>("StandInLogLine"));
}

void StandInHooks::clearLog() const { engine_.fn<decltype(StandInLogClear)>("StandInLogClear")(); }

void StandInHooks::clearFaults() const { engine_.fn<decltype(StandInClearFaults)>("StandInClearFaults")(); }

std::string StandInHooks::readBack(const std::string& identifier) const {
  const auto readBack = engine_.fn<decltype(StandInReadBack)>("StandInReadBack");
  const int needed = readBack(identifier.c_str(), nullptr, 0);
  // A size of zero or less skips the second call and yields the empty text.
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  readBack(identifier.c_str(), text.data(), needed);
  text.pop_back();  // the terminator
  return text;
}

}  // namespace standin_test
