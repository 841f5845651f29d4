// The factory's cached getters. Every case runs in a process of its own: the factory singleton,
// the DLL directory and the loaded libraries are process-wide, and the two 3.13 builds, which
// share a file name, must never meet in one process.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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
