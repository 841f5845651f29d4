// Project entry points and the API's status, messages and last error.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "entry_support.h"
#include "project_loader.h"
#include "standin.h"

namespace standin {
namespace {

using text::Msg;

// The file name as the file system takes it: narrow units byte for byte, wide ones as UTF-8
// (Windows opens wide names as they are).
template <class C>
std::string pathOf(const C* project) {
  if constexpr (std::is_same_v<C, char>) {
    return project;
  } else {
    return text::toUtf8(project);
  }
}

// Reads the whole file as bytes. On Windows a wide name goes through std::filesystem::path, so its
// wide characters reach the file system unchanged; elsewhere pathOf gives the name to open.
template <class C>
bool readFile(const C* project, std::string& content) {
#ifdef _WIN32
  std::ifstream file;
  if constexpr (std::is_same_v<C, char>) {
    file.open(project, std::ios::binary);
  } else {
    file.open(std::filesystem::path(project), std::ios::binary);
  }
#else
  std::ifstream file(pathOf(project), std::ios::binary);
#endif
  // A file that cannot be opened or a bad stream fails the read; reaching the end of the file does
  // not.
  if (!file) return false;
  content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Shared by both open entry points. The file is read before the engine lock is taken, and only
// loading and replacing the project happen under the lock.
template <class C>
int openProject(const C* project, int* projectHandle) {
  if (project == nullptr) return nullArgument(L"project");
  if (projectHandle == nullptr) return nullArgument(L"projectHandle");
  const std::wstring shownName = text::input(project);
  std::string content;
  if (!readFile(project, content)) {
    return fail(Code::kBadProjectFile, Msg() << L"cannot read the project file " << text::quoted(shownName));
  }
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // The loader numbers what it creates starting from the engine's next free number and returns the
  // advanced value. The engine adopts that value only after a successful load, and the project's
  // own handle is taken after that.
  int next = e.peekNumber();
  std::wstring problem;
  std::shared_ptr<Project> loaded = loadProject(content, next, problem);
  if (!loaded) {
    return fail(Code::kBadProjectFile, Msg()
                                           << L"project file " << text::quoted(shownName) << L" " << problem);
  }
  // The previous project is closed only once the new one has loaded, so a bad file leaves the open
  // project in place.
  e.closeProject();
  e.setNextNumber(next);
  loaded->handle = e.takeNumber();
  e.project = std::move(loaded);
  *projectHandle = e.project->handle;
  return 1;
}

}  // namespace

template <class C>
int VeltoProjectOpen(const C* project, int* projectHandle) {
  return openProject(project, projectHandle);
}

template <class C>
int VeltoServerProjectOpen(const C* project, int* projectHandle) {
  return openProject(project, projectHandle);
}

int VeltoProjectClose(int projectHandle, int arg1) {
  (void)arg1;
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // Only the open project's own handle can close it; arg1 is ignored.
  if (!e.project || e.project->handle != projectHandle) {
    return fail(Code::kStaleProject,
                Msg() << L"project handle " << projectHandle << L" is not the open project's");
  }
  e.closeProject();
  return 1;
}

template <class C>
int VeltoProjectSwitch(const C* project, int arg1) {
  (void)arg1;
  // Succeeds for any non-null name without switching any project.
  return project != nullptr ? 1 : nullArgument(L"project");
}

int VeltoProjectWindow(void* arg0) {
  (void)arg0;
  return 1;
}

int VeltoProjectInterface(void* arg0) {
  (void)arg0;
  return 1;
}

int VeltoAPIStatus(int* status) {
  if (status == nullptr) return nullArgument(L"status");
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  *status = e.project ? 1 : 0;
  return 1;
}

template <class C>
int VeltoAPIPassMessage(int arg0, const C* message) {
  // The message is only logged, and only when logging is enabled; otherwise the call just checks
  // it for null.
  if (message != nullptr && calllog::enabled()) {
    calllog::Line("VeltoAPIPassMessage")
        .add("code", arg0)
        .add("message", '"' + text::toUtf8(text::input(message)) + '"')
        .commit();
  }
  return message != nullptr ? 1 : nullArgument(L"message");
}

template <class C>
int VeltoAPILastError(int* code, C* message) {
  // Reporting a failure here would overwrite the very error asked for.
  if (code == nullptr || message == nullptr) return 0;
  // The caller's buffer must hold the whole error text plus a terminating zero, because no size is
  // passed. Each wide unit is converted to C one for one.
  const std::wstring_view textView = lastErrorText();
  size_t i = 0;
  for (; i < textView.size(); ++i) message[i] = text::toUnit<C>(textView[i]);
  message[i] = C{};
  *code = lastErrorCode();
  return 1;
}

#define STANDIN_INSTANTIATE(C)                            \
  template int VeltoProjectOpen<C>(const C*, int*);       \
  template int VeltoServerProjectOpen<C>(const C*, int*); \
  template int VeltoProjectSwitch<C>(const C*, int);      \
  template int VeltoAPIPassMessage<C>(int, const C*);     \
  template int VeltoAPILastError<C>(int*, C*);
STANDIN_INSTANTIATE(char)
STANDIN_INSTANTIATE(wchar_t)
#undef STANDIN_INSTANTIATE

}  // namespace standin
