// The engine's error list, filled by ErrorRaise. Texts stay where they are until their entry is
// deleted or the list cleared, in a wide and a narrow copy for the two kinds of callers.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace standin {

struct RaisedError {
  int severity = 0;
  std::wstring message;
  std::wstring code;
  std::string narrowMessage;
  std::string narrowCode;
};

class ErrorList {
 public:
  void raise(int severity, std::wstring message, std::wstring code);
  int count() const { return static_cast<int>(entries_.size()); }
  // Entry `index` (0-based), or null.
  const RaisedError* at(int index) const;
  bool remove(int index);
  void clear() { entries_.clear(); }
  // The highest severity, 0 for an empty list.
  int status() const;

 private:
  std::vector<std::unique_ptr<RaisedError>> entries_;
};

}  // namespace standin
