// Speed of the IO handler over the 3.14 stand-in, reached through the process-wide engine
// interface as the module reaches it: what an element label costs in a small and a large set,
// 10M double rows queued and read through a handler against the same rows sent and read through
// the engine's Multi operations directly, and the heap allocations the handler's row loops make.
// One run (each label figure the median of three fresh sets); each figure is printed against its
// target. It informs and does not judge: the exit status is 0 whatever the figures, non-zero only
// when it cannot run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_report.h"
#include "loaded_library.h"
#include "module/core/engine_codes.h"
#include "module/core/engine_slot.h"
#include "module/transfer/text_conversions.h"
#include "module/transfer/value_cell.h"
#include "module/transfer/velto_io_handler.h"
#include "paths.h"
#include "scratch_dir.h"
#include "standin_hooks.h"
#include "veltoifc/interface/interface_factory.h"

// Every operator new of the process (the engine's too, which resolves to these) counts while
// counting is on, so a loop's allocations can be told apart from set-up.
namespace {
std::atomic<bool> countingAllocations{false};
std::atomic<long long> allocationCount{0};

void* allocate(std::size_t size) noexcept {
  if (countingAllocations.load(std::memory_order_relaxed))
    allocationCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
  if (countingAllocations.load(std::memory_order_relaxed))
    allocationCount.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
  return std::aligned_alloc(align, rounded);
}

void* allocateOrThrow(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  if (void* p = allocateAligned(size, alignment)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocateAligned(size, a);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using bench::fixed;
using bench::kBatch;
using bench::kFewLabels;
using bench::kLabelRatioTarget;
using bench::kManyLabels;
using bench::kRows;
using bench::kRowsI;
using bench::kRowsJ;
using bench::report;
using bench::secondsSince;
using rezezez_ado::EngineInterface;
using rezezez_ado::EngineValue;
using Handler = rezezez_ado::VeltoIOHandler<1024, 1024>;

// Each label figure is the median of this many fresh sets, so one disturbed run does not decide it.
constexpr int kLabelRuns = 3;
// What callers add to an identifier's flags; every identifier here has flags 0.
constexpr int kCallerFlags = 0x48;
constexpr int kCallerCapacity = 1024;

constexpr double kFloorShareTarget = 0.5;  // handler rows/s against the direct calls', at least

// Counts the operator new calls made while it lives.
class AllocationWindow {
 public:
  AllocationWindow() : start_(allocationCount.load()) { countingAllocations.store(true); }
  ~AllocationWindow() { countingAllocations.store(false); }
  AllocationWindow(const AllocationWindow&) = delete;
  AllocationWindow& operator=(const AllocationWindow&) = delete;
  long long count() const { return allocationCount.load() - start_; }

 private:
  long long start_;
};

// Throws with the engine's last error when `status` is not success. `call` is a plain pointer so
// that a check in a timed loop allocates nothing.
void check(EngineInterface& engine, int status, const char* call) {
  if (status == 1) return;
  std::wstring message;
  const int code = rezezez_ado::last_engine_error(engine, &message);
  throw std::runtime_error(std::string(call) + " failed: code " + std::to_string(code) + ", " +
                           rezezez_ado::wstring_to_utf8(message));
}

// A handler's recorded failure, thrown.
void check(const Handler& handler, const char* what) {
  if (handler.errorCode() == 0) return;
  throw std::runtime_error(std::string(what) +
                           " failed: " + rezezez_ado::wstring_to_utf8(handler.errorMessage()) + " (code " +
                           std::to_string(handler.errorCode()) + ")");
}

// One engine handle, deleted with the object.
class EngineHandle {
 public:
  EngineHandle(EngineInterface& engine, const wchar_t* name) : engine_(engine) {
    const std::string call = "IdentifierHandleCreate(" + rezezez_ado::wstring_to_utf8(name) + ")";
    check(engine, engine.IdentifierHandleCreate(name, nullptr, nullptr, 0, &handle_), call.c_str());
  }
  ~EngineHandle() { engine_.IdentifierHandleDelete(handle_); }
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;
  int get() const { return handle_; }

 private:
  EngineInterface& engine_;
  int handle_ = 0;
};

// `count` labels of kLabelWidth characters ("n0000000", ...), in UTF-8 and as terminated wide
// texts, each kind in one buffer, so that making them is not timed and reading them touches
// memory in order.
class Labels {
 public:
  static constexpr std::size_t kLabelWidth = 8;
  explicit Labels(int count)
      : text_(static_cast<std::size_t>(count) * kLabelWidth, '0'),
        wide_(static_cast<std::size_t>(count) * (kLabelWidth + 1), L'\0') {
    for (int n = 0; n < count; ++n) {
      char* label = &text_[static_cast<std::size_t>(n) * kLabelWidth];
      label[0] = 'n';
      for (std::size_t digit = kLabelWidth - 1, rest = static_cast<std::size_t>(n); digit >= 1;
           --digit, rest /= 10) {
        label[digit] = static_cast<char>('0' + rest % 10);
      }
      std::copy_n(label, kLabelWidth, &wide_[static_cast<std::size_t>(n) * (kLabelWidth + 1)]);
    }
  }
  int size() const { return static_cast<int>(text_.size() / kLabelWidth); }
  std::string_view operator[](int n) const {
    return std::string_view(text_).substr(static_cast<std::size_t>(n) * kLabelWidth, kLabelWidth);
  }
  const wchar_t* wide(int n) const { return &wide_[static_cast<std::size_t>(n) * (kLabelWidth + 1)]; }

 private:
  std::string text_;
  std::wstring wide_;
};

std::string labelList(char prefix, int count) {
  std::string list;
  for (int n = 1; n <= count; ++n) list += (n > 1 ? ",\"" : "\"") + (prefix + std::to_string(n)) + "\"";
  return list;
}

// Sets I (1,000 labels) and J (10,000) with their indices i and j, two empty double parameters
// over them (one per path, so both write into an empty identifier), and two empty sets for the
// label costs.
std::string projectJson() {
  std::string json = R"({"roots": [{"name": "Bench", "kind": "container", "children": [)";
  json += R"({"name": "I", "kind": "set", "elements": [)" + labelList('i', kRowsI) +
          R"(], "children": [{"name": "i", "kind": "index"}]}, )";
  json += R"({"name": "J", "kind": "set", "elements": [)" + labelList('j', kRowsJ) +
          R"(], "children": [{"name": "j", "kind": "index"}]}, )";
  json += R"({"name": "viaHandler", "kind": "parameter", "index": ["i", "j"], "storage": "double"}, )";
  json += R"({"name": "viaMulti", "kind": "parameter", "index": ["i", "j"], "storage": "double"}, )";
  for (int run = 0; run < kLabelRuns; ++run) {
    json += R"({"name": "FewLabels)" + std::to_string(run) + R"(", "kind": "set"}, )";
    json += R"({"name": "ManyLabels)" + std::to_string(run) + R"(", "kind": "set"}, )";
  }
  json.resize(json.size() - 2);  // the last ", "
  json += "]}]}";
  return json;
}

// --- Labels -------------------------------------------------------------------------------

struct LabelCosts {
  double creating = 0;  // seconds per label
  double lookupCold = 0;
  double lookupWarm = 0;
  double engineLookup = 0;  // SetNameToElement called directly
};

// Looks every label up once through `handler`; the seconds per label. Each must have an element.
double timeLookups(Handler& handler, const Labels& labels, bool lookupOnly) {
  int missing = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < labels.size(); ++n) {
    if (handler.elementFromUtf8Name(labels[n], lookupOnly) == 0) ++missing;
  }
  const double seconds = secondsSince(start) / labels.size();
  if (missing != 0) throw std::runtime_error(std::to_string(missing) + " labels without an element");
  return seconds;
}

LabelCosts labelCosts(const wchar_t* set, int count) {
  const Labels labels(count);
  LabelCosts costs;
  {
    // Labels new to the set: the engine creates each, the handler queues it and adds the queue.
    Handler creator(set, kCallerCapacity, true, kCallerFlags);
    check(creator, "VeltoIOHandler(set)");
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < count; ++n) {
      if (creator.elementFromUtf8Name(labels[n], false) == 0) check(creator, "elementFromUtf8Name");
    }
    creator.flush();
    costs.creating = secondsSince(start) / count;
    check(creator, "flush of the new elements");
  }
  Handler reader(set, kCallerCapacity, true, kCallerFlags);
  costs.lookupCold = timeLookups(reader, labels, true);
  costs.lookupWarm = timeLookups(reader, labels, true);

  EngineInterface& engine = rezezez_ado::checked_engine_interface();
  const EngineHandle handle(engine, set);
  int missing = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < count; ++n) {
    int element = 0;
    check(engine, engine.SetNameToElement(handle.get(), labels.wide(n), &element), "SetNameToElement");
    if (element == 0) ++missing;
  }
  costs.engineLookup = secondsSince(start) / count;
  if (missing != 0) throw std::runtime_error(std::to_string(missing) + " labels without an element");
  return costs;
}

// Each figure's median over kLabelRuns fresh sets named prefix0, prefix1, ...
LabelCosts medianLabelCosts(const std::wstring& prefix, int count) {
  std::vector<LabelCosts> runs;
  for (int run = 0; run < kLabelRuns; ++run)
    runs.push_back(labelCosts((prefix + std::to_wstring(run)).c_str(), count));
  const auto median = [&runs](double LabelCosts::* figure) {
    std::vector<double> values;
    for (const LabelCosts& costs : runs) values.push_back(costs.*figure);
    std::nth_element(values.begin(), values.begin() + kLabelRuns / 2, values.end());
    return values[kLabelRuns / 2];
  };
  return {median(&LabelCosts::creating), median(&LabelCosts::lookupCold), median(&LabelCosts::lookupWarm),
          median(&LabelCosts::engineLookup)};
}

void benchLabels() {
  const LabelCosts few = medianLabelCosts(L"FewLabels", kFewLabels);
  const LabelCosts many = medianLabelCosts(L"ManyLabels", kManyLabels);
  const auto costs = [](double fewSeconds, double manySeconds) {
    return fixed(fewSeconds * 1e9, 0) + " ns/label at 10k, " + fixed(manySeconds * 1e9, 0) +
           " at 1M: " + fixed(manySeconds / fewSeconds, 2) + "x per label";
  };
  const auto line = [&costs](const char* what, double fewSeconds, double manySeconds) {
    report(what, costs(fewSeconds, manySeconds), "< 2x", manySeconds / fewSeconds < kLabelRatioTarget);
  };
  line("create", few.creating, many.creating);
  line("lookup", few.lookupCold, many.lookupCold);
  // For context, without a target: a label found in the cache, and the engine's own lookup.
  std::printf("          (a cached label takes %s; the engine's SetNameToElement alone %s)\n",
              costs(few.lookupWarm, many.lookupWarm).c_str(),
              costs(few.engineLookup, many.engineLookup).c_str());
}

// --- Rows --------------------------------------------------------------------------------

// The element numbers of `set`'s labels prefix1 .. prefix<count>, in that order.
std::vector<int> elementsOf(EngineInterface& engine, const wchar_t* set, char prefix, int count) {
  const EngineHandle handle(engine, set);
  std::vector<int> elements(static_cast<std::size_t>(count));
  for (int n = 1; n <= count; ++n) {
    const std::wstring name = static_cast<wchar_t>(prefix) + std::to_wstring(n);
    check(engine, engine.SetNameToElement(handle.get(), name.c_str(), &elements[n - 1]), "SetNameToElement");
  }
  return elements;
}

struct Rows {
  std::vector<int> i;
  std::vector<int> j;
  int tupleI(long long row) const { return i[static_cast<std::size_t>(row / kRowsJ)]; }
  int tupleJ(long long row) const { return j[static_cast<std::size_t>(row % kRowsJ)]; }
  // Never the default 0, which the engine does not store.
  static double value(long long row) { return static_cast<double>(row + 1); }
};

struct Pass {
  double rate = 0;  // rows/s
  long long allocations = 0;
};

// What a reader takes from each row: both paths look at the tuple and the value alike, and the
// totals prove that every row came back with its tuple.
struct ReadTotals {
  long long rows = 0;
  long long elements = 0;
  double values = 0;

  void add(const int* tuple, double value) {
    elements += tuple[0] + tuple[1];
    values += value;
    ++rows;
  }

  void check(const Rows& written, const char* path) const {
    const auto total = [](const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0LL); };
    const long long expectedElements = kRowsJ * total(written.i) + kRowsI * total(written.j);
    const double expectedValues = static_cast<double>(kRows) * static_cast<double>(kRows + 1) / 2;
    if (rows != kRows || elements != expectedElements || values != expectedValues) {
      throw std::runtime_error(std::string(path) + " read back " + std::to_string(rows) + " rows of " +
                               std::to_string(kRows) + (rows == kRows ? " with wrong tuples or values" : ""));
    }
  }
};

Pass writeThroughMulti(EngineInterface& engine, const Rows& rows) {
  const EngineHandle p(engine, L"viaMulti");
  std::vector<int> tuples(2 * kBatch);
  std::vector<EngineValue> values(kBatch);
  const AllocationWindow allocations;
  const auto start = std::chrono::steady_clock::now();
  for (long long row = 0; row < kRows;) {
    const int count = static_cast<int>(std::min<long long>(kBatch, kRows - row));
    for (int k = 0; k < count; ++k, ++row) {
      tuples[2 * k] = rows.tupleI(row);
      tuples[2 * k + 1] = rows.tupleJ(row);
      values[k].real = Rows::value(row);
    }
    check(engine, engine.ValueAssignMulti(p.get(), count, tuples.data(), values.data()), "ValueAssignMulti");
  }
  return {static_cast<double>(kRows) / secondsSince(start), allocations.count()};
}

Pass readThroughMulti(EngineInterface& engine, const Rows& written) {
  const EngineHandle p(engine, L"viaMulti");
  std::vector<int> tuples(2 * kBatch);
  std::vector<EngineValue> values(kBatch);
  ReadTotals totals;
  const AllocationWindow allocations;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int count = kBatch;
    check(engine, engine.ValueNextMulti(p.get(), &count, tuples.data(), values.data()), "ValueNextMulti");
    if (count == 0) break;
    for (int k = 0; k < count; ++k) totals.add(&tuples[2 * static_cast<std::size_t>(k)], values[k].real);
  }
  const Pass pass{static_cast<double>(totals.rows) / secondsSince(start), allocations.count()};
  totals.check(written, "ValueNextMulti");
  return pass;
}

Pass writeThroughHandler(const Rows& rows) {
  Handler handler(L"viaHandler", kCallerCapacity, true, kCallerFlags);
  check(handler, "VeltoIOHandler(viaHandler)");
  rezezez_ado::ValueCell& current = handler.current();
  const AllocationWindow allocations;
  const auto start = std::chrono::steady_clock::now();
  for (long long row = 0; row < kRows; ++row) {
    current.tuple[0] = rows.tupleI(row);
    current.tuple[1] = rows.tupleJ(row);
    current.value.real = Rows::value(row);
    if (!handler.assignCurrent(true)) check(handler, "assignCurrent");
  }
  handler.flush();
  const Pass pass{static_cast<double>(kRows) / secondsSince(start), allocations.count()};
  check(handler, "flush");
  return pass;
}

Pass readThroughHandler(const Rows& written) {
  Handler handler(L"viaHandler", kCallerCapacity, true, kCallerFlags);
  check(handler, "VeltoIOHandler(viaHandler)");
  rezezez_ado::ValueCell cell(rezezez_ado::kStorageDouble, rezezez_ado::kDefaultTextCapacity, 2);
  ReadTotals totals;
  const AllocationWindow allocations;
  const auto start = std::chrono::steady_clock::now();
  while (handler.nextValue(cell, nullptr)) totals.add(cell.tuple, cell.value.real);
  const Pass pass{static_cast<double>(totals.rows) / secondsSince(start), allocations.count()};
  check(handler, "nextValue");
  totals.check(written, "nextValue");
  return pass;
}

void benchRows(EngineInterface& engine) {
  const Rows rows{elementsOf(engine, L"I", 'i', kRowsI), elementsOf(engine, L"J", 'j', kRowsJ)};
  const Pass floorWrite = writeThroughMulti(engine, rows);
  const Pass handlerWrite = writeThroughHandler(rows);
  const Pass floorRead = readThroughMulti(engine, rows);
  const Pass handlerRead = readThroughHandler(rows);

  const auto line = [](const char* what, const Pass& handler, const Pass& floor, const char* calls) {
    const double share = handler.rate / floor.rate;
    report(what,
           fixed(handler.rate / 1e6, 2) + "M rows/s, " + calls + " directly " + fixed(floor.rate / 1e6, 2) +
               "M: " + fixed(share * 100, 0) + "%",
           ">= 50% of direct", share >= kFloorShareTarget);
  };
  line("queue", handlerWrite, floorWrite, "ValueAssignMulti");
  line("read", handlerRead, floorRead, "ValueNextMulti");

  // The engine's own allocations (its value store grows) happen in both paths; what the handler
  // adds is the difference.
  const auto perRow = [](long long count) { return static_cast<double>(count) / static_cast<double>(kRows); };
  const long long handlerAllocations = handlerWrite.allocations + handlerRead.allocations;
  const long long floorAllocations = floorWrite.allocations + floorRead.allocations;
  const double added = perRow(handlerAllocations - floorAllocations);
  report("allocs",
         fixed(added, 6) + " per row added by the handler (" + std::to_string(handlerAllocations) +
             " in its loops, " + std::to_string(floorAllocations) + " in the direct ones)",
         "0 per row", handlerAllocations <= floorAllocations);
}

}  // namespace

int main() {
  try {
    auto created =
        veltoifc_2_21::createInterfaceW(true, standin_test::directoryOf(STANDIN_ENGINE_V314).c_str());
    if (!created) throw std::runtime_error(std::string("no 3.14 engine in ") + STANDIN_ENGINE_V314);
    EngineInterface& engine = *created;
    rezezez_ado::set_shared_engine_interface(std::move(created));
    const standin_test::HeldLibrary library(STANDIN_ENGINE_V314);
    library.fn<decltype(StandInLogEnable)>("StandInLogEnable")(0);

    const standin_test::ScratchDir dir;
    const std::wstring project =
        rezezez_ado::utf8_to_wstring(dir.write("bench_project.json", projectJson()).string());
    int projectHandle = 0;
    check(engine, engine.ProjectOpen(project.c_str(), &projectHandle), "ProjectOpen");

    std::printf("IO handler over the stand-in engine %s\n", STANDIN_ENGINE_V314);
    benchLabels();
    benchRows(engine);
    check(engine, engine.ProjectClose(projectHandle, 0), "ProjectClose");
    rezezez_ado::release_shared_engine_interface();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_io_handler: %s\n", e.what());
    return 1;
  }
}
