// The 3.14 stand-in in the process-wide slot with a project of the test's own open, as the module
// uses it. After the test the stand-in's live identifier handles must be back where they were
// when the project had been opened.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "module/core/engine_slot.h"
#include "scratch_dir.h"
#include "standin_hooks_access.h"
#include "wide_text.h"

namespace transfer_test {

class StandInProject : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `json` into the scratch folder and opens it; the log starts empty afterwards.
  void open(const std::string& json);

  rezezez_ado::EngineInterface& engine() const { return *engine_; }
  const standin_test::StandInHooks& hooks() const { return *hooks_; }
  // Log lines that start with `prefix`, oldest first.
  std::vector<std::string> logLines(std::string_view prefix) const;
  long long calls(const char* exportedName) const { return hooks_->callCount(exportedName); }
  int liveIdentifierHandles() const;

  standin_test::ScratchDir scratch;

 private:
  rezezez_ado::EngineInterface* engine_ = nullptr;
  std::optional<standin_test::StandInHooks> hooks_;
  int projectHandle_ = 0;
  int baseline_ = 0;
};

}  // namespace transfer_test
