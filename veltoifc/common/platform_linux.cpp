#include <dlfcn.h>
#include <elf.h>
#include <langinfo.h>
#include <link.h>
#include <locale.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "veltoifc/common/platform.h"

namespace veltoifc_Common::platform {

namespace {

// The process-wide DLL directory. Bare-name loads may run on several threads.
struct DllDirectoryState {
  std::mutex mutex;
  std::string directory;
};

DllDirectoryState& dllDirectoryState() {
  static DllDirectoryState state;
  return state;
}

ModuleHandle loadPath(const std::filesystem::path& path) {
  // Absolute paths keep the loader's module list free of relative names.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return nullptr;
  return dlopen(absolute.lexically_normal().c_str(), RTLD_NOW | RTLD_LOCAL);
}

// ---- version strings: the ELF section ".velto_verinfo" of the file on disk ----

constexpr std::string_view kVersionSection = ".velto_verinfo";

// Where a section's bytes lie in the file.
struct SectionPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

class ElfFile {
 public:
  explicit ElfFile(const char* fileName) : file_(fileName, std::ios::binary) {
    if (!file_) return;
    file_.seekg(0, std::ios::end);
    const std::streamoff end = file_.tellg();
    if (end > 0) size_ = static_cast<std::uint64_t>(end);
  }

  // Reads `count` bytes at `offset`; false when they do not all lie inside the file.
  bool readAt(std::uint64_t offset, void* into, std::uint64_t count) {
    if (offset > size_ || count > size_ - offset) return false;
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
    return file_.gcount() == static_cast<std::streamsize>(count);
  }

  std::uint64_t size() const { return size_; }

  // The version section with contents, if this is an ELF64 file of this machine's byte order.
  std::optional<SectionPlace> findVersionSection() {
    Elf64_Ehdr header{};
    if (!readAt(0, &header, sizeof header)) return std::nullopt;
    constexpr unsigned char kNativeData =
        std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != kNativeData || header.e_shoff == 0 ||
        header.e_shentsize != sizeof(Elf64_Shdr)) {
      return std::nullopt;
    }
    Elf64_Shdr first{};
    if (!readAt(header.e_shoff, &first, sizeof first)) return std::nullopt;
    // Files with very many sections keep the real count and name-table index in section 0.
    const std::uint64_t count = header.e_shnum == 0 ? first.sh_size : header.e_shnum;
    const std::uint64_t namesIndex = header.e_shstrndx == SHN_XINDEX ? first.sh_link : header.e_shstrndx;
    if (count == 0 || namesIndex >= count || count > size_ / sizeof(Elf64_Shdr)) return std::nullopt;

    std::vector<Elf64_Shdr> sections(count);
    if (!readAt(header.e_shoff, sections.data(), count * sizeof(Elf64_Shdr))) return std::nullopt;
    const Elf64_Shdr& namesSection = sections[namesIndex];
    if (namesSection.sh_type != SHT_STRTAB || namesSection.sh_size > size_) return std::nullopt;
    std::string names(namesSection.sh_size, '\0');
    if (!readAt(namesSection.sh_offset, names.data(), names.size())) return std::nullopt;

    for (const Elf64_Shdr& section : sections) {
      if (section.sh_name >= names.size()) continue;
      // c_str() ends the last name even when the table lacks its final NUL.
      const std::string_view name(names.c_str() + section.sh_name);
      if (name != kVersionSection || section.sh_type == SHT_NOBITS) continue;
      if (section.sh_offset > size_ || section.sh_size > size_ - section.sh_offset) return std::nullopt;
      return SectionPlace{section.sh_offset, section.sh_size};
    }
    return std::nullopt;
  }

 private:
  std::ifstream file_;
  std::uint64_t size_ = 0;
};

// The list of loaded modules, filled from inside the loader's callback.
struct ModuleList {
  std::vector<std::string> names;
  std::exception_ptr failure;  // no exception may cross the C loader's frames
};

int collectModuleName(dl_phdr_info* info, std::size_t, void* data) {
  auto* list = static_cast<ModuleList*>(data);
  // The main program (and nameless pseudo-modules) have an empty name.
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
  try {
    list->names.emplace_back(info->dlpi_name);
    return 0;
  } catch (...) {
    list->failure = std::current_exception();
    return 1;
  }
}

}  // namespace

ModuleHandle loadLibrary(const char* nameOrPath) {
  // dlopen("") would hand out the main program.
  if (nameOrPath == nullptr || *nameOrPath == '\0') return nullptr;
  if (std::strchr(nameOrPath, '/') != nullptr) return loadPath(nameOrPath);

  // A bare name: first a library already loaded under that soname.
  if (ModuleHandle loaded = dlopen(nameOrPath, RTLD_NOW | RTLD_NOLOAD)) return loaded;
  const std::string directory = dllDirectory();
  if (!directory.empty()) {
    const std::filesystem::path candidate = std::filesystem::path(directory) / nameOrPath;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return loadPath(candidate);
  }
  return dlopen(nameOrPath, RTLD_NOW | RTLD_LOCAL);
}

void freeLibrary(ModuleHandle module) noexcept {
  if (module != nullptr) dlclose(module);
}

void* findSymbol(ModuleHandle module, const char* name) noexcept {
  if (module == nullptr || name == nullptr) return nullptr;
  if (name[0] != '?') return dlsym(module, name);
  // A decorated name cannot be an ELF export ("@@" reads as a symbol version): the library exports
  // the plain C name between the leading '?' and the first '@' instead.
  const char* begin = name + 1;
  const char* end = std::strchr(begin, '@');
  try {
    const std::string cName = end == nullptr ? std::string(begin) : std::string(begin, end);
    return dlsym(module, cName.c_str());
  } catch (...) {
    return nullptr;  // allocation failure: treat as not found rather than escape a noexcept
  }
}

bool setDllDirectory(const char* directory) {
  DllDirectoryState& state = dllDirectoryState();
  const std::lock_guard lock(state.mutex);
  state.directory = directory == nullptr ? "" : directory;
  return true;
}

std::string dllDirectory() {
  DllDirectoryState& state = dllDirectoryState();
  const std::lock_guard lock(state.mutex);
  return state.directory;
}

std::vector<std::string> loadedModuleFileNames() {
  ModuleList list;
  dl_iterate_phdr(collectModuleName, &list);
  if (list.failure) std::rethrow_exception(list.failure);
  return std::move(list.names);
}

std::string moduleFileName(ModuleHandle module) {
  if (module == nullptr) return {};
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
  return map->l_name;
}

unsigned long fileVersionInfoSize(const char* fileName) {
  if (fileName == nullptr) return 0;
  ElfFile file(fileName);
  const std::optional<SectionPlace> section = file.findVersionSection();
  if (!section || section->size > std::numeric_limits<unsigned long>::max()) return 0;
  return static_cast<unsigned long>(section->size);
}

bool readFileVersionInfo(const char* fileName, std::vector<unsigned char>& buffer) {
  if (fileName == nullptr || buffer.empty()) return false;
  ElfFile file(fileName);
  const std::optional<SectionPlace> section = file.findVersionSection();
  if (!section || section->size == 0) return false;
  // Like the Windows call, a buffer smaller than the information gets what fits.
  const std::uint64_t count = std::min<std::uint64_t>(section->size, buffer.size());
  if (!file.readAt(section->offset, buffer.data(), count)) return false;
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end(), 0);
  return true;
}

bool queryFileVersionValue(std::vector<unsigned char>& versionInfo, const char* queryPath,
                           std::string& value) {
  if (queryPath == nullptr) return false;
  const std::string_view query(queryPath);
  const std::string_view block(reinterpret_cast<const char*>(versionInfo.data()), versionInfo.size());
  // Alternating query paths and values, each ended by a NUL (the last value's may be cut off).
  const auto nextText = [&block](std::size_t& at) {
    const std::size_t end = std::min(block.find('\0', at), block.size());
    const std::string_view text = block.substr(at, end - at);
    at = end == block.size() ? end : end + 1;
    return text;
  };
  std::size_t at = 0;
  while (at < block.size()) {
    const std::string_view key = nextText(at);
    if (at >= block.size()) return false;  // a query path with no value after it
    const std::string_view text = nextText(at);
    if (key == query) {
      value.assign(text);
      return true;
    }
  }
  return false;
}

namespace {

// The character sets of Linux locales that have a Windows code page.
struct CodePageAlias {
  const char* charSet;
  unsigned codePage;
};

constexpr CodePageAlias kCodePageAliases[] = {
    {"UTF-8", 65001},       {"ANSI_X3.4-1968", 20127}, {"ISO-8859-1", 28591}, {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593},  {"ISO-8859-4", 28594},     {"ISO-8859-5", 28595}, {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},  {"ISO-8859-8", 28598},     {"ISO-8859-9", 28599}, {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605}, {"CP1250", 1250},          {"CP1251", 1251},      {"CP1252", 1252},
    {"CP1253", 1253},       {"CP1254", 1254},          {"CP1255", 1255},      {"CP1256", 1256},
    {"CP1257", 1257},       {"CP1258", 1258},          {"KOI8-R", 20866},     {"KOI8-U", 21866},
    {"EUC-JP", 20932},      {"EUC-KR", 51949},         {"SHIFT_JIS", 932},    {"GB2312", 936},
    {"GBK", 936},           {"GB18030", 54936},        {"BIG5", 950},         {"TIS-620", 874},
};

struct LocaleFreer {
  void operator()(locale_t locale) const noexcept { freelocale(locale); }
};
using OwnedLocale = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFreer>;

// The environment's LC_CTYPE, whatever this process set with setlocale.
unsigned environmentCodePage() {
  const OwnedLocale locale(newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr)));
  if (!locale) return 0;
  const char* charSet = nl_langinfo_l(CODESET, locale.get());
  for (const CodePageAlias& alias : kCodePageAliases) {
    if (compareNoCase(alias.charSet, charSet) == 0) return alias.codePage;
  }
  return 0;
}

}  // namespace

unsigned systemAnsiCodePage() { return environmentCodePage(); }

}  // namespace veltoifc_Common::platform
