// The operating system's loader behind one interface; one source file per OS implements it.
#pragma once

namespace veltoifc_Common::platform {

// An opaque loaded-module handle; null means "nothing loaded".
using ModuleHandle = void*;

// Loads a library by path or bare name through the loader's search order. Returns null when
// nothing could be loaded; the reason is not kept (a failed load is not reported).
ModuleHandle loadLibrary(const char* nameOrPath);

// Releases one reference taken by loadLibrary; null is ignored.
void freeLibrary(ModuleHandle module) noexcept;

// Address of an exported symbol of `module`, or null.
void* findSymbol(ModuleHandle module, const char* name) noexcept;

}  // namespace veltoifc_Common::platform
