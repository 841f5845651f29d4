// The handle base and the IO handler copy the engine's last error into 1024-unit buffers: they must
// tell the interface that length, so it can never write past them.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "module/core/engine_slot.h"
#include "module/transfer/velto_io_handler.h"
#include "one_double_interface.h"

namespace {

using rezezez_ado::EngineValue;
using rezezez_ado::ValueCell;

constexpr int kBufferUnits = 1024;

// One double parameter over one index, whose batched assignment fails; every last-error request
// is recorded with the length the caller gave.
class ScriptedEngine : public standin_test::OneDoubleInterface {
 public:
  using OneDoubleInterface::OneDoubleInterface;

  int APILastError(int* code, wchar_t* message, int bufferLength) override {
    lengths.push_back(bufferLength);
    *code = 5;
    if (bufferLength > 0) std::wcsncpy(message, L"refused", static_cast<std::size_t>(bufferLength));
    return 1;
  }

  std::vector<int> lengths;
};

class LastErrorBuffer : public testing::Test {
 protected:
  ScriptedEngine& install(bool createSucceeds) {
    auto engine = std::make_shared<ScriptedEngine>(createSucceeds);
    ScriptedEngine& scripted = *engine;
    rezezez_ado::set_shared_engine_interface(std::move(engine));
    return scripted;
  }
  void TearDown() override { rezezez_ado::release_shared_engine_interface(); }
};

TEST_F(LastErrorBuffer, FailedHandleCreationAsksWithTheBufferLength) {
  ScriptedEngine& engine = install(false);
  const rezezez_ado::VeltoIOHandlerBase base(L"p", nullptr, 0x48);
  EXPECT_EQ(base.handle(), 0);
  EXPECT_EQ(engine.lengths, std::vector<int>{kBufferUnits});
}

TEST_F(LastErrorBuffer, CapturedErrorAsksWithTheBufferLength) {
  ScriptedEngine& engine = install(true);
  rezezez_ado::VeltoIOHandler<1024, 1024> handler(L"p", 1024, true, 0x48);
  ValueCell cell(rezezez_ado::kStorageDouble, 0, 1);
  cell.tuple[0] = 1;
  EngineValue one{};
  one.real = 1.0;
  ASSERT_TRUE(handler.queueValue(cell, &one, false));
  EXPECT_FALSE(handler.flush());
  EXPECT_EQ(handler.errorCode(), 5);
  EXPECT_EQ(handler.errorMessage(), L"p: refused (error 5)");
  EXPECT_EQ(engine.lengths, std::vector<int>{kBufferUnits});
}

}  // namespace
