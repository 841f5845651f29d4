// Per-build state of the export layer: call counts per exported name and injected faults per
// entry point. Calls touch only an atomic increment and a relaxed flag unless a fault is set.
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <span>
#include <string_view>

#include "exports/rows.h"

namespace standin::exports {

// The names this build exports, defined by the build's own export file.
std::span<const ExportedName> buildExports();

extern std::array<std::atomic<long long>, kCounterCount> callCounts;

// True while at least one fault is set; the only thing a call reads before its fault check.
extern std::atomic<bool> faultsArmed;

// Counts one call of `row` against its fault. Returns the status the call must fail with, or
// nothing when the call passes; on failure the fault's code and message become the thread's
// last error unless `keepLastError` (a fault on APILastError leaves the error it reports).
std::optional<int> takeFault(Row row, bool keepLastError) noexcept;

// `times` -1 fails every call after the first `skip`.
void injectFault(Row row, int skip, int times, int status, int code, std::string_view utf8Message);
void clearFaults() noexcept;
void clearCallCounts() noexcept;

// The row whose plain name is `plainName`, when this build exports it in any form.
std::optional<Row> exportedRow(std::string_view plainName) noexcept;
// The counter of one exported name ("VeltoProjectOpenW"), when this build exports it.
std::atomic<long long>* callCounter(std::string_view exportedName) noexcept;

}  // namespace standin::exports
