/*
 * Holds one last error per thread, a code and a message cut to kMaxErrorUnits units and always
 * terminated. fail() records an error and returns 0, so entry points can return its result
 * directly as their failure status. The view from lastErrorText() shows the thread's buffer and
 * changes with its next set or clear.
 */
#include "last_error.h"

#include <algorithm>
#include <cstddef>

namespace standin {
namespace {

// Plain data only: a thread_local with a destructor would keep the library from unloading.
struct LastError {
  int code;
  int length;
  wchar_t text[kMaxErrorUnits + 1];
};

thread_local LastError tlsError{};

}  // namespace

void setLastError(int code, std::wstring_view message) {
  // Longer messages are cut, never rejected.
  const size_t n = std::min<size_t>(message.size(), kMaxErrorUnits);
  std::copy_n(message.data(), n, tlsError.text);
  tlsError.text[n] = L'\0';
  tlsError.length = static_cast<int>(n);
  tlsError.code = code;
}

void clearLastError() {
  tlsError.code = 0;
  tlsError.length = 0;
  tlsError.text[0] = L'\0';
}

int lastErrorCode() { return tlsError.code; }

std::wstring_view lastErrorText() { return {tlsError.text, static_cast<size_t>(tlsError.length)}; }

int fail(Code code, std::wstring_view message) {
  setLastError(static_cast<int>(code), message);
  return 0;
}

}  // namespace standin
