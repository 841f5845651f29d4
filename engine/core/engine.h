// The one engine of a loaded file: the current project, the live handles, walk mode, the error
// list and the procedures' wait signal, all under one mutex. Entry points lock it per call.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "error_list.h"
#include "model.h"

namespace standin {

enum class HandleKind { kIdentifier = 1, kProcedure = 2, kAsyncRequest = 3 };

// Where reading an identifier's values stands: after `last` once started.
struct ReadCursor {
  bool started = false;
  std::array<int32_t, kMaxDimension> last{};
};

struct Handle {
  HandleKind kind = HandleKind::kIdentifier;
  Node* node = nullptr;
  int creationFlags = 0;
  int ownFlags = 0;  // set by AttributeFlagsSet
  ReadCursor cursor;
  std::optional<std::wstring> unit;
  std::wstring calendarConvention;
  int runs = 0;  // procedure handles: runs in progress
  int asyncStatus = 0;
  int asyncResult = 0;
};

class Engine {
 public:
  std::mutex mutex;
  std::shared_ptr<Project> project;
  std::unordered_map<int, Handle> handles;
  bool walkMode = false;
  ErrorList errors;
  // Procedures in a wait step sleep on `signal` until `signalCount` moves on.
  std::condition_variable signal;
  uint64_t signalCount = 0;
  int waiting = 0;

  // A new number for a project, node or handle: never 0 or -1, never given twice.
  int takeNumber() { return nextNumber_++; }
  int peekNumber() const { return nextNumber_; }
  void setNextNumber(int next) { nextNumber_ = next; }

  int addHandle(Handle handle);
  // Closes the current project: its handles die with it, waiting procedures wake up.
  void closeProject();

 private:
  int nextNumber_ = 1;
};

Engine& engine();

// The build's version, as GetVersionNumber reports it (set by the exports of each build).
void setBuildVersionNumbers(int major, int minor, int release, int build);
std::array<int, 4> buildVersion();

// Look-ups under the lock; each records the failure and returns null.
Project* currentProject(Engine& e);
Handle* findHandle(Engine& e, int number, HandleKind kind);
// An identifier handle's node, resolved for data access.
Node* handleNode(Engine& e, int number);
Node* findNode(Engine& e, int number);
Node* findName(Project& project, std::wstring_view name);

}  // namespace standin
