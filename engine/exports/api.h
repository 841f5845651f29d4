// Marks a function as one of the library's exports. Everything else is hidden; the build's
// linker version script decides which of the marked names the file finally exports.
#pragma once

#define STANDIN_API extern "C" __attribute__((visibility("default")))
