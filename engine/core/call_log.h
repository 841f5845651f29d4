// The argument log: a bounded list of UTF-8 lines that tests read through the hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin::calllog {

inline constexpr size_t kMaxLines = 100000;

bool enabled();
void setEnabled(bool on);
void add(std::string line);
size_t size();
std::optional<std::string> line(size_t index);
void clear();

// Builds one line: `Line("VeltoValueAssignMulti").add("handle", 5).add("count", 3).commit()`.
class Line {
 public:
  explicit Line(std::string_view entryPoint) : text_(entryPoint) {}
  Line& add(std::string_view key, int64_t value);
  Line& add(std::string_view key, std::string_view value);
  // A tuple of `size` element numbers, "null" for a null pointer.
  Line& tuple(std::string_view key, const int* tuple, int size);
  void commit() { calllog::add(std::move(text_)); }

 private:
  std::string text_;
};

}  // namespace standin::calllog
