// One line on standard error, for destructors that must report a failure instead of throwing.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace rezezez_ado {

// Writes `text`, `detail` and a newline to file descriptor 2 in one piece; never throws.
void report_on_stderr(std::string_view text, std::string_view detail = {}) noexcept;

// Runs `deletion`; whatever it throws is reported as `failure_text` followed by the exception's
// what() (or "unknown error") instead of passing on.
template <class Deletion>
void delete_reporting(std::string_view failure_text, Deletion&& deletion) noexcept {
  try {
    std::forward<Deletion>(deletion)();
  } catch (const std::exception& e) {
    report_on_stderr(failure_text, e.what());
  } catch (...) {
    report_on_stderr(failure_text, "unknown error");
  }
}

}  // namespace rezezez_ado
