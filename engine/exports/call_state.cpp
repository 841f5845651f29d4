/*
 * Holds the export layer's per-build state: one atomic call counter per exported name, and at most
 * one injected fault per entry-point row in a table guarded by a mutex. injectFault, takeFault and
 * clearFaults keep the table's armed count and the faultsArmed flag in step, so guardedCall never
 * calls takeFault while no fault is set. storeCurrentException turns the exception being handled
 * into the thread's last error.
 */
#include "exports/call_state.h"

#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "core/core_hooks.h"
#include "core/gated_state.h"

namespace standin::exports {

std::array<std::atomic<long long>, kCounterCount> callCounts{};
std::atomic<bool> faultsArmed{false};

namespace {

struct Fault {
  int skip;   // calls still to pass
  int times;  // calls still to fail; -1 without end
  // The value the failing call returns.
  int status;
  int code;
  std::wstring message;
};

struct FaultTable {
  std::mutex mutex;
  std::array<std::optional<Fault>, kRowCount> faults;
  // faultsArmed is derived from this count, so it must equal the number of filled slots.
  int armed = 0;  // faults present
};

FaultTable& faultTable() {
  static GatedState<FaultTable> table;
  return table.get();
}

}  // namespace

std::optional<int> takeFault(Row row, bool keepLastError) noexcept {
  FaultTable& table = faultTable();
  const std::lock_guard lock(table.mutex);
  auto& slot = table.faults[static_cast<int>(row)];
  if (!slot) return std::nullopt;
  // With skip 2 and times 1, the first two calls pass; the third fails with the fault's status and
  // the fault is removed.
  if (slot->skip > 0) {
    --slot->skip;
    return std::nullopt;
  }
  const int status = slot->status;
  if (!keepLastError) hooks::setLastError(slot->code, slot->message);
  // times -1 never reaches zero, so the fault stays. A positive count falls with each failure, and
  // the last failure removes the fault.
  if (slot->times > 0 && --slot->times == 0) {
    slot.reset();
    faultsArmed.store(--table.armed > 0, std::memory_order_relaxed);
  }
  return status;
}

void injectFault(Row row, int skip, int times, int status, int code, std::string_view utf8Message) {
  Fault fault{skip, times, status, code, hooks::fromUtf8(utf8Message)};
  FaultTable& table = faultTable();
  const std::lock_guard lock(table.mutex);
  auto& slot = table.faults[static_cast<int>(row)];
  if (times == 0) {
    // Fails no call: the same as no fault.
    if (slot) --table.armed;
    slot.reset();
  } else {
    // Replacing a fault that is already set leaves the count unchanged.
    if (!slot) ++table.armed;
    slot = std::move(fault);
  }
  faultsArmed.store(table.armed > 0, std::memory_order_relaxed);
}

void clearFaults() noexcept {
  FaultTable& table = faultTable();
  const std::lock_guard lock(table.mutex);
  for (auto& slot : table.faults) slot.reset();
  table.armed = 0;
  faultsArmed.store(false, std::memory_order_relaxed);
}

void clearCallCounts() noexcept {
  for (auto& count : callCounts) count.store(0, std::memory_order_relaxed);
}

std::optional<Row> exportedRow(std::string_view plainName) noexcept {
  for (const ExportedName& entry : buildExports()) {
    if (rowName(entry.row) == plainName) return entry.row;
  }
  return std::nullopt;
}

std::atomic<long long>* callCounter(std::string_view exportedName) noexcept {
  for (const ExportedName& entry : buildExports()) {
    if (entry.name == exportedName) return &callCounts[counterIndex(entry.row, entry.form)];
  }
  return nullptr;
}

void storeCurrentException() noexcept {
  // Converting the text may itself run out of memory; then a fixed text has to do.
  try {
    try {
      // Rethrowing sorts the exception by type, so this works only inside a catch handler.
      throw;
    } catch (const std::bad_alloc&) {
      hooks::setLastError(hooks::kInternalErrorCode, L"out of memory");
    } catch (const std::exception& e) {
      hooks::setLastError(hooks::kInternalErrorCode, L"internal error: " + hooks::fromUtf8(e.what()));
    } catch (...) {
      hooks::setLastError(hooks::kInternalErrorCode, L"internal error of unknown kind");
    }
  } catch (...) {
    // Building a message can itself throw bad_alloc; this fixed text needs no new allocation for
    // the message.
    hooks::setLastError(hooks::kInternalErrorCode, L"out of memory");
  }
}

}  // namespace standin::exports
