// The stand-in engine's core: one engine per process (per loaded build), one current project.
// The export files of each build are thin extern "C" wrappers over these functions.
#pragma once

#include <cstdint>

#include "records.h"

namespace standin {

// One function per entry point (entry_points.def), same name and parameters. Functions with
// strings are templates over the caller's character type; the core instantiates them for
// char (one byte is one unit, U+0000..U+00FF; a unit above U+00FF comes out as '?') and wchar_t.
// None of them throws: a failure sets the thread's last error and returns 0.
#define VELTO_EP_AW(result, name, params, args) \
  template <class C>                            \
  result name params;
#define VELTO_EP(result, name, params, args) result name params;
#include "entry_points.def"
#undef VELTO_EP_AW
#undef VELTO_EP

}  // namespace standin
