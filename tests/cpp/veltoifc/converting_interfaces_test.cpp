// The nine interface implementations against the stand-in engine builds: one suite over a table of
// classes, and one table of the character sets strings cross in each direction. A build without
// the character-set converter (Windows) tests the three classes that convert nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "loaded_library.h"
#include "scratch_dir.h"
#include "standin_hooks_access.h"
#include "veltoifc/common/char_set_converter.h"
#include "veltoifc/common/platform.h"
#include "veltoifc/interface/factory_manage.h"
#include "veltoifc/interface/method_not_supported.h"
#include "veltoifc/narrow/velto_a_ccp.h"
#include "veltoifc/narrow/velto_a_utf8.h"
#include "veltoifc/wide/velto_w_uni_313.h"
#include "veltoifc/wide/velto_w_uni_314.h"

namespace {

namespace v = veltoifc_2_21;
using standin_test::HeldLibrary;
using standin_test::isLoaded;
using standin_test::ScratchDir;
using standin_test::StandInHooks;
using veltoifc_Common::CharSetConverter;

constexpr const char* kMissingEngine = "/nonexistent/dir/libvelto3.dll";
constexpr const char* kStringArgument =
    "ProcedureRun does not support Storage::String arguments. Please use a Storage::Handle approach.";
constexpr const char* kMismatch = "ConvertToVelto type mismatch with underlying Velto";
// Handle 0 is never live in the engine: calls on it fail cleanly after being counted.
constexpr int kNoHandle = 0;

// Text handed across as the bytes of a string of either unit type.
template <class C>
std::basic_string<C> fromBytes(const std::string& bytes) {
  std::basic_string<C> text(bytes.size() / sizeof(C), C{});
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(C));
  return text;
}

template <class C>
std::string toBytes(const std::basic_string<C>& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(C));
}

std::string wideBytes(const std::wstring& text) { return toBytes(text); }

template <class C>
std::basic_string<C> ascii(const char* text) {
  return std::basic_string<C>(text, text + std::strlen(text));
}

// What an operation threw: its message, and whether it was the binding error.
struct Thrown {
  std::string message;
  bool notSupported = false;
};

std::optional<Thrown> thrownBy(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::runtime_error& error) {
    return Thrown{error.what(), dynamic_cast<const v::MethodNotSupportedException*>(&error) != nullptr};
  }
  return std::nullopt;
}

// One copy slot called with "abcdef" in the slot's source type, into a buffer of 12 units.
struct CopyOutcome {
  std::optional<std::string> thrown;
  bool returnedNull = false;
  bool returnedDestination = false;
  std::wstring units;  // the whole destination buffer, each unit widened
};

constexpr wchar_t kCanary = L'~';

template <class D, class S, class Copy>
CopyOutcome runCopy(Copy&& copy, std::size_t size, bool nullDestination, bool nullSource) {
  std::array<D, 12> buffer;
  buffer.fill(static_cast<D>(kCanary));
  const std::basic_string<S> source = ascii<S>("abcdef");
  CopyOutcome outcome;
  try {
    D* returned =
        copy(nullDestination ? nullptr : buffer.data(), size, nullSource ? nullptr : source.c_str());
    outcome.returnedNull = returned == nullptr;
    outcome.returnedDestination = returned == buffer.data();
  } catch (const std::runtime_error& error) {
    outcome.thrown = error.what();
  }
  for (const D unit : buffer) outcome.units.push_back(static_cast<wchar_t>(unit));
  return outcome;
}

// The operations the suites use, the same for every class whatever its caller's unit type. Texts
// cross as the bytes of the caller's units.
class Probe {
 public:
  virtual ~Probe() = default;

  // ASCII text as the bytes of the caller's units.
  virtual std::string callerText(const char* asciiText) = 0;
  virtual bool isUnicode() = 0;
  virtual void attributeName() = 0;
  virtual int attributeType() = 0;
  virtual void* dllGetTidewire() = 0;
  virtual int procedureRun(int argCount, int* argTypes) = 0;
  virtual int procedureAsyncRunCreate(int argCount, int* argTypes) = 0;
  virtual int meNodeRename() = 0;
  virtual int setCalendarConvention() = 0;
  virtual CopyOutcome copy(int slot, std::size_t size, bool nullDestination, bool nullSource) = 0;
  // A slot with text arguments, given `first` (and `second` where it takes two).
  virtual void textSlot(int slot, const std::string& first, const std::string& second) = 0;
  // APILastError into 400 units holding the canary; the status, and the buffer widened.
  virtual std::pair<int, std::wstring> lastErrorInto(int bufferLength) = 0;

  virtual int projectOpen(const std::string& asciiPath) = 0;
  virtual int handle(const char* asciiName) = 0;
  virtual int addElement(int set, const std::string& text, int& element) = 0;
  virtual std::string elementName(int set, int element) = 0;
  // SetElementToName into a record of `length` units (a buffer of 64 holding the canary): the
  // buffer up to its first zero unit, whether a zero lies within `length` units, and the length
  // reported back.
  struct NameRead {
    std::string text;
    bool terminated;
    int length;
  };
  virtual NameRead elementNameInto(int set, int element, int length) = 0;
  virtual int assign(int handle, int element, const std::string& text) = 0;
  virtual int assignMulti(int handle, int element, const std::string& text) = 0;
  virtual std::string retrieve(int handle, int element) = 0;
  // The value-record form: the bytes the record's text points to, up to the engine's terminator.
  virtual std::string retrieveRecord(int handle, int element, bool wideRecord) = 0;
  virtual std::vector<std::string> nextMulti(int handle) = 0;
  virtual int raise(const std::string& text) = 0;
  virtual int errorCount() = 0;
  virtual std::string errorMessage(int error) = 0;
  virtual int identifierEmpty(int handle) = 0;
  virtual std::string lastError(int bufferLength) = 0;
  // The working copy slots: caller text to the engine's units and back, as bytes.
  virtual std::string copyToEngine(const std::string& text) = 0;
  virtual std::string copyFromEngine(const std::string& engineText) = 0;
};

template <class Class>
class ProbeOf final : public Probe {
  using C = typename Class::char_type;
  using EngineString = typename Class::EngineString;
  using EngineValue = typename Class::EngineValue;
  using Text = std::basic_string<C>;

 public:
  explicit ProbeOf(const char* enginePath) : object(Class::create(enginePath)) {}

  std::string callerText(const char* asciiText) override { return toBytes(ascii<C>(asciiText)); }
  bool isUnicode() override { return object->IsUnicode(); }
  void attributeName() override {
    EngineString name{0, nullptr};
    object->AttributeName(1, &name);
  }
  int attributeType() override {
    int type = -1;
    return object->AttributeType(kNoHandle, &type);
  }
  void* dllGetTidewire() override { return object->DLLGetTidewire(); }
  int procedureRun(int argCount, int* argTypes) override {
    EngineValue args[2] = {};
    int result = 0;
    return object->ProcedureRun(kNoHandle, argCount, argTypes, args, &result);
  }
  int procedureAsyncRunCreate(int argCount, int* argTypes) override {
    EngineValue args[2] = {};
    int request = 0;
    return object->ProcedureAsyncRunCreate(kNoHandle, argCount, argTypes, args, &request);
  }
  int meNodeRename() override { return object->MeNodeRename(kNoHandle, ascii<C>("name").c_str()); }
  int setCalendarConvention() override {
    return object->AttributeSetCalendarConvention(kNoHandle, ascii<C>("convention").c_str());
  }

  CopyOutcome copy(int slot, std::size_t size, bool nullDestination, bool nullSource) override {
    v::iVeltoT<C>& base = *object;
    switch (slot) {
      case 108:
        return runCopy<char, C>(
            [&](char* d, std::size_t n, const C* s) { return base.ConvertToVelto(d, n, s); }, size,
            nullDestination, nullSource);
      case 109:
        return runCopy<wchar_t, C>(
            [&](wchar_t* d, std::size_t n, const C* s) { return base.ConvertToVelto(d, n, s); }, size,
            nullDestination, nullSource);
      case 110:
        return runCopy<C, char>(
            [&](C* d, std::size_t n, const char* s) { return base.ConvertFromVelto(d, n, s); }, size,
            nullDestination, nullSource);
      default:
        return runCopy<C, wchar_t>(
            [&](C* d, std::size_t n, const wchar_t* s) { return base.ConvertFromVelto(d, n, s); }, size,
            nullDestination, nullSource);
    }
  }

  void textSlot(int slot, const std::string& first, const std::string& second) override {
    const Text a = fromBytes<C>(first);
    const Text b = fromBytes<C>(second);
    int out[8] = {};
    Class& o = *object;
    switch (slot) {
      case 18:
        o.AttributeSetUnit(kNoHandle, a.c_str(), b.c_str());
        break;
      case 21:
        o.IdentifierHandleCreate(a.c_str(), nullptr, nullptr, 0, out);
        break;
      case 22:
        o.IdentifierHandleCreatePermuted(a.c_str(), nullptr, nullptr, nullptr, 0, out);
        break;
      case 28:
        o.IdentifierSetUnit(kNoHandle, a.c_str(), b.c_str());
        break;
      case 46:
        o.SetElementNumber(kNoHandle, a.c_str(), 0, &out[0], &out[1]);
        break;
      case 47:
        o.SetAddElement(kNoHandle, a.c_str(), out);
        break;
      case 49:
        o.SetAddElementRecursive(kNoHandle, a.c_str(), out);
        break;
      case 53:
        o.SetRenameElement(kNoHandle, 1, a.c_str());
        break;
      case 58:
        o.SetNameToElement(kNoHandle, a.c_str(), out);
        break;
      case 59:
        o.SetNameToOrdinal(kNoHandle, a.c_str(), out);
        break;
      case 67:
        o.ProcedureHandleCreate(a.c_str(), &out[0], &out[1], &out[2]);
        break;
      case 74:
        o.APIPassMessage(0, a.c_str());
        break;
      case 77:
        o.ProjectOpen(a.c_str(), out);
        break;
      case 78:
        o.ServerProjectOpen(a.c_str(), out);
        break;
      case 80:
        o.ProjectSwitch(a.c_str(), 0);
        break;
      case 106:
        o.ErrorRaise(1, a.c_str(), b.c_str());
        break;
      case 120:
        o.MeCreateRuntimeLibrary(a.c_str(), b.c_str(), out);
        break;
      case 121:
        o.MeOpenNode(a.c_str(), 0, out);
        break;
      case 122:
        o.MeNodeExists(a.c_str(), 0, out);
        break;
      case 123:
        o.MeCreateNode(a.c_str(), 0, 0, 0, out);
        break;
      case 136:
        o.MeSetAttribute(kNoHandle, 1, a.c_str());
        break;
      case 139:
        o.MeNodeRename(kNoHandle, a.c_str());
        break;
      case 146:
        o.MeImportNode(kNoHandle, a.c_str(), b.c_str());
        break;
      case 147:
        o.MeExportNode(kNoHandle, a.c_str(), b.c_str());
        break;
      case 152:
        o.MeSetAnnotation(kNoHandle, a.c_str(), b.c_str());
        break;
      case 154:
        o.AttributeSetCalendarConvention(kNoHandle, a.c_str());
        break;
      case 156:
        o.LoggerInitFromConfigfile(a.c_str());
        break;
      default:
        FAIL() << "no text slot " << slot;
    }
  }
  std::pair<int, std::wstring> lastErrorInto(int bufferLength) override {
    std::array<C, 400> buffer;
    buffer.fill(static_cast<C>(kCanary));
    int code = -1;
    const int status = object->APILastError(&code, buffer.data(), bufferLength);
    return {status, std::wstring(buffer.begin(), buffer.end())};
  }

  int projectOpen(const std::string& asciiPath) override {
    int project = 0;
    return object->ProjectOpen(ascii<C>(asciiPath.c_str()).c_str(), &project);
  }
  int handle(const char* asciiName) override {
    int handle = 0;
    EXPECT_EQ(object->IdentifierHandleCreate(ascii<C>(asciiName).c_str(), nullptr, nullptr, 0, &handle), 1)
        << asciiName;
    return handle;
  }
  int addElement(int set, const std::string& text, int& element) override {
    return object->SetAddElement(set, fromBytes<C>(text).c_str(), &element);
  }
  NameRead elementNameInto(int set, int element, int length) override {
    std::array<C, 64> buffer;
    buffer.fill(static_cast<C>(kCanary));
    EngineString record{length, buffer.data()};
    EXPECT_EQ(object->SetElementToName(set, element, &record), 1);
    const auto end = std::find(buffer.begin(), buffer.end(), C{});
    const bool terminated = end - buffer.begin() < length;
    return {toBytes(Text(buffer.begin(), end)), terminated, record.length};
  }
  std::string elementName(int set, int element) override {
    return readRecord([&](EngineString* record) { return object->SetElementToName(set, element, record); });
  }
  int assign(int handle, int element, const std::string& text) override {
    Text value = fromBytes<C>(text);
    EngineString record{static_cast<int>(value.size() + 1), value.data()};
    return object->ValueAssign(handle, &element, &record);
  }
  int assignMulti(int handle, int element, const std::string& text) override {
    Text value = fromBytes<C>(text);
    EngineString records[1] = {{static_cast<int>(value.size() + 1), value.data()}};
    return object->ValueAssignMulti(handle, 1, &element, records);
  }
  std::string retrieve(int handle, int element) override {
    return readRecord([&](EngineString* record) { return object->ValueRetrieve(handle, &element, record); });
  }
  std::string retrieveRecord(int handle, int element, bool wideRecord) override {
    // Room for 64 units of either side; the record carries the engine's own text.
    std::array<wchar_t, 65> storage{};
    EngineValue value{};
    value.string = {64, reinterpret_cast<C*>(storage.data())};
    EXPECT_EQ(object->ValueRetrieve(handle, &element, &value), 1);
    if (wideRecord) return wideBytes(std::wstring(storage.data()));
    return std::string(reinterpret_cast<const char*>(storage.data()));
  }
  std::vector<std::string> nextMulti(int handle) override {
    EXPECT_EQ(object->ValueResetHandle(handle), 1);
    std::array<std::array<C, 64>, 4> buffers{};
    std::array<EngineString, 4> records{};
    for (std::size_t i = 0; i < records.size(); ++i) records[i] = {64, buffers[i].data()};
    int count = 4;
    std::array<int, 4> tuples{};
    EXPECT_EQ(object->ValueNextMulti(handle, &count, tuples.data(), records.data()), 1);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(toBytes(Text(records[static_cast<std::size_t>(i)].text)));
    return texts;
  }
  int raise(const std::string& text) override {
    return object->ErrorRaise(1, fromBytes<C>(text).c_str(), ascii<C>("E1").c_str());
  }
  int errorCount() override { return object->ErrorCount(); }
  std::string errorMessage(int error) override {
    const C* text = object->ErrorMessage(error);
    return text == nullptr ? std::string("(null)") : toBytes(Text(text));
  }
  int identifierEmpty(int handle) override { return object->IdentifierEmpty(handle); }
  std::string lastError(int bufferLength) override {
    std::array<C, 256> buffer{};
    int code = -1;
    object->APILastError(&code, buffer.data(), bufferLength);
    return toBytes(Text(buffer.data()));
  }
  std::string copyToEngine(const std::string& text) override {
    std::array<wchar_t, 64> buffer{};
    if (object->IsUnicode()) {
      object->ConvertToVelto(buffer.data(), buffer.size(), fromBytes<C>(text).c_str());
      return wideBytes(buffer.data());
    }
    char* narrow = reinterpret_cast<char*>(buffer.data());
    object->ConvertToVelto(narrow, buffer.size(), fromBytes<C>(text).c_str());
    return narrow;
  }
  std::string copyFromEngine(const std::string& engineText) override {
    std::array<C, 64> buffer{};
    if (object->IsUnicode()) {
      object->ConvertFromVelto(buffer.data(), buffer.size(), fromBytes<wchar_t>(engineText).c_str());
    } else {
      object->ConvertFromVelto(buffer.data(), buffer.size(), engineText.c_str());
    }
    return toBytes(Text(buffer.data()));
  }

 private:
  // A name read with room for 64 units; its length must come back as the text's units + 1.
  template <class Read>
  std::string readRecord(Read&& read) {
    std::array<C, 64> buffer{};
    EngineString record{64, buffer.data()};
    EXPECT_EQ(read(&record), 1);
    const Text text(buffer.data());
    EXPECT_EQ(record.length, static_cast<int>(text.size() + 1));
    return toBytes(text);
  }

  struct Release {
    void operator()(Class* object) const { static_cast<v::iFactoryManage*>(object)->release(); }
  };
  std::unique_ptr<Class, Release> object;
};

using MakeProbe = std::unique_ptr<Probe> (*)(const char* enginePath);

template <class Class>
std::unique_ptr<Probe> makeProbe(const char* enginePath) {
  return std::make_unique<ProbeOf<Class>>(enginePath);
}

enum class Engine { V314, V313uni, V313asc };

struct ClassRow {
  const char* name;
  MakeProbe make;
  Engine engine;
  const char* enginePath;  // the build the class serves
  bool isUnicode;
  const char* suffix;   // appended to the names of the 60 A/W slots
  std::string badText;  // caller bytes with a character outside the process's set
  bool refusesBadText;  // whether its strings are converted, so that badText is refused
};

const std::string kBadWide = wideBytes(L"a\u03A9b");  // no omega in WINDOWS-1252
const std::string kBadCodePage =
    "a\x81"
    "b";  // 0x81 is unassigned in WINDOWS-1252
const std::string kBadUtf8 =
    "a\xFF"
    "b";  // never valid in UTF-8

const ClassRow kClasses[] = {
    {"W_uni_314", makeProbe<v::iVeltoW_uni_314>, Engine::V314, STANDIN_ENGINE_V314, true, "W", kBadWide,
     false},
    {"W_uni_313uni", makeProbe<v::iVeltoW_uni_313uni>, Engine::V313uni, STANDIN_ENGINE_V313UNI, true, "",
     kBadWide, false},
#ifdef VELTOIFC_WITH_CONVERTER
    {"W_uni_313asc", makeProbe<v::iVeltoW_uni_313asc>, Engine::V313asc, STANDIN_ENGINE_V313ASC, false, "",
     kBadWide, true},
    {"A_CCP_314", makeProbe<v::iVeltoA_CCP_314>, Engine::V314, STANDIN_ENGINE_V314, true, "A", kBadCodePage,
     false},
    {"A_CCP_313uni", makeProbe<v::iVeltoA_CCP_313uni>, Engine::V313uni, STANDIN_ENGINE_V313UNI, true, "",
     kBadCodePage, true},
#endif
    {"A_CCP_313asc", makeProbe<v::iVeltoA_CCP_313asc>, Engine::V313asc, STANDIN_ENGINE_V313ASC, false, "",
     kBadCodePage, false},
#ifdef VELTOIFC_WITH_CONVERTER
    {"A_UTF8_314", makeProbe<v::iVeltoA_UTF8_314>, Engine::V314, STANDIN_ENGINE_V314, true, "W", kBadUtf8,
     true},
    {"A_UTF8_313uni", makeProbe<v::iVeltoA_UTF8_313uni>, Engine::V313uni, STANDIN_ENGINE_V313UNI, true, "",
     kBadUtf8, true},
    {"A_UTF8_313asc", makeProbe<v::iVeltoA_UTF8_313asc>, Engine::V313asc, STANDIN_ENGINE_V313ASC, false, "",
     kBadUtf8, true},
#endif
};

std::string exported(const ClassRow& row, const char* name) { return std::string(name) + row.suffix; }

// Every case starts in the "C" locale with the code page pinned, so that the process's character
// set does not depend on the machine.
class ProcessCharSet : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    veltoifc_Common::platform::setAnsiCodePageOverride(1252);
  }
  void TearDown() override { veltoifc_Common::platform::setAnsiCodePageOverride(std::nullopt); }
};

class EveryClass : public ProcessCharSet, public testing::WithParamInterface<ClassRow> {};

std::string rowName(const testing::TestParamInfo<ClassRow>& info) { return info.param.name; }

TEST_P(EveryClass, IsUnicodeTellsTheEnginesUnitWithOrWithoutAnEngine) {
  for (const char* path : {GetParam().enginePath, kMissingEngine}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(GetParam().make(path)->isUnicode(), GetParam().isUnicode);
  }
}

struct CopyCase {
  const char* name;
  std::size_t size;
  bool nullDestination;
  bool nullSource;
  const wchar_t* written;  // the buffer's first `size` units; null: nothing written, null returned
};

// The slot whose engine side is not the engine's unit refuses any arguments; the other copies by
// the copy rule, converting where the two sides' character sets differ. The same over a path that
// loads nothing: no slot here binds an entry point.
TEST_P(EveryClass, CopySlotsRefuseTheOtherUnitAndCopyTheirOwn) {
  const CopyCase cases[] = {
      {"cut to size - 1", 4, false, false, L"abc\0"},
      {"zero-filled after the text", 9, false, false, L"abcdef\0\0\0"},
      {"size 1", 1, false, false, L"\0"},
      {"size 0", 0, false, false, nullptr},
      {"null destination", 4, true, false, nullptr},
      {"null source", 4, false, true, nullptr},
  };
  for (const char* path : {GetParam().enginePath, kMissingEngine}) {
    const std::unique_ptr<Probe> probe = GetParam().make(path);
    for (const int slot : {108, 109, 110, 111}) {
      const bool wideEngineSide = slot == 109 || slot == 111;
      const bool works = wideEngineSide == GetParam().isUnicode;
      for (const CopyCase& c : cases) {
        SCOPED_TRACE(std::string(path) + ", slot " + std::to_string(slot) + ": " + c.name);
        const CopyOutcome outcome = probe->copy(slot, c.size, c.nullDestination, c.nullSource);
        if (!works) {
          EXPECT_EQ(outcome.thrown, kMismatch);
          EXPECT_EQ(outcome.units, std::wstring(12, kCanary));
          continue;
        }
        ASSERT_EQ(outcome.thrown, std::nullopt);
        const std::size_t written = c.written == nullptr ? 0 : c.size;
        EXPECT_EQ(outcome.returnedNull, c.written == nullptr);
        EXPECT_EQ(outcome.returnedDestination, c.written != nullptr);
        std::wstring expected(c.written == nullptr ? L"" : c.written, written);
        expected.resize(12, kCanary);
        EXPECT_EQ(outcome.units, expected);
      }
    }
  }
}

TEST_P(EveryClass, MissingEngineNamesTheBoundFormOnEveryCall) {
  const std::unique_ptr<Probe> probe = GetParam().make(kMissingEngine);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const std::optional<Thrown> thrown = thrownBy([&] { probe->attributeName(); });
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(thrown->message, exported(GetParam(), "VeltoAttributeName") + " not found.");
    EXPECT_TRUE(thrown->notSupported);
  }
}

// The sibling library is loaded beside the 3.14 engine only; a 3.13 class never finds the entry
// point, however complete the engine.
TEST_P(EveryClass, SiblingEntryPointOnlyBesideThe314Engine) {
  const ClassRow& row = GetParam();
  const std::unique_ptr<Probe> probe = row.make(row.enginePath);
  if (row.engine == Engine::V314) {
    const HeldLibrary sibling(STANDIN_TIDEWIRE);
    void* marker = sibling.fn<void*()>("DLLGetTidewire")();
    EXPECT_EQ(probe->dllGetTidewire(), marker);
    // Without a sibling beside the engine.
    const std::unique_ptr<Probe> partial = row.make(STANDIN_ENGINE_PARTIAL);
    const std::optional<Thrown> thrown = thrownBy([&] { partial->dllGetTidewire(); });
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(thrown->message, "DLLGetTidewire not found.");
    EXPECT_TRUE(thrown->notSupported);
    return;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::optional<Thrown> thrown = thrownBy([&] { probe->dllGetTidewire(); });
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(thrown->message, "DLLGetTidewire not found.");
    EXPECT_TRUE(thrown->notSupported);
  }
  EXPECT_FALSE(isLoaded(STANDIN_TIDEWIRE));
}

TEST_P(EveryClass, ProcedureRunRefusesAStringArgumentBeforeBinding) {
  const ClassRow& row = GetParam();
  int argTypes[] = {1, 4};
  const std::unique_ptr<Probe> missing = row.make(kMissingEngine);
  const std::optional<Thrown> refused = thrownBy([&] { missing->procedureRun(2, argTypes); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->message, kStringArgument);
  EXPECT_FALSE(refused->notSupported);
  // The asynchronous run checks nothing: it goes on to bind.
  const std::optional<Thrown> async = thrownBy([&] { missing->procedureAsyncRunCreate(2, argTypes); });
  ASSERT_TRUE(async.has_value());
  EXPECT_EQ(async->message, exported(row, "VeltoProcedureAsyncRunCreate") + " not found.");

  const std::unique_ptr<Probe> probe = row.make(row.enginePath);
  const StandInHooks engine(row.enginePath);
  const std::string run = exported(row, "VeltoProcedureRun");
  const std::string asyncRun = exported(row, "VeltoProcedureAsyncRunCreate");
  const long long runs = engine.callCount(run.c_str());
  const long long asyncRuns = engine.callCount(asyncRun.c_str());
  EXPECT_THROW(probe->procedureRun(2, argTypes), std::runtime_error);
  EXPECT_EQ(engine.callCount(run.c_str()), runs);
  // The 4 beyond the count is not looked at.
  EXPECT_NO_THROW(probe->procedureRun(1, argTypes));
  EXPECT_EQ(engine.callCount(run.c_str()), runs + 1);
  EXPECT_NO_THROW(probe->procedureAsyncRunCreate(2, argTypes));
  EXPECT_EQ(engine.callCount(asyncRun.c_str()), asyncRuns + 1);
}

// Neighbouring slots with entries of their own reach their own entry point, whichever goes first.
TEST_P(EveryClass, RenameAndCalendarConventionReachTheirOwnEntryPoints) {
  const ClassRow& row = GetParam();
  const std::string convention = exported(row, "VeltoAttributeSetCalendarConvention");
  const std::string rename = exported(row, "VeltoMeNodeRename");
  for (const bool conventionFirst : {true, false}) {
    SCOPED_TRACE(conventionFirst ? "convention first" : "rename first");
    const std::unique_ptr<Probe> probe = row.make(row.enginePath);
    const StandInHooks engine(row.enginePath);
    const long long conventionBefore = engine.callCount(convention.c_str());
    const long long renameBefore = engine.callCount(rename.c_str());
    if (conventionFirst) probe->setCalendarConvention();
    probe->meNodeRename();
    if (!conventionFirst) probe->setCalendarConvention();
    EXPECT_EQ(engine.callCount(convention.c_str()), conventionBefore + 1);
    EXPECT_EQ(engine.callCount(rename.c_str()), renameBefore + 1);
  }
}

// The 3.14 classes derive the sibling's path from the engine's; the 3.13 ones never ask it.
TEST_P(EveryClass, PathWithoutTheEngineNameFailsOnlyThe314Classes) {
  const ClassRow& row = GetParam();
  const ScratchDir dir;
  const std::string copy = dir.copy(row.enginePath, "engine_copy.so").string();
  for (const char* path : {static_cast<const char*>(nullptr), copy.c_str()}) {
    SCOPED_TRACE(path == nullptr ? "null path" : path);
    std::unique_ptr<Probe> probe;
    const std::optional<Thrown> thrown = thrownBy([&] { probe = row.make(path); });
    if (row.engine == Engine::V314) {
      ASSERT_TRUE(thrown.has_value());
      EXPECT_EQ(thrown->message, "libvelto not found");
      EXPECT_FALSE(thrown->notSupported);
      EXPECT_FALSE(isLoaded(copy));
    } else {
      ASSERT_FALSE(thrown.has_value()) << thrown->message;
      EXPECT_EQ(probe->isUnicode(), row.isUnicode);
    }
  }
}

TEST_P(EveryClass, AnObjectWorksOnAfterAnotherOfItsClassIsReleased) {
  const ClassRow& row = GetParam();
  std::unique_ptr<Probe> first = row.make(row.enginePath);
  const std::unique_ptr<Probe> second = row.make(row.enginePath);
  first->attributeType();
  first.reset();
  ASSERT_TRUE(isLoaded(row.enginePath));
  const StandInHooks engine(row.enginePath);
  const long long before = engine.callCount("VeltoAttributeType");
  EXPECT_NO_THROW(second->attributeType());
  EXPECT_EQ(engine.callCount("VeltoAttributeType"), before + 1);
  // Its converters, where it has them, are its own.
  const CopyOutcome copied = second->copy(row.isUnicode ? 109 : 108, 4, false, false);
  EXPECT_EQ(copied.thrown, std::nullopt);
  EXPECT_EQ(copied.units.substr(0, 4), std::wstring(L"abc\0", 4));
}

// Releasing the last object unloads the engine and, beside the 3.14 engine, its sibling.
TEST_P(EveryClass, ReleaseUnloadsTheLibraries) {
  const ClassRow& row = GetParam();
  std::unique_ptr<Probe> probe = row.make(row.enginePath);
  probe->attributeType();
  EXPECT_TRUE(isLoaded(row.enginePath));
  EXPECT_EQ(isLoaded(STANDIN_TIDEWIRE), row.engine == Engine::V314);
  probe.reset();
  EXPECT_FALSE(isLoaded(row.enginePath));
  EXPECT_FALSE(isLoaded(STANDIN_TIDEWIRE));
}

struct TextSlot {
  int slot;
  const char* name;
  bool twoTexts;
};

// Every slot with text arguments: a converting class adapts each of them, so that a text its
// conversion cannot take is refused before the engine is called; the others pass it on.
TEST_P(EveryClass, EveryTextArgumentPassesThroughTheConversion) {
  const TextSlot slots[] = {
      {18, "VeltoAttributeSetUnit", true},
      {21, "VeltoIdentifierHandleCreate", false},
      {22, "VeltoIdentifierHandleCreatePermuted", false},
      {28, "VeltoIdentifierSetUnit", true},
      {46, "VeltoSetElementNumber", false},
      {47, "VeltoSetAddElement", false},
      {49, "VeltoSetAddElementRecursive", false},
      {53, "VeltoSetRenameElement", false},
      {58, "VeltoSetNameToElement", false},
      {59, "VeltoSetNameToOrdinal", false},
      {67, "VeltoProcedureHandleCreate", false},
      {74, "VeltoAPIPassMessage", false},
      {77, "VeltoProjectOpen", false},
      {78, "VeltoServerProjectOpen", false},
      {80, "VeltoProjectSwitch", false},
      {106, "VeltoErrorRaise", true},
      {120, "VeltoMeCreateRuntimeLibrary", true},
      {121, "VeltoMeOpenNode", false},
      {122, "VeltoMeNodeExists", false},
      {123, "VeltoMeCreateNode", false},
      {136, "VeltoMeSetAttribute", false},
      {139, "VeltoMeNodeRename", false},
      {146, "VeltoMeImportNode", true},
      {147, "VeltoMeExportNode", true},
      {152, "VeltoMeSetAnnotation", true},
      {154, "VeltoAttributeSetCalendarConvention", false},
      {156, "VeltLoggerInitFromConfigfile", false},
  };
  const ClassRow& row = GetParam();
  const std::unique_ptr<Probe> probe = row.make(row.enginePath);
  const StandInHooks engine(row.enginePath);
  const std::string good = probe->callerText("/nonexistent/ok");
  for (const TextSlot& slot : slots) {
    const std::string name = exported(row, slot.name);
    std::vector<std::pair<std::string, std::string>> arguments = {{good, good}, {row.badText, good}};
    if (slot.twoTexts) arguments.emplace_back(good, row.badText);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      SCOPED_TRACE(name + ", arguments " + std::to_string(i));
      const bool refused = i > 0 && row.refusesBadText;
      const long long before = engine.callCount(name.c_str());
      try {
        probe->textSlot(slot.slot, arguments[i].first, arguments[i].second);
        EXPECT_FALSE(refused) << "nothing thrown";
      } catch (const CharSetConverter::Exception& error) {
        EXPECT_TRUE(refused) << error.what();
      }
      EXPECT_EQ(engine.callCount(name.c_str()), before + (refused ? 0 : 1));
    }
  }
}

struct LastErrorCase {
  int bufferLength;
  std::size_t messageUnits;  // units of the message at the start of the buffer
  std::size_t canaryFrom;    // zeros from there up to here, nothing written from here on
};

// The engine is asked whatever the length, and its status comes back; 0 and lengths below -1
// write nothing.
TEST_P(EveryClass, LastErrorIsCopiedByTheBufferLength) {
  std::string message;
  for (int i = 0; i < 300; ++i) message += static_cast<char>('a' + i % 26);
  const LastErrorCase cases[] = {
      {-1, 300, 301}, {256, 255, 256}, {10, 9, 10}, {1, 0, 1}, {0, 0, 0}, {-2, 0, 0},
  };
  const ClassRow& row = GetParam();
  const std::unique_ptr<Probe> probe = row.make(row.enginePath);
  const StandInHooks engine(row.enginePath);
  const std::string lastError = exported(row, "VeltoAPILastError");
  for (const LastErrorCase& c : cases) {
    SCOPED_TRACE("bufferLength " + std::to_string(c.bufferLength));
    engine.injectFault("VeltoIdentifierEmpty", 0, 1, 0, 42, message.c_str());
    ASSERT_EQ(probe->identifierEmpty(kNoHandle), 0);
    const long long before = engine.callCount(lastError.c_str());
    const auto [status, buffer] = probe->lastErrorInto(c.bufferLength);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(engine.callCount(lastError.c_str()), before + 1);
    std::wstring expected(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(c.messageUnits));
    expected.resize(c.canaryFrom, L'\0');
    expected.resize(buffer.size(), kCanary);
    EXPECT_EQ(buffer, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, EveryClass, testing::ValuesIn(kClasses), rowName);

// A 3.13 class over the 3.14 engine binds the plain names, which that engine exports only for the
// slots without A and W forms.
class Class313Over314 : public EveryClass {};

TEST_P(Class313Over314, ServesThePlainSlotsAndMissesTheOthers) {
  const std::unique_ptr<Probe> probe = GetParam().make(STANDIN_ENGINE_V314);
  const StandInHooks engine(STANDIN_ENGINE_V314);
  const long long before = engine.callCount("VeltoAttributeType");
  EXPECT_NO_THROW(probe->attributeType());
  EXPECT_EQ(engine.callCount("VeltoAttributeType"), before + 1);
  const std::optional<Thrown> thrown = thrownBy([&] { probe->attributeName(); });
  ASSERT_TRUE(thrown.has_value());
  EXPECT_EQ(thrown->message, "VeltoAttributeName not found.");
  EXPECT_TRUE(thrown->notSupported);
}

std::vector<ClassRow> classesOver313() {
  std::vector<ClassRow> rows;
  for (const ClassRow& row : kClasses) {
    if (row.engine != Engine::V314) rows.push_back(row);
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Classes, Class313Over314, testing::ValuesIn(classesOver313()), rowName);

#ifdef VELTOIFC_WITH_CONVERTER
// The texts of slots 94 to 101 of a converting class live in two strings of the class: each call
// of a group replaces its group's text for every object of the class, and nothing else does. The
// texts are short, so a replaced text stays in the string's own storage and an earlier pointer
// shows the new one.
TEST_F(ProcessCharSet, ReturnedTextsAreKeptPerClassAndGroup) {
  v::iVeltoA_UTF8_314 first(STANDIN_ENGINE_V314);
  v::iVeltoA_UTF8_314 second(STANDIN_ENGINE_V314);
  // Same unit pair and converters, another class.
  v::iVeltoA_UTF8_313uni other(STANDIN_ENGINE_V313UNI);
  ASSERT_EQ(first.ErrorRaise(1, "message of 3.14", "E314"), 1);
  ASSERT_EQ(other.ErrorRaise(1, "message of 3.13", "E313"), 1);

  const char* message = first.ErrorMessage(0);
  const char* node = first.ErrorNode(0, 0);
  ASSERT_STREQ(message, "message of 3.14");
  ASSERT_STREQ(node, "(no node)");

  EXPECT_STREQ(other.ErrorMessage(0), "message of 3.13");
  EXPECT_STREQ(other.ErrorAttributeName(0, 0), "(no attribute)");
  first.ErrorAttributeName(0, 0);
  EXPECT_STREQ(message, "message of 3.14") << "another class or group replaced the text";
  EXPECT_STREQ(node, "(no attribute)") << "a call of the same group replaces it";

  // A null text from the engine (no such entry) comes back as null and replaces nothing.
  EXPECT_EQ(first.ErrorMessage(99), nullptr);
  EXPECT_STREQ(message, "message of 3.14");

  EXPECT_STREQ(second.ErrorCategory(0), "Raised");
  EXPECT_STREQ(message, "Raised") << "a call of the group on another object of the class replaces it";
  EXPECT_STREQ(second.ErrorNode(0, 0), "(no node)");
  EXPECT_STREQ(node, "(no node)") << "the second group is the class's too";
}

// ---------------------------------------------------------------------------------------------
// Direction and character sets. With "C" and the code page at 1252 the process's set is
// WINDOWS-1252. Each converting class writes "Zürich" in its caller's set; a direct class of the
// same build reads what arrived, and the converting class reads it back.

struct DirectionRow {
  const char* name;
  MakeProbe converting;
  MakeProbe direct;  // reads the engine's units as they are
  const char* enginePath;
  const char* suffix;
  std::string callerText;  // "Zürich" in the caller's set, as bytes
  std::string engineText;  // what the engine holds, as the direct class's bytes
  bool engineIsWide;
  bool boundIsWide;      // the unit of the bound entry points, which value records carry
  std::string badInput;  // caller bytes with a character its conversion cannot take
  bool refused;          // false: the bytes pass unconverted
};

const std::string kZurich1252 = "Z\xFCrich";
const std::string kZurichUtf8 = "Z\xC3\xBCrich";
const std::string kZurichWide = wideBytes(L"Z\u00FCrich");

const DirectionRow kDirections[] = {
    {"W_uni_313asc", makeProbe<v::iVeltoW_uni_313asc>, makeProbe<v::iVeltoA_CCP_313asc>,
     STANDIN_ENGINE_V313ASC, "", kZurichWide, kZurich1252, false, false, wideBytes(L"a\u03A9b"), true},
    {"A_CCP_313uni", makeProbe<v::iVeltoA_CCP_313uni>, makeProbe<v::iVeltoW_uni_313uni>,
     STANDIN_ENGINE_V313UNI, "", kZurich1252, kZurichWide, true, true,
     "a\x81"
     "b",
     true},
    // The "A" forms take the caller's bytes as they are: the engine sees each byte as U+00xx, any
    // byte included.
    {"A_CCP_314", makeProbe<v::iVeltoA_CCP_314>, makeProbe<v::iVeltoW_uni_314>, STANDIN_ENGINE_V314, "A",
     kZurich1252, kZurichWide, true, false,
     "a\x81"
     "b",
     false},
    {"A_UTF8_313asc", makeProbe<v::iVeltoA_UTF8_313asc>, makeProbe<v::iVeltoA_CCP_313asc>,
     STANDIN_ENGINE_V313ASC, "", kZurichUtf8, kZurich1252, false, false,
     "a\xFF"
     "b",
     true},
    {"A_UTF8_313uni", makeProbe<v::iVeltoA_UTF8_313uni>, makeProbe<v::iVeltoW_uni_313uni>,
     STANDIN_ENGINE_V313UNI, "", kZurichUtf8, kZurichWide, true, true,
     "a\xFF"
     "b",
     true},
    {"A_UTF8_314", makeProbe<v::iVeltoA_UTF8_314>, makeProbe<v::iVeltoW_uni_314>, STANDIN_ENGINE_V314, "W",
     kZurichUtf8, kZurichWide, true, true,
     "a\xFF"
     "b",
     true},
};

constexpr const char* kProject = R"({"roots": [
  {"name": "Cities", "kind": "set", "elements": ["Bern"]},
  {"name": "Label", "kind": "string_parameter", "index": ["Cities"]}
]})";

class Directions : public ProcessCharSet, public testing::WithParamInterface<DirectionRow> {
 protected:
  void SetUp() override {
    ProcessCharSet::SetUp();
    const DirectionRow& row = GetParam();
    converting = row.converting(row.enginePath);
    direct = row.direct(row.enginePath);
    ASSERT_EQ(direct->projectOpen(dir.write("project.json", kProject).string()), 1);
    set = converting->handle("Cities");
    label = converting->handle("Label");
  }

  ScratchDir dir;
  std::unique_ptr<Probe> converting;
  std::unique_ptr<Probe> direct;
  int set = 0;
  int label = 0;
};

std::string directionName(const testing::TestParamInfo<DirectionRow>& info) { return info.param.name; }

TEST_P(Directions, TextArrivesInTheEnginesSetAndComesBackInTheCallers) {
  const DirectionRow& row = GetParam();
  constexpr int kBern = 1;

  int element = 0;
  ASSERT_EQ(converting->addElement(set, row.callerText, element), 1);
  EXPECT_EQ(direct->elementName(set, element), row.engineText);
  EXPECT_EQ(converting->elementName(set, element), row.callerText);

  ASSERT_EQ(converting->assign(label, element, row.callerText), 1);
  EXPECT_EQ(direct->retrieve(label, element), row.engineText);
  EXPECT_EQ(converting->retrieve(label, element), row.callerText);
  // The value-record form hands over the bound entry point's own text, unconverted.
  EXPECT_EQ(converting->retrieveRecord(label, element, row.boundIsWide),
            row.boundIsWide ? kZurichWide : kZurich1252);

  ASSERT_EQ(converting->assignMulti(label, kBern, row.callerText), 1);
  EXPECT_EQ(direct->retrieve(label, kBern), row.engineText);
  EXPECT_EQ(converting->nextMulti(label), (std::vector<std::string>{row.callerText, row.callerText}));

  ASSERT_EQ(converting->raise(row.callerText), 1);
  const int error = converting->errorCount() - 1;
  EXPECT_EQ(direct->errorMessage(error), row.engineText);
  EXPECT_EQ(converting->errorMessage(error), row.callerText);

  const StandInHooks engine(row.enginePath);
  engine.injectFault("VeltoIdentifierEmpty", 0, 1, 0, 77, kZurichUtf8.c_str());
  EXPECT_EQ(converting->identifierEmpty(label), 0);
  EXPECT_EQ(converting->lastError(-1), row.callerText);

  // The copy slots convert the same way.
  EXPECT_EQ(converting->copyToEngine(row.callerText), row.engineText);
  EXPECT_EQ(converting->copyFromEngine(row.engineText), row.callerText);
}

struct RefusedWrite {
  const char* entryPoint;
  std::function<int(Probe&, int set, int label, const std::string& text)> write;
};

// An input that the conversion cannot take is refused whole: the converter's exception leaves the
// operation and the engine is never called, so nothing cut reaches it.
TEST_P(Directions, UnconvertibleInputIsRefusedBeforeTheEngineIsCalled) {
  const DirectionRow& row = GetParam();
  const StandInHooks engine(row.enginePath);
  const RefusedWrite writes[] = {
      {"VeltoSetAddElement",
       [](Probe& p, int set, int, const std::string& text) {
         int element = 0;
         return p.addElement(set, text, element);
       }},
      {"VeltoValueAssign",
       [](Probe& p, int, int label, const std::string& text) { return p.assign(label, 1, text); }},
      {"VeltoValueAssignMulti",
       [](Probe& p, int, int label, const std::string& text) { return p.assignMulti(label, 1, text); }},
      {"VeltoErrorRaise", [](Probe& p, int, int, const std::string& text) { return p.raise(text); }},
  };
  for (const RefusedWrite& write : writes) {
    SCOPED_TRACE(write.entryPoint);
    const std::string name = std::string(write.entryPoint) + row.suffix;
    const long long before = engine.callCount(name.c_str());
    if (!row.refused) {
      // The "A" forms pass any byte: the call reaches the engine.
      EXPECT_NO_THROW(write.write(*converting, set, label, row.badInput));
      EXPECT_EQ(engine.callCount(name.c_str()), before + 1);
      continue;
    }
    try {
      write.write(*converting, set, label, row.badInput);
      ADD_FAILURE() << "nothing thrown";
    } catch (const CharSetConverter::Exception& error) {
      EXPECT_STREQ(error.what(), "character cannot be represented in the output charset");
    }
    EXPECT_EQ(engine.callCount(name.c_str()), before);
  }
  EXPECT_EQ(direct->elementName(set, 1), row.engineIsWide ? wideBytes(L"Bern") : std::string("Bern"));
}

// A name longer than the caller's record comes back cut and terminated, with a length above the
// one passed; asking again with the reported length ends with the whole name. (The engine counts
// its own units: a UTF-8 caller may need one more round, each cut again reporting more.)
TEST_P(Directions, CutNamesAreTerminatedAndReportALengthToAskAgainWith) {
  const DirectionRow& row = GetParam();
  int element = 0;
  ASSERT_EQ(converting->addElement(set, row.callerText, element), 1);
  int length = 4;
  Probe::NameRead read = converting->elementNameInto(set, element, length);
  for (int round = 0; round < 3 && read.length > length; ++round) {
    SCOPED_TRACE("length " + std::to_string(length));
    EXPECT_TRUE(read.terminated);
    EXPECT_LT(read.text.size(), row.callerText.size());
    EXPECT_EQ(read.text, row.callerText.substr(0, read.text.size()));
    length = read.length;
    read = converting->elementNameInto(set, element, length);
  }
  EXPECT_GT(length, 4) << "the first read was not cut";
  EXPECT_TRUE(read.terminated);
  EXPECT_EQ(read.text, row.callerText);
}

INSTANTIATE_TEST_SUITE_P(Classes, Directions, testing::ValuesIn(kDirections), directionName);
#endif

}  // namespace
