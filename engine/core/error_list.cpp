/*
 * Keeps raised errors in the order they were raised, each behind its own pointer so an entry's
 * address and texts stay put while the list grows. at() and remove() take 0-based indexes and
 * reject any out of range, and status() reports the highest severity held.
 */
#include "error_list.h"

#include <algorithm>

#include "text.h"

namespace standin {

void ErrorList::raise(int severity, std::wstring message, std::wstring code) {
  auto entry = std::make_unique<RaisedError>();
  entry->severity = severity;
  // The narrow copies are made before the moves below, since a moved-from wide string no longer
  // holds the text.
  entry->narrowMessage = text::narrow(message);
  entry->narrowCode = text::narrow(code);
  entry->message = std::move(message);
  entry->code = std::move(code);
  entries_.push_back(std::move(entry));
}

const RaisedError* ErrorList::at(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return entries_[static_cast<size_t>(index)].get();
}

bool ErrorList::remove(int index) {
  if (index < 0 || index >= count()) return false;
  // Later entries move down one place, so every index above `index` drops by one.
  entries_.erase(entries_.begin() + index);
  return true;
}

int ErrorList::status() const {
  int highest = 0;
  for (const auto& entry : entries_) highest = std::max(highest, entry->severity);
  return highest;
}

}  // namespace standin
