#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "api_fixture.h"
#include "module/core/velto_api_base.h"
#include "paths.h"
#include "standin_hooks_access.h"
#include "wide_text.h"

namespace {

using module_core_test::SampleProjectTest;
using rezezez_ado::identifier_info;
using rezezez_ado::VeltoAPIBase;
using standin_test::directoryOf;
using standin_test::kIdentifierHandles;
using standin_test::kProcedureHandles;
using standin_test::StandInHooks;
using standin_test::widen;

// `api` opens the sample project; `guest` works on that same project and closes none, so the
// live handles after its destruction show exactly what it deleted.
class Destructor : public SampleProjectTest {
 protected:
  // The baselines are taken after both objects exist, so any handles the setup itself holds are
  // excluded from the comparisons.
  void SetUp() override {
    open();
    guest.emplace("", L"", false);
    baselineIdentifiers = hooks->liveHandles(kIdentifierHandles);
    baselineProcedures = hooks->liveHandles(kProcedureHandles);
  }

  // A handle created and counted through the guest, recorded in its map under `name`.
  void recordData(const std::wstring& name) {
    // Storing the handle in data_handle is what lets the destructor find and delete it later.
    guest->identifier_info_map[name].data_handle = guest->create_identifier_handle(name);
  }
  void recordProcedure(const std::wstring& name) {
    guest->identifier_info_map[name].procedure_handle = createProcedure(name);
  }
  // Procedures are created directly through the engine interface, so the count is raised by hand
  // to match what the destructor will tally.
  int createProcedure(const std::wstring& name) {
    int procedure = 0;
    // argCount starts as the capacity of argTypes, 32 entries.
    int argCount = 32;
    std::array<int, 32> argTypes{};
    // A status of 1 is the engine's success value throughout these tests.
    EXPECT_EQ(
        guest->engine_interface->ProcedureHandleCreate(name.c_str(), &procedure, &argCount, argTypes.data()),
        1);
    ++guest->procedure_handle_count;
    return procedure;
  }

  // Destroys the guest and returns what it wrote on standard error.
  std::string destroyGuest() {
    testing::internal::CaptureStderr();
    // Resetting the optional runs the destructor inside the capture.
    guest.reset();
    return testing::internal::GetCapturedStderr();
  }

  std::optional<VeltoAPIBase> guest;
  int baselineIdentifiers = 0;
  int baselineProcedures = 0;
};

TEST_F(Destructor, DeletesEveryRecordedHandleQuietly) {
  // Three data handles and two procedure handles are recorded. The Model entry has only me_handle
  // and me_type set, and delete counts of exactly three and two show that it leads to no deletion
  // call.
  for (const wchar_t* name : {L"p", L"I", L"title"}) recordData(name);
  for (const wchar_t* name : {L"SetP", L"Scale"}) recordProcedure(name);
  identifier_info& container = guest->identifier_info_map[L"Model"];  // no handle of its own
  container.me_handle = 1;
  container.me_type = 2;

  EXPECT_EQ(destroyGuest(), "");
  EXPECT_EQ(hooks->liveHandles(kIdentifierHandles), baselineIdentifiers);
  EXPECT_EQ(hooks->liveHandles(kProcedureHandles), baselineProcedures);
  EXPECT_EQ(hooks->callCount("VeltoIdentifierHandleDelete"), 3);
  EXPECT_EQ(hooks->callCount("VeltoProcedureHandleDelete"), 2);
  // The guest opened no project, so it closes none.
  EXPECT_EQ(hooks->callCount("VeltoProjectClose"), 0);
}

struct DeleteFailureCase {
  const char* label;
  bool procedures;
  std::array<const wchar_t*, 3> names;
  const char* deleteEntryPoint;  // plain name, also the exported one
  std::string stderrText;
};

class DeleteFailure : public Destructor, public testing::WithParamInterface<DeleteFailureCase> {};

// The failing handle stays counted and alive; the other entries are still deleted.
TEST_P(DeleteFailure, ReportsGoesOnAndCountsTheLeftover) {
  const DeleteFailureCase& c = GetParam();
  for (const wchar_t* name : c.names) {
    if (c.procedures) {
      recordProcedure(name);
    } else {
      recordData(name);
    }
  }
  // The injected fault carries error 55 and the text locked. The counts below show that exactly
  // one of the three deletions fails.
  hooks->injectFault(c.deleteEntryPoint, 0, 1, 0, 55, "locked");

  EXPECT_EQ(destroyGuest(), c.stderrText);
  // All three deletions are attempted even though one of them fails.
  EXPECT_EQ(hooks->callCount(c.deleteEntryPoint), 3);
  // Only the kind under test is left with one handle beyond its baseline.
  EXPECT_EQ(hooks->liveHandles(kIdentifierHandles), baselineIdentifiers + (c.procedures ? 0 : 1));
  EXPECT_EQ(hooks->liveHandles(kProcedureHandles), baselineProcedures + (c.procedures ? 1 : 0));
}

// Each failure prints the engine error in handle_error's format, then the destructor's tally of
// what was left over.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DeleteFailure,
    testing::Values(DeleteFailureCase{"DataHandle",
                                      false,
                                      {L"p", L"I", L"title"},
                                      "VeltoIdentifierHandleDelete",
                                      "Error deleting handle: Error code: 55, message: locked\n"
                                      "Warning: 1 data handles were not deleted\n"},
                    DeleteFailureCase{"ProcedureHandle",
                                      true,
                                      {L"SetP", L"Scale", L"Reset"},
                                      "VeltoProcedureHandleDelete",
                                      "Error deleting procedure handle: Error code: 55, message: locked\n"
                                      "Warning: 1 procedure handles were not deleted\n"}),
    [](const testing::TestParamInfo<DeleteFailureCase>& info) { return info.param.label; });

TEST_F(Destructor, HandlesTheMapDoesNotRecordAreOnlyCounted) {
  recordData(L"p");
  const int unrecorded = guest->create_identifier_handle(L"I");
  createProcedure(L"Scale");
  createProcedure(L"Reset");

  EXPECT_EQ(destroyGuest(),
            "Warning: 1 data handles were not deleted\n"
            "Warning: 2 procedure handles were not deleted\n");
  // The unrecorded identifier handle is still known to the engine after the guest is gone.
  EXPECT_TRUE(hooks->handleFlags(unrecorded).has_value());
  EXPECT_EQ(hooks->liveHandles(kIdentifierHandles), baselineIdentifiers + 1);
}

TEST_F(Destructor, ClosesTheProjectItOpened) {
  // The guest is destroyed first, so only api's close is captured and counted.
  guest.reset();
  testing::internal::CaptureStderr();
  api.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(hooks->callCount("VeltoProjectClose"), 1);
}

TEST_F(Destructor, FailingCloseIsReported) {
  guest.reset();
  // The close fails with error 3, and the destructor reports a fixed line instead of the engine's
  // text.
  hooks->injectFault("VeltoProjectClose", 0, 1, 0, 3, "not the current project");
  testing::internal::CaptureStderr();
  api.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not close velto project properly\n");
}

// The partial build has neither delete entry point: the first deletion fails in the interface,
// which ends deletion and close at once.
TEST(DestructorOverPartialEngine, StopsAtAMissingEntryPointAndClosesNothing) {
  std::optional<VeltoAPIBase> api(std::in_place, directoryOf(STANDIN_ENGINE_PARTIAL),
                                  widen(STANDIN_SAMPLE_PROJECT), false);
  const StandInHooks hooks(STANDIN_ENGINE_PARTIAL);
  ASSERT_EQ(hooks.callCount("VeltoProjectOpenW"), 1);
  // The map entries and counters are set directly rather than created through the engine.
  api->identifier_info_map[L"p"].data_handle = 12345;
  api->identifier_info_map[L"Scale"].procedure_handle = 12346;
  api->data_handle_count = 1;
  api->procedure_handle_count = 1;

  testing::internal::CaptureStderr();
  api.reset();
  // One generic line replaces the per-handle errors, and both counters are then reported
  // unchanged.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error deleting handles\n"
            "Warning: 1 data handles were not deleted\n"
            "Warning: 1 procedure handles were not deleted\n");
  EXPECT_EQ(hooks.callCount("VeltoProjectClose"), 0);
}

}  // namespace
