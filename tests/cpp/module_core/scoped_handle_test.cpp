/*
 * Tests that ScopedIdentifierHandle and ScopedIdentifierHandleList create identifier handles
 * through the API and delete them when their scope ends. Each test reads the engine library's
 * hooks: the live identifier-handle count, the flags of each handle, and how often an exported
 * entry point was called. ScopedHandles stores the live count right after opening, so that live()
 * counts only the handles a test made. The parameterized suites cover both open modes, a deletion
 * failing on scope exit, and a creation failing at each position of a list. Stderr is captured in
 * each of them to check what gets reported.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "module/core/scoped_identifier_handle.h"
#include "module/core/velto_exception.h"

namespace {

using module_core_test::SampleProjectTest;
using rezezez_ado::ScopedIdentifierHandle;
using rezezez_ado::ScopedIdentifierHandleList;
using rezezez_ado::VeltoException;
using standin_test::kIdentifierHandles;

class ScopedHandles : public SampleProjectTest {
 protected:
  // Call this before live(): the baseline leaves out the identifier handles the opened project
  // already holds.
  void openWith(bool extendedHandleFlags) {
    open(extendedHandleFlags);
    baseline = hooks->liveHandles(kIdentifierHandles);
  }
  // Handles made since openWith; for example, a baseline of 4 and a current count of 7 gives 3.
  int live() const { return hooks->liveHandles(kIdentifierHandles) - baseline; }

  int baseline = 0;
};

struct FlagsCase {
  const char* label;
  bool extended;
  // The value hooks->handleFlags must report for every handle made under this open mode.
  int flags;
};

class ScopedHandleFlags : public ScopedHandles, public testing::WithParamInterface<FlagsCase> {};

TEST_P(ScopedHandleFlags, CreatesWithTheOwnersFlagsAndDeletesOnExit) {
  const FlagsCase& c = GetParam();
  openWith(c.extended);
  std::vector<int> made;
  // Captured so the test can require that creating and deleting without error prints nothing.
  testing::internal::CaptureStderr();
  {
    const ScopedIdentifierHandle one(*api, L"p");
    const ScopedIdentifierHandleList list(*api, {L"I", L"title"});
    made = {one.handle, list.handles[0], list.handles[1]};
    for (const int handle : made) EXPECT_EQ(hooks->handleFlags(handle), c.flags) << handle;
    EXPECT_EQ(api->data_handle_count, 3);
    EXPECT_EQ(live(), 3);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // `made` keeps the handle numbers after the holders are gone; an empty result means the engine
  // no longer holds that handle.
  for (const int handle : made) EXPECT_FALSE(hooks->handleFlags(handle).has_value()) << handle;
  EXPECT_EQ(api->data_handle_count, 0);
  EXPECT_EQ(live(), 0);
}

INSTANTIATE_TEST_SUITE_P(Flags, ScopedHandleFlags,
                         testing::Values(FlagsCase{"Extended", true, 8264}, FlagsCase{"Plain", false, 72}),
                         [](const testing::TestParamInfo<FlagsCase>& info) { return info.param.label; });

struct FailingDeleteCase {
  const char* label;
  std::vector<std::wstring> names;  // one name: a single holder; otherwise a list
};

class ScopedFailingDelete : public ScopedHandles, public testing::WithParamInterface<FailingDeleteCase> {};

// Leaving the scope must not throw (that would end the process during unwinding); the handle
// whose deletion failed stays alive and counted.
TEST_P(ScopedFailingDelete, ReportsAndKeepsTheHandleCounted) {
  const FailingDeleteCase& c = GetParam();
  openWith(false);
  testing::internal::CaptureStderr();
  {
    std::optional<ScopedIdentifierHandle> one;
    std::optional<ScopedIdentifierHandleList> list;
    if (c.names.size() == 1) {
      // Built through std::optional so the single holder or the list is created inside the block
      // and destroyed at its closing brace.
      one.emplace(*api, c.names[0]);
    } else {
      list.emplace(*api, c.names);
    }
    // Injected after creation so that only deletion fails, once (skip 0, times 1): for the
    // three-name list the first deletion fails and the other two succeed, which leaves exactly one
    // handle live.
    hooks->injectFault("VeltoIdentifierHandleDelete", 0, 1, 0, 55, "locked");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error deleting handle: Error code: 55, message: locked\n");
  // One delete call per name shows that a list keeps deleting its other handles after one deletion
  // fails.
  EXPECT_EQ(hooks->callCount("VeltoIdentifierHandleDelete"), static_cast<long long>(c.names.size()));
  EXPECT_EQ(api->data_handle_count, 1);
  EXPECT_EQ(live(), 1);
}

INSTANTIATE_TEST_SUITE_P(Holders, ScopedFailingDelete,
                         testing::Values(FailingDeleteCase{"Single", {L"p"}},
                                         FailingDeleteCase{"List", {L"p", L"I", L"title"}}),
                         [](const testing::TestParamInfo<FailingDeleteCase>& info) {
                           return info.param.label;
                         });

struct FailingCreateCase {
  const char* label;
  std::vector<std::wstring> names;
  long long creates;  // attempted, the failing one included
};

class ScopedListFailingCreate : public ScopedHandles,
                                public testing::WithParamInterface<FailingCreateCase> {};

// The engine's error reaches the caller, and no handle made before it is left behind.
TEST_P(ScopedListFailingCreate, DeletesWhatItMadeAndRethrows) {
  const FailingCreateCase& c = GetParam();
  openWith(false);
  testing::internal::CaptureStderr();
  try {
    const ScopedIdentifierHandleList list(*api, c.names);
    FAIL() << "no exception";
  } catch (const VeltoException& e) {
    EXPECT_EQ(e.code(), 11) << e.what();  // unknown identifier
    EXPECT_NE(std::string(e.what()).find("no_such"), std::string::npos) << e.what();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Creation stops at the unknown name, and every earlier handle is deleted: "Second" makes two
  // create calls and one delete, for "p".
  EXPECT_EQ(hooks->callCount("VeltoIdentifierHandleCreateW"), c.creates);
  EXPECT_EQ(hooks->callCount("VeltoIdentifierHandleDelete"), c.creates - 1);
  EXPECT_EQ(api->data_handle_count, 0);
  EXPECT_EQ(live(), 0);
}

INSTANTIATE_TEST_SUITE_P(Positions, ScopedListFailingCreate,
                         testing::Values(FailingCreateCase{"First", {L"no_such", L"p"}, 1},
                                         FailingCreateCase{"Second", {L"p", L"no_such", L"I"}, 2},
                                         FailingCreateCase{"Last", {L"p", L"I", L"no_such"}, 3}),
                         [](const testing::TestParamInfo<FailingCreateCase>& info) {
                           return info.param.label;
                         });

// A cleanup deletion that fails too is reported, and the caller still sees the creation error.
TEST_F(ScopedHandles, ListCleanupFailureDoesNotHideTheCreationError) {
  openWith(false);
  // Set before construction, so the cleanup deletion of "p" fails and "I" is still deleted; one
  // handle stays live while the code 11 error reaches the catch.
  hooks->injectFault("VeltoIdentifierHandleDelete", 0, 1, 0, 55, "locked");
  testing::internal::CaptureStderr();
  try {
    const ScopedIdentifierHandleList list(*api, {L"p", L"I", L"no_such"});
    FAIL() << "no exception";
  } catch (const VeltoException& e) {
    EXPECT_EQ(e.code(), 11) << e.what();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error deleting handle: Error code: 55, message: locked\n");
  EXPECT_EQ(api->data_handle_count, 1);
  EXPECT_EQ(live(), 1);
}

TEST_F(ScopedHandles, SingleHolderWithUnknownNameThrowsAndCountsNothing) {
  openWith(true);
  // The creation fails, so no handle exists and the destructor has nothing to delete.
  EXPECT_THROW(ScopedIdentifierHandle(*api, L"no_such"), VeltoException);
  EXPECT_EQ(api->data_handle_count, 0);
  EXPECT_EQ(hooks->callCount("VeltoIdentifierHandleDelete"), 0);
}

}  // namespace
