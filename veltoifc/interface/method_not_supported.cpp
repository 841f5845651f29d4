/*
 * Builds the std::runtime_error raised for an engine entry point that cannot be bound.
 */
#include "veltoifc/interface/method_not_supported.h"

namespace veltoifc_2_21 {

MethodNotSupportedException::MethodNotSupportedException(const char* message) : std::runtime_error(message) {}

MethodNotSupportedException::MethodNotSupportedException(const std::string& message)
    : std::runtime_error(message) {}

MethodNotSupportedException MethodNotSupportedException::forEntryPoint(const char* boundName) {
  // For a bound name X the message is "X not found."; boundName must not be null.
  return MethodNotSupportedException(std::string(boundName) + " not found.");
}

}  // namespace veltoifc_2_21
