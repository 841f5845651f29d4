#include "veltoifc/common/dynamic_lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "loaded_library.h"
#include "veltoifc/common/platform.h"

namespace {

using standin_test::isLoaded;
using veltoifc_Common::DynamicLib;

static_assert(!std::is_copy_constructible_v<DynamicLib> && !std::is_copy_assignable_v<DynamicLib>,
              "a copy would free the library twice");
static_assert(std::has_virtual_destructor_v<DynamicLib>);

struct LoadCase {
  const char* label;
  const char* path;
  bool loaded;
  std::vector<const char*> present;
  std::vector<const char*> absent;
};

class DynamicLibLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(DynamicLibLoad, LoadsAndLooksUp) {
  const LoadCase& c = GetParam();
  const DynamicLib lib(c.path);
  EXPECT_EQ(lib.isLoaded(), c.loaded);
  for (const char* name : c.present) EXPECT_NE(lib.symbol(name), nullptr) << name;
  for (const char* name : c.absent) EXPECT_EQ(lib.symbol(name), nullptr) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DynamicLibLoad,
    testing::Values(LoadCase{"NullPath", nullptr, false, {}, {"VeltoAttributeType"}},
                    LoadCase{"EmptyPath", "", false, {}, {"VeltoAttributeType", "main"}},
                    LoadCase{
                        "MissingFile", "/nonexistent/dir/libvelto3.dll", false, {}, {"VeltoAttributeType"}},
                    LoadCase{"PartialBuild",
                             STANDIN_ENGINE_PARTIAL,
                             true,
                             {"VeltoAttributeType", "VeltoProjectOpenW"},
                             {"VeltoAttributeName", "VeltoAttributeNameW", "veltoattributetype"}},
#ifdef _WIN32
                    // Decorated names are real exports here, asked as they are.
                    LoadCase{"DecoratedNames",
                             STANDIN_ENGINE_V314,
                             true,
                             {"?velto_install_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z",
                              "?velto_uninstall_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z"},
                             {"?", "?@@", "?velto_install@@YAX", "?VeltoAttributeNameX@@",
                              "?velto_install_DataChangeListener", "velto_install_DataChangeListener"}}),
#else
                    // A decorated name resolves to the C name between '?' and the first '@'.
                    LoadCase{"DecoratedNames",
                             STANDIN_ENGINE_V314,
                             true,
                             {"?velto_install_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z",
                              "?velto_uninstall_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z",
                              "?velto_install_DataChangeListener"},
                             {"?", "?@@", "?velto_install@@YAX", "?VeltoAttributeNameX@@"}}),
#endif
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.label; });

#ifndef _WIN32
// ELF cannot export a decorated name ("@@" reads as a symbol version): the C name stands for it.
TEST(DynamicLib, DecoratedNameGivesTheCNamesAddress) {
  const DynamicLib lib(STANDIN_ENGINE_V314);
  ASSERT_TRUE(lib.isLoaded());
  EXPECT_EQ(lib.symbol("?velto_install_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z"),
            lib.symbol("velto_install_DataChangeListener"));
  EXPECT_NE(lib.symbol("velto_install_DataChangeListener"), nullptr);
}
#endif

TEST(DynamicLib, UnloadFreesOnceAndTwiceIsHarmless) {
  ASSERT_FALSE(isLoaded(STANDIN_ENGINE_PARTIAL));
  DynamicLib lib(STANDIN_ENGINE_PARTIAL);
  ASSERT_TRUE(lib.isLoaded());
  EXPECT_TRUE(isLoaded(STANDIN_ENGINE_PARTIAL));
  lib.unload();
  EXPECT_FALSE(lib.isLoaded());
  EXPECT_EQ(lib.symbol("VeltoAttributeType"), nullptr);
  EXPECT_FALSE(isLoaded(STANDIN_ENGINE_PARTIAL));
  lib.unload();
  EXPECT_FALSE(lib.isLoaded());
}

TEST(DynamicLib, LoadingAgainKeepsOneReference) {
  DynamicLib lib(STANDIN_ENGINE_PARTIAL);
  ASSERT_TRUE(lib.load(STANDIN_ENGINE_PARTIAL));
  EXPECT_FALSE(lib.load("/nonexistent/dir/libvelto3.dll"));
  EXPECT_FALSE(lib.isLoaded());
  EXPECT_FALSE(isLoaded(STANDIN_ENGINE_PARTIAL)) << "the replaced handle leaked";
}

TEST(DynamicLib, DestructorFrees) {
  {
    const DynamicLib lib(STANDIN_ENGINE_PARTIAL);
  }
  EXPECT_FALSE(isLoaded(STANDIN_ENGINE_PARTIAL));
}

TEST(DynamicLib, RelativePathLoadsUnderItsAbsoluteName) {
  // Run from the folder that holds the builds' folders.
  std::filesystem::current_path(std::filesystem::path(STANDIN_ENGINE_PARTIAL).parent_path().parent_path());
  const DynamicLib lib("./v314/../partial/libvelto3.dll");
  ASSERT_TRUE(lib.isLoaded());
  const std::vector<std::string> names = veltoifc_Common::platform::loadedModuleFileNames();
  EXPECT_NE(std::find(names.begin(), names.end(), STANDIN_ENGINE_PARTIAL), names.end());
}

TEST(DynamicLib, BareNameGoesThroughTheLoadersSearch) {
  // Not on the search path: nothing loads.
  EXPECT_FALSE(DynamicLib("libvelto3.dll").isLoaded());
  // Once loaded by path, the bare name finds it by its file name.
  const DynamicLib byPath(STANDIN_ENGINE_PARTIAL);
  const DynamicLib byName("libvelto3.dll");
  ASSERT_TRUE(byName.isLoaded());
  EXPECT_EQ(byName.symbol("VeltoAttributeType"), byPath.symbol("VeltoAttributeType"));
}

}  // namespace
