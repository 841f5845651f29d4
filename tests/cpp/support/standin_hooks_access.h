// The test hooks of a stand-in engine build that is loaded already. The engine is never linked:
// the hooks are found by name in the file the code under test (or the test) has loaded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "loaded_library.h"
#include "standin_hooks.h"

namespace standin_test {

// Identifier and procedure handle kinds of StandInLiveHandles.
inline constexpr int kIdentifierHandles = 1;
inline constexpr int kProcedureHandles = 2;

// Every line of the argument log, oldest first, read through the two given hooks.
std::vector<std::string> readLogLines(decltype(&StandInLogSize) logSize, decltype(&StandInLogLine) logLine);

// Holds a reference to the engine while it lives. Throws std::runtime_error when the engine is not
// loaded or lacks a hook.
class StandInHooks {
 public:
  explicit StandInHooks(const std::string& enginePath);

  long long callCount(const char* exportedName) const;
  int liveHandles(int kind) const;
  // The flags the handle was created with; empty when the handle is not live.
  std::optional<int> handleFlags(int handle) const;
  // Throws when the build does not know `entryPoint`, so that a typo cannot pass silently.
  void injectFault(const char* entryPoint, int skip, int times, int status, int code,
                   const char* message) const;
  std::vector<std::string> logLines() const;
  void clearLog() const;
  void clearFaults() const;
  // The stored data of an identifier of the open project ("label,label=value" lines); empty
  // for an unknown name.
  std::string readBack(const std::string& identifier) const;

 private:
  HeldLibrary engine_;
};

}  // namespace standin_test
