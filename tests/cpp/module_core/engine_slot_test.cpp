/*
 * Checks the process-wide engine slot: how it is filled on first use, set, reset, released and
 * checked. get_engine_interface looks for a loaded engine only the first time it finds the slot
 * empty. checked_engine_interface throws the module's not-found error when the slot is empty. Set
 * replaces the held interface, reset builds a fresh one from a directory or from the loaded
 * engine, and release drops it. Several cases expect that no look-up has happened yet when they
 * start.
 */
#include "module/core/engine_slot.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "loaded_library.h"
#include "module/core/velto_api_base.h"
#include "module/core/velto_exception.h"
#include "paths.h"
#include "scratch_dir.h"
#include "wide_text.h"
#include "zero_interface.h"

namespace {

using rezezez_ado::checked_engine_interface;
using rezezez_ado::get_engine_interface;
using rezezez_ado::release_shared_engine_interface;
using rezezez_ado::reset_shared_engine_interface;
using rezezez_ado::set_shared_engine_interface;
using rezezez_ado::VeltoAPIBase;
using rezezez_ado::ZivozIzException;
using standin_test::directoryOf;
using standin_test::isLoaded;
using standin_test::PreloadedLibrary;
using standin_test::ScratchDir;
using standin_test::widen;
using standin_test::ZeroInterface;

// Expects the module's not-found failure, code 100, from checked_engine_interface.
void expectEngineNotFound() {
  try {
    checked_engine_interface();
    FAIL() << "no exception";
  } catch (const ZivozIzException& e) {
    EXPECT_EQ(e.code(), 100);
    EXPECT_STREQ(e.what(), "[VeltoAPI] Engine library not found");
  }
}

TEST(EngineSlot, FirstUseFillsFromTheLoadedEngineOnce) {
  const PreloadedLibrary engine(STANDIN_ENGINE_V314);
  // The look-up happens once: later calls return the same object, and checked_engine_interface
  // returns a reference to it.
  const auto first = get_engine_interface();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsUnicode());
  EXPECT_EQ(get_engine_interface(), first);
  EXPECT_EQ(&checked_engine_interface(), first.get());
  // Emptied later, the slot is not filled again by looking.
  release_shared_engine_interface();
  EXPECT_EQ(get_engine_interface(), nullptr);
  expectEngineNotFound();
}

TEST(EngineSlot, NoEngineAtFirstUseStaysEmpty) {
  // With no engine loaded, the first look finds nothing, and that result sticks: loading the
  // engine afterwards does not fill the slot.
  EXPECT_EQ(get_engine_interface(), nullptr);
  expectEngineNotFound();
  const PreloadedLibrary engine(STANDIN_ENGINE_V314);
  EXPECT_EQ(get_engine_interface(), nullptr);
}

TEST(EngineSlot, AFilledSlotIsReturnedWithoutLooking) {
  const PreloadedLibrary engine(STANDIN_ENGINE_V314);
  auto inert = std::make_shared<ZeroInterface>();
  const ZeroInterface* const raw = inert.get();
  // A set interface is what both accessors return, even though a real engine is loaded.
  set_shared_engine_interface(std::move(inert));
  EXPECT_EQ(get_engine_interface().get(), raw);
  EXPECT_EQ(&checked_engine_interface(), raw);
  // Emptied, it is filled on first use: the look-up has not happened yet.
  release_shared_engine_interface();
  // After release the first look-up is still due, and it finds the preloaded engine, which reports
  // itself as Unicode.
  ASSERT_NE(get_engine_interface(), nullptr);
  EXPECT_TRUE(get_engine_interface()->IsUnicode());
}

TEST(EngineSlot, SetReleasesThePreviousInterface) {
  auto first = std::make_shared<ZeroInterface>();
  // The weak pointer shows whether the slot held the last reference to the first interface.
  const std::weak_ptr<ZeroInterface> firstAlive = first;
  set_shared_engine_interface(std::move(first));
  auto second = std::make_shared<ZeroInterface>();
  const ZeroInterface* const raw = second.get();
  set_shared_engine_interface(std::move(second));
  EXPECT_TRUE(firstAlive.expired());
  EXPECT_EQ(get_engine_interface().get(), raw);
}

TEST(EngineSlot, ResetLocatesAFreshInterface) {
  auto inert = std::make_shared<ZeroInterface>();
  const std::weak_ptr<ZeroInterface> inertAlive = inert;
  set_shared_engine_interface(std::move(inert));
  const ScratchDir withoutEngine;
  // Reset drops the held interface even when the new directory holds no engine, which leaves the
  // slot empty.
  reset_shared_engine_interface(withoutEngine.path().string());
  EXPECT_TRUE(inertAlive.expired());
  EXPECT_EQ(get_engine_interface(), nullptr);

  reset_shared_engine_interface(directoryOf(STANDIN_ENGINE_V314));
  const auto probed = get_engine_interface();
  ASSERT_NE(probed, nullptr);
  EXPECT_TRUE(isLoaded(STANDIN_ENGINE_V314));
  // Each reset makes a new object; the engine found loaded is the same.
  reset_shared_engine_interface(withoutEngine.path().string());
  ASSERT_NE(get_engine_interface(), nullptr);
  EXPECT_NE(get_engine_interface(), probed);
}

// What the module relies on at teardown: the slot's reference is the last one, and with it the
// engine library goes.
TEST(EngineSlot, ReleaseLetsTheEngineGo) {
  reset_shared_engine_interface(directoryOf(STANDIN_ENGINE_V314));
  ASSERT_NE(get_engine_interface(), nullptr);
  ASSERT_TRUE(isLoaded(STANDIN_ENGINE_V314));
  // After release nothing else holds the interface, so the library is unloaded with it.
  release_shared_engine_interface();
  EXPECT_FALSE(isLoaded(STANDIN_ENGINE_V314));
}

TEST(EngineSlot, HoldsTheLastObjectsInterfaceAfterItDies) {
  const std::string directory = directoryOf(STANDIN_ENGINE_V314);
  // Each object creates its own interface, and the slot ends up with the one from the most
  // recently constructed object.
  std::optional<VeltoAPIBase> first(std::in_place, directory, widen(STANDIN_SAMPLE_PROJECT), false);
  std::optional<VeltoAPIBase> second(std::in_place, directory, widen(STANDIN_SAMPLE_PROJECT), false);
  const auto* const secondsInterface = second->engine_interface.get();
  EXPECT_NE(first->engine_interface.get(), secondsInterface);
  EXPECT_EQ(get_engine_interface().get(), secondsInterface);

  testing::internal::CaptureStderr();  // the first object's project was replaced by the second's
  second.reset();
  // Destroying the object does not empty the slot, because the slot keeps its own reference.
  EXPECT_EQ(get_engine_interface().get(), secondsInterface);
  first.reset();
  // The captured text is discarded; only the slot's state matters here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(get_engine_interface().get(), secondsInterface);
  // With both objects gone, the slot holds the only remaining reference.
  EXPECT_EQ(get_engine_interface().use_count(), 1);
}

}  // namespace
