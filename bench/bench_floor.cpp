// The engine's floor for the transfer benchmark: the rows that bench/transfer_bench.py moves through
// the module, moved straight through the stand-in's ValueAssignMulti and ValueNextMulti in batches of
// 1024 from C++. Labels are resolved to element numbers before any timing, so what is timed is the
// engine's own work and one copy per row.
//
//   bench_floor <engine library> <folder>
//
// The folder holds project.json (sets I and J, the double parameter p(i, j)), I.labels and J.labels (one
// label a line, in set order), I.rows and J.rows (per row, the 0-based int32 ordinal of its label in
// I, in J) and p.values (one double per row). Writes and reads run once to warm up and then three times each;
// the medians close the output as "FLOOR write_rows_per_s=<x>" and "FLOOR read_rows_per_s=<x>". Every read is
// checked against the rows written; a mismatch or an engine failure exits non-zero.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_report.h"
#include "core/records.h"
#include "core/standin.h"
#include "loaded_library.h"
#include "standin_calls.h"
#include "standin_hooks.h"

namespace {

using bench::Engine;
using bench::fixed;
using bench::kBatch;
using bench::narrow;
using bench::secondsSince;
using Value = standin::EngineValueT<wchar_t>;
namespace fs = std::filesystem;

constexpr int kRuns = 3;

// An identifier handle, deleted with the object.
class Handle {
 public:
  Handle(const Engine& engine, const wchar_t* name) : engine_(engine), handle_(engine.identifier(name)) {}
  ~Handle() { engine_.handleDelete(handle_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  int get() const { return handle_; }

 private:
  const Engine& engine_;
  int handle_;
};

template <class T>
std::vector<T> readBinary(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  const auto bytes = static_cast<std::size_t>(fs::file_size(file));
  if (bytes % sizeof(T) != 0) throw std::runtime_error(file.string() + " has a partial record");
  std::vector<T> out(bytes / sizeof(T));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(bytes));
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return out;
}

// The element number of every label of `file` in `set`, in file order (labels are ASCII).
std::vector<int> resolveLabels(const Engine& engine, const wchar_t* set, const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  const Handle handle(engine, set);
  std::vector<int> elements;
  std::string line;
  while (std::getline(in, line)) {
    const std::wstring name(line.begin(), line.end());
    int element = 0;
    engine.check(engine.nameToElement(handle.get(), name.c_str(), &element), "VeltoSetNameToElementW");
    if (element == 0) throw std::runtime_error("label " + line + " is not in set " + narrow(set));
    elements.push_back(element);
  }
  return elements;
}

// Ordinal of each element number (-1 for none), the inverse of `elements`.
std::vector<int> ordinalsOf(const std::vector<int>& elements) {
  std::vector<int> ordinals(static_cast<std::size_t>(*std::max_element(elements.begin(), elements.end())) + 1,
                            -1);
  for (std::size_t n = 0; n < elements.size(); ++n)
    ordinals[static_cast<std::size_t>(elements[n])] = static_cast<int>(n);
  return ordinals;
}

double median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  return figures[figures.size() / 2];
}

struct Rows {
  std::vector<int> tuples;  // element numbers, two per row
  std::vector<double> values;
  std::size_t count() const { return values.size(); }
};

// Rows per second of one write of every row, after emptying p (not timed).
double writeOnce(const Engine& engine, int p, const Rows& rows) {
  engine.check(engine.identifierEmpty(p), "VeltoIdentifierEmpty");
  std::vector<int> tuples(2 * kBatch);
  std::vector<Value> values(kBatch);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t row = 0; row < rows.count();) {
    const int count = static_cast<int>(std::min<std::size_t>(kBatch, rows.count() - row));
    std::copy_n(rows.tuples.begin() + static_cast<std::ptrdiff_t>(2 * row), 2 * count, tuples.begin());
    for (int k = 0; k < count; ++k, ++row) values[k].real = rows.values[row];
    engine.check(engine.assignMulti(p, count, tuples.data(), values.data()), "VeltoValueAssignMultiW");
  }
  return static_cast<double>(rows.count()) / secondsSince(start);
}

// Rows per second of one read of every row into plain arrays.
double readOnce(const Engine& engine, int p, std::vector<int>& tuples, std::vector<double>& values) {
  engine.check(engine.resetHandle(p), "VeltoValueResetHandle");
  std::vector<Value> batch(kBatch);
  std::size_t read = 0;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int count = kBatch;
    if (read + kBatch > values.size()) {
      tuples.resize(2 * (read + kBatch));
      values.resize(read + kBatch);
    }
    engine.check(engine.nextMulti(p, &count, tuples.data() + 2 * read, batch.data()), "VeltoValueNextMultiW");
    if (count == 0) break;
    for (int k = 0; k < count; ++k) values[read + static_cast<std::size_t>(k)] = batch[k].real;
    read += static_cast<std::size_t>(count);
  }
  const double seconds = secondsSince(start);
  tuples.resize(2 * read);
  values.resize(read);
  return static_cast<double>(read) / seconds;
}

// Checks a read against the rows written: every row once, ascending, with its value.
void checkRead(const std::vector<int>& tuples, const std::vector<double>& values,
               const std::vector<int>& ordinalsI, const std::vector<int>& ordinalsJ, std::size_t labelsJ,
               const std::vector<double>& expected) {
  if (values.size() != expected.size()) {
    throw std::runtime_error("read " + std::to_string(values.size()) + " rows, wrote " +
                             std::to_string(expected.size()));
  }
  const auto ordinal = [](const std::vector<int>& ordinals, int element) {
    return element > 0 && static_cast<std::size_t>(element) < ordinals.size()
               ? ordinals[static_cast<std::size_t>(element)]
               : -1;
  };
  std::vector<bool> seen(expected.size(), false);
  for (std::size_t row = 0; row < values.size(); ++row) {
    const int i = ordinal(ordinalsI, tuples[2 * row]);
    const int j = ordinal(ordinalsJ, tuples[2 * row + 1]);
    const std::size_t at = static_cast<std::size_t>(i) * labelsJ + static_cast<std::size_t>(j);
    if (i < 0 || j < 0 || at >= expected.size() || seen[at] || values[row] != expected[at]) {
      throw std::runtime_error("row " + std::to_string(row) + " read back as (" +
                               std::to_string(tuples[2 * row]) + ", " + std::to_string(tuples[2 * row + 1]) +
                               ") = " + fixed(values[row], 6));
    }
    seen[at] = true;
  }
}

void run(const Engine& engine, const fs::path& folder) {
  const std::vector<int> elementsI = resolveLabels(engine, L"I", folder / "I.labels");
  const std::vector<int> elementsJ = resolveLabels(engine, L"J", folder / "J.labels");
  const std::vector<int32_t> ordinalsOfRowsI = readBinary<int32_t>(folder / "I.rows");
  const std::vector<int32_t> ordinalsOfRowsJ = readBinary<int32_t>(folder / "J.rows");
  Rows rows{{}, readBinary<double>(folder / "p.values")};
  if (ordinalsOfRowsI.size() != rows.count() || ordinalsOfRowsJ.size() != rows.count()) {
    throw std::runtime_error("I.rows, J.rows and p.values differ in rows");
  }

  // The same tuples as element numbers, and each value at its (i, j) place for the checks.
  rows.tuples.resize(2 * rows.count());
  std::vector<double> expected(elementsI.size() * elementsJ.size(), 0.0);
  for (std::size_t row = 0; row < rows.count(); ++row) {
    const auto i = static_cast<std::size_t>(ordinalsOfRowsI[row]);
    const auto j = static_cast<std::size_t>(ordinalsOfRowsJ[row]);
    rows.tuples[2 * row] = elementsI.at(i);
    rows.tuples[2 * row + 1] = elementsJ.at(j);
    expected[i * elementsJ.size() + j] = rows.values[row];
  }
  if (expected.size() != rows.count())
    throw std::runtime_error("the rows do not hold every (i, j) pair once");
  const std::vector<int> ordinalsI = ordinalsOf(elementsI);
  const std::vector<int> ordinalsJ = ordinalsOf(elementsJ);

  const Handle p(engine, L"p");
  std::vector<double> writes;
  for (int runNumber = 0; runNumber <= kRuns; ++runNumber) {
    const double rate = writeOnce(engine, p.get(), rows);
    if (runNumber > 0) writes.push_back(rate);
  }
  std::vector<double> reads;
  std::vector<int> readTuples;
  std::vector<double> readValues;
  for (int runNumber = 0; runNumber <= kRuns; ++runNumber) {
    const double rate = readOnce(engine, p.get(), readTuples, readValues);
    checkRead(readTuples, readValues, ordinalsI, ordinalsJ, elementsJ.size(), expected);
    if (runNumber > 0) reads.push_back(rate);
  }
  std::printf("floor: %zu rows, write %sM rows/s, read %sM rows/s (median of %d after a warm-up)\n",
              rows.count(), fixed(median(writes) / 1e6, 2).c_str(), fixed(median(reads) / 1e6, 2).c_str(),
              kRuns);
  std::printf("FLOOR write_rows_per_s=%s\n", fixed(median(writes), 2).c_str());
  std::printf("FLOOR read_rows_per_s=%s\n", fixed(median(reads), 2).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_floor <engine library> <folder>\n");
    return 2;
  }
  try {
    const standin_test::PreloadedLibrary library(argv[1]);
    const Engine engine(library);
    engine.reset();
    engine.logEnable(0);
    const fs::path folder(argv[2]);
    int projectHandle = 0;
    engine.check(engine.projectOpen((folder / "project.json").wstring().c_str(), &projectHandle),
                 "VeltoProjectOpenW");
    run(engine, folder);
    engine.check(engine.projectClose(projectHandle, 0), "VeltoProjectClose");
    engine.reset();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_floor: %s\n", e.what());
    return 1;
  }
}
