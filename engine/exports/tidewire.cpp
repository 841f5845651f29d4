// The 3.14 engine's sibling library (Tidewire.dll). Its one entry point answers an address of
// its own, so a caller can tell it was asked here and not in the engine.
#include "exports/api.h"

namespace {
int tidewireMarker = 0;
}

STANDIN_API void* DLLGetTidewire(void) { return &tidewireMarker; }
