// One line on standard error, for destructors that must report a failure instead of throwing.
#pragma once

#include <string_view>

namespace rezezez_ado {

// Writes `text`, `detail` and a newline to file descriptor 2 in one piece; never throws.
void report_on_stderr(std::string_view text, std::string_view detail = {}) noexcept;

}  // namespace rezezez_ado
