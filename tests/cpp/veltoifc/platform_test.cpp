/*
 * Covers the platform layer under the locator: case-insensitive comparison, reading version
 * strings from a file, loading libraries by bare name through one process-wide DLL directory, and
 * listing loaded modules by full UTF-8 name. On Linux, the version information is an ELF section
 * of NUL-separated (query path, value) pairs that queryFileVersionValue searches; Windows reads
 * VERSIONINFO resources. The call order is fileVersionInfoSize, then readFileVersionInfo into a
 * buffer of that size, then queries on the buffer. Several cases set the DLL directory or the
 * current directory and never restore them. BareNameFromTheDllDirectory expects no directory set
 * at its start.
 */
#include "veltoifc/common/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loaded_library.h"
#include "names_outside_ascii.h"
#include "paths.h"
#include "scratch_dir.h"

namespace {

namespace platform = veltoifc_Common::platform;
using standin_test::directoryOf;
using standin_test::isLoaded;
using standin_test::kNamesOutsideAscii;
using standin_test::NameOutsideAscii;
using standin_test::PreloadedLibrary;
using standin_test::ScratchDir;
using standin_test::utf8Of;

using namespace std::string_literals;

// Maps any int to -1, 0 or 1, because only the sign of compareNoCase's result is specified.
int sign(int value) { return (value > 0) - (value < 0); }

// ---- case-insensitive comparison ----

struct CompareCase {
  const char* left;
  const char* right;
  // Expected sign of compareNoCase(left, right).
  int sign;
};

class PlatformCompareNoCase : public testing::TestWithParam<CompareCase> {};

TEST_P(PlatformCompareNoCase, FoldsAsciiLettersOnly) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(sign(platform::compareNoCase(c.left, c.right)), c.sign);
  // Swapping the arguments must flip the sign. In {"a", "B", -1}, for example, folding makes "a"
  // come first, although the raw bytes 0x61 and 0x42 would order them the other way.
  EXPECT_EQ(sign(platform::compareNoCase(c.right, c.left)), -c.sign);
}

// The rows also show that null compares equal to "", and that a shorter text which is a prefix of
// the other, after folding, comes first ("abc" before "ABCD").
INSTANTIATE_TEST_SUITE_P(
    Pairs, PlatformCompareNoCase,
    testing::Values(CompareCase{"LIBVELTO3.DLL", "libvelto3.dll", 0},
                    CompareCase{"LibVelto.Dll", "lIBvELTO.dLL", 0}, CompareCase{"", "", 0},
                    CompareCase{nullptr, "", 0}, CompareCase{"", "a", -1}, CompareCase{"a", "B", -1},
                    CompareCase{"b", "A", 1}, CompareCase{"abc", "ABCD", -1},
                    // Not letters: '[' and '{' lie 0x20 apart like 'A' and 'a', but are not folded.
                    CompareCase{"[", "{", -1}, CompareCase{"@", "`", -1},
                    // Bytes above ASCII compare as unsigned and are never folded.
                    CompareCase{"\xC4", "\xE4", -1}, CompareCase{"\xE4", "z", 1}),
    [](const testing::TestParamInfo<CompareCase>& info) { return "Row" + std::to_string(info.index); });

#ifndef _WIN32
// The Linux layout of version information: (query path, value) pairs in an ELF section. Windows
// reads VERSIONINFO resources with its own functions (PlatformFileVersionResource below).

// ---- version strings in a block read from a file ----

struct QueryCase {
  const char* label;
  std::string block;
  const char* query;
  // nullopt: the query finds nothing and `value` keeps "untouched".
  std::optional<std::string> value;
};

class PlatformVersionQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(PlatformVersionQuery, FindsThePathsValue) {
  const QueryCase& c = GetParam();
  // Copied from a std::string built with the s suffix, so the embedded NULs survive; a plain
  // literal would stop at the first NUL.
  std::vector<unsigned char> block(c.block.begin(), c.block.end());
  std::string value = "untouched";
  const bool found = platform::queryFileVersionValue(block, c.query, value);
  EXPECT_EQ(found, c.value.has_value());
  // A failed query must leave `value` as it was.
  EXPECT_EQ(value, c.value.value_or("untouched"));
}

// A block alternates NUL-ended path and value: "\\A\0one\0\\B\0two\0" answers "\\A" with "one" and
// "\\B" with "two". In "\\A\0\\B\0\\B\0real\0", the first "\\B" is A's value, so "\\B" is answered
// by the later pair with "real". A last value may lack its NUL, and a path with nothing after it
// answers nothing.
INSTANTIATE_TEST_SUITE_P(Blocks, PlatformVersionQuery,
                         testing::Values(QueryCase{"FirstPair", "\\A\0one\0\\B\0two\0"s, "\\A", "one"},
                                         QueryCase{"SecondPair", "\\A\0one\0\\B\0two\0"s, "\\B", "two"},
                                         // A value equal to the query path is not a query path.
                                         QueryCase{"ValueIsNotAPath", "\\A\0\\B\0"s, "\\B", std::nullopt},
                                         QueryCase{"PathAfterSuchAValue", "\\A\0\\B\0\\B\0real\0"s, "\\B",
                                                   "real"},
                                         QueryCase{"PrefixOfAPath", "\\AB\0x\0"s, "\\A", std::nullopt},
                                         QueryCase{"LongerThanAPath", "\\A\0x\0"s, "\\AB", std::nullopt},
                                         QueryCase{"EmptyValue", "\\A\0\0\\B\0b\0"s, "\\A", ""},
                                         QueryCase{"LastValueWithoutNul", "\\A\0tail"s, "\\A", "tail"},
                                         QueryCase{"PathWithoutValue", "\\A\0"s, "\\A", std::nullopt},
                                         QueryCase{"PathCutOff", "\\A"s, "\\A", std::nullopt},
                                         QueryCase{"EmptyBlock", ""s, "\\A", std::nullopt},
                                         QueryCase{"NullQuery", "\\A\0one\0"s, nullptr, std::nullopt}),
                         [](const testing::TestParamInfo<QueryCase>& info) { return info.param.label; });

// ---- version information of files ----

std::string versionPair(const std::string& key, const std::string& value, const char* language = "040904b0") {
  // One pair as the section holds it, e.g. "\\StringFileInfo\\040904b0\\FileDescription", NUL, the
  // value, NUL.
  return "\\StringFileInfo\\"s + language + "\\" + key + '\0' + value + '\0';
}

struct FileCase {
  const char* label;
  std::string file;
  std::optional<std::string> section;  // none: no version information
};

class PlatformFileVersionInfo : public testing::TestWithParam<FileCase> {};

TEST_P(PlatformFileVersionInfo, ReadsTheSectionOfTheFile) {
  const FileCase& c = GetParam();
  // In bytes: the whole section, or 0 when there is none.
  const unsigned long size = platform::fileVersionInfoSize(c.file.c_str());
  if (!c.section) {
    EXPECT_EQ(size, 0u);
    // A non-empty buffer, so the failure comes from the file and not from the buffer.
    std::vector<unsigned char> buffer(16, 0xAA);
    EXPECT_FALSE(platform::readFileVersionInfo(c.file.c_str(), buffer));
    return;
  }
  // The size must match the expected section exactly.
  ASSERT_EQ(size, c.section->size());
  // Pre-filled with 0xAA, so any byte left unwritten shows in the comparison.
  std::vector<unsigned char> buffer(size, 0xAA);
  ASSERT_TRUE(platform::readFileVersionInfo(c.file.c_str(), buffer));
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), *c.section);
}

// Reused below for the truncated read and the removed file.
const std::string kUnicodeSection =
    versionPair("FileDescription", "Velto Engine 3.13 Unicode") + versionPair("ProductVersion", "3.13.0.0");

// Besides the files without a section, a directory, a missing path and an empty name must all
// report size 0 and fail the read.
INSTANTIATE_TEST_SUITE_P(
    Files, PlatformFileVersionInfo,
    testing::Values(FileCase{"Unicode313", STANDIN_ENGINE_V313UNI, kUnicodeSection},
                    FileCase{"Ascii313", STANDIN_ENGINE_V313ASC,
                             versionPair("FileDescription", "Velto Engine 3.13 ASCII") +
                                 versionPair("ProductVersion", "3.13.0.0")},
                    FileCase{"Engine314", STANDIN_ENGINE_V314,
                             versionPair("FileDescription", "Velto Engine 3.14") +
                                 versionPair("ProductVersion", "3.14.0.0")},
                    FileCase{"OtherLanguage", STANDIN_ENGINE_V313_LANG0407,
                             versionPair("FileDescription", "Velto Engine 3.13 Unicode", "040704b0") +
                                 versionPair("ProductVersion", "3.13.0.0", "040704b0")},
                    FileCase{"LowerCase", STANDIN_ENGINE_V313_LOWERCASE,
                             versionPair("FileDescription", "Velto Engine 3.13 unicode") +
                                 versionPair("ProductVersion", "3.13.0.0")},
                    FileCase{"NoSection", STANDIN_ENGINE_V313_NOSECTION, std::nullopt},
                    FileCase{"SiblingWithoutSection", STANDIN_TIDEWIRE, std::nullopt},
                    FileCase{"NotElf", STANDIN_SAMPLE_PROJECT, std::nullopt},
                    FileCase{"Directory", directoryOf(STANDIN_ENGINE_V313UNI), std::nullopt},
                    FileCase{"MissingFile", "/nonexistent/dir/libvelto.dll", std::nullopt},
                    FileCase{"EmptyName", "", std::nullopt}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.label; });

#else

// ---- version resources of files ----

struct ResourceCase {
  const char* label;
  std::string file;
  const char* block;  // the StringFileInfo block of the file's strings; null: no version information
  // The FileDescription value expected under `block`.
  const char* description;
};

class PlatformFileVersionResource : public testing::TestWithParam<ResourceCase> {};

TEST_P(PlatformFileVersionResource, AnswersTheQueriesOfItsBlock) {
  const ResourceCase& c = GetParam();
  const unsigned long size = platform::fileVersionInfoSize(c.file.c_str());
  if (c.block == nullptr) {
    EXPECT_EQ(size, 0u);
    std::vector<unsigned char> buffer(16, 0xAA);
    EXPECT_FALSE(platform::readFileVersionInfo(c.file.c_str(), buffer));
    return;
  }
  // The resource's layout is the system's, so only a non-zero size is checked.
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> info(size, 0xAA);
  ASSERT_TRUE(platform::readFileVersionInfo(c.file.c_str(), info));
  // The key path under the file's own language block.
  const std::string prefix = "\\StringFileInfo\\"s + c.block + "\\";
  std::string value;
  ASSERT_TRUE(platform::queryFileVersionValue(info, (prefix + "FileDescription").c_str(), value));
  EXPECT_EQ(value, c.description);
  ASSERT_TRUE(platform::queryFileVersionValue(info, (prefix + "ProductVersion").c_str(), value));
  EXPECT_EQ(value.substr(0, 3), "3.1");
  // A sentinel: a missing key must leave `value` untouched.
  value = "untouched";
  EXPECT_FALSE(platform::queryFileVersionValue(info, (prefix + "Comments").c_str(), value));
  EXPECT_EQ(value, "untouched");
  // Only the file's own block answers.
  const bool english = std::string_view(c.block) == "040904b0";
  // The row whose block is "040704b0" must not answer a query under "040904b0".
  EXPECT_EQ(platform::queryFileVersionValue(info, "\\StringFileInfo\\040904b0\\FileDescription", value),
            english);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlatformFileVersionResource,
    testing::Values(
        ResourceCase{"Unicode313", STANDIN_ENGINE_V313UNI, "040904b0", "Velto Engine 3.13 Unicode"},
        ResourceCase{"Ascii313", STANDIN_ENGINE_V313ASC, "040904b0", "Velto Engine 3.13 ASCII"},
        ResourceCase{"Engine314", STANDIN_ENGINE_V314, "040904b0", "Velto Engine 3.14"},
        ResourceCase{"OtherLanguage", STANDIN_ENGINE_V313_LANG0407, "040704b0", "Velto Engine 3.13 Unicode"},
        ResourceCase{"LowerCase", STANDIN_ENGINE_V313_LOWERCASE, "040904b0", "Velto Engine 3.13 unicode"},
        ResourceCase{"NoResource", STANDIN_ENGINE_V313_NOSECTION, nullptr, nullptr},
        ResourceCase{"SiblingWithoutResource", STANDIN_TIDEWIRE, nullptr, nullptr},
        ResourceCase{"NotADll", STANDIN_SAMPLE_PROJECT, nullptr, nullptr},
        ResourceCase{"Directory", directoryOf(STANDIN_ENGINE_V313UNI), nullptr, nullptr},
        ResourceCase{"MissingFile", "/nonexistent/dir/libvelto.dll", nullptr, nullptr},
        ResourceCase{"EmptyName", "", nullptr, nullptr}),
    [](const testing::TestParamInfo<ResourceCase>& info) { return info.param.label; });

#endif

TEST(PlatformFileVersionInfo, NullNameHasNone) {
  // A null file name behaves like a missing file.
  EXPECT_EQ(platform::fileVersionInfoSize(nullptr), 0u);
  std::vector<unsigned char> buffer(16);
  EXPECT_FALSE(platform::readFileVersionInfo(nullptr, buffer));
}

#ifndef _WIN32
// These read the Linux section's bytes; a DLL's file cannot be removed while it is loaded on Windows.
TEST(PlatformFileVersionInfo, CutFilesHaveNone) {
  // The section headers sit at the end of the file: any cut loses them, and nothing outside the
  // file is read.
  std::ifstream in(STANDIN_ENGINE_V313UNI, std::ios::binary);
  // Reads the whole file as bytes.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const ScratchDir scratch;
  // Keep lengths from nothing up to one byte short of the whole file.
  for (const std::size_t keep : {std::size_t{0}, std::size_t{4}, std::size_t{63}, std::size_t{64},
                                 bytes.size() / 2, bytes.size() - 1}) {
    // Failure messages then show the cut length.
    SCOPED_TRACE(keep);
    const std::filesystem::path cut = scratch.path() / ("cut" + std::to_string(keep));
    // The temporary stream is flushed and closed at the end of this statement, before the size is
    // read.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(keep));
    EXPECT_EQ(platform::fileVersionInfoSize(cut.string().c_str()), 0u);
  }
}

// A read into a buffer smaller than the section still succeeds.
TEST(PlatformFileVersionInfo, SmallerBufferGetsWhatFits) {
  std::vector<unsigned char> buffer(10, 0xAA);
  ASSERT_TRUE(platform::readFileVersionInfo(STANDIN_ENGINE_V313UNI, buffer));
  // The 10 bytes are the section's first 10.
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), kUnicodeSection.substr(0, 10));
}

TEST(PlatformFileVersionInfo, ReadsTheFileNotTheLoadedImage) {
  // A loaded library whose file is gone has no version information any more.
  const ScratchDir scratch;
  const std::string copy = scratch.copy(STANDIN_ENGINE_V313UNI, "libvelto.dll").string();
  platform::ModuleHandle module = platform::loadLibrary(copy.c_str());
  ASSERT_NE(module, nullptr);
  // While the file exists, the size matches the section.
  EXPECT_EQ(platform::fileVersionInfoSize(copy.c_str()), kUnicodeSection.size());
  // The file is removed while its library stays loaded.
  std::filesystem::remove(copy);
  // The size comes from the file alone, so it is 0 now.
  EXPECT_EQ(platform::fileVersionInfoSize(copy.c_str()), 0u);
  platform::freeLibrary(module);
}
#endif

// ---- loading through the DLL directory ----

TEST(PlatformLoad, BareNameFromTheDllDirectory) {
  // Nothing has been set yet in this process.
  EXPECT_EQ(platform::dllDirectory(), "");
  // The bare name is not found without a DLL directory.
  EXPECT_EQ(platform::loadLibrary("libvelto3.dll"), nullptr) << "not on the loader's own search path";
  ASSERT_TRUE(platform::setDllDirectory(directoryOf(STANDIN_ENGINE_V314).c_str()));
  EXPECT_EQ(platform::dllDirectory(), directoryOf(STANDIN_ENGINE_V314));
  platform::ModuleHandle module = platform::loadLibrary("libvelto3.dll");
  ASSERT_NE(module, nullptr);
  // moduleFileName gives the full path, which here equals the macro's path.
  EXPECT_EQ(platform::moduleFileName(module), STANDIN_ENGINE_V314);
  platform::freeLibrary(module);
  // Freeing the one load unloads the library.
  EXPECT_FALSE(isLoaded(STANDIN_ENGINE_V314));
}

TEST(PlatformLoad, LaterDirectoryReplacesTheEarlier) {
  ASSERT_TRUE(platform::setDllDirectory(directoryOf(STANDIN_ENGINE_V314).c_str()));
  // The second call replaces the first; only one directory is in force.
  ASSERT_TRUE(platform::setDllDirectory(directoryOf(STANDIN_ENGINE_PARTIAL).c_str()));
  EXPECT_EQ(platform::dllDirectory(), directoryOf(STANDIN_ENGINE_PARTIAL));
  platform::ModuleHandle module = platform::loadLibrary("libvelto3.dll");
  ASSERT_NE(module, nullptr);
  // Loaded from the later folder, which also holds a "libvelto3.dll".
  EXPECT_EQ(platform::moduleFileName(module), STANDIN_ENGINE_PARTIAL);
  // The earlier folder's file was never loaded.
  EXPECT_FALSE(isLoaded(STANDIN_ENGINE_V314));
  platform::freeLibrary(module);
}

TEST(PlatformLoad, AlreadyLoadedLibraryComesBeforeTheDirectory) {
  // Held for the whole case, so it is loaded before the directory is set.
  const PreloadedLibrary partial(STANDIN_ENGINE_PARTIAL);
  ASSERT_TRUE(platform::setDllDirectory(directoryOf(STANDIN_ENGINE_V314).c_str()));
  // The bare name resolves to the library already loaded, not to the directory's file.
  platform::ModuleHandle module = platform::loadLibrary("libvelto3.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(platform::moduleFileName(module), STANDIN_ENGINE_PARTIAL);
  EXPECT_FALSE(isLoaded(STANDIN_ENGINE_V314));
  platform::freeLibrary(module);
}

TEST(PlatformLoad, DirectoryWithoutTheFileLoadsNothing) {
  const ScratchDir scratch;
  std::filesystem::create_directory(scratch.path() / "libvelto3.dll");  // a folder is not the library
  ASSERT_TRUE(platform::setDllDirectory(scratch.path().string().c_str()));
  EXPECT_EQ(platform::loadLibrary("libvelto3.dll"), nullptr);
  // The folder holds no "libvelto.dll" either.
  EXPECT_EQ(platform::loadLibrary("libvelto.dll"), nullptr);
}

TEST(PlatformLoad, RelativeDirectoryLoadsUnderTheAbsoluteName) {
  // The folder two levels up from the ASCII 3.13 engine file.
  const std::filesystem::path engines =
      std::filesystem::path(STANDIN_ENGINE_V313ASC).parent_path().parent_path();
  // Relative paths below resolve from here.
  std::filesystem::current_path(engines);
  // "./v314/../v313asc" resolves to the ASCII 3.13 engine's folder.
  ASSERT_TRUE(platform::setDllDirectory("./v314/../v313asc"));
  platform::ModuleHandle module = platform::loadLibrary("libvelto.dll");
  ASSERT_NE(module, nullptr);
  // The name comes back absolute, with no "." or ".." left.
  EXPECT_EQ(platform::moduleFileName(module), STANDIN_ENGINE_V313ASC);
  platform::freeLibrary(module);
}

TEST(PlatformLoad, NullOrEmptyLoadsNothing) {
  // A valid directory is set first, so only the null or empty name makes the load fail.
  ASSERT_TRUE(platform::setDllDirectory(directoryOf(STANDIN_ENGINE_V314).c_str()));
  EXPECT_EQ(platform::loadLibrary(nullptr), nullptr);
  EXPECT_EQ(platform::loadLibrary(""), nullptr);
}

// ---- names outside ASCII ----

class PlatformNameOutsideAscii : public testing::TestWithParam<NameOutsideAscii> {};

TEST_P(PlatformNameOutsideAscii, LoadsFromTheDirectoryAndGivesTheNameBack) {
  const ScratchDir scratch;
  // The parameter's name becomes a folder, and the engine is copied into it.
  const std::filesystem::path directory = scratch.path() / GetParam().name;
  std::filesystem::create_directory(directory);
  const std::filesystem::path engine = directory / "libvelto.dll";
  std::filesystem::copy_file(STANDIN_ENGINE_V313UNI, engine);

  // The directory is passed and read back as UTF-8.
  ASSERT_TRUE(platform::setDllDirectory(utf8Of(directory).c_str()));
  EXPECT_EQ(platform::dllDirectory(), utf8Of(directory));
  platform::ModuleHandle module = platform::loadLibrary("libvelto.dll");
  ASSERT_NE(module, nullptr);
  // moduleFileName gives the name as UTF-8, byte for byte equal to the one built here.
  EXPECT_EQ(platform::moduleFileName(module), utf8Of(engine));
  const std::vector<std::string> names = platform::loadedModuleFileNames();
  EXPECT_NE(std::find(names.begin(), names.end(), utf8Of(engine)), names.end());
  // The name given back names the same file and the same module.
  EXPECT_GT(platform::fileVersionInfoSize(utf8Of(engine).c_str()), 0u);
  platform::ModuleHandle again = platform::loadLibrary(utf8Of(engine).c_str());
  // Loading by the full name gives the module already loaded.
  EXPECT_EQ(again, module);
  // Each of the two loads is matched by its own free.
  platform::freeLibrary(again);
  platform::freeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(Names, PlatformNameOutsideAscii, testing::ValuesIn(kNamesOutsideAscii),
                         [](const testing::TestParamInfo<NameOutsideAscii>& info) {
                           return info.param.label;
                         });

#ifdef _WIN32
// Bytes that are not UTF-8 name no file, even where the ANSI code page would read them as a name
// that exists ("caf\xE9" in code page 1252).
TEST(PlatformNameNotUtf8, NamesNoFile) {
  const ScratchDir scratch;
  // A real folder named with the accented letter, created through a UTF-8 path.
  const std::filesystem::path directory = scratch.path() / u8"caf\u00e9";
  std::filesystem::create_directory(directory);
  std::filesystem::copy_file(STANDIN_ENGINE_V313UNI, directory / "libvelto.dll");
  // The same name with its one non-ASCII byte in place of UTF-8.
  const std::string ansi = utf8Of(scratch.path()) + "\\caf\xE9";
  // Refused, although that folder exists under its UTF-8 name.
  EXPECT_FALSE(platform::setDllDirectory(ansi.c_str()));
  EXPECT_EQ(platform::loadLibrary((ansi + "\\libvelto.dll").c_str()), nullptr);
  EXPECT_EQ(platform::fileVersionInfoSize((ansi + "\\libvelto.dll").c_str()), 0u);
}
#endif

// ---- the module list ----

TEST(PlatformModules, ListsFullNamesInLoadOrder) {
  platform::ModuleHandle first = platform::loadLibrary(STANDIN_ENGINE_V313ASC);
  platform::ModuleHandle second = platform::loadLibrary(STANDIN_ENGINE_PARTIAL);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(platform::moduleFileName(first), STANDIN_ENGINE_V313ASC);
  EXPECT_EQ(platform::moduleFileName(second), STANDIN_ENGINE_PARTIAL);

  const std::vector<std::string> names = platform::loadedModuleFileNames();
  // No entry in the list is empty.
  EXPECT_TRUE(std::none_of(names.begin(), names.end(), [](const std::string& name) { return name.empty(); }));
  const auto firstAt = std::find(names.begin(), names.end(), STANDIN_ENGINE_V313ASC);
  const auto secondAt = std::find(names.begin(), names.end(), STANDIN_ENGINE_PARTIAL);
  ASSERT_NE(firstAt, names.end());
  ASSERT_NE(secondAt, names.end());
  // The library loaded first is listed first.
  EXPECT_LT(firstAt, secondAt);

  platform::freeLibrary(first);
  platform::freeLibrary(second);
  // After both frees, neither library is listed any more.
  const std::vector<std::string> after = platform::loadedModuleFileNames();
  EXPECT_EQ(std::find(after.begin(), after.end(), STANDIN_ENGINE_V313ASC), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), STANDIN_ENGINE_PARTIAL), after.end());
}

// A null handle gives an empty name.
TEST(PlatformModules, NullModuleHasNoName) { EXPECT_EQ(platform::moduleFileName(nullptr), ""); }

// Full names around the 260 characters of a classic Windows path buffer, and one that outgrows a
// buffer of twice that.
class PlatformLongModuleName : public testing::TestWithParam<std::size_t> {};

TEST_P(PlatformLongModuleName, ComesBackWhole) {
  ScratchDir scratch;
  // deepCopy nests folders until the full name is GetParam() characters long.
  const std::string name = utf8Of(scratch.deepCopy(STANDIN_ENGINE_V313UNI, "libvelto.dll", GetParam()));
  ASSERT_EQ(name.size(), GetParam());

  platform::ModuleHandle module = platform::loadLibrary(name.c_str());
  ASSERT_NE(module, nullptr);
  // The whole name comes back, at every length.
  EXPECT_EQ(platform::moduleFileName(module), name);
  const std::vector<std::string> names = platform::loadedModuleFileNames();
  EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
  // No listed name carries a NUL.
  EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                           [](const std::string& listed) { return listed.find('\0') != std::string::npos; }));
  platform::freeLibrary(module);
}

// 259, 260 and 261 straddle 260 characters; 600 is more than twice 260.
INSTANTIATE_TEST_SUITE_P(Lengths, PlatformLongModuleName, testing::Values(259, 260, 261, 600),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return "Chars" + std::to_string(info.param);
                         });

}  // namespace
