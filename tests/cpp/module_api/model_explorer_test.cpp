// The API object's model-explorer wrappers against an engine whose answers the test scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "loaded_library.h"
#include "module/api/velto_api.h"
#include "zero_interface.h"

namespace rezezez_ado {

// The catalog answers come with the rest of the API object, which this binary does not link; the
// class needs them defined all the same. The wrappers under test never call them.
int VeltoAPI::identifierFlags(const std::wstring& /*name*/) { throw std::logic_error("not linked here"); }

std::vector<std::wstring> VeltoAPI::getSharedIndexDomain(const std::vector<std::wstring>& /*names*/) {
  throw std::logic_error("not linked here");
}

}  // namespace rezezez_ado

namespace {

using rezezez_ado::VeltoAPI;

constexpr int kNode = 7;
constexpr int kFirstId = 1000;

// Reports `total` attributes (ids kFirstId, kFirstId + 1, ...) and writes as many as the caller has
// room for, as the engine does.
class ScriptedAttributes : public standin_test::ZeroInterface {
 public:
  explicit ScriptedAttributes(int total) : total_(total) {}

  int MeAttributes(int node, int* attributes, int capacity, int* count) override {
    ++calls;
    givenNode = node;
    givenCapacity = capacity;
    for (int i = 0; i < std::min(total_, capacity); ++i) attributes[i] = kFirstId + i;
    *count = total_;
    return 1;
  }

  int calls = 0;
  int givenNode = 0;
  int givenCapacity = 0;

 private:
  int total_;
};

struct AttributeCountCase {
  const char* label;
  int reported;  // the count the engine reports
  int kept;      // the ids the wrapper returns
};

class MeAttributes : public testing::TestWithParam<AttributeCountCase> {};

// The count is the engine's, the list holds only what fitted into the 256-entry buffer.
TEST_P(MeAttributes, KeepsAtMostTheBuffersEntries) {
  const AttributeCountCase& c = GetParam();
  // The object is made over the loaded stand-in without a project, then talks to the script.
  const standin_test::PreloadedLibrary engine(STANDIN_ENGINE_V314);
  VeltoAPI api("", L"", false);
  auto script = std::make_shared<ScriptedAttributes>(c.reported);
  api.engine_interface = script;

  const auto [count, ids] = api.me_attributes(kNode);

  EXPECT_EQ(count, c.reported);
  std::vector<int> expected(static_cast<std::size_t>(c.kept));
  std::iota(expected.begin(), expected.end(), kFirstId);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(script->calls, 1);
  EXPECT_EQ(script->givenNode, kNode);
  EXPECT_EQ(script->givenCapacity, 256);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MeAttributes,
    testing::Values(AttributeCountCase{"None", 0, 0}, AttributeCountCase{"Few", 3, 3},
                    AttributeCountCase{"OneShort", 255, 255}, AttributeCountCase{"Exactly", 256, 256},
                    AttributeCountCase{"OneOver", 257, 256}, AttributeCountCase{"FarOver", 5000, 256},
                    AttributeCountCase{"Negative", -1, 0}),
    [](const testing::TestParamInfo<AttributeCountCase>& info) { return info.param.label; });

}  // namespace
