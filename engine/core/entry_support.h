// What every entry point needs: the lock, argument checks that record the failure, and the
// output rule for caller-sized strings.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <type_traits>

#include "call_log.h"
#include "engine.h"
#include "last_error.h"
#include "records.h"
#include "text.h"

namespace standin {

using EngineLock = std::lock_guard<std::mutex>;

inline int nullArgument(std::wstring_view name) {
  return fail(Code::kNullPointer, text::Msg() << L"the argument '" << name << L"' is a null pointer");
}

inline int negativeCount(std::wstring_view name, int64_t value) {
  return fail(Code::kBadCount, text::Msg()
                                   << L"the argument '" << name << L"' is negative (" << value << L")");
}

// Writes `value` into a caller's output record (null, or a positive size without buffer: 12).
template <class C>
int writeText(EngineStringT<C>* record, std::wstring_view value, std::wstring_view name) {
  if (!text::outputUsable(record)) return nullArgument(name);
  text::output(*record, value);
  return 1;
}

// A set-like handle's set (an index stands for its set); 17 for other identifiers.
inline Node* setHandle(Engine& e, int handle) {
  Node* node = handleNode(e, handle);
  if (node == nullptr) return nullptr;
  Node* set = setOf(node);
  if (set == nullptr) {
    fail(Code::kWrongKind, text::Msg() << text::quoted(node->name) << L" is not a set");
    return nullptr;
  }
  return set;
}

}  // namespace standin
