// The engine locator and the interface factory. Every case depends on process-wide state (the
// loaded libraries, the DLL directory), so each runs in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "loaded_library.h"
#include "names_outside_ascii.h"
#include "paths.h"
#include "scratch_dir.h"
#include "veltoifc/interface/engine_locator.h"
#include "veltoifc/interface/interface_factory.h"

namespace {

namespace platform = veltoifc_Common::platform;
using standin_test::directoryOf;
using standin_test::isLoaded;
using standin_test::PreloadedLibrary;
using standin_test::ScratchDir;
using standin_test::utf8Of;
using namespace veltoifc_2_21;

// The two messages getFileVersionString throws, as the rows below expect: the first when the file
// yields no version information at all (missing file, no section, null name), the second when the
// information is there but holds no answer for the asked key.
constexpr const char* kNoSizeError = "Unable to get dll version info size.";
constexpr const char* kNoPropertyError = "Unable to get property from dll version info.";

// Compares by exact string equality against every name the platform lists, so a path spelled in
// other letter case or with other separators counts as not loaded.
bool isLoadedModule(const std::string& path) {
  const std::vector<std::string> names = platform::loadedModuleFileNames();
  return std::find(names.begin(), names.end(), path) != names.end();
}

// Gives the message of a std::runtime_error the call throws, or nullopt when the call returns;
// other exception types pass through and fail the case. Comparing the result with a string in
// EXPECT_EQ thus fails both when nothing is thrown and when the message differs.
template <class Call>
std::optional<std::string> runtimeErrorOf(Call&& call) {
  try {
    call();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return std::nullopt;
}

// Names the cases of a table that has no labels by their row.
constexpr auto numberedCase = [](const auto& info) { return "Row" + std::to_string(info.index); };

// ---- endsWithNoCase ----

struct SuffixCase {
  // May be null, as the last rows show.
  const char* text;
  const char* suffix;
  bool expected;
};

class LocatorEndsWithNoCase : public testing::TestWithParam<SuffixCase> {};

TEST_P(LocatorEndsWithNoCase, ComparesTheTextsEnd) {
  const SuffixCase& c = GetParam();
  // The rows show that null on either side gives false, that an empty suffix matches any non-null
  // text, and that only ASCII letters are folded: "\xC4" and "\xE4" do not match.
  EXPECT_EQ(endsWithNoCase(c.text, c.suffix), c.expected);
}

// Rows cover letter case in the text and in the suffix, a suffix equal to or longer than the text,
// a mismatch in the last character, empty and null on each side, and bytes above ASCII.
INSTANTIATE_TEST_SUITE_P(
    Texts, LocatorEndsWithNoCase,
    testing::Values(SuffixCase{"C:\\Engine\\libvelto3.dll", "libvelto3.dll", true},
                    SuffixCase{"C:\\Engine\\LIBVELTO3.DLL", "libvelto3.dll", true},
                    SuffixCase{"/opt/engine/LibVelto.Dll", "libvelto.DLL", true},
                    SuffixCase{"libvelto3.dll", "libvelto3.dll", true},  // equal text
                    SuffixCase{"LIBVELTO3.DLL", "libvelto3.dll", true},
                    SuffixCase{"velto3.dll", "libvelto3.dll", false},  // suffix longer than the text
                    SuffixCase{"libvelto3.dll", "xlibvelto3.dll", false},
                    SuffixCase{"libvelto3.dll", "libvelto.dll", false},
                    SuffixCase{"libvelto3.dlx", "libvelto3.dll", false},
                    SuffixCase{"libvelto3.dll", "", true},  // empty suffix
                    SuffixCase{"", "", true}, SuffixCase{"", "l", false},
                    SuffixCase{"name\xC4", "\xE4", false}, SuffixCase{nullptr, "", false},
                    SuffixCase{"libvelto3.dll", nullptr, false}),
    numberedCase);

// ---- getTidewirePath ----

struct TidewireCase {
  const char* enginePath;
  const char* tidewirePath;  // null: "libvelto not found"
};

class LocatorTidewirePath : public testing::TestWithParam<TidewireCase> {};

TEST_P(LocatorTidewirePath, SitsBesideTheEngine) {
  const TidewireCase& c = GetParam();
  // Rows with a null expected path check the thrown message instead of a return value.
  if (c.tidewirePath != nullptr) {
    EXPECT_EQ(getTidewirePath(c.enginePath), c.tidewirePath);
  } else {
    // The return value is dropped; only the exception matters here.
    EXPECT_EQ(runtimeErrorOf([&] { getTidewirePath(c.enginePath); }), "libvelto not found");
  }
}

// As the rows show, the file name after the last separator gives way to "Tidewire.dll" in the same
// folder: "C:\\Engine\\libvelto3.dll" gives "C:\\Engine\\Tidewire.dll", and a bare name gives a
// bare "Tidewire.dll".
INSTANTIATE_TEST_SUITE_P(
    Paths, LocatorTidewirePath,
    testing::Values(TidewireCase{"C:\\Engine\\libvelto3.dll", "C:\\Engine\\Tidewire.dll"},
                    TidewireCase{"libvelto3.dll", "Tidewire.dll"},
                    TidewireCase{"C:\\Engine\\velto3.dll", nullptr},
                    // A directory whose name holds "libvelto" stays whole.
                    TidewireCase{"/opt/libvelto-3.14/libvelto3.dll", "/opt/libvelto-3.14/Tidewire.dll"},
                    TidewireCase{"/opt/engine/libvelto.dll", "/opt/engine/Tidewire.dll"},
                    // "libvelto" is matched in this letter case only.
                    TidewireCase{"C:\\Engine\\LIBVELTO3.DLL", nullptr}, TidewireCase{"", nullptr}),
    numberedCase);

// ---- version strings ----

struct VersionCase {
  const char* label;
  const char* file;
  const char* description;  // null: getFileVersionString throws `error`
  // The message expected when `description` is null.
  const char* error;
  // What isUnicodeBuild must answer, both for the file name and for the module loaded from it.
  bool unicode;
};

class LocatorVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(LocatorVersion, DescriptionTellsTheBuild) {
  const VersionCase& c = GetParam();
  if (c.description != nullptr) {
    // The description is read from the file on disk under the key "FileDescription".
    EXPECT_EQ(getFileVersionString(c.file, "FileDescription"), c.description);
  } else {
    EXPECT_EQ(runtimeErrorOf([&] { getFileVersionString(c.file, "FileDescription"); }), c.error);
  }
  // Only the "Unicode313" row expects true: the "LowerCase" file reads "unicode" yet counts as the
  // ASCII build, so the check is case-sensitive, and every file whose strings cannot be read
  // counts false.
  EXPECT_EQ(isUnicodeBuild(c.file), c.unicode);
}

TEST_P(LocatorVersion, LoadedModuleAsksItsFile) {
  const VersionCase& c = GetParam();
  platform::ModuleHandle module = loadLibrary(c.file);  // null for what does not load: false
  // The module form must agree with the file form; the "MissingFile" and "NotElf" rows load
  // nothing and expect false for that null handle.
  EXPECT_EQ(isUnicodeBuild(module), c.unicode);
  freeLibrary(module);
}

// The label field names each generated case.
INSTANTIATE_TEST_SUITE_P(
    Builds, LocatorVersion,
    testing::Values(
        VersionCase{"Unicode313", STANDIN_ENGINE_V313UNI, "Velto Engine 3.13 Unicode", nullptr, true},
        VersionCase{"Ascii313", STANDIN_ENGINE_V313ASC, "Velto Engine 3.13 ASCII", nullptr, false},
        VersionCase{"NoSection", STANDIN_ENGINE_V313_NOSECTION, nullptr, kNoSizeError, false},
        VersionCase{"OtherLanguage", STANDIN_ENGINE_V313_LANG0407, nullptr, kNoPropertyError, false},
        VersionCase{"LowerCase", STANDIN_ENGINE_V313_LOWERCASE, "Velto Engine 3.13 unicode", nullptr, false},
        VersionCase{"MissingFile", "/nonexistent/dir/libvelto.dll", nullptr, kNoSizeError, false},
        VersionCase{"NotElf", STANDIN_SAMPLE_PROJECT, nullptr, kNoSizeError, false}),
    [](const testing::TestParamInfo<VersionCase>& info) { return info.param.label; });

// Only keys present under the file's own language block answer. Other, empty and null keys throw
// the property error, and so does a valid key in the file whose strings sit under another
// language. A null file name fails earlier, with the size error.
TEST(LocatorVersionKeys, KeyIsAskedUnderTheOneLanguage) {
  EXPECT_EQ(getFileVersionString(STANDIN_ENGINE_V313UNI, "ProductVersion"), "3.13.0.0");
  EXPECT_EQ(runtimeErrorOf([] { getFileVersionString(STANDIN_ENGINE_V313UNI, "Comments"); }),
            kNoPropertyError);
  EXPECT_EQ(runtimeErrorOf([] { getFileVersionString(STANDIN_ENGINE_V313UNI, ""); }), kNoPropertyError);
  EXPECT_EQ(runtimeErrorOf([] { getFileVersionString(STANDIN_ENGINE_V313UNI, nullptr); }), kNoPropertyError);
  EXPECT_EQ(runtimeErrorOf([] { getFileVersionString(STANDIN_ENGINE_V313_LANG0407, "ProductVersion"); }),
            kNoPropertyError);
  EXPECT_EQ(runtimeErrorOf([] { getFileVersionString(nullptr, "FileDescription"); }), kNoSizeError);
  // The casts pick one of the two isUnicodeBuild overloads, which a bare nullptr could not choose
  // between.
  EXPECT_FALSE(isUnicodeBuild(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(isUnicodeBuild(static_cast<platform::ModuleHandle>(nullptr)));
}

// ---- probing a directory ----

struct ProbeCase {
  const char* label;
  const char* directory;  // null: a fresh empty folder
  // Passed as the first argument of locateEngine.
  bool searchLoadedModules;
  EngineKind kind;
  // The bare name that locateEngine reports. The "EmptyDirectory" row expects "libvelto.dll" even
  // though nothing is found.
  const char* path;
};

class LocatorProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(LocatorProbe, FindsTheKindByBareNameAndKeepsTheDirectory) {
  const ProbeCase& c = GetParam();
  // Made for every row, but used only when the row gives no directory.
  const ScratchDir scratch;
  // directoryOf gives the folder that holds the engine file.
  const std::string directory = c.directory != nullptr ? directoryOf(c.directory) : scratch.path().string();
  std::string path;
  // A probe reports a bare file name in `path`, not a full path.
  EXPECT_EQ(locateEngine(c.searchLoadedModules, directory.c_str(), path), c.kind);
  EXPECT_EQ(path, c.path);
  // The probed folder remains the platform's DLL directory after the call.
  EXPECT_EQ(platform::dllDirectory(), directory);
  // The probe frees what it loaded.
  EXPECT_FALSE(isLoaded((std::filesystem::path(directory) / c.path).string()));
}

// "libvelto3.dll" makes the 3.14 kind. Among files named "libvelto.dll", only the one whose
// description reads as the Unicode build gives Engine313uni.
INSTANTIATE_TEST_SUITE_P(
    Directories, LocatorProbe,
    testing::Values(
        ProbeCase{"Engine314", STANDIN_ENGINE_V314, false, Engine314, "libvelto3.dll"},
        ProbeCase{"Unicode313", STANDIN_ENGINE_V313UNI, false, Engine313uni, "libvelto.dll"},
        ProbeCase{"Ascii313", STANDIN_ENGINE_V313ASC, false, Engine313asc, "libvelto.dll"},
        // Unreadable or unmatched version information counts as the ASCII build.
        ProbeCase{"NoSection", STANDIN_ENGINE_V313_NOSECTION, false, Engine313asc, "libvelto.dll"},
        ProbeCase{"OtherLanguage", STANDIN_ENGINE_V313_LANG0407, false, Engine313asc, "libvelto.dll"},
        ProbeCase{"LowerCase", STANDIN_ENGINE_V313_LOWERCASE, false, Engine313asc, "libvelto.dll"},
        ProbeCase{"EmptyDirectory", nullptr, false, EngineNotFound, "libvelto.dll"},
        // Nothing loaded yet: searching the modules first ends in the same probe.
        ProbeCase{"NothingLoaded", STANDIN_ENGINE_V314, true, Engine314, "libvelto3.dll"}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.label; });

class LocatorProbeWithoutDirectory : public testing::TestWithParam<const char*> {};

TEST_P(LocatorProbeWithoutDirectory, LeavesTheDllDirectoryAsItWas) {
  const char* noDirectory = GetParam();
  std::string path;
  // In a fresh process no DLL directory is set, so a probe by bare name has nowhere to look.
  EXPECT_EQ(locateEngine(false, noDirectory, path), EngineNotFound);
  // An empty string stands for "none set".
  EXPECT_EQ(platform::dllDirectory(), "");

  const std::string directory = directoryOf(STANDIN_ENGINE_V313ASC);
  // ASSERT, because the rest of the case relies on this directory being in force.
  ASSERT_EQ(locateEngine(false, directory.c_str(), path), Engine313asc);
  // Cleared so that the next check proves this call wrote `path`.
  path.clear();
  // Still found, through the directory set before.
  EXPECT_EQ(locateEngine(false, noDirectory, path), Engine313asc);
  EXPECT_EQ(path, "libvelto.dll");
  // A null or empty argument neither clears nor replaces the directory set before.
  EXPECT_EQ(platform::dllDirectory(), directory);
}

INSTANTIATE_TEST_SUITE_P(NullOrEmpty, LocatorProbeWithoutDirectory, testing::Values(nullptr, ""),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // Gives each of the two cases a readable name.
                           return info.param == nullptr ? "Null" : "Empty";
                         });

TEST(LocatorProbeTwice, LaterDirectoryReplacesTheEarlier) {
  std::string path;
  ASSERT_EQ(locateEngine(false, directoryOf(STANDIN_ENGINE_V314).c_str(), path), Engine314);
  // The second call overwrites both `path` and the DLL directory; a stale "libvelto3.dll" would
  // fail the next check.
  EXPECT_EQ(locateEngine(false, directoryOf(STANDIN_ENGINE_V313UNI).c_str(), path), Engine313uni);
  EXPECT_EQ(path, "libvelto.dll");
  EXPECT_EQ(platform::dllDirectory(), directoryOf(STANDIN_ENGINE_V313UNI));
}

#ifdef _WIN32
// Bytes that are not UTF-8 name no directory here, so the loader refuses them as the DLL
// directory: nothing is found there, though the directory set before stays in force.
class LocatorRefusedDirectory : public testing::TestWithParam<const char*> {};

TEST_P(LocatorRefusedDirectory, FindsNothing) {
  const std::string engines = directoryOf(STANDIN_ENGINE_V314);
  std::string path;
  // A working directory is set first, so the refused one can be seen not to replace it.
  ASSERT_EQ(locateEngine(false, engines.c_str(), path), Engine314);
  // The parameter's bytes are appended as one more path component.
  const std::string refused = engines + GetParam();
  // A sentinel: the failed probe must leave `path` unwritten.
  path = "untouched";
  EXPECT_EQ(locateEngine(true, refused.c_str(), path), EngineNotFound);
  EXPECT_EQ(path, "untouched");
  // The factory yields no interface for the same directory.
  EXPECT_EQ(createInterfaceW(true, refused.c_str()), nullptr);
  // The 3.14 engine loaded by the first probe was freed, and the refused probe loaded nothing.
  EXPECT_FALSE(isLoadedModule(STANDIN_ENGINE_V314));
  EXPECT_EQ(platform::dllDirectory(), engines);
}

INSTANTIATE_TEST_SUITE_P(Names, LocatorRefusedDirectory,
                         testing::Values("\\caf\xE9",    // "café" in code page 1252
                                         "\\\xE5\xB7"),  // a sequence cut short
                         [](const testing::TestParamInfo<const char*>& info) {
                           // The index follows the order of the values above.
                           return info.index == 0 ? "AnsiByte" : "CutSequence";
                         });
#endif

// ---- engines already loaded ----

struct Preload {
  const char* source;
  const char* copyAs;  // null: loaded from `source` itself
};

struct LoadedCase {
  const char* label;
  // Held for the whole case, so they all appear in the module list together.
  std::vector<Preload> preloads;  // in load order
  EngineKind kind;
  // Indexes the vector that preloadAll returns.
  int found;  // index of the deciding preload; -1 for none
};

// Each row preloads its libraries, then the cases check that findLoadedEngine, and locateEngine
// with its module search, pick the first engine in load order.
class LocatorLoaded : public testing::TestWithParam<LoadedCase> {
 protected:
  // Loads the case's libraries in order, held until the test ends; returns their full paths.
  std::vector<std::string> preloadAll() {
    std::vector<std::string> paths;
    for (const Preload& preload : GetParam().preloads) {
      // A row with `copyAs` copies the file into the scratch folder, so the module list shows the
      // new name.
      paths.push_back(preload.copyAs == nullptr ? preload.source
                                                : scratch_.copy(preload.source, preload.copyAs).string());
      // A deque never relocates its existing elements on emplace_back, so each loaded library
      // stays where it was built.
      preloaded_.emplace_back(paths.back());
    }
    return paths;
  }

  // Declared before `preloaded_`, so it is destroyed after it: the libraries are released while
  // their copies still exist.
  ScratchDir scratch_;
  std::deque<PreloadedLibrary> preloaded_;
};

TEST_P(LocatorLoaded, FirstLoadedEngineDecides) {
  const LoadedCase& c = GetParam();
  const std::vector<std::string> paths = preloadAll();
  // A sentinel: rows that find nothing expect it unchanged.
  std::string path = "untouched";
  EXPECT_EQ(findLoadedEngine(path), c.kind);
  // A found index of -1 means that nothing was written to `path`.
  EXPECT_EQ(path, c.found < 0 ? "untouched" : paths[c.found]);
}

TEST_P(LocatorLoaded, DirectoryIsProbedOnlyWhenNoneIsFound) {
  const LoadedCase& c = GetParam();
  const std::vector<std::string> paths = preloadAll();
  // An empty folder: a probe there can find no engine.
  const ScratchDir elsewhere;
  std::string path;
  const EngineKind kind = locateEngine(true, elsewhere.path().string().c_str(), path);
  if (c.found < 0) {
    EXPECT_EQ(platform::dllDirectory(), elsewhere.path().string())
        << "nothing found: the directory is probed";
    // Only the directory is checked when no loaded engine decides.
    return;
  }
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(path, paths[c.found]);
  // When a loaded engine decides, no DLL directory gets set at all.
  EXPECT_EQ(platform::dllDirectory(), "") << "the directory argument is ignored";
}

// The engine loaded first decides, whatever its version. Names match without letter case
// ("LIBVELTO3.DLL", "LibVelto.DLL"), but only as the whole base name: "xlibvelto3.dll" and
// "libvelto.dll.old" do not count, and the Tidewire library is not an engine.
INSTANTIATE_TEST_SUITE_P(
    Modules, LocatorLoaded,
    testing::Values(LoadedCase{"Engine314", {{STANDIN_ENGINE_V314, nullptr}}, Engine314, 0},
                    LoadedCase{"Unicode313", {{STANDIN_ENGINE_V313UNI, nullptr}}, Engine313uni, 0},
                    LoadedCase{"Ascii313", {{STANDIN_ENGINE_V313ASC, nullptr}}, Engine313asc, 0},
                    LoadedCase{"NoSection313", {{STANDIN_ENGINE_V313_NOSECTION, nullptr}}, Engine313asc, 0},
                    LoadedCase{"Unicode313Then314",
                               {{STANDIN_ENGINE_V313UNI, nullptr}, {STANDIN_ENGINE_V314, nullptr}},
                               Engine313uni,
                               0},
                    LoadedCase{"Engine314ThenUnicode313",
                               {{STANDIN_ENGINE_V314, nullptr}, {STANDIN_ENGINE_V313UNI, nullptr}},
                               Engine314,
                               0},
                    LoadedCase{"Capitals", {{STANDIN_ENGINE_V314, "LIBVELTO3.DLL"}}, Engine314, 0},
                    LoadedCase{"Capitals313", {{STANDIN_ENGINE_V313UNI, "LibVelto.DLL"}}, Engine313uni, 0},
                    // Only the whole base name counts.
                    LoadedCase{"PrefixedName", {{STANDIN_ENGINE_V314, "xlibvelto3.dll"}}, EngineNotFound, -1},
                    LoadedCase{"PrefixedNameThenAscii313",
                               {{STANDIN_ENGINE_V314, "xlibvelto3.dll"}, {STANDIN_ENGINE_V313ASC, nullptr}},
                               Engine313asc,
                               1},
                    LoadedCase{
                        "LongerName", {{STANDIN_ENGINE_V313UNI, "libvelto.dll.old"}}, EngineNotFound, -1},
                    LoadedCase{"OtherLibrary", {{STANDIN_TIDEWIRE, nullptr}}, EngineNotFound, -1}),
    [](const testing::TestParamInfo<LoadedCase>& info) { return info.param.label; });

#ifdef _WIN32
// File names are case-insensitive here: the engine loaded as "LIBVELTO3.DLL" is the very module
// that "libvelto3.dll" names, and the module list holds it once.
TEST(LocatorLoadedWindows, NameInCapitalsIsTheSameModule) {
  // The same file is named through its folder with the base name in capitals.
  const std::string capitals = directoryOf(STANDIN_ENGINE_V314) + "\\LIBVELTO3.DLL";
  const PreloadedLibrary preloaded(capitals);
  // Loading by the lower-case name must give back the module already loaded, not load a second
  // one.
  platform::ModuleHandle module = platform::loadLibrary(STANDIN_ENGINE_V314);
  ASSERT_NE(module, nullptr);
  // The same symbol address shows that both names reach one module.
  EXPECT_EQ(platform::findSymbol(module, "VeltoAttributeType"), preloaded.find("VeltoAttributeType"));
  const std::vector<std::string> names = platform::loadedModuleFileNames();
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& name) {
                            return platform::compareNoCase(name.c_str(), STANDIN_ENGINE_V314) == 0;
                          }),
            1);
  std::string path;
  EXPECT_EQ(findLoadedEngine(path), Engine314);
  // Compared without case, because the letter case of the listed name comes from the loader.
  EXPECT_EQ(platform::compareNoCase(path.c_str(), STANDIN_ENGINE_V314), 0) << path;
  platform::freeLibrary(module);
}
#endif

// Engines whose full names are around the 260 characters of a classic Windows path buffer, or
// outgrow a buffer of twice that: found under their whole names, a 3.13 Unicode build told apart
// from the ASCII build by it.
class LocatorLongName : public testing::TestWithParam<std::size_t> {
 protected:
  // A copy of `source` as `name` whose full name has the case's length.
  std::filesystem::path copyEngine(const char* source, std::string_view name) {
    // deepCopy nests folders until the full name is GetParam() characters long.
    std::filesystem::path engine = scratch_.deepCopy(source, name, GetParam());
    // If the length is off, the case does not test the length it claims to.
    EXPECT_EQ(utf8Of(engine).size(), GetParam());
    return engine;
  }

  ScratchDir scratch_;
};

TEST_P(LocatorLongName, LoadedEngineIsFound) {
  const std::string engine = utf8Of(copyEngine(STANDIN_ENGINE_V313UNI, "libvelto.dll"));
  // Loaded by its full UTF-8 name.
  platform::ModuleHandle module = loadLibrary(engine.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(isUnicodeBuild(module));
  std::string path;
  EXPECT_EQ(findLoadedEngine(path), Engine313uni);
  EXPECT_EQ(path, engine);
  path.clear();
  // The loaded module decides, so a null directory is enough; the whole long name comes back.
  EXPECT_EQ(locateEngine(true, nullptr, path), Engine313uni);
  EXPECT_EQ(path, engine);
  freeLibrary(module);
}

TEST_P(LocatorLongName, ProbedEngineTellsItsBuild) {
  const std::filesystem::path engine = copyEngine(STANDIN_ENGINE_V313UNI, "libvelto.dll");
  const std::string folder = utf8Of(engine.parent_path());
  std::string path;
  EXPECT_EQ(locateEngine(false, folder.c_str(), path), Engine313uni);
  // A probe gives the bare name, whatever the folder's length.
  EXPECT_EQ(path, "libvelto.dll");
  EXPECT_EQ(platform::dllDirectory(), folder);
  // The probe freed what it loaded.
  EXPECT_FALSE(isLoadedModule(utf8Of(engine)));
}

TEST_P(LocatorLongName, FactoryBuildsOnTheLoadedEngine) {
  const std::filesystem::path engine = copyEngine(STANDIN_ENGINE_V314, "libvelto3.dll");
  // A name one character shorter lands in the same folder.
  const std::filesystem::path tidewire = scratch_.deepCopy(STANDIN_TIDEWIRE, "Tidewire.dll", GetParam() - 1);
  // The sibling must sit beside the engine for the check below to mean anything.
  ASSERT_EQ(tidewire.parent_path(), engine.parent_path());
  platform::ModuleHandle module = loadLibrary(utf8Of(engine).c_str());
  ASSERT_NE(module, nullptr);
  // Built on the loaded engine, with a null directory.
  std::shared_ptr<iVeltoT<wchar_t>> engineInterface = createInterfaceW(true, nullptr);
  EXPECT_NE(engineInterface, nullptr);
  EXPECT_TRUE(isLoadedModule(utf8Of(tidewire))) << "the sibling comes from the engine's folder";
  // The interface is released before the case's own handle on the engine.
  engineInterface.reset();
  freeLibrary(module);
}

// 259, 260 and 261 straddle 260 characters; 600 is more than twice 260.
INSTANTIATE_TEST_SUITE_P(Lengths, LocatorLongName, testing::Values(259, 260, 261, 600),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return "Chars" + std::to_string(info.param);
                         });

// Nothing has been loaded in this process.
TEST(LocatorLoadedNothing, FindsNothing) {
  std::string path = "untouched";
  EXPECT_EQ(findLoadedEngine(path), EngineNotFound);
  EXPECT_EQ(path, "untouched");
}

// ---- the factory ----

TEST(LocatorFactory, OneInstance) { EXPECT_EQ(&InterfaceFactory::instance(), &InterfaceFactory::instance()); }

// The free function and the singleton's method are each called once; every call must build its own
// object.
TEST(LocatorFactory, EveryCallMakesItsOwnObject) {
  const std::string directory = directoryOf(STANDIN_ENGINE_V314);
  std::shared_ptr<iVeltoT<wchar_t>> first = createInterfaceW(false, directory.c_str());
  std::shared_ptr<iVeltoT<wchar_t>> second =
      InterfaceFactory::instance().createInterfaceW(false, directory.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first.get(), second.get());
  // Building an interface loads both the engine and its sibling.
  EXPECT_TRUE(isLoadedModule(STANDIN_ENGINE_V314));
  EXPECT_TRUE(isLoadedModule(STANDIN_TIDEWIRE));

  first.reset();
  // Each object keeps the libraries loaded while it lives.
  EXPECT_TRUE(isLoadedModule(STANDIN_ENGINE_V314)) << "the second object still holds the engine";
  second.reset();
  // Only when the last object is gone are both libraries unloaded.
  EXPECT_FALSE(isLoadedModule(STANDIN_ENGINE_V314));
  EXPECT_FALSE(isLoadedModule(STANDIN_TIDEWIRE));
}

TEST(LocatorFactory, PreloadedEngineIsUsedWhereverTheDirectoryPoints) {
  const PreloadedLibrary preloaded(STANDIN_ENGINE_V314);
  const ScratchDir empty;
  // An empty folder is given; the preloaded engine still wins.
  const std::shared_ptr<iVeltoT<wchar_t>> engine = createInterfaceW(true, empty.path().string().c_str());
  EXPECT_NE(engine, nullptr);
  // The directory argument was ignored: none was set.
  EXPECT_EQ(platform::dllDirectory(), "");
  EXPECT_TRUE(isLoadedModule(STANDIN_TIDEWIRE)) << "the sibling comes from the engine's folder";
}

struct EmptyCase {
  const char* label;
  const char* preload;  // null: nothing loaded before
  bool searchLoadedModules;
  const char* directory;  // an engine file whose folder is given; null: a fresh empty folder
};

class LocatorFactoryEmpty : public testing::TestWithParam<EmptyCase> {};

TEST_P(LocatorFactoryEmpty, GivesNoInterface) {
  const EmptyCase& c = GetParam();
  // Stays empty for rows that preload nothing.
  std::optional<PreloadedLibrary> preloaded;
  if (c.preload != nullptr) preloaded.emplace(c.preload);
  const ScratchDir scratch;
  // As in LocatorProbe, the scratch folder is used only when the row gives no engine.
  const std::string directory = c.directory != nullptr ? directoryOf(c.directory) : scratch.path().string();
  EXPECT_EQ(createInterfaceW(c.searchLoadedModules, directory.c_str()), nullptr);
  // The factory freed any engine it loaded from the folder before giving up.
  EXPECT_FALSE(isLoadedModule((std::filesystem::path(directory) / "libvelto.dll").string()));
}

// The rows show that 3.13 engines, Unicode or ASCII, yield no interface, whether probed or
// searched among the loaded modules, and that an empty folder yields none either.
INSTANTIATE_TEST_SUITE_P(
    Engines, LocatorFactoryEmpty,
    testing::Values(EmptyCase{"Unicode313", nullptr, false, STANDIN_ENGINE_V313UNI},
                    EmptyCase{"Ascii313", nullptr, true, STANDIN_ENGINE_V313ASC},
                    EmptyCase{"NoEngine", nullptr, true, nullptr},
                    // The first loaded engine decides, even a 3.13 one beside a 3.14 directory.
                    EmptyCase{"Loaded313Before314Directory", STANDIN_ENGINE_V313ASC, true,
                              STANDIN_ENGINE_V314}),
    [](const testing::TestParamInfo<EmptyCase>& info) { return info.param.label; });

TEST(LocatorFactory, EngineNamedInCapitalsIsFoundButRefused) {
  const ScratchDir scratch;
  // The copy's file name is in capitals, and the Tidewire sibling goes beside it.
  const std::string engine = scratch.copy(STANDIN_ENGINE_V314, "LIBVELTO3.DLL").string();
  scratch.copy(STANDIN_TIDEWIRE, "Tidewire.dll");
  const PreloadedLibrary preloaded(engine);

  std::string path;
  // The module search matches the capital name.
  EXPECT_EQ(locateEngine(true, nullptr, path), Engine314);
  EXPECT_EQ(path, engine);
  // The factory throws the message that getTidewirePath gives for "LIBVELTO3.DLL": that function
  // matches "libvelto" only in lower case.
  EXPECT_EQ(runtimeErrorOf([] { createInterfaceW(true, nullptr); }), "libvelto not found");

  // Without the module search the directory is probed; the bare name matches the loaded library,
  // as a loader that compares names without case would.
  const ScratchDir empty;
  EXPECT_EQ(locateEngine(false, empty.path().string().c_str(), path), Engine314);
  EXPECT_EQ(path, "libvelto3.dll");
  // The empty folder becomes the DLL directory even though the engine found is the loaded one.
  EXPECT_EQ(platform::dllDirectory(), empty.path().string());
}

}  // namespace
