#include "module/core/error_report.h"

#include <iostream>
#include <string>

namespace rezezez_ado {

void report_on_stderr(std::string_view text, std::string_view detail) noexcept {
  try {
    // One write per line, so that lines from several objects never interleave.
    std::string line;
    line.reserve(text.size() + detail.size() + 1);
    line.append(text).append(detail).push_back('\n');
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cerr.flush();
  } catch (...) {
    // Nothing left to report with: a destructor must still finish.
  }
}

}  // namespace rezezez_ado
