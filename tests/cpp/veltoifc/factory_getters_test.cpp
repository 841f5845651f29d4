// The factory's cached getters. Every case runs in a process of its own: the factory singleton,
// the DLL directory and the loaded libraries are process-wide, and the two 3.13 builds, which
// share a file name, must never meet in one process.
#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "loaded_library.h"
#include "paths.h"
#include "scratch_dir.h"
#include "veltoifc/interface/interface_factory.h"
#include "veltoifc/narrow/velto_a_ccp.h"
#include "veltoifc/narrow/velto_a_utf8.h"
#include "veltoifc/wide/velto_w_uni_313.h"
#include "veltoifc/wide/velto_w_uni_314.h"

namespace {

namespace v = veltoifc_2_21;
using standin_test::directoryOf;
using standin_test::isLoaded;
using standin_test::PreloadedLibrary;
using standin_test::ScratchDir;

template <class Class, class C>
bool isA(v::iVeltoT<C>* object) {
  return dynamic_cast<Class*>(object) != nullptr;
}

struct BuildRow {
  const char* name;
  const char* enginePath;
  bool (*isCodePageClass)(v::iVeltoT<char>*);
  bool (*isUtf8Class)(v::iVeltoT<char>*);
  bool (*isWideClass)(v::iVeltoT<wchar_t>*);
  bool loadsSibling;
};

const BuildRow kBuilds[] = {
    {"Engine314", STANDIN_ENGINE_V314, isA<v::iVeltoA_CCP_314>, isA<v::iVeltoA_UTF8_314>,
     isA<v::iVeltoW_uni_314>, true},
    {"Engine313asc", STANDIN_ENGINE_V313ASC, isA<v::iVeltoA_CCP_313asc>, isA<v::iVeltoA_UTF8_313asc>,
     isA<v::iVeltoW_uni_313asc>, false},
    {"Engine313uni", STANDIN_ENGINE_V313UNI, isA<v::iVeltoA_CCP_313uni>, isA<v::iVeltoA_UTF8_313uni>,
     isA<v::iVeltoW_uni_313uni>, false},
};

class OverEachBuild : public testing::TestWithParam<BuildRow> {
 protected:
  const std::string directory = directoryOf(GetParam().enginePath);
};

TEST_P(OverEachBuild, GettersGiveTheClassOfTheEngineKind) {
  const BuildRow& row = GetParam();
  v::iVeltoT<char>* codePage = v::getInterfaceA_CCP(false, directory.c_str());
  v::iVeltoT<char>* utf8 = v::getInterfaceA_UTF8(false, directory.c_str());
  v::iVeltoT<wchar_t>* wide = v::getInterfaceW_uni(false, directory.c_str());
  ASSERT_NE(codePage, nullptr);
  ASSERT_NE(utf8, nullptr);
  ASSERT_NE(wide, nullptr);
  EXPECT_TRUE(row.isCodePageClass(codePage));
  EXPECT_TRUE(row.isUtf8Class(utf8));
  EXPECT_TRUE(row.isWideClass(wide));
  // The objects work: they loaded the engine by the bare name found in the directory.
  int type = 0;
  EXPECT_NO_THROW(codePage->AttributeType(0, &type));
  EXPECT_TRUE(isLoaded(row.enginePath));
  EXPECT_EQ(isLoaded(STANDIN_TIDEWIRE), row.loadsSibling);
}

// A set field answers every later call, whatever its arguments.
TEST_P(OverEachBuild, SecondCallReturnsTheSameObjectWhateverItsDirectory) {
  const ScratchDir elsewhere;
  v::iVeltoT<wchar_t>* wide = v::getInterfaceW_uni(false, directory.c_str());
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(v::getInterfaceW_uni(false, elsewhere.path().c_str()), wide);
  EXPECT_EQ(v::getInterfaceW_uni(true, nullptr), wide);
  v::iVeltoT<char>* utf8 = v::getInterfaceA_UTF8(false, directory.c_str());
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(v::getInterfaceA_UTF8(false, elsewhere.path().c_str()), utf8);
}

// Every caller of a getter's first call gets the one object, however many threads make that call
// at once; none is built twice and none is freed under a caller that holds it.
template <class C>
void expectOneObjectForEightThreads(const char* name, C* (*getter)(bool, const char*),
                                    const std::string& directory) {
  SCOPED_TRACE(name);
  constexpr std::size_t kThreads = 8;
  std::array<C*, kThreads> got{};
  std::latch start(kThreads);
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      got[i] = getter(false, directory.c_str());
    });
  }
  threads.clear();  // joins
  ASSERT_NE(got[0], nullptr);
  for (std::size_t i = 1; i < kThreads; ++i) EXPECT_EQ(got[i], got[0]) << "thread " << i;
  int type = 0;
  EXPECT_NO_THROW(got[0]->AttributeType(0, &type));
  EXPECT_EQ(getter(true, nullptr), got[0]);
}

TEST_P(OverEachBuild, FirstCallsFromEightThreadsGetTheOneObject) {
  expectOneObjectForEightThreads("getInterfaceA_CCP", &v::getInterfaceA_CCP, directory);
  expectOneObjectForEightThreads("getInterfaceA_UTF8", &v::getInterfaceA_UTF8, directory);
  expectOneObjectForEightThreads("getInterfaceW_uni", &v::getInterfaceW_uni, directory);
}

// The factory owns its objects: destroying it releases them, and with them the engine.
TEST_P(OverEachBuild, AFactoryOfOnesOwnReleasesItsObjectsWhenDestroyed) {
  const BuildRow& row = GetParam();
  {
    v::InterfaceFactory factory;
    ASSERT_NE(factory.getInterfaceA_CCP(false, directory.c_str()), nullptr);
    ASSERT_NE(factory.getInterfaceA_UTF8(false, directory.c_str()), nullptr);
    ASSERT_NE(factory.getInterfaceW_uni(false, directory.c_str()), nullptr);
    EXPECT_TRUE(isLoaded(row.enginePath));
    EXPECT_EQ(isLoaded(STANDIN_TIDEWIRE), row.loadsSibling);
  }
  EXPECT_FALSE(isLoaded(row.enginePath));
  EXPECT_FALSE(isLoaded(STANDIN_TIDEWIRE));
}

INSTANTIATE_TEST_SUITE_P(Builds, OverEachBuild, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<BuildRow>& info) { return info.param.name; });

// Without an engine nothing is kept, so the next call locates again and may find one.
TEST(FactoryGetters, NoEngineGivesNullUntilACallNamesADirectoryWithOne) {
  const ScratchDir empty;
  EXPECT_EQ(v::getInterfaceA_UTF8(false, empty.path().c_str()), nullptr);
  EXPECT_EQ(v::getInterfaceA_UTF8(false, empty.path().c_str()), nullptr);
  const std::string directory = directoryOf(STANDIN_ENGINE_V314);
  v::iVeltoT<char>* utf8 = v::getInterfaceA_UTF8(false, directory.c_str());
  EXPECT_TRUE(isA<v::iVeltoA_UTF8_314>(utf8));
  // The getters locate independently: the others had found nothing and kept nothing either.
  EXPECT_TRUE(isA<v::iVeltoA_CCP_314>(v::getInterfaceA_CCP(false, nullptr)));
}

// An engine found among the loaded modules under a name in capitals has no "libvelto" in its
// path: the 3.14 constructor throws, the exception reaches the caller and nothing is kept.
TEST(FactoryGetters, ConstructorFailureLeavesTheFieldEmpty) {
  const ScratchDir scratch;
  const PreloadedLibrary preloaded(scratch.copy(STANDIN_ENGINE_V314, "LIBVELTO3.DLL"));
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    try {
      v::getInterfaceA_CCP(true, nullptr);
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "libvelto not found");
    }
  }
  const std::string directory = directoryOf(STANDIN_ENGINE_V314);
  EXPECT_TRUE(isA<v::iVeltoA_CCP_314>(v::getInterfaceA_CCP(false, directory.c_str())));
}

}  // namespace
