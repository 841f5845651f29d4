// A fresh engine per test, the sample project, and short ways to reach the core's entry points.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core_hooks.h"
#include "scratch_dir.h"
#include "standin.h"

namespace standin::testing {

// The engine's last error as a code and its message.
struct LastError {
  int code;
  std::wstring text;
};

// The code starts at -1 and the text buffer at 1100 zeroed wide characters. The engine fills both,
// and the text is then cut at its first NUL so that it holds only the message.
inline LastError lastError() {
  int code = -1;
  std::wstring text(1100, L'\0');
  VeltoAPILastError<wchar_t>(&code, text.data());
  text.resize(text.find(L'\0'));
  return {code, text};
}

class CoreTest : public ::testing::Test {
 protected:
  // Resetting both before and after each test means no test sees another test's projects or
  // handles.
  void SetUp() override { hooks::reset(); }
  void TearDown() override { hooks::reset(); }

  // On failure, the engine's last error text is shown in UTF-8.
  void openSample() {
    int project = 0;
    ASSERT_EQ(VeltoProjectOpen<char>(STANDIN_SAMPLE_PROJECT, &project), 1)
        << std::string(hooks::toUtf8(lastError().text));
  }

  // Writes `json` to a file of its own and returns the file's name.
  std::string write(const std::string& json) {
    // The counter gives each written file its own name (project_0.json, project_1.json, …) inside
    // the scratch directory.
    return scratch_.write("project_" + std::to_string(written_++) + ".json", json).string();
  }

  // Makes an identifier handle by name with `flags` defaulting to 0. A failed call is recorded but
  // the test goes on, getting back whatever `h` then holds.
  int handle(const wchar_t* name, int flags = 0) {
    int h = 0;
    EXPECT_EQ(VeltoIdentifierHandleCreate<wchar_t>(name, nullptr, nullptr, flags, &h), 1)
        << hooks::toUtf8(name);
    return h;
  }

  // Turns a label into its element number in `set`. It starts at -1, so a call that writes nothing
  // can be told apart.
  int element(int set, const wchar_t* label) {
    int e = -1;
    EXPECT_EQ(VeltoSetNameToElement<wchar_t>(set, label, &e), 1);
    return e;
  }

  std::wstring label(int set, int e) {
    wchar_t buffer[300] = {};
    EngineValueT<wchar_t> value{};
    value.string = {300, buffer};
    if (VeltoSetElementToName<wchar_t>(set, e, &value) != 1) return L"<none>";
    return buffer;
  }

  // Every row of a handle through ValueNextMulti in batches of `batch`.
  std::vector<std::pair<std::vector<int>, int64_t>> rows(int h, int dimension, int batch = 3) {
    std::vector<std::pair<std::vector<int>, int64_t>> out;
    VeltoValueResetHandle(h);
    for (;;) {
      // Room for `batch` tuples of `dimension` elements; a scalar (dimension 0) still gets one int
      // per row so the buffer is never empty.
      std::vector<int> tuples(static_cast<size_t>(batch * std::max(dimension, 1)));
      std::vector<EngineValueT<wchar_t>> values(static_cast<size_t>(batch));
      int count = batch;
      EXPECT_EQ(VeltoValueNextMulti<wchar_t>(h, &count, tuples.data(), values.data()), 1);
      if (count == 0) break;
      for (int r = 0; r < count; ++r) {
        // Row r's tuple is the slice [r·dimension, (r+1)·dimension). With dimension 2, row 1 uses
        // entries 2 and 3.
        out.emplace_back(
            std::vector<int>(tuples.begin() + r * dimension, tuples.begin() + (r + 1) * dimension),
            values[static_cast<size_t>(r)].integer);
      }
    }
    return out;
  }

 private:
  // Directory that holds every file `write` creates.
  standin_test::ScratchDir scratch_;
  int written_ = 0;
};

}  // namespace standin::testing
