// The stand-in engine's C entry points and test hooks as the tests call them, written from the
// documented ABI (not from the engine's own headers, so a mismatch on either side shows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "loaded_library.h"
#include "standin_hooks.h"

namespace enginetest {

using standin_test::PreloadedLibrary;

// EngineString: the caller sets `length` to its buffer's size; the engine writes the size the
// whole text needs, terminator included.
template <class C>
struct Text {
  int32_t length;
  C* text;
};

// EngineValue: storage 1 double, 2 and 3 a 64-bit integer, 4 a Text.
template <class C>
union Value {
  double real;
  int64_t integer;
  Text<C> string;
};

static_assert(sizeof(Text<wchar_t>) == 16 && offsetof(Text<wchar_t>, text) == 8);
static_assert(sizeof(Value<char>) == 16 && sizeof(Value<wchar_t>) == 16);

// Entry points whose 3.14 export carries an "A" or "W" suffix; the 3.13 builds export them plain.
#define ENGINETEST_STRING_ENTRIES(X)                              \
  X(AttributeName, int(int, Value<C>*))                           \
  X(AttributeDefault, int(int, Value<C>*))                        \
  X(AttributeSetUnit, int(int, const C*, const C*))               \
  X(AttributeGetUnit, int(int, Value<C>*))                        \
  X(IdentifierHandleCreate, int(const C*, int*, int*, int, int*)) \
  X(ValueSearch, int(int, int*, Value<C>*))                       \
  X(ValueNext, int(int, int*, Value<C>*))                         \
  X(ValueNextMulti, int(int, int*, int*, Value<C>*))              \
  X(ValueRetrieve, int(int, int*, Value<C>*))                     \
  X(ValueAssign, int(int, int*, Value<C>*))                       \
  X(ValueAssignMulti, int(int, int, int*, Value<C>*))             \
  X(SetElementNumber, int(int, const C*, int, int*, int*))        \
  X(SetAddElement, int(int, const C*, int*))                      \
  X(SetAddElementRecursive, int(int, const C*, int*))             \
  X(SetRenameElement, int(int, int, const C*))                    \
  X(SetElementToName, int(int, int, Value<C>*))                   \
  X(SetOrdinalToName, int(int, int, Value<C>*))                   \
  X(SetNameToElement, int(int, const C*, int*))                   \
  X(SetNameToOrdinal, int(int, const C*, int*))                   \
  X(ProcedureHandleCreate, int(const C*, int*, int*, int*))       \
  X(ProcedureRun, int(int, int*, Value<C>*, int*))                \
  X(APIPassMessage, int(int, const C*))                           \
  X(APILastError, int(int*, C*))                                  \
  X(ProjectOpen, int(const C*, int*))                             \
  X(ErrorMessage, const C*(int))                                  \
  X(ErrorCode, const C*(int))                                     \
  X(ErrorRaise, int(int, const C*, const C*))                     \
  X(MeOpenNode, int(const C*, int, int*))                         \
  X(MeNodeExists, int(const C*, int, int*))                       \
  X(MeName, int(int, Value<C>*))                                  \
  X(MeGetAttribute, int(int, int, Value<C>*))                     \
  X(MeSetAttribute, int(int, int, const C*))                      \
  X(MeNodeRename, int(int, const C*))                             \
  X(AttributeSetCalendarConvention, int(int, const C*))

// Entry points exported under one plain name by every build.
#define ENGINETEST_PLAIN_ENTRIES(X)                                      \
  X(AttributeType, int(int, int*))                                       \
  X(AttributeStorage, int(int, int*))                                    \
  X(AttributeDimension, int(int, int*, int*))                            \
  X(AttributeRootDomain, int(int, int*))                                 \
  X(AttributeDeclarationDomain, int(int, int*))                          \
  X(AttributeFlagsSet, int(int, int))                                    \
  X(AttributeFlagsGet, int(int, int*))                                   \
  X(AttributeElementRange, int(int, int*))                               \
  X(AttributeSubsetOf, int(int, int*))                                   \
  X(IdentifierHandleDelete, int(int))                                    \
  X(IdentifierEmpty, int(int))                                           \
  X(IdentifierDataVersion, int(int, int*))                               \
  X(ValueCard, int(int, int*))                                           \
  X(ValueResetHandle, int(int))                                          \
  X(SetAddElementMulti, int(int, int, int*))                             \
  X(SetAddElementRecursiveMulti, int(int, int, int*))                    \
  X(SetDeleteElement, int(int, int))                                     \
  X(SetDeleteElementMulti, int(int, int, int*))                          \
  X(SetElementToOrdinal, int(int, int, int*))                            \
  X(SetOrdinalToElement, int(int, int, int*))                            \
  X(SetIsCalendar, int(int))                                             \
  X(SetElementToDate, int(int, int, int*, int*, int*, int*, int*, int*)) \
  X(SetDateToElement, int(int, int, int, int, int, int, int, int*))      \
  X(ProcedureHandleDelete, int(int))                                     \
  X(ProcedureArgumentHandleCreate, int(int, int, int*))                  \
  X(ProjectClose, int(int, int))                                         \
  X(ErrorCount, int())                                                   \
  X(ErrorSeverity, int(int))                                             \
  X(ErrorDelete, int(int))                                               \
  X(ErrorClear, int())                                                   \
  X(GetVersionNumber, int(void*, void*, void*, void*))                   \
  X(GetTidewire, void*())                                                \
  X(MeRootCount, int(int*))                                              \
  X(MeOpenRoot, int(int, int*))                                          \
  X(MeCloseNode, int(int))                                               \
  X(MeType, int(int, int*))                                              \
  X(MeParent, int(int, int*))                                            \
  X(MeFirst, int(int, int*))                                             \
  X(MeNext, int(int, int*))

// One build's entry points for callers with strings of type C. `suffix` is "W" or "A" for the
// 3.14 build and "" for the 3.13 builds. Every name is looked up on construction, so a missing
// export fails the test that asked for the build.
template <class C>
struct Engine {
#define ENGINETEST_MEMBER(member, ...) std::add_pointer_t<__VA_ARGS__> member = nullptr;
  ENGINETEST_STRING_ENTRIES(ENGINETEST_MEMBER)
  ENGINETEST_PLAIN_ENTRIES(ENGINETEST_MEMBER)
#undef ENGINETEST_MEMBER

  Engine(const PreloadedLibrary& lib, const std::string& suffix) {
#define ENGINETEST_BIND(member, ...) member = lib.fn<__VA_ARGS__>("Velto" #member + suffix);
#define ENGINETEST_BIND_PLAIN(member, ...) member = lib.fn<__VA_ARGS__>("Velto" #member);
    ENGINETEST_STRING_ENTRIES(ENGINETEST_BIND)
    ENGINETEST_PLAIN_ENTRIES(ENGINETEST_BIND_PLAIN)
#undef ENGINETEST_BIND
#undef ENGINETEST_BIND_PLAIN
  }
};

// The test hooks every engine build exports.
struct Hooks {
  // clang-format off
#define ENGINETEST_HOOKS(X) \
  X(Reset)                  \
  X(InjectFault)            \
  X(ClearFaults)            \
  X(CallCount)              \
  X(LogEnable)              \
  X(LogSize)                \
  X(LogLine)                \
  X(LogClear)               \
  X(LiveHandles)            \
  X(HandleFlags)            \
  X(WalkMode)               \
  X(WaitingProcedures)      \
  X(Signal)                 \
  X(ValueStoreBytes)        \
  X(ReadBack)
  // clang-format on
#define ENGINETEST_MEMBER(hook) decltype(&::StandIn##hook) hook = nullptr;
  ENGINETEST_HOOKS(ENGINETEST_MEMBER)
#undef ENGINETEST_MEMBER

  explicit Hooks(const PreloadedLibrary& lib) {
#define ENGINETEST_BIND(hook) hook = lib.fn<decltype(::StandIn##hook)>("StandIn" #hook);
    ENGINETEST_HOOKS(ENGINETEST_BIND)
#undef ENGINETEST_BIND
  }

  // Every line of the argument log, oldest first.
  std::vector<std::string> logLines() const;
};

}  // namespace enginetest
