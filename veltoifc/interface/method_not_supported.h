// The error of an operation whose engine entry point cannot be bound.
#pragma once

#include <stdexcept>
#include <string>

namespace veltoifc_2_21 {

class MethodNotSupportedException : public std::runtime_error {
 public:
  explicit MethodNotSupportedException(const char* message);
  explicit MethodNotSupportedException(const std::string& message);

  // The error for the entry point bound as `boundName`: the name followed by " not found.".
  static MethodNotSupportedException forEntryPoint(const char* boundName);
};

}  // namespace veltoifc_2_21
