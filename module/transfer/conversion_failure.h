// What the UTF conversions do in the one case they fail (memory or length exhausted), apart so
// that the report itself can be tested without exhausting memory.
#pragma once

#include <string_view>

namespace rezezez_ado {

// Adds `engine_prefix` + `reason` to the engine's error list (severity 1, code text
// "VELTO_FACTORY") when the process-wide slot holds an interface, then throws
// std::range_error(short_text). A failure of the report itself is dropped.
[[noreturn]] void raise_conversion_failure(std::wstring_view engine_prefix, const char* short_text,
                                           const char* reason);

}  // namespace rezezez_ado
