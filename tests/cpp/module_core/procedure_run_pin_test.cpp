/*
 * Checks ProcedureRunPin, which marks a procedure handle as in use while the engine runs it. While
 * a pin exists, deleting its handle through release_record_handles or delete_procedure_handle is
 * put off: the record loses the handle at once, but the engine handle stays alive and counted
 * until the last pin for it is destroyed, and that destruction deletes it. The fixture creates
 * Scale's handle through the engine, counts it and records it in the map. Liveness is measured
 * against a baseline of procedure handles.
 */
#include "module/core/procedure_run_pin.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "api_fixture.h"
#include "module/core/velto_api_base.h"
#include "veltoifc/interface/engine_records.h"

namespace {

using module_core_test::SampleProjectTest;
using rezezez_ado::identifier_info;
using rezezez_ado::ProcedureRunPin;
using standin_test::kProcedureHandles;

// Scale's handle recorded in the map, as get_identifier_info records it.
class ProcedureRunPins : public SampleProjectTest {
 protected:
  void SetUp() override {
    open();
    baseline = hooks->liveHandles(kProcedureHandles);
    int count = 1;
    std::array<int, 1> words{};
    // count starts as the room in words, 1 entry. The count is raised by hand so that the later
    // deletion has something to lower.
    ASSERT_EQ(api->engine_interface->ProcedureHandleCreate(L"Scale", &handle, &count, words.data()), 1);
    ++api->procedure_handle_count;
    api->identifier_info_map[L"Scale"].procedure_handle = handle;
  }

  identifier_info& record() { return api->identifier_info_map[L"Scale"]; }
  bool alive() const { return hooks->liveHandles(kProcedureHandles) == baseline + 1; }
  // Scale with its optional factor left out returns 1.
  int run(int& result) {
    std::array<int, 1> types{};
    std::array<veltoifc_2_21::EngineValueT<wchar_t>, 1> values{};
    return api->engine_interface->ProcedureRun(handle, 0, types.data(), values.data(), &result);
  }

  int handle = -1;
  int baseline = 0;
};

// The deletion lands between the handle being read from the map and the engine being called.
TEST_F(ProcedureRunPins, DeletionAskedBeforeTheRunStartsWaitsForItsEnd) {
  testing::internal::CaptureStderr();
  {
    const ProcedureRunPin pin(*api, handle);
    api->release_record_handles(record());
    // The record drops to -1 at once, even though the deletion itself is put off.
    EXPECT_EQ(record().procedure_handle, -1);
    EXPECT_TRUE(alive());
    int result = 0;
    EXPECT_EQ(run(result), 1);
    EXPECT_EQ(result, 1);
    // The pending deletion keeps the handle counted.
    EXPECT_EQ(api->procedure_handle_count, 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(alive());
  // Destroying the pin carries out the deferred deletion, lowers the count and empties
  // procedures_in_use.
  EXPECT_EQ(api->procedure_handle_count, 0);
  EXPECT_TRUE(api->procedures_in_use.empty());
}

TEST_F(ProcedureRunPins, TheLastOfSeveralRunsDeletes) {
  std::optional<ProcedureRunPin> first(std::in_place, *api, handle);
  std::optional<ProcedureRunPin> second(std::in_place, *api, handle);
  // With the map cleared, the deletion goes straight through delete_procedure_handle with no
  // record involved.
  api->identifier_info_map.clear();
  api->delete_procedure_handle(handle);
  first.reset();
  // One pin remains, so the handle survives.
  EXPECT_TRUE(alive());
  EXPECT_EQ(api->procedure_handle_count, 1);
  second.reset();
  EXPECT_FALSE(alive());
  EXPECT_EQ(api->procedure_handle_count, 0);
}

TEST_F(ProcedureRunPins, WithoutADeletionTheHandleStaysRecorded) {
  {
    const ProcedureRunPin pin(*api, handle);
  }
  EXPECT_TRUE(alive());
  EXPECT_EQ(record().procedure_handle, handle);
  EXPECT_TRUE(api->procedures_in_use.empty());
  // Once no run uses it, a deletion is immediate.
  api->release_record_handles(record());
  EXPECT_FALSE(alive());
  EXPECT_EQ(api->procedure_handle_count, 0);
}

TEST_F(ProcedureRunPins, RefusedDeferredDeletionIsReportedAndStaysCounted) {
  testing::internal::CaptureStderr();
  {
    const ProcedureRunPin pin(*api, handle);
    api->release_record_handles(record());
    // The fault is injected after the release, so it hits the deferred deletion that the pin's
    // destructor runs.
    hooks->injectFault("VeltoProcedureHandleDelete", 0, 1, 0, 55, "locked");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error deleting procedure handle: Error code: 55, message: locked\n");
  // The refused handle stays alive and counted, yet its in-use entry is removed anyway.
  EXPECT_TRUE(alive());
  EXPECT_EQ(api->procedure_handle_count, 1);
  EXPECT_TRUE(api->procedures_in_use.empty());
}

}  // namespace
