// An API object over the 3.14 stand-in with the sample project open, and that engine's hooks.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "module/core/velto_api_base.h"
#include "standin_hooks_access.h"

namespace module_core_test {

class SampleProjectTest : public testing::Test {
 protected:
  // Loads the engine from its directory (nothing is preloaded) and opens the sample project.
  void open(bool extendedHandleFlags = false);

  std::optional<rezezez_ado::VeltoAPIBase> api;
  std::optional<standin_test::StandInHooks> hooks;
};

}  // namespace module_core_test
