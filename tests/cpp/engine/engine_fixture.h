// The common ground of the engine tests: the 3.14 build loaded once per test process, the
// contract project opened, and small helpers that fail the running test on an engine error.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine_api.h"
#include "loaded_library.h"

namespace enginetest {

// Pattern that out-parameters hold before a call that must not write them.
constexpr int kCanary = 0x5A5A5A5A;

std::string contractProjectPath();

// Text whose units are the given bytes (U+0000 to U+00FF in wide text), the engine's narrow mapping.
template <class C = wchar_t>
std::basic_string<C> unitsOf(std::string_view bytes) {
  std::basic_string<C> units;
  for (const char byte : bytes) units.push_back(static_cast<C>(static_cast<unsigned char>(byte)));
  return units;
}
std::string utf8(std::wstring_view text);

struct LastError {
  int status;
  int code;
  std::wstring text;
};

// One delivered row of a numeric identifier.
struct Row {
  std::vector<int> tuple;
  double value;
  bool operator==(const Row&) const = default;
};
void PrintTo(const Row& row, std::ostream* os);

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  void SetUp() override;
  void TearDown() override;

  // Opens a project, failing the test when the engine refuses it; returns its handle.
  int open(const std::string& path);
  // A new identifier handle (flags 72), failing the test when the engine refuses it.
  int handle(std::wstring_view name, int flags = 72);
  int procedure(std::wstring_view name);
  // The element of `label` in the set (or index) behind `set`, 0 when absent.
  int element(int set, std::wstring_view label);
  // Adds `label` to the set and those above it.
  int addElement(int set, std::wstring_view label);
  std::wstring elementName(int set, int element);
  LastError lastError();
  // Every row of a numeric identifier or set from the start, through ValueNextMulti; integer
  // values are shown as doubles.
  std::vector<Row> rows(int handle, int dimension);
  int card(int handle);

  PreloadedLibrary lib;
  Engine<wchar_t> w;
  Engine<char> a;
  Hooks hooks;
  int project = 0;
};

}  // namespace enginetest
