#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loaded_library.h"
#include "module/core/engine_slot.h"
#include "module/core/velto_api_base.h"
#include "module/core/velto_exception.h"
#include "names_outside_ascii.h"
#include "paths.h"
#include "scratch_dir.h"
#include "standin_hooks_access.h"
#include "veltoifc/common/platform.h"
#include "wide_text.h"
#include "zero_interface.h"

namespace {

using rezezez_ado::get_engine_interface;
using rezezez_ado::set_shared_engine_interface;
using rezezez_ado::VeltoAPIBase;
using rezezez_ado::VeltoException;
using rezezez_ado::ZivozIzException;
using standin_test::directoryOf;
using standin_test::kNamesOutsideAscii;
using standin_test::NameOutsideAscii;
using standin_test::PreloadedLibrary;
using standin_test::ScratchDir;
using standin_test::StandInHooks;
using standin_test::utf8Of;
using standin_test::widen;
using standin_test::ZeroInterface;

// Besides opening the project, the constructor takes the extended-flags setting from its third
// argument, starts both handle counters at zero and shares its interface with the process-wide
// slot.
TEST(Constructor, OpensTheProjectAndFillsTheSlot) {
  VeltoAPIBase api(directoryOf(STANDIN_ENGINE_V314), widen(STANDIN_SAMPLE_PROJECT), true);
  const StandInHooks hooks(STANDIN_ENGINE_V314);
  EXPECT_EQ(hooks.callCount("VeltoProjectOpenW"), 1);
  EXPECT_NE(api.project_handle, 0);
  EXPECT_FALSE(api.no_project_opened);
  EXPECT_TRUE(api.extended_handle_flags);
  EXPECT_EQ(api.data_handle_count, 0);
  EXPECT_EQ(api.procedure_handle_count, 0);
  EXPECT_TRUE(api.identifier_info_map.empty());
  // The map starts empty but is already sized to at least 8 buckets, with a maximum load factor of
  // 1.0.
  EXPECT_GE(api.identifier_info_map.bucket_count(), 8u);
  EXPECT_EQ(api.identifier_info_map.max_load_factor(), 1.0f);
  ASSERT_NE(api.engine_interface, nullptr);
  // The object's interface is the very one now held in the slot.
  EXPECT_EQ(get_engine_interface(), api.engine_interface);
}

enum class Directory { WithoutEngine, Empty, Standin314 };

struct NoEngineCase {
  const char* label;
  const char* preloaded;  // loaded before the object, or null
  Directory directory;
};

class NoEngine : public testing::TestWithParam<NoEngineCase> {};

// The object cannot work without a 3.14 engine; it says so before it touches the slot, so that
// the interface other code is using survives.
TEST_P(NoEngine, ThrowsAndLeavesTheSlotAsItWas) {
  const NoEngineCase& c = GetParam();
  std::optional<PreloadedLibrary> preloaded;
  // The preloaded library stays loaded until the optional is destroyed at the end of the test.
  if (c.preloaded != nullptr) preloaded.emplace(c.preloaded);
  const ScratchDir withoutEngine;
  // The scratch directory is made in every case, even when it is not used, so its path exists
  // whenever it is chosen.
  const std::string directory = c.directory == Directory::WithoutEngine ? withoutEngine.path().string()
                                : c.directory == Directory::Empty       ? std::string()
                                                                        : directoryOf(STANDIN_ENGINE_V314);
  // The slot is seeded with an inert interface, so the checks below can tell whether the failing
  // constructor replaced or released it.
  auto inert = std::make_shared<ZeroInterface>();
  const ZeroInterface* const before = inert.get();
  set_shared_engine_interface(std::move(inert));

  try {
    const VeltoAPIBase api(directory, widen(STANDIN_SAMPLE_PROJECT), false);
    FAIL() << "no exception";
  } catch (const ZivozIzException& e) {
    // Code 100 with the bracketed prefix is the module's own not-found failure, the same one the
    // engine-slot tests expect.
    EXPECT_EQ(e.code(), 100);
    EXPECT_STREQ(e.what(), "[VeltoAPI] Engine library not found");
  }
  // The seeded interface is still in place, and a use count of 1 shows that nothing kept a
  // reference to it after the failure.
  EXPECT_EQ(get_engine_interface().get(), before);
  EXPECT_EQ(get_engine_interface().use_count(), 1);
}

// With a 3.13 engine loaded first, that engine decides even though the directory holds a 3.14 one.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoEngine,
    testing::Values(NoEngineCase{"DirectoryWithoutEngine", nullptr, Directory::WithoutEngine},
                    NoEngineCase{"EmptyDirectory", nullptr, Directory::Empty},
                    NoEngineCase{"Engine313Loaded", STANDIN_ENGINE_V313UNI, Directory::Standin314}),
    [](const testing::TestParamInfo<NoEngineCase>& info) { return info.param.label; });

// An empty directory means "the engine the host already uses, with its current project".
TEST(Constructor, EmptyDirectoryOpensAndClosesNothing) {
  // The preloaded engine and the host object give the empty-directory object an engine and a
  // current project; the host's open is the single one counted below.
  const PreloadedLibrary engine(STANDIN_ENGINE_V314);
  VeltoAPIBase host(directoryOf(STANDIN_ENGINE_V314), widen(STANDIN_SAMPLE_PROJECT), false);
  const StandInHooks hooks(STANDIN_ENGINE_V314);
  {
    // Standard error is captured across the object's whole life, so that its destructor's output
    // is checked as well.
    testing::internal::CaptureStderr();
    // The project path is not used here: a file that does not exist causes neither an open nor an
    // error.
    const VeltoAPIBase api("", L"/no/such/project.json", false);
    EXPECT_TRUE(api.no_project_opened);
    EXPECT_EQ(api.project_handle, 0);
    EXPECT_EQ(get_engine_interface(), api.engine_interface);
  }
  // Nothing written means the object reported no leftover handles and no failed close on
  // destruction.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(hooks.callCount("VeltoProjectOpenW"), 1);  // the host's
  EXPECT_EQ(hooks.callCount("VeltoProjectClose"), 0);
  // The host's project is still open.
  const int handle = host.create_identifier_handle(L"p");
  EXPECT_NO_THROW(host.delete_identifier_handle(handle));
}

// The directory comes as UTF-8 (a Python str). Its engine is found whatever the letters of its
// name, on Windows too.
class EngineDirectoryOutsideAscii : public testing::TestWithParam<NameOutsideAscii> {};

TEST_P(EngineDirectoryOutsideAscii, IsFoundThroughTheDirectoryAndAmongTheLoadedModules) {
  const ScratchDir scratch;
  // The engine is copied under the name libvelto3.dll, together with Tidewire.dll, into a
  // directory whose name comes from the case.
  const std::filesystem::path directory = scratch.path() / GetParam().name;
  std::filesystem::create_directory(directory);
  std::filesystem::copy_file(STANDIN_ENGINE_V314, directory / "libvelto3.dll");
  std::filesystem::copy_file(STANDIN_TIDEWIRE, directory / "Tidewire.dll");

  {
    // utf8Of hands the path over as UTF-8, the form the constructor's directory argument takes.
    const VeltoAPIBase first(utf8Of(directory), widen(STANDIN_SAMPLE_PROJECT), false);
    EXPECT_NE(first.project_handle, 0);
  }
  // The process-wide slot keeps that engine loaded, so the next object finds it among the loaded
  // modules, by its full name.
  const std::vector<std::string> loaded = veltoifc_Common::platform::loadedModuleFileNames();
  EXPECT_NE(std::find(loaded.begin(), loaded.end(), utf8Of(directory / "libvelto3.dll")), loaded.end());
  // Built while the first engine is still loaded, this object must still reach it and open the
  // project.
  const VeltoAPIBase second(utf8Of(directory), widen(STANDIN_SAMPLE_PROJECT), false);
  EXPECT_NE(second.project_handle, 0);
}

INSTANTIATE_TEST_SUITE_P(Names, EngineDirectoryOutsideAscii, testing::ValuesIn(kNamesOutsideAscii),
                         [](const testing::TestParamInfo<NameOutsideAscii>& info) {
                           return info.param.label;
                         });

TEST(Constructor, FailingOpenThrowsTheEngineErrorAndKeepsTheNewInterface) {
  // The slot is seeded with an inert interface, so the test can see whether the constructor
  // replaced it before the open failed.
  auto inert = std::make_shared<ZeroInterface>();
  const ZeroInterface* const before = inert.get();
  set_shared_engine_interface(std::move(inert));
  const ScratchDir projects;
  // The scratch directory exists but the file does not, so it is the engine that rejects the open.
  const std::string missing = projects.file("missing.json").string();

  try {
    const VeltoAPIBase api(directoryOf(STANDIN_ENGINE_V314), widen(missing), false);
    FAIL() << "no exception";
  } catch (const VeltoException& e) {
    // An engine refusal arrives as a plain VeltoException, not as the module's own
    // ZivozIzException.
    EXPECT_EQ(dynamic_cast<const ZivozIzException*>(&e), nullptr);
    EXPECT_EQ(e.code(), 1);  // the stand-in's code for an unreadable project file
    // The message follows handle_error's format, with the code in decimal followed by the engine's
    // text, which names the file.
    EXPECT_TRUE(std::string(e.what()).starts_with("Error code: 1, message: ")) << e.what();
    EXPECT_NE(std::string(e.what()).find("missing.json"), std::string::npos) << e.what();
  }
  const auto& slot = get_engine_interface();
  ASSERT_NE(slot, nullptr);
  // The slot holds a new interface rather than the seeded one, and after the failure only the slot
  // refers to it: the interface is replaced before the open, and the failing open does not undo
  // that.
  EXPECT_NE(slot.get(), before);
  EXPECT_EQ(slot.use_count(), 1);
  const StandInHooks hooks(STANDIN_ENGINE_V314);
  // The engine saw exactly one open and, since no project was opened, no close.
  EXPECT_EQ(hooks.callCount("VeltoProjectOpenW"), 1);
  EXPECT_EQ(hooks.callCount("VeltoProjectClose"), 0);
}

}  // namespace
