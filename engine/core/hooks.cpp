/*
 * Hooks that reach into the engine from outside its entry points: resetting it, controlling and
 * reading the call log, counting handles, reading a handle's creation flags, waking waiting
 * procedures and writing an identifier's contents out as UTF-8 lines. Each hook that reads or
 * changes Engine state holds the engine mutex for the whole call, while the call log and the
 * calling thread's last error are handled outside it.
 */
#include <cstring>

#include "call_log.h"
#include "core_hooks.h"
#include "engine.h"
#include "last_error.h"
#include "text.h"

namespace standin::hooks {

void setLastError(int code, std::wstring_view message) { standin::setLastError(code, message); }

void clearLastError() { standin::clearLastError(); }

// Project, error list and walk mode are reset under the lock, while the call log and last error,
// which need no engine lock, are reset after it is released. The log ends up empty and enabled.
void reset() {
  Engine& e = engine();
  {
    const std::lock_guard lock(e.mutex);
    e.closeProject();
    e.errors.clear();
    e.walkMode = false;
  }
  calllog::clear();
  calllog::setEnabled(true);
  standin::clearLastError();
}

void logEnable(bool on) { calllog::setEnabled(on); }

size_t logSize() { return calllog::size(); }

std::optional<std::string> logLine(size_t index) { return calllog::line(index); }

void logClear() { calllog::clear(); }

int liveHandles(int kind) {
  Engine& e = engine();
  const std::lock_guard lock(e.mutex);
  int count = 0;
  for (const auto& item : e.handles) {
    // Kind 0 counts every handle; any other value counts only handles of that kind.
    if (kind == 0 || static_cast<int>(item.second.kind) == kind) ++count;
  }
  return count;
}

bool handleFlags(int handle, int* flags) {
  Engine& e = engine();
  const std::lock_guard lock(e.mutex);
  const auto it = e.handles.find(handle);
  // Only identifier handles have creation flags, and a null `flags` also gives false.
  if (it == e.handles.end() || it->second.kind != HandleKind::kIdentifier || flags == nullptr) return false;
  *flags = it->second.creationFlags;
  return true;
}

bool walkMode() {
  Engine& e = engine();
  const std::lock_guard lock(e.mutex);
  return e.walkMode;
}

int waitingProcedures() {
  Engine& e = engine();
  const std::lock_guard lock(e.mutex);
  return e.waiting;
}

void signal() {
  Engine& e = engine();
  const std::lock_guard lock(e.mutex);
  // The counter is bumped under the same mutex before waking, so a waiter that checks it after
  // waking sees the increase.
  ++e.signalCount;
  e.signal.notify_all();
}

long long valueStoreBytes() {
  Engine& e = engine();
  const std::lock_guard lock(e.mutex);
  return e.project ? static_cast<long long>(valueBytes(*e.project)) : 0;
}

bool readBack(std::string_view utf8Name, std::string& lines) {
  Engine& e = engine();
  const std::lock_guard lock(e.mutex);
  lines.clear();
  if (!e.project) return false;
  const auto it = e.project->byName.find(text::fromUtf8(utf8Name));
  if (it == e.project->byName.end()) return false;
  const Node* node = it->second;
  // A set writes one label per line in member order, starting from nextAfter(0) and ending when it
  // yields 0.
  if (const Node* set = setOf(node); set != nullptr) {
    for (int32_t element = set->set->members.nextAfter(0); element != 0;
         element = set->set->members.nextAfter(element)) {
      lines += text::toUtf8(set->set->labels->label(element)) + "\n";
    }
    return true;
  }
  if (node->values == nullptr) return false;
  const ValuePart& values = *node->values;
  // Each row becomes its domain labels joined by commas, '=' and the value, e.g. "a,b=" followed
  // by the number for an integer row.
  values.rows->forEach([&](const int32_t* tuple, uint64_t payload) {
    for (size_t p = 0; p < values.domainSets.size(); ++p) {
      if (p > 0) lines += ',';
      lines += text::toUtf8(values.domainSets[p]->set->labels->label(tuple[p]));
    }
    lines += '=';
    if (values.storage == 4) {
      lines += text::toUtf8(values.texts.get(payload));
    } else if (values.range != nullptr) {
      // A range payload of 0 means no element and writes an empty value.
      lines += payload == 0 ? std::string()
                            : text::toUtf8(values.range->set->labels->label(static_cast<int32_t>(payload)));
    } else if (values.storage == 1) {
      // A real is stored as its 64 bits in the payload and copied back into a double.
      double real = 0;
      std::memcpy(&real, &payload, sizeof real);
      lines += text::number(real);
    } else {
      lines += text::number(static_cast<int64_t>(payload));
    }
    lines += '\n';
  });
  return true;
}

void setBuildVersion(int major, int minor, int release, int build) {
  setBuildVersionNumbers(major, minor, release, build);
}

std::wstring fromUtf8(std::string_view utf8) { return text::fromUtf8(utf8); }

std::string toUtf8(std::wstring_view wide) { return text::toUtf8(wide); }

}  // namespace standin::hooks
