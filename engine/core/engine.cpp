/*
 * Holds the engine state behind GatedState and the lookups that turn handle numbers, node numbers
 * and names into handles and nodes. Each lookup records its failure through fail and returns null,
 * so callers only test the pointer. findHandle and findNode first need an open project, while
 * findName is given the project.
 */
#include "engine.h"

#include "gated_state.h"
#include "last_error.h"
#include "text.h"

namespace standin {
namespace {

using text::Msg;

// Plain ints: written by the exports' start-up code before or after this file's own.
int versionNumbers[4] = {3, 14, 0, 0};

const wchar_t* kindName(HandleKind kind) {
  switch (kind) {
    case HandleKind::kIdentifier:
      return L"identifier";
    case HandleKind::kProcedure:
      return L"procedure";
    case HandleKind::kAsyncRequest:
      return L"asynchronous run request";
  }
  return L"";
}

}  // namespace

void setBuildVersionNumbers(int major, int minor, int release, int build) {
  versionNumbers[0] = major;
  versionNumbers[1] = minor;
  versionNumbers[2] = release;
  versionNumbers[3] = build;
}

std::array<int, 4> buildVersion() {
  return {versionNumbers[0], versionNumbers[1], versionNumbers[2], versionNumbers[3]};
}

int Engine::addHandle(Handle handle) {
  const int number = takeNumber();
  // emplace leaves any existing entry with the same number in place.
  handles.emplace(number, std::move(handle));
  return number;
}

void Engine::closeProject() {
  project.reset();
  handles.clear();
  // signalCount is raised before notify_all, so waiters wake to a changed count.
  ++signalCount;
  signal.notify_all();
}

Engine& engine() {
  static GatedState<Engine> instance;
  return instance.get();
}

Project* currentProject(Engine& e) {
  if (!e.project) {
    fail(Code::kNoProject, L"no project is open");
    return nullptr;
  }
  return e.project.get();
}

Handle* findHandle(Engine& e, int number, HandleKind kind) {
  if (currentProject(e) == nullptr) return nullptr;
  const auto it = e.handles.find(number);
  // A live number of a different kind fails in the same way as an absent one.
  if (it == e.handles.end() || it->second.kind != kind) {
    fail(Code::kBadHandle,
         Msg() << L"handle " << number << L" is not a live " << kindName(kind) << L" handle");
    return nullptr;
  }
  return &it->second;
}

Node* handleNode(Engine& e, int number) {
  Handle* handle = findHandle(e, number, HandleKind::kIdentifier);
  return handle != nullptr ? handle->node : nullptr;
}

Node* findNode(Engine& e, int number) {
  Project* project = currentProject(e);
  if (project == nullptr) return nullptr;
  const auto it = project->byNumber.find(number);
  if (it == project->byNumber.end()) {
    fail(Code::kBadHandle, Msg() << L"node " << number << L" does not exist");
    return nullptr;
  }
  return it->second;
}

Node* findName(Project& project, std::wstring_view name) {
  const auto it = project.byName.find(std::wstring(name));
  if (it == project.byName.end()) {
    fail(Code::kUnknownName, Msg() << L"no identifier or node is named " << text::quoted(name));
    return nullptr;
  }
  return it->second;
}

}  // namespace standin
