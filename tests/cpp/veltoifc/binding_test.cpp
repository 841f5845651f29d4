/*
 * Tests how EngineBinding resolves engine entry points from a loaded library into its atomic
 * cache, using engine builds whose exports differ. bindEntryPoint keeps a found address in its
 * cache slot and asks the library again after a miss, throwing MethodNotSupportedException named
 * after the bound name. An unloaded library is never asked. The tests check each naming form
 * against its own export and that overload pairs share one cache entry. They also check that
 * DLLGetTidewire is looked up only in the sibling library, and that the sibling path is derived
 * after the engine loads, with a failure there unloading the engine again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "loaded_library.h"
#include "standin_hooks_access.h"
#include "veltoifc/interface/engine_binding.h"
#include "veltoifc/interface/method_not_supported.h"

namespace {

using standin_test::isLoaded;
using standin_test::StandInHooks;
using veltoifc_2_21::bindEntryPoint;
using veltoifc_2_21::EngineBinding;
using veltoifc_2_21::EntryForm;
using veltoifc_2_21::entryPointRow;
using veltoifc_2_21::EntryPointRow;
using veltoifc_2_21::kEntryPoints;
using veltoifc_2_21::MethodNotSupportedException;
using Wide314 = EngineBinding<EntryForm::W, wchar_t>;

// Paths no library can load from, so the binding is built around an unloaded engine.
constexpr const char* kMissingEngine = "/nonexistent/dir/libvelto3.dll";
constexpr const char* kMissingSibling = "/nonexistent/dir/Tidewire.dll";

// Counts the lookups the binding step asks of a library.
class SpyLib : public veltoifc_Common::DynamicLib {
 public:
  using DynamicLib::DynamicLib;
  // Records every name before delegating, so a test can see which lookups the binding made and in
  // what order; the list is mutable because symbol is const.
  void* symbol(const char* name) const override {
    asked.emplace_back(name);
    return DynamicLib::symbol(name);
  }
  mutable std::vector<std::string> asked;
};

// The message of the MethodNotSupportedException that `bind` throws, caught as a runtime error.
std::string notFoundMessage(const std::function<void()>& bind) {
  try {
    bind();
  } catch (const std::runtime_error& error) {
    // The catch is by the std::runtime_error base, so any other runtime error still returns its
    // message but fails this check.
    EXPECT_NE(dynamic_cast<const MethodNotSupportedException*>(&error), nullptr) << error.what();
    return error.what();
  }
  // Reached only if bind returned normally; the empty message then also fails the caller's
  // comparison.
  ADD_FAILURE() << "nothing thrown";
  return {};
}

TEST(Binding, UnloadedLibraryIsNeverAskedBySymbol) {
  const SpyLib spy(nullptr);
  EXPECT_FALSE(spy.isLoaded());
  std::atomic<void*> entry{nullptr};
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(notFoundMessage([&] { bindEntryPoint(entry, spy, "VeltoAttributeNameW"); }),
              "VeltoAttributeNameW not found.");
  }
  // Two failed binds made no lookup at all, because an unloaded library is never asked.
  EXPECT_TRUE(spy.asked.empty());
  EXPECT_EQ(entry.load(), nullptr);
}

TEST(Binding, BoundEntryIsKeptAndAMissIsRetried) {
  const SpyLib spy(STANDIN_ENGINE_PARTIAL);
  ASSERT_TRUE(spy.isLoaded());
  std::atomic<void*> present{nullptr};
  std::atomic<void*> absent{nullptr};
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(bindEntryPoint(present, spy, "VeltoAttributeType"),
              spy.DynamicLib::symbol("VeltoAttributeType"));
    EXPECT_THROW(bindEntryPoint(absent, spy, "VeltoAttributeNameW"), MethodNotSupportedException);
  }
  // Exactly three lookups: the present entry is asked once and then served from its atomic, while
  // the absent one is asked on each attempt because a miss leaves its slot null.
  EXPECT_EQ(spy.asked,
            (std::vector<std::string>{"VeltoAttributeType", "VeltoAttributeNameW", "VeltoAttributeNameW"}));
  EXPECT_EQ(absent.load(), nullptr);
}

TEST(Binding, MissingPathThrowsNamingTheBoundNameOnEveryCall) {
  Wide314 binding(kMissingEngine, kMissingSibling);
  EXPECT_FALSE(binding.engineLib.isLoaded());
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The message names the wide bound name of row 1 even though the engine never loaded.
    EXPECT_EQ(notFoundMessage([&] { binding.entryPoint<1>(); }), "VeltoAttributeNameW not found.");
  }
  // A failed lookup leaves every cache slot null.
  for (const std::atomic<void*>& entry : binding.entryPointCache) EXPECT_EQ(entry.load(), nullptr);
}

TEST(Binding, PartialBuildBindsItsFourEntryPointsAndNothingElse) {
  Wide314 binding(STANDIN_ENGINE_PARTIAL, "/nonexistent/partial/Tidewire.dll");
  ASSERT_TRUE(binding.engineLib.isLoaded());
  const std::set<std::string> exported = {"VeltoProjectOpenW", "VeltoProjectClose", "VeltoAPILastErrorW",
                                          "VeltoAttributeType"};
  std::set<std::string> bound;
  // Every row's wide name is tried: exported names must resolve to the library's own address and
  // the rest must throw naming that name, so no row binds through another row's export.
  for (const EntryPointRow& row : kEntryPoints) {
    const std::string name = row.boundName(EntryForm::W);
    SCOPED_TRACE(name);
    if (exported.count(name) != 0) {
      EXPECT_EQ(binding.entryAddress(row), binding.engineLib.symbol(name.c_str()));
      bound.insert(name);
    } else {
      EXPECT_EQ(notFoundMessage([&] { binding.entryAddress(row); }), name + " not found.");
    }
  }
  EXPECT_EQ(bound, exported);

  // A bound entry point is called with its typed arguments.
  const StandInHooks engine(STANDIN_ENGINE_PARTIAL);
  // Read before the call so that exactly one call through row 2 shows up on the VeltoAttributeType
  // counter.
  const long long before = engine.callCount("VeltoAttributeType");
  int type = -7;
  binding.call<2>(123456, &type);
  EXPECT_EQ(engine.callCount("VeltoAttributeType"), before + 1);
}

// Every entry point of every row binds the exact export of the name its form asks for.
template <EntryForm Form, class EngineChar>
void expectEveryRowBindsItsOwnExport(const char* enginePath) {
  EngineBinding<Form, EngineChar> binding(enginePath, nullptr);
  ASSERT_TRUE(binding.engineLib.isLoaded());
  for (const EntryPointRow& row : kEntryPoints) {
    // Sibling rows resolve in the other library, which this binding does not load, so they are
    // left out.
    if (row.sibling) continue;
    const char* name = row.boundName(Form);
    SCOPED_TRACE(name);
    void* exported = binding.engineLib.symbol(name);
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(binding.entryAddress(row), exported);
    // The address must also be stored in the row's cache entry, not only returned.
    EXPECT_EQ(binding.entryPointCache[static_cast<std::size_t>(row.cacheEntry)].load(), exported);
  }
}

TEST(Binding, WideFormOver314) {
  expectEveryRowBindsItsOwnExport<EntryForm::W, wchar_t>(STANDIN_ENGINE_V314);
}
TEST(Binding, NarrowFormOver314) { expectEveryRowBindsItsOwnExport<EntryForm::A, char>(STANDIN_ENGINE_V314); }
TEST(Binding, PlainNamesOver313Unicode) {
  expectEveryRowBindsItsOwnExport<EntryForm::Plain, wchar_t>(STANDIN_ENGINE_V313UNI);
}
TEST(Binding, PlainNamesOver313Ascii) {
  expectEveryRowBindsItsOwnExport<EntryForm::Plain, char>(STANDIN_ENGINE_V313ASC);
}

TEST(Binding, OverloadPairsShareOneEntry) {
  Wide314 binding(STANDIN_ENGINE_V314, nullptr);
  // Row numbers whose two rows are expected to share one cache entry.
  const int pairs[][2] = {{4, 5}, {32, 38}, {33, 39}, {34, 40}, {35, 41}, {36, 42}, {37, 43}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    const EntryPointRow& first = entryPointRow(pair[0]);
    const EntryPointRow& second = entryPointRow(pair[1]);
    // Only the first row of each pair is bound here; the second must then find the same address
    // already cached and return it.
    void* address = binding.entryAddress(first);
    EXPECT_EQ(first.cacheEntry, second.cacheEntry);
    EXPECT_EQ(binding.entryPointCache[static_cast<std::size_t>(second.cacheEntry)].load(), address);
    EXPECT_EQ(binding.entryAddress(second), address);
  }
}

struct RenameOrder {
  const char* label;
  bool calendarFirst;
};

class CalendarConventionAndRename : public testing::TestWithParam<RenameOrder> {};

// Slots 154 and 139 have entries of their own: binding one never serves the other.
TEST_P(CalendarConventionAndRename, EachReachesItsOwnEntryPoint) {
  // Run in both orders, so that if the two rows shared an entry, whichever bound second would
  // reach the wrong export and one count would be off.
  Wide314 binding(STANDIN_ENGINE_V314, STANDIN_TIDEWIRE);
  ASSERT_TRUE(binding.engineLib.isLoaded());
  const veltoifc_Common::DynamicLib& engine = binding.engineLib;
  const StandInHooks hooks(STANDIN_ENGINE_V314);
  const long long conventionBefore = hooks.callCount("VeltoAttributeSetCalendarConventionW");
  const long long renameBefore = hooks.callCount("VeltoMeNodeRenameW");
  const auto callConvention = [&] { binding.call<154>(123456, L"convention"); };
  const auto callRename = [&] { binding.call<139>(123456, L"newName"); };
  if (GetParam().calendarFirst) {
    callConvention();
    callRename();
  } else {
    callRename();
    callConvention();
  }
  EXPECT_EQ(hooks.callCount("VeltoAttributeSetCalendarConventionW"), conventionBefore + 1);
  EXPECT_EQ(hooks.callCount("VeltoMeNodeRenameW"), renameBefore + 1);
  const EntryPointRow& convention = entryPointRow(154);
  const EntryPointRow& rename = entryPointRow(139);
  EXPECT_NE(convention.cacheEntry, rename.cacheEntry);
  EXPECT_EQ(binding.entryPointCache[static_cast<std::size_t>(convention.cacheEntry)].load(),
            engine.symbol("VeltoAttributeSetCalendarConventionW"));
  EXPECT_EQ(binding.entryPointCache[static_cast<std::size_t>(rename.cacheEntry)].load(),
            engine.symbol("VeltoMeNodeRenameW"));
}

INSTANTIATE_TEST_SUITE_P(Orders, CalendarConventionAndRename,
                         testing::Values(RenameOrder{"ConventionFirst", true},
                                         RenameOrder{"RenameFirst", false}),
                         [](const testing::TestParamInfo<RenameOrder>& info) { return info.param.label; });

TEST(Binding, DLLGetTidewireIsAskedOfTheSibling) {
  Wide314 binding(STANDIN_ENGINE_V314, STANDIN_TIDEWIRE);
  ASSERT_TRUE(binding.tidewireLib.isLoaded());
  // The engine itself lacks this export, so a successful call<116> can only have gone through the
  // sibling library.
  EXPECT_EQ(binding.engineLib.symbol("DLLGetTidewire"), nullptr);
  void* marker = binding.call<116>();
  EXPECT_NE(marker, nullptr);
  // The result differs from row 115's, so the two rows do not resolve to the same export.
  EXPECT_NE(marker, binding.call<115>());
  EXPECT_EQ(binding.entryAddress(entryPointRow(116)), binding.tidewireLib.symbol("DLLGetTidewire"));
}

TEST(Binding, DLLGetTidewireIsNeverAskedOfTheEngine) {
  // The "engine" here exports the name, but without a sibling it must not be found.
  Wide314 binding(STANDIN_TIDEWIRE, nullptr);
  // The library loaded as the engine does export the name, so the not-found error below comes from
  // row 116 being bound only in the sibling.
  ASSERT_NE(binding.engineLib.symbol("DLLGetTidewire"), nullptr);
  EXPECT_EQ(notFoundMessage([&] { binding.call<116>(); }), "DLLGetTidewire not found.");
}

TEST(Binding, SiblingPathIsDerivedAfterTheEngineHasLoaded) {
  bool engineHeld = false;
  // The callback receives the engine path and records whether the engine is already loaded when it
  // runs.
  const Wide314 binding(STANDIN_ENGINE_V314, [&](const char* enginePath) {
    engineHeld = isLoaded(STANDIN_ENGINE_V314);
    const std::string path(enginePath);
    // Keeps the directory with its separator and appends the sibling's file name; with no
    // separator, npos + 1 wraps to 0, so the result is just the sibling's name.
    return path.substr(0, path.find_last_of("/\\") + 1) + "Tidewire.dll";
  });
  EXPECT_TRUE(engineHeld);
  EXPECT_TRUE(binding.tidewireLib.isLoaded());
}

TEST(Binding, FailingSiblingPathUnloadsTheEngineAgain) {
  const auto refuse = [](const char*) -> std::string { throw std::runtime_error("libvelto not found"); };
  try {
    const Wide314 binding(STANDIN_ENGINE_V314, refuse);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "libvelto not found");
  }
  // The exception escaped the constructor, yet the engine library that was loaded first must be
  // unloaded again.
  EXPECT_FALSE(isLoaded(STANDIN_ENGINE_V314));
}

}  // namespace
