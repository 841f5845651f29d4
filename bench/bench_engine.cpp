// Speed of the stand-in engine through its exported "W" entry points: writing and reading 10M
// values in batches of 1024 (in tuple order, and again in a shuffled order), peak memory per
// value, and what a label costs in a large set against a small one. One run; each figure is
// printed against its target. It informs and does not judge: the exit status is 0 whatever the
// figures, non-zero only when it cannot run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_report.h"
#include "core/records.h"
#include "core/standin.h"
#include "loaded_library.h"
#include "scratch_dir.h"
#include "standin_calls.h"
#include "standin_hooks.h"

namespace {

using bench::Engine;
using bench::fixed;
using bench::kBatch;
using bench::kFewLabels;
using bench::kLabelRatioTarget;
using bench::kManyLabels;
using bench::kRows;
using bench::kRowsI;
using bench::kRowsJ;
using bench::narrow;
using bench::report;
using bench::secondsSince;
using Value = standin::EngineValueT<wchar_t>;

constexpr double kAssignTarget = 5e6;     // rows/s, at least
constexpr double kReadTarget = 10e6;      // rows/s, at least
constexpr double kBytesTarget = 48;       // bytes per value, below
constexpr double kShuffledTarget = 20e6;  // rows/s, at least, written in a shuffled order and merged

std::string label(char prefix, int number) { return prefix + std::to_string(number); }

// Sets I (1,000 labels) and J (10,000) with their indices i and j, p(i,j) of doubles, and two
// empty sets for the label costs.
std::string projectJson() {
  std::string json = R"({"roots": [{"name": "Bench", "kind": "container", "children": [)";
  const auto set = [&json](const char* name, const char* index, char prefix, int count) {
    json += R"({"name": ")" + std::string(name) + R"(", "kind": "set", "elements": [)";
    for (int n = 1; n <= count; ++n) json += (n > 1 ? ",\"" : "\"") + label(prefix, n) + "\"";
    json += R"(], "children": [{"name": ")" + std::string(index) + R"(", "kind": "index"}]}, )";
  };
  set("I", "i", 'i', kRowsI);
  set("J", "j", 'j', kRowsJ);
  json += R"({"name": "p", "kind": "parameter", "index": ["i", "j"], "storage": "double"}, )";
  json += R"({"name": "FewLabels", "kind": "set"}, {"name": "ManyLabels", "kind": "set"}]}]})";
  return json;
}

// A "<field>: <n> kB" line of the process's status, in bytes; 0 where it is missing.
long long statusBytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(field) || line.compare(field.size(), 1, ":") != 0) continue;
    const std::size_t digits = line.find_first_of("0123456789");
    long long kib = 0;
    if (digits != std::string::npos) std::from_chars(line.data() + digits, line.data() + line.size(), kib);
    return kib * 1024;
  }
  return 0;
}

long long peakResidentBytes() { return statusBytes("VmHWM"); }

// Starts a new peak resident size at the current one; false where the kernel does not offer it.
bool resetPeak() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  refs.flush();
  return static_cast<bool>(refs);
}

long long residentBytes() { return statusBytes("VmRSS"); }

std::vector<int> elementsOf(const Engine& engine, const wchar_t* set, char prefix, int count) {
  const int handle = engine.identifier(set);
  std::vector<int> elements(count);
  for (int n = 1; n <= count; ++n) {
    const std::string text = label(prefix, n);
    const std::wstring name(text.begin(), text.end());
    engine.check(engine.nameToElement(handle, name.c_str(), &elements[n - 1]), "VeltoSetNameToElementW");
  }
  engine.check(engine.handleDelete(handle), "VeltoIdentifierHandleDelete");
  return elements;
}

void benchValues(const Engine& engine) {
  const std::vector<int> rowsI = elementsOf(engine, L"I", 'i', kRowsI);
  const std::vector<int> rowsJ = elementsOf(engine, L"J", 'j', kRowsJ);
  const int p = engine.identifier(L"p");
  const long long baseline = peakResidentBytes();

  std::vector<int> tuples(2 * kBatch);
  std::vector<Value> values(kBatch);
  auto start = std::chrono::steady_clock::now();
  for (long long row = 0; row < kRows;) {
    const int count = static_cast<int>(std::min<long long>(kBatch, kRows - row));
    for (int k = 0; k < count; ++k, ++row) {
      tuples[2 * k] = rowsI[row / kRowsJ];
      tuples[2 * k + 1] = rowsJ[row % kRowsJ];
      values[k].real = static_cast<double>(row + 1);  // never the default 0, which is not stored
    }
    engine.check(engine.assignMulti(p, count, tuples.data(), values.data()), "VeltoValueAssignMultiW");
  }
  const double assignRate = static_cast<double>(kRows) / secondsSince(start);

  engine.check(engine.resetHandle(p), "VeltoValueResetHandle");
  long long read = 0;
  double sum = 0;
  start = std::chrono::steady_clock::now();
  for (;;) {
    int count = kBatch;
    engine.check(engine.nextMulti(p, &count, tuples.data(), values.data()), "VeltoValueNextMultiW");
    if (count == 0) break;
    for (int k = 0; k < count; ++k) sum += values[k].real;
    read += count;
  }
  const double readRate = static_cast<double>(read) / secondsSince(start);
  const double expectedSum = static_cast<double>(kRows) * static_cast<double>(kRows + 1) / 2;
  if (read != kRows || sum != expectedSum) {
    throw std::runtime_error("read back " + std::to_string(read) + " rows of " + std::to_string(kRows) +
                             (sum != expectedSum ? " with wrong values" : ""));
  }

  const auto perValue = [](long long bytes) {
    return static_cast<double>(bytes) / static_cast<double>(kRows);
  };
  const double peakPerValue = perValue(peakResidentBytes() - baseline);
  const double storePerValue = perValue(engine.storeBytes());
  report("assign", fixed(assignRate / 1e6, 2) + "M rows/s (VeltoValueAssignMultiW, 10M rows)", ">= 5M rows/s",
         assignRate >= kAssignTarget);
  report("read", fixed(readRate / 1e6, 2) + "M rows/s (VeltoValueNextMultiW)", ">= 10M rows/s",
         readRate >= kReadTarget);
  report("memory",
         fixed(peakPerValue, 1) + " B/value peak (store holds " + fixed(storePerValue, 1) + " B/value)",
         "< 48 B/value", peakPerValue < kBytesTarget);
  engine.check(engine.handleDelete(p), "VeltoIdentifierHandleDelete");
}

// The same rows as benchValues in a seeded shuffled order, into an emptied p: the assign calls
// alone, then with the first look at the data (ValueCard), which merges what waits out of order.
void benchShuffled(const Engine& engine) {
  const std::vector<int> rowsI = elementsOf(engine, L"I", 'i', kRowsI);
  const std::vector<int> rowsJ = elementsOf(engine, L"J", 'j', kRowsJ);
  const int p = engine.identifier(L"p");
  engine.check(engine.identifierEmpty(p), "VeltoIdentifierEmpty");
  std::vector<int> order(static_cast<std::size_t>(kRows));
  for (std::size_t row = 0; row < order.size(); ++row) order[row] = static_cast<int>(row);
  std::shuffle(order.begin(), order.end(), std::mt19937_64(20240101));

  const bool peakReset = resetPeak();
  const long long before = residentBytes();
  std::vector<int> tuples(2 * kBatch);
  std::vector<Value> values(kBatch);
  auto start = std::chrono::steady_clock::now();
  for (long long row = 0; row < kRows;) {
    const int count = static_cast<int>(std::min<long long>(kBatch, kRows - row));
    for (int k = 0; k < count; ++k, ++row) {
      const int pair = order[static_cast<std::size_t>(row)];
      tuples[2 * k] = rowsI[pair / kRowsJ];
      tuples[2 * k + 1] = rowsJ[pair % kRowsJ];
      values[k].real = static_cast<double>(pair + 1);
    }
    engine.check(engine.assignMulti(p, count, tuples.data(), values.data()), "VeltoValueAssignMultiW");
  }
  const double assignSeconds = secondsSince(start);
  start = std::chrono::steady_clock::now();
  int card = 0;
  engine.check(engine.valueCard(p, &card), "VeltoValueCard");
  const double mergeSeconds = secondsSince(start);
  const long long peak = peakResidentBytes() - before;

  engine.check(engine.resetHandle(p), "VeltoValueResetHandle");
  long long read = 0;
  bool ordered = true;
  long long last = -1;
  start = std::chrono::steady_clock::now();
  for (;;) {
    int count = kBatch;
    engine.check(engine.nextMulti(p, &count, tuples.data(), values.data()), "VeltoValueNextMultiW");
    if (count == 0) break;
    for (int k = 0; k < count; ++k) {
      const long long pair = static_cast<long long>(values[k].real) - 1;
      ordered = ordered && pair > last;
      last = pair;
    }
    read += count;
  }
  const double readRate = static_cast<double>(read) / secondsSince(start);
  if (card != kRows || read != kRows || !ordered) {
    throw std::runtime_error("shuffled write read back " + std::to_string(read) + " rows (ValueCard " +
                             std::to_string(card) + ")" + (ordered ? "" : " out of order"));
  }
  const double assignRate = static_cast<double>(kRows) / assignSeconds;
  const double mergedRate = static_cast<double>(kRows) / (assignSeconds + mergeSeconds);
  const std::string peakText =
      peakReset ? fixed(static_cast<double>(peak) / static_cast<double>(kRows), 1) : std::string("?");
  report("shuffled",
         fixed(mergedRate / 1e6, 2) + "M rows/s with merge (calls " + fixed(assignRate / 1e6, 2) +
             "M, read " + fixed(readRate / 1e6, 2) + "M, peak " + peakText + " B/v)",
         ">= 20M rows/s", mergedRate >= kShuffledTarget);
  engine.check(engine.handleDelete(p), "VeltoIdentifierHandleDelete");
}

// Adds `count` new labels to `set` and returns the seconds per label. The labels are made
// beforehand, so only the engine's work is timed.
double secondsPerLabel(const Engine& engine, const wchar_t* set, int count) {
  constexpr int kWidth = 9;  // 'n', 7 digits, NUL
  std::vector<wchar_t> names(static_cast<std::size_t>(count) * kWidth);
  for (int n = 0; n < count; ++n) {
    wchar_t* name = &names[static_cast<std::size_t>(n) * kWidth];
    name[0] = L'n';
    for (int digit = 7, rest = n; digit >= 1; --digit, rest /= 10) {
      name[digit] = static_cast<wchar_t>(L'0' + rest % 10);
    }
    name[8] = L'\0';
  }
  const int handle = engine.identifier(set);
  int element = 0;
  int created = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < count; ++n) {
    const wchar_t* name = &names[static_cast<std::size_t>(n) * kWidth];
    engine.check(engine.elementNumber(handle, name, 1, &element, &created), "VeltoSetElementNumberW");
  }
  const double seconds = secondsSince(start) / count;
  if (created != 1) throw std::runtime_error("VeltoSetElementNumberW did not create a new label");
  engine.check(engine.handleDelete(handle), "VeltoIdentifierHandleDelete");
  return seconds;
}

void benchLabels(const Engine& engine) {
  const double few = secondsPerLabel(engine, L"FewLabels", kFewLabels);
  const double many = secondsPerLabel(engine, L"ManyLabels", kManyLabels);
  const double ratio = many / few;
  report("labels",
         fixed(few * 1e9, 0) + " ns/label at 10k, " + fixed(many * 1e9, 0) + " at 1M: " + fixed(ratio, 2) +
             "x per label",
         "< 2x", ratio < kLabelRatioTarget);
}

}  // namespace

int main() {
  try {
    const standin_test::PreloadedLibrary library(STANDIN_ENGINE_V314);
    const Engine engine(library);
    engine.reset();
    engine.logEnable(0);

    const standin_test::ScratchDir dir;
    const std::filesystem::path project = dir.write("bench_project.json", projectJson());
    int projectHandle = 0;
    engine.check(engine.projectOpen(project.wstring().c_str(), &projectHandle), "VeltoProjectOpenW");

    std::printf("stand-in engine %s\n", STANDIN_ENGINE_V314);
    benchValues(engine);
    benchShuffled(engine);
    benchLabels(engine);
    engine.check(engine.projectClose(projectHandle, 0), "VeltoProjectClose");
    engine.reset();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_engine: %s\n", e.what());
    return 1;
  }
}
