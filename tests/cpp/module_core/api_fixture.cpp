#include "api_fixture.h"

#include "paths.h"
#include "wide_text.h"

namespace module_core_test {

void SampleProjectTest::open(bool extendedHandleFlags) {
  api.emplace(standin_test::directoryOf(STANDIN_ENGINE_V314), standin_test::widen(STANDIN_SAMPLE_PROJECT),
              extendedHandleFlags);
  hooks.emplace(STANDIN_ENGINE_V314);
}

}  // namespace module_core_test
