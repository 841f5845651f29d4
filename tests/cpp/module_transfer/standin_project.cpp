/*
 * SetUp creates the engine interface from the folder of the built library and keeps a raw pointer
 * to it. It then hands ownership to the process-wide slot and attaches the hooks. open() writes
 * the project file into the scratch folder, opens it, takes the identifier-handle baseline and
 * clears the log. TearDown checks the live handles against that baseline and closes the project,
 * then drops the hooks before releasing the slot.
 */
#include "standin_project.h"

#include <utility>

#include "module/transfer/text_conversions.h"
#include "paths.h"
#include "veltoifc/interface/interface_factory.h"

namespace transfer_test {

void StandInProject::SetUp() {
  auto engine = veltoifc_2_21::createInterfaceW(true, standin_test::directoryOf(STANDIN_ENGINE_V314).c_str());
  ASSERT_NE(engine, nullptr);
  // Taken before the move, which leaves `engine` empty.
  engine_ = engine.get();
  rezezez_ado::set_shared_engine_interface(std::move(engine));
  hooks_.emplace(STANDIN_ENGINE_V314);
}

void StandInProject::TearDown() {
  // A nonzero project handle means open() succeeded, so there is a baseline to compare and a
  // project to close.
  if (engine_ != nullptr && projectHandle_ != 0) {
    EXPECT_EQ(liveIdentifierHandles(), baseline_) << "identifier handles left behind";
    engine_->ProjectClose(projectHandle_, 0);
  }
  hooks_.reset();
  rezezez_ado::release_shared_engine_interface();
}

void StandInProject::open(const std::string& json) {
  const auto project = scratch.write("project.json", json);
  ASSERT_EQ(engine_->ProjectOpen(rezezez_ado::utf8_to_wstring(project.string()).c_str(), &projectHandle_), 1);
  // Taken after opening, so handles the project itself holds are not counted as leaks.
  baseline_ = liveIdentifierHandles();
  hooks_->clearLog();
}

std::vector<std::string> StandInProject::logLines(std::string_view prefix) const {
  std::vector<std::string> lines;
  for (std::string& line : hooks_->logLines()) {
    // Lines are moved out of the returned vector; prefix matching uses C++20 starts_with.
    if (line.starts_with(prefix)) lines.push_back(std::move(line));
  }
  return lines;
}

int StandInProject::liveIdentifierHandles() const {
  return hooks_->liveHandles(standin_test::kIdentifierHandles);
}

}  // namespace transfer_test
