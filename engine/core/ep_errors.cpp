// The error list's entry points. Texts returned stay valid until their entry is deleted or the
// list cleared; a bad entry number gives null or -1 with code 13.
#include "entry_support.h"
#include "standin.h"

namespace standin {
namespace {

using text::Msg;

// Both a missing entry and an out-of-range number give null; the failure is recorded before
// returning.
const RaisedError* entryAt(Engine& e, int error) {
  const RaisedError* entry = e.errors.at(error);
  if (entry == nullptr) {
    fail(Code::kBadElement,
         Msg() << L"there is no error " << error << L" (the list holds " << e.errors.count() << L")");
  }
  return entry;
}

bool locationValid(int location) {
  // Each raised error has exactly one location, numbered 0; this matches
  // VeltoErrorNumberOfLocations returning 1.
  if (location == 0) return true;
  fail(Code::kBadElement, Msg() << L"there is no location " << location << L" (each error has one, 0)");
  return false;
}

// The one of a text's two forms that matches the caller's character type.
template <class C>
const C* inForm(const char* narrow, const wchar_t* wide) {
  // Each entry keeps narrow and wide copies of its texts, so the pointer returned is into the
  // entry itself and no conversion happens per call.
  if constexpr (std::is_same_v<C, char>) {
    return narrow;
  } else {
    return wide;
  }
}

}  // namespace

int VeltoErrorStatus() {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  return e.errors.status();
}

int VeltoErrorCount() {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  return e.errors.count();
}

template <class C>
const C* VeltoErrorMessage(int error) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  const RaisedError* entry = entryAt(e, error);
  // The returned text lives in the list entry and becomes invalid once VeltoErrorDelete or
  // VeltoErrorClear removes it.
  return entry != nullptr ? inForm<C>(entry->narrowMessage.c_str(), entry->message.c_str()) : nullptr;
}

int VeltoErrorSeverity(int error) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  const RaisedError* entry = entryAt(e, error);
  // -1 separates a bad entry number from any severity actually stored.
  return entry != nullptr ? entry->severity : -1;
}

template <class C>
const C* VeltoErrorCode(int error) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  const RaisedError* entry = entryAt(e, error);
  return entry != nullptr ? inForm<C>(entry->narrowCode.c_str(), entry->code.c_str()) : nullptr;
}

template <class C>
const C* VeltoErrorCategory(int error) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // Every entry in this list comes from VeltoErrorRaise, so the category is a fixed literal that
  // stays valid for the life of the program.
  return entryAt(e, error) != nullptr ? inForm<C>("Raised", L"Raised") : nullptr;
}

int VeltoErrorNumberOfLocations(int error) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  return entryAt(e, error) != nullptr ? 1 : -1;
}

template <class C>
const C* VeltoErrorFilename(int error) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // There is no source file behind a raised error; a fixed placeholder name is reported.
  return entryAt(e, error) != nullptr ? inForm<C>("(api)", L"(api)") : nullptr;
}

template <class C>
const C* VeltoErrorNode(int error, int location) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // Both the entry and the location are validated, each recording its own failure; the entry check
  // runs first, so a bad entry never reaches the location check.
  return entryAt(e, error) != nullptr && locationValid(location) ? inForm<C>("(no node)", L"(no node)")
                                                                 : nullptr;
}

template <class C>
const C* VeltoErrorAttributeName(int error, int location) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  return entryAt(e, error) != nullptr && locationValid(location)
             ? inForm<C>("(no attribute)", L"(no attribute)")
             : nullptr;
}

int VeltoErrorLine(int error, int location) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  return entryAt(e, error) != nullptr && locationValid(location) ? 0 : -1;
}

int VeltoErrorColumn(int error) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  return entryAt(e, error) != nullptr ? 0 : -1;
}

int VeltoErrorDelete(int error) {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  // The lookup validates the number before remove is called, so remove only sees existing entries.
  if (entryAt(e, error) == nullptr) return 0;
  e.errors.remove(error);
  return 1;
}

int VeltoErrorClear() {
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  e.errors.clear();
  return 1;
}

template <class C>
int VeltoErrorRaise(int severity, const C* message, const C* code) {
  // The message is checked before the lock is taken. A null code becomes an empty wide string,
  // while a null message fails.
  if (message == nullptr) return nullArgument(L"message");
  Engine& e = engine();
  const EngineLock lock(e.mutex);
  e.errors.raise(severity, text::input(message), code != nullptr ? text::input(code) : std::wstring());
  return 1;
}

#define STANDIN_INSTANTIATE(C)                            \
  template const C* VeltoErrorMessage<C>(int);            \
  template const C* VeltoErrorCode<C>(int);               \
  template const C* VeltoErrorCategory<C>(int);           \
  template const C* VeltoErrorFilename<C>(int);           \
  template const C* VeltoErrorNode<C>(int, int);          \
  template const C* VeltoErrorAttributeName<C>(int, int); \
  template int VeltoErrorRaise<C>(int, const C*, const C*);
STANDIN_INSTANTIATE(char)
STANDIN_INSTANTIATE(wchar_t)
#undef STANDIN_INSTANTIATE

}  // namespace standin
