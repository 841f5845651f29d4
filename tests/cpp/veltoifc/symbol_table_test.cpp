// Each stand-in build must export exactly the names the entry-point table binds for its engine
// kind (plus the test hooks): a name missing on either side would only show at run time.
#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <elf.h>
#endif

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "veltoifc/interface/entry_points.h"

namespace {

using veltoifc_2_21::EntryForm;
using veltoifc_2_21::EntryPointRow;
using veltoifc_2_21::kEntryPoints;

#ifdef _WIN32

// The names in a DLL's export directory, read from the loaded image.
std::set<std::string> definedDynamicSymbols(const char* path) {
  std::set<std::string> names;
  const HMODULE module = LoadLibraryA(path);
  if (module == nullptr) {
    ADD_FAILURE() << "cannot load " << path;
    return names;
  }
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.VirtualAddress != 0) {
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
      names.emplace(reinterpret_cast<const char*>(base + nameOffsets[i]));
  }
  FreeLibrary(module);
  return names;
}

// What the loader asks the file for: every name as the table binds it, decorated ones included.
std::string exportedName(const std::string& boundName) { return boundName; }

#else

// The names defined in a shared object's dynamic symbol table, read from the file.
std::set<std::string> definedDynamicSymbols(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::set<std::string> names;
  Elf64_Ehdr header;
  if (image.size() < sizeof header) {
    ADD_FAILURE() << "cannot read " << path;
    return names;
  }
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shoff + std::size_t{header.e_shnum} * sizeof(Elf64_Shdr) > image.size()) {
    ADD_FAILURE() << path << " is not a readable ELF64 file";
    return names;
  }
  const auto section = [&](std::size_t index) {
    Elf64_Shdr entry;
    std::memcpy(&entry, image.data() + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof entry);
    return entry;
  };
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr strings = section(symbols.sh_link);
    if (symbols.sh_offset + symbols.sh_size > image.size() ||
        strings.sh_offset + strings.sh_size > image.size()) {
      ADD_FAILURE() << "truncated symbol table in " << path;
      return names;
    }
    for (std::size_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.sh_size; offset += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + symbols.sh_offset + offset, sizeof symbol);
      // Undefined names are imports; absolute ones name symbol versions, not functions.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx == SHN_ABS || symbol.st_name >= strings.sh_size)
        continue;
      const int binding = ELF64_ST_BIND(symbol.st_info);
      if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
      names.emplace(image.data() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

// What the loader asks the file for: a decorated name becomes the C name between '?' and '@'.
std::string exportedName(const std::string& boundName) {
  if (boundName.empty() || boundName[0] != '?') return boundName;
  return boundName.substr(1, boundName.find('@') - 1);
}

#endif

enum class Build { Engine314, Engine313, Sibling };

// The names the table binds from one file: the 3.14 engine serves the A and the W implementations,
// a 3.13 engine the plain names, the sibling only what is looked up in it.
std::set<std::string> boundFrom(Build build) {
  std::set<std::string> names;
  for (const EntryPointRow& row : kEntryPoints) {
    if (row.sibling != (build == Build::Sibling)) continue;
    if (build == Build::Engine314) {
      names.insert(exportedName(row.boundName(EntryForm::A)));
      names.insert(exportedName(row.boundName(EntryForm::W)));
    } else {
      names.insert(exportedName(row.boundName(EntryForm::Plain)));
    }
  }
  return names;
}

struct BuildCase {
  const char* label;
  const char* path;
  std::set<std::string> expected;
  std::size_t entryPoints;
};

class SymbolTable : public testing::TestWithParam<BuildCase> {};

TEST_P(SymbolTable, ExportsExactlyTheBoundNamesAndTheHooks) {
  const BuildCase& c = GetParam();
  std::set<std::string> entryPoints;
  for (const std::string& name : definedDynamicSymbols(c.path)) {
    if (name.rfind("StandIn", 0) != 0) entryPoints.insert(name);
  }
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  std::set_difference(c.expected.begin(), c.expected.end(), entryPoints.begin(), entryPoints.end(),
                      std::back_inserter(missing));
  std::set_difference(entryPoints.begin(), entryPoints.end(), c.expected.begin(), c.expected.end(),
                      std::back_inserter(extra));
  EXPECT_TRUE(missing.empty()) << "missing: " << testing::PrintToString(missing);
  EXPECT_TRUE(extra.empty()) << "not bound by the table: " << testing::PrintToString(extra);
  EXPECT_EQ(entryPoints.size(), c.entryPoints);
}

// The partial build lacks all but four of the names the wide 3.14 implementation binds.
std::set<std::string> partialBuild() {
  const std::set<std::string> kept = {"VeltoProjectOpenW", "VeltoProjectClose", "VeltoAPILastErrorW",
                                      "VeltoAttributeType"};
  std::set<std::string> names;
  for (const EntryPointRow& row : kEntryPoints) {
    if (kept.count(row.boundName(EntryForm::W)) != 0) names.insert(row.boundName(EntryForm::W));
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    Builds, SymbolTable,
    testing::Values(BuildCase{"Engine314", STANDIN_ENGINE_V314, boundFrom(Build::Engine314), 198},
                    BuildCase{"Engine313Unicode", STANDIN_ENGINE_V313UNI, boundFrom(Build::Engine313), 145},
                    BuildCase{"Engine313Ascii", STANDIN_ENGINE_V313ASC, boundFrom(Build::Engine313), 145},
                    BuildCase{"Sibling", STANDIN_TIDEWIRE, boundFrom(Build::Sibling), 1},
                    BuildCase{"Partial", STANDIN_ENGINE_PARTIAL, partialBuild(), 4}),
    [](const testing::TestParamInfo<BuildCase>& info) { return info.param.label; });

}  // namespace
