// The calling thread's last error: a code and a text of at most 1023 units.
#pragma once

#include <string_view>

#include "error_codes.h"

namespace standin {

inline constexpr int kMaxErrorUnits = 1023;

void setLastError(int code, std::wstring_view message);
void clearLastError();
int lastErrorCode();
std::wstring_view lastErrorText();

// Records the failure and returns 0, the failure status of every entry point.
int fail(Code code, std::wstring_view message);

}  // namespace standin
