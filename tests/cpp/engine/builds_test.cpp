// The engine builds as files: which names each exports, the 3.13 builds' string forms and
// version section, the partial build, Tidewire.dll, and unloading.
#ifndef _WIN32
#include <elf.h>
#endif

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "loaded_library.h"

namespace enginetest {
namespace {

// One row of the export table: a build file, a symbol name, and whether that file must export the
// name (false means the lookup must find nothing).
struct Export {
  const char* file;
  const char* name;
  bool present;
};

#ifdef _WIN32
// Windows builds export the listener entry points under their decorated names only.
constexpr const char* kInstallListener =
    "?velto_install_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z";
constexpr const char* kUninstallListener =
    "?velto_uninstall_DataChangeListener@@YAXPEAVVeltoDataChangeListener@@@Z";
#else
// Outside Windows the listener entry points are looked up under their undecorated names.
constexpr const char* kInstallListener = "velto_install_DataChangeListener";
constexpr const char* kUninstallListener = "velto_uninstall_DataChangeListener";
#endif

// Expected presence and absence per build: the 3.14 build exports ProjectOpen only with an A or W
// suffix while AttributeType stays plain, the 3.13 builds export the plain forms and not the
// suffixed ones, the partial build has the four checked Velto entries but not the other three
// listed, and the Tidewire file exports DLLGetTidewire but neither VeltoGetTidewire nor
// StandInReset.
const Export kExports[] = {
    {STANDIN_ENGINE_V314, "VeltoProjectOpenW", true},
    {STANDIN_ENGINE_V314, "VeltoProjectOpenA", true},
    {STANDIN_ENGINE_V314, "VeltoProjectOpen", false},
    {STANDIN_ENGINE_V314, "VeltoProcedureAsyncRunCreateA", true},
    {STANDIN_ENGINE_V314, "VeltLoggerInitFromConfigfileW", true},
    {STANDIN_ENGINE_V314, "VeltoAttributeType", true},
    {STANDIN_ENGINE_V314, "VeltoAttributeTypeW", false},
    {STANDIN_ENGINE_V314, kInstallListener, true},
    {STANDIN_ENGINE_V314, "DLLGetTidewire", false},
    {STANDIN_ENGINE_V314, "StandInReset", true},
    {STANDIN_ENGINE_V313UNI, "VeltoProjectOpen", true},
    {STANDIN_ENGINE_V313UNI, "VeltoProjectOpenW", false},
    {STANDIN_ENGINE_V313UNI, "VeltLoggerInitFromConfigfile", true},
    {STANDIN_ENGINE_V313UNI, "DLLGetTidewire", false},
    {STANDIN_ENGINE_V313UNI, "StandInReset", true},
    {STANDIN_ENGINE_V313ASC, "VeltoProjectOpen", true},
    {STANDIN_ENGINE_V313ASC, "VeltoProjectOpenA", false},
    {STANDIN_ENGINE_V313ASC, kUninstallListener, true},
    {STANDIN_ENGINE_V313ASC, "StandInReset", true},
    {STANDIN_ENGINE_PARTIAL, "VeltoProjectOpenW", true},
    {STANDIN_ENGINE_PARTIAL, "VeltoProjectClose", true},
    {STANDIN_ENGINE_PARTIAL, "VeltoAPILastErrorW", true},
    {STANDIN_ENGINE_PARTIAL, "VeltoAttributeType", true},
    {STANDIN_ENGINE_PARTIAL, "VeltoProjectOpenA", false},
    {STANDIN_ENGINE_PARTIAL, "VeltoAttributeNameW", false},
    {STANDIN_ENGINE_PARTIAL, "VeltoMeRootCount", false},
    {STANDIN_ENGINE_PARTIAL, "StandInReset", true},
    {STANDIN_TIDEWIRE, "DLLGetTidewire", true},
    {STANDIN_TIDEWIRE, "VeltoGetTidewire", false},
    {STANDIN_TIDEWIRE, "StandInReset", false},
};

// Each row loads its file and looks up one name. SCOPED_TRACE tags a failure with that file and
// name. Comparing the lookup result against null lets present and absent rows share one check.
TEST(BuildsTest, EachBuildExportsItsOwnForms) {
  for (const Export& expected : kExports) {
    SCOPED_TRACE(std::string(expected.file) + " " + expected.name);
    PreloadedLibrary lib(expected.file);
    EXPECT_EQ(lib.find(expected.name) != nullptr, expected.present);
  }
}

#ifndef _WIN32
// Windows builds carry a version resource instead, which the interface library's tests read.

// The (query path, value) pairs of a file's `.velto_verinfo` section; empty when it has none.
std::map<std::string, std::string> versionInfo(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file into memory; every later offset is taken from the ELF headers and indexes
  // into this buffer.
  const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::map<std::string, std::string> pairs;
  // A file shorter than a 64-bit ELF header, or one without the ELF magic, gets a non-fatal
  // failure and returns the empty map, so the caller's count checks fail next.
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
    ADD_FAILURE() << path << " is no ELF file";
    return pairs;
  }
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  // Copies section header number index from the table at e_shoff, where entries lie e_shentsize
  // bytes apart; memcpy avoids reading a struct at an unaligned address in the char buffer.
  auto sectionHeader = [&](size_t index) {
    Elf64_Shdr section;
    std::memcpy(&section, file.data() + header.e_shoff + index * header.e_shentsize, sizeof section);
    return section;
  };
  // The section-name string table; each section's sh_name is an offset into it.
  const Elf64_Shdr names = sectionHeader(header.e_shstrndx);
  for (size_t index = 0; index < header.e_shnum; ++index) {
    const Elf64_Shdr section = sectionHeader(index);
    // Sections are matched by name, so a file with no .velto_verinfo section leaves the map empty.
    if (std::strcmp(file.data() + names.sh_offset + section.sh_name, ".velto_verinfo") != 0) continue;
    const char* next = file.data() + section.sh_offset;
    const char* const end = next + section.sh_size;
    std::vector<std::string> texts;
    // Splits the section into NUL-terminated strings, e.g. "k\0v\0" of size 4 gives "k" and "v".
    // strnlen stops at the section end, so a last string without a terminator is still taken, and
    // next then steps past end, ending the loop.
    while (next < end) {
      const std::string text(next, strnlen(next, static_cast<size_t>(end - next)));
      next += text.size() + 1;
      texts.push_back(text);
    }
    // Takes the strings in order as key then value, so an odd leftover string is dropped. The
    // first empty key ends the pairing: for k, v, "", "" the map gets only k → v. A repeated key
    // keeps its last value.
    for (size_t i = 0; i + 1 < texts.size(); i += 2) {
      if (texts[i].empty()) break;  // padding
      pairs[texts[i]] = texts[i + 1];
    }
  }
  return pairs;
}

TEST(BuildsTest, The313BuildsCarryAVersionSectionNamingUnicodeOnlyInTheUnicodeBuild) {
  const std::string description = "\\StringFileInfo\\040904b0\\FileDescription";
  const std::map<std::string, std::string> unicode = versionInfo(STANDIN_ENGINE_V313UNI);
  const std::map<std::string, std::string> ascii = versionInfo(STANDIN_ENGINE_V313ASC);
  // ASSERT stops the test here, before at() below could throw on a missing key.
  ASSERT_EQ(unicode.count(description), 1U);
  ASSERT_EQ(ascii.count(description), 1U);
  EXPECT_NE(unicode.at(description).find("Unicode"), std::string::npos) << unicode.at(description);
  EXPECT_EQ(ascii.at(description).find("Unicode"), std::string::npos) << ascii.at(description);
  // Only the ASCII build's description is searched for the version text.
  EXPECT_NE(ascii.at(description).find("3.13"), std::string::npos) << ascii.at(description);
}
#endif

// Fills four int slots through VeltoGetVersionNumber. Each slot starts at -1, so a slot the build
// leaves unwritten shows in the compared vector, e.g. {3,13,-1,-1} against {3,13,0,0}.
void expectVersion(const PreloadedLibrary& lib, const std::vector<int>& expected) {
  const auto getVersion = lib.fn<int(void*, void*, void*, void*)>("VeltoGetVersionNumber");
  int version[4] = {-1, -1, -1, -1};
  // ASSERT_EQ in a void helper returns from this helper only; the caller's test goes on.
  ASSERT_EQ(getVersion(&version[0], &version[1], &version[2], &version[3]), 1);
  EXPECT_EQ(std::vector<int>(version, version + 4), expected);
}

TEST(BuildsTest, The313UnicodeBuildTakesWideStringsUnderPlainNames) {
  PreloadedLibrary lib(STANDIN_ENGINE_V313UNI);
  Hooks hooks(lib);
  hooks.Reset();
  // The empty suffix binds plain names such as VeltoProjectOpen, typed here to take wchar_t text.
  Engine<wchar_t> e(lib, "");
  expectVersion(lib, {3, 13, 0, 0});
  int project = 0;
  // The path is widened through unitsOf, one wchar_t per byte.
  ASSERT_EQ(e.ProjectOpen(unitsOf(contractProjectPath()).c_str(), &project), 1);
  int price = 0;
  ASSERT_EQ(e.IdentifierHandleCreate(L"Price", nullptr, nullptr, 72, &price), 1);
  int tuple[] = {3, 1};
  Value<wchar_t> value{};
  ASSERT_EQ(e.ValueRetrieve(price, tuple, &value), 1);
  EXPECT_EQ(value.real, 1.5);
  int letters = 0, number = 0, created = 0;
  ASSERT_EQ(e.IdentifierHandleCreate(L"Letters", nullptr, nullptr, 72, &letters), 1);
  // The label has characters above U+00FF, so reading it back unchanged shows the build keeps wide
  // text whole under the plain names.
  ASSERT_EQ(e.SetElementNumber(letters, L"\u0100\u00FC\u20AC", 1, &number, &created), 1);
  wchar_t name[16] = {};
  Value<wchar_t> record{};
  // The caller's buffer is offered as a Text whose length is its size in wchar_t units.
  record.string = {16, name};
  ASSERT_EQ(e.SetElementToName(letters, number, &record), 1);
  EXPECT_EQ(std::wstring(name), L"\u0100\u00FC\u20AC");
  int type = kCanary;
  // The call is expected to fail for attribute handle 0; the last error read next must then carry
  // code 10 and a non-empty message.
  EXPECT_EQ(e.AttributeType(0, &type), 0);
  int code = 0;
  wchar_t message[4096] = {};
  ASSERT_EQ(e.APILastError(&code, message), 1);
  EXPECT_EQ(code, 10);
  EXPECT_NE(message[0], L'\0');
  // The hook counts calls under the plain export name: only the one ProjectOpen above.
  EXPECT_EQ(hooks.CallCount("VeltoProjectOpen"), 1);
  EXPECT_EQ(e.ProjectClose(project, 0), 1);
}

TEST(BuildsTest, The313AsciiBuildTakesNarrowStringsUnderPlainNames) {
  PreloadedLibrary lib(STANDIN_ENGINE_V313ASC);
  Hooks hooks(lib);
  hooks.Reset();
  Engine<char> e(lib, "");
  expectVersion(lib, {3, 13, 0, 0});
  int project = 0;
  ASSERT_EQ(e.ProjectOpen(contractProjectPath().c_str(), &project), 1);
  int letters = 0, number = 0, created = 0;
  ASSERT_EQ(e.IdentifierHandleCreate("Letters", nullptr, nullptr, 72, &letters), 1);
  // The label holds the byte 0xFC, outside ASCII, in a narrow string.
  ASSERT_EQ(e.SetElementNumber(letters,
                               "M\xFC"
                               "nchen",
                               1, &number, &created),
            1);
  char name[16] = {};
  Value<char> record{};
  record.string = {16, name};
  ASSERT_EQ(e.SetElementToName(letters, number, &record), 1);
  EXPECT_EQ(std::string(name),
            "M\xFC"
            "nchen");
  // The engine writes the size the whole text needs: "M\xFCnchen" is 7 bytes, plus the terminator
  // gives 8.
  EXPECT_EQ(record.string.length, 8);
  int found = 0;
  ASSERT_EQ(e.SetNameToElement(letters,
                               "M\xFC"
                               "nchen",
                               &found),
            1);
  // The name-to-element lookup must give back the number SetElementNumber produced.
  EXPECT_EQ(found, number);
  int created2 = kCanary;
  // A name the project lacks must fail, and the last error must carry code 11 and a message naming
  // it.
  EXPECT_EQ(e.IdentifierHandleCreate("Nowhere", nullptr, nullptr, 72, &created2), 0);
  int code = 0;
  char message[4096] = {};
  ASSERT_EQ(e.APILastError(&code, message), 1);
  EXPECT_EQ(code, 11);
  EXPECT_NE(std::string(message).find("Nowhere"), std::string::npos) << message;
  EXPECT_EQ(e.ProjectClose(project, 0), 1);
}

TEST(BuildsTest, The314BuildTellsItsVersion) {
  PreloadedLibrary lib(STANDIN_ENGINE_V314);
  expectVersion(lib, {3, 14, 0, 0});
}

// The four entry points are bound one by one with lib.fn, because Engine's constructor looks up
// every name and would fail on the names this build lacks.
TEST(BuildsTest, ThePartialBuildServesItsFourEntryPoints) {
  PreloadedLibrary lib(STANDIN_ENGINE_PARTIAL);
  Hooks hooks(lib);
  hooks.Reset();
  const auto open = lib.fn<int(const wchar_t*, int*)>("VeltoProjectOpenW");
  const auto close = lib.fn<int(int, int)>("VeltoProjectClose");
  const auto lastError = lib.fn<int(int*, wchar_t*)>("VeltoAPILastErrorW");
  const auto attributeType = lib.fn<int(int, int*)>("VeltoAttributeType");
  int project = 0;
  ASSERT_EQ(open(unitsOf(contractProjectPath()).c_str(), &project), 1);
  int type = kCanary;
  EXPECT_EQ(attributeType(0, &type), 0);
  // The failed call must leave the canary in its out-parameter untouched.
  EXPECT_EQ(type, kCanary);
  int code = 0;
  wchar_t message[4096] = {};
  ASSERT_EQ(lastError(&code, message), 1);
  EXPECT_EQ(code, 10);
  EXPECT_EQ(close(project, 0), 1);
  // A second close of the same handle must fail with code 3. The hook then counts both calls, the
  // failed one included.
  EXPECT_EQ(close(project, 0), 0);
  ASSERT_EQ(lastError(&code, message), 1);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(hooks.CallCount("VeltoProjectClose"), 2);
}

// The engine's own VeltoGetTidewire and the separate file's DLLGetTidewire must return non-null
// pointers that differ.
TEST(BuildsTest, TidewireMarkerDiffersFromTheEnginesOwn) {
  PreloadedLibrary engine(STANDIN_ENGINE_V314);
  PreloadedLibrary tidewire(STANDIN_TIDEWIRE);
  void* const own = engine.fn<void*()>("VeltoGetTidewire")();
  void* const sibling = tidewire.fn<void*()>("DLLGetTidewire")();
  EXPECT_NE(own, nullptr);
  EXPECT_NE(sibling, nullptr);
  EXPECT_NE(own, sibling);
  // NewCasesUse64Bit is only checked for a non-null return.
  EXPECT_NE(engine.fn<void*()>("NewCasesUse64Bit")(), nullptr);
}

// Three load, use and unload cycles. Each fresh load must start with no last error, no counted
// calls, no live handles, an empty log, walk mode 0 and no raised errors. It then leaves all kinds
// of state behind before unloading, for the next cycle to prove gone.
TEST(BuildsTest, UnloadAndReloadGiveACleanEngine) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE("load " + std::to_string(cycle));
    PreloadedLibrary lib(STANDIN_ENGINE_V314);
    Engine<wchar_t> e(lib, "W");
    Hooks hooks(lib);

    // Nothing left from the previous load, on this same thread.
    int code = kCanary;
    // The message starts as '#', so the empty message expected below shows APILastError wrote the
    // terminator.
    wchar_t message[4096] = {L'#'};
    ASSERT_EQ(e.APILastError(&code, message), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(message[0], L'\0');
    EXPECT_EQ(hooks.CallCount("VeltoProjectOpenW"), 0);
    // The one counted call is the APILastError just made, so counters start from zero on each
    // load.
    EXPECT_EQ(hooks.CallCount("VeltoAPILastErrorW"), 1);
    EXPECT_EQ(hooks.LiveHandles(0), 0);
    EXPECT_EQ(hooks.LogSize(), 0);
    EXPECT_EQ(hooks.WalkMode(), 0);
    EXPECT_EQ(e.ErrorCount(), 0);
    int roots = kCanary;
    // With no project open this call fails, and the code read next must be 2, not one from the
    // fault armed in the previous cycle.
    EXPECT_EQ(e.MeRootCount(&roots), 0) << "no project";
    ASSERT_EQ(e.APILastError(&code, message), 1);
    EXPECT_EQ(code, 2) << "no fault survived";

    // Leave state behind for the next load to not see.
    int project = 0;
    // Opens a project, a handle and a root node, raises an error, arms a fault and leaves a failed
    // call's last error, all of which the next load must not show.
    ASSERT_EQ(e.ProjectOpen(unitsOf(contractProjectPath()).c_str(), &project), 1);
    int price = 0;
    ASSERT_EQ(e.IdentifierHandleCreate(L"Price", nullptr, nullptr, 72, &price), 1);
    int node = 0;
    ASSERT_EQ(e.MeOpenRoot(48390712, &node), 1);
    ASSERT_EQ(e.ErrorRaise(1, L"left", L"LEFT"), 1);
    ASSERT_EQ(hooks.InjectFault("VeltoMeRootCount", 0, -1, 0, 99, "left behind"), 1);
    int type = 0;
    EXPECT_EQ(e.AttributeType(0, &type), 0);

    // The close is expected to return 0, and isLoaded then confirms the file left the process; a
    // file still mapped would let the next cycle see the old state.
    ASSERT_EQ(lib.close(), 0);
    EXPECT_FALSE(standin_test::isLoaded(STANDIN_ENGINE_V314)) << "the file stayed loaded";
  }
}

}  // namespace
}  // namespace enginetest
