/*
 * Keeps the argument log as a deque of lines behind one mutex, reached through store(), which
 * wraps the store in GatedState. Line builds one entry as the entry point followed by " key=value"
 * pairs, and commit passes its text to add, which drops it while logging is switched off.
 */
#include "call_log.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "gated_state.h"
#include "text.h"

namespace standin::calllog {
namespace {

std::atomic<bool> logOn{true};

struct Store {
  std::mutex mutex;
  std::deque<std::string> lines;
};

Store& store() {
  static GatedState<Store> instance;
  return instance.get();
}

}  // namespace

bool enabled() { return logOn.load(std::memory_order_relaxed); }

void setEnabled(bool on) { logOn.store(on, std::memory_order_relaxed); }

void add(std::string line) {
  if (!enabled()) return;
  Store& s = store();
  const std::lock_guard lock(s.mutex);
  // At the bound the oldest line goes first, so the log keeps the newest kMaxLines; each add pops
  // at most one and pushes one, so the size never passes the bound.
  if (s.lines.size() == kMaxLines) s.lines.pop_front();
  s.lines.push_back(std::move(line));
}

size_t size() {
  Store& s = store();
  const std::lock_guard lock(s.mutex);
  return s.lines.size();
}

std::optional<std::string> line(size_t index) {
  Store& s = store();
  const std::lock_guard lock(s.mutex);
  if (index >= s.lines.size()) return std::nullopt;
  return s.lines[index];
}

void clear() {
  Store& s = store();
  const std::lock_guard lock(s.mutex);
  s.lines.clear();
}

Line& Line::add(std::string_view key, int64_t value) { return add(key, text::number(value)); }

Line& Line::add(std::string_view key, std::string_view value) {
  text_.push_back(' ');
  text_.append(key);
  text_.push_back('=');
  text_.append(value);
  return *this;
}

Line& Line::tuple(std::string_view key, const int* tuple, int size) {
  // A null tuple logs key=null; a size of zero or less logs an empty value.
  if (tuple == nullptr) return add(key, "null");
  std::string joined;
  for (int i = 0; i < size; ++i) {
    if (i > 0) joined.push_back(',');
    joined += text::number(static_cast<int64_t>(tuple[i]));
  }
  return add(key, joined);
}

}  // namespace standin::calllog
