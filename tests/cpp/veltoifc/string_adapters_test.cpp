// The string adapters against a fake engine made of plain functions, once per unit pair of the
// converting implementations: wide caller over a narrow engine, UTF-8 caller over a wide engine,
// UTF-8 caller over a narrow engine.
#include "veltoifc/common/string_adapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/locale/encoding_utf.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "veltoifc/common/char_set_converter.h"
#include "veltoifc/common/wide_char_set.h"
#include "veltoifc/interface/slot_algorithms.h"

namespace {

using veltoifc_2_21::CharSetConverter;
using veltoifc_2_21::EngineStringT;
using veltoifc_2_21::ReturnerGroup;

// The narrow engine's set in these tests; its byte 0x81 maps to no character.
constexpr const char* kNarrowSet = "WINDOWS-1252";

// ---- Unit pairs ----------------------------------------------------------------------------------

struct WideOverNarrow {
  using Caller = wchar_t;
  using Engine = char;
  // The caller side is wide and uses the wide set; the engine side is narrow.
  static constexpr const char* callerSet = veltoifc_2_21::kWideCharSet;
  static constexpr const char* engineSet = kNarrowSet;
  // Ω has no WINDOWS-1252 byte.
  static std::wstring badCaller() { return L"a\u03A9b"; }
  // The literal is split so the hex escape does not take in the following letters; converting this
  // from the engine fails after "ab".
  static std::string badEngine() {
    return "ab\x81"
           "cd";
  }
};

struct Utf8OverWide {
  using Caller = char;
  using Engine = wchar_t;
  static constexpr const char* callerSet = "UTF8";
  static constexpr const char* engineSet = veltoifc_2_21::kWideCharSet;
  // 0xFF never occurs in valid UTF-8, so this caller text cannot be converted.
  static std::string badCaller() {
    return "a\xFF"
           "b";
  }
  // A lone high surrogate is no character in either width of wchar_t.
  static std::wstring badEngine() {
    // Built unit by unit because a surrogate code point cannot be written as a universal character
    // name in a literal.
    return std::wstring{L'a', L'b', static_cast<wchar_t>(0xD800), L'c', L'd'};
  }
};

struct Utf8OverNarrow {
  using Caller = char;
  using Engine = char;
  static constexpr const char* callerSet = "UTF8";
  static constexpr const char* engineSet = kNarrowSet;
  // Valid UTF-8 whose middle character has no byte in the narrow set, so only the engine direction
  // of this pair refuses it.
  static std::string badCaller() {
    return "a\xCE\xA9"
           "b";
  }  // Ω
  static std::string badEngine() {
    return "ab\x81"
           "cd";
  }
};

// `text` (UTF-8) in the units of a side using `charSet`. The narrow engine's texts here stay within
// Latin-1, where WINDOWS-1252 and the code points agree.
template <class Unit>
std::basic_string<Unit> encode(const std::string& text, const char* charSet) {
  // A wide side takes the UTF-8 test text converted to wchar_t.
  if constexpr (std::is_same_v<Unit, wchar_t>) {
    return boost::locale::conv::utf_to_utf<wchar_t>(text);
  } else {
    // A UTF-8 side takes the text as it is; only the narrow set needs mapping.
    if (std::string_view(charSet) != kNarrowSet) return text;
    std::string narrow;
    // Each code point up to 0xFF becomes one byte of the same value; anything larger throws, so a
    // test text that breaks the Latin-1 rule is noticed rather than silently mangled.
    for (const char32_t codePoint : boost::locale::conv::utf_to_utf<char32_t>(text)) {
      if (codePoint > 0xFF) throw std::logic_error("test text outside Latin-1");
      narrow.push_back(static_cast<char>(codePoint));
    }
    return narrow;
  }
}

// Test text in the caller's units for the pair.
template <class P>
std::basic_string<typename P::Caller> callerText(const std::string& text) {
  return encode<typename P::Caller>(text, P::callerSet);
}
// Test text in the engine's units for the pair.
template <class P>
std::basic_string<typename P::Engine> engineText(const std::string& text) {
  return encode<typename P::Engine>(text, P::engineSet);
}

// ---- The fake engine -----------------------------------------------------------------------------

// What the fake saw and what it answers; one per engine unit type, reset by the fixture.
template <class E>
struct Fake {
  // Counts engine calls, so a test can show that a refused call never reached the engine.
  static inline int calls = 0;
  // Inputs as they arrived.
  static inline bool sawNull = false;
  static inline std::basic_string<E> sawText;
  static inline std::vector<EngineStringT<E>> sawRecords;
  // Copies of the record texts stay readable after the adapter that owned the converted buffers is
  // destroyed; the raw pointers in sawRecords do not.
  static inline std::vector<std::basic_string<E>> sawRecordTexts;
  static inline int sawCount = 0;
  static inline const int* sawCountPointer = nullptr;
  static inline bool bufferWasClean = false;
  // Answers.
  static inline std::vector<std::basic_string<E>> texts;
  static inline std::optional<int32_t> reportedLength;  // instead of the text's length + 1
  static inline int countAfter = 0;                     // for the array output

  // Called by the fixture's SetUp and again by tests that loop over several cases.
  static void reset() {
    calls = 0;
    sawNull = false;
    sawText.clear();
    sawRecords.clear();
    sawRecordTexts.clear();
    sawCount = 0;
    sawCountPointer = nullptr;
    bufferWasClean = false;
    texts.clear();
    reportedLength.reset();
    countAfter = 0;
  }

  // Takes a terminated text (a StringIn argument).
  static int acceptText(const E* text) {
    // Every input fake returns 7, so tests can check the engine's result is passed through.
    ++calls;
    sawNull = text == nullptr;
    if (text != nullptr) sawText = text;
    return 7;
  }

  // Takes `count` input records, keeping each text as its length allows.
  static int acceptRecords(int count, EngineStringT<E>* records) {
    ++calls;
    sawCount = count;
    sawNull = records == nullptr;
    // Stops at count and on a null array; a record with a null text is recorded as an empty
    // string.
    for (int i = 0; records != nullptr && i < count; ++i) {
      sawRecords.push_back(records[i]);
      sawRecordTexts.push_back(records[i].text == nullptr ? std::basic_string<E>() : records[i].text);
    }
    return 7;
  }

  // The engine's output protocol: the text cut and terminated within the record's length, nothing
  // written for a length below 1, the length set to what the whole text needs.
  static void deliver(EngineStringT<E>& record, const std::basic_string<E>& text) {
    const int32_t length = record.length;
    if (length >= 1) {
      // For length 3 and text "abc", 2 units and a terminator are written, and the reported length
      // is 4.
      const std::size_t copied = std::min(text.size(), static_cast<std::size_t>(length - 1));
      std::copy_n(text.begin(), copied, record.text);
      record.text[copied] = E{};
    }
    // Reports the whole text's need (size + 1) unless a test overrides it.
    record.length = reportedLength.value_or(static_cast<int32_t>(text.size() + 1));
  }

  // One output record: notes what it was offered, including whether all of its units were zero.
  static int deliverText(EngineStringT<E>* record) {
    ++calls;
    sawRecords.push_back(*record);
    // At least one unit is inspected, so a length of 0 or below still checks that the first unit
    // is zero.
    const std::size_t units = static_cast<std::size_t>(std::max(record->length, 1));
    // A null text counts as not clean.
    bufferWasClean = record->text != nullptr &&
                     std::all_of(record->text, record->text + units, [](E unit) { return unit == E{}; });
    // Answers with the first text; texts must not be empty, or at() throws.
    deliver(*record, texts.at(0));
    return 1;
  }

  // An array of output records: fills as many as it was asked for and has texts, then leaves
  // countAfter in the caller's count.
  static int deliverTexts(int* count, EngineStringT<E>* records) {
    ++calls;
    sawCountPointer = count;
    sawCount = *count;
    // Fills only records within both the asked count and the available texts, then overwrites the
    // caller's count with countAfter.
    for (int i = 0; i < *count && static_cast<std::size_t>(i) < texts.size(); ++i)
      deliver(records[i], texts[i]);
    *count = countAfter;
    return 1;
  }

  // The last-error entry point: unbounded, as the engine's is.
  static int lastError(int* code, E* buffer) {
    ++calls;
    // Checks that all 4096 units of the buffer the engine gets are zero before it writes.
    bufferWasClean = std::all_of(buffer, buffer + veltoifc_2_21::kLastErrorBufferUnits,
                                 [](E unit) { return unit == E{}; });
    *code = 42;
    std::copy(texts.at(0).begin(), texts.at(0).end(), buffer);
    // A text as long as the buffer is written without a terminator, like the engine's.
    if (texts.at(0).size() < veltoifc_2_21::kLastErrorBufferUnits) buffer[texts.at(0).size()] = E{};
    return 3;
  }
};

// ---- Fixture -------------------------------------------------------------------------------------

template <class P>
class StringAdapters : public ::testing::Test {
 protected:
  using Caller = typename P::Caller;
  using Engine = typename P::Engine;
  using Text = std::basic_string<Caller>;
  using FakeEngine = Fake<Engine>;

  // toEngine converts caller units to engine units; fromEngine goes the other way.
  StringAdapters() : toEngine(P::callerSet, P::engineSet), fromEngine(P::engineSet, P::callerSet) {}

  void SetUp() override {
    // ASSERT ends the test if a converter did not open, so no case runs with a closed one.
    ASSERT_TRUE(toEngine.isOpen()) << P::callerSet << " -> " << P::engineSet;
    ASSERT_TRUE(fromEngine.isOpen()) << P::engineSet << " -> " << P::callerSet;
    FakeEngine::reset();
  }

  // An operation the way an implementation writes it: adapters, the call, the adapters' end.
  int passText(const Caller* text) {
    // The adapter lives until the function returns, so the converted text it holds outlives the
    // engine call.
    veltoifc_2_21::StringIn<Caller, Engine> in(text, toEngine);
    return FakeEngine::acceptText(in.get());
  }
  int passRecords(int count, const EngineStringT<Caller>* records) {
    // The same count goes to both the adapter and the engine.
    veltoifc_2_21::EngineStringArrayIn<Caller, Engine> in(count, records, toEngine);
    return FakeEngine::acceptRecords(count, in.get());
  }
  int passRecord(const EngineStringT<Caller>* record) {
    veltoifc_2_21::EngineStringIn<Caller, Engine> in(record, toEngine);
    return FakeEngine::acceptRecords(1, in.get());
  }
  int fetchRecord(EngineStringT<Caller>* record) {
    // The out adapter writes back into the caller's record when it is destroyed at the end of this
    // function.
    veltoifc_2_21::EngineStringOut<Caller, Engine> out(record, fromEngine);
    return FakeEngine::deliverText(out.get());
  }
  int fetchRecords(int* count, EngineStringT<Caller>* records) {
    veltoifc_2_21::EngineStringArrayOut<Caller, Engine> out(count, records, fromEngine);
    return FakeEngine::deliverTexts(count, out.get());
  }
  int lastError(int* code, Caller* message, int bufferLength) {
    // Calls the engine entry point itself, then converts what it wrote into the caller's buffer.
    return veltoifc_2_21::fetchLastErrorConverted<Caller, Engine>(code, message, bufferLength, fromEngine,
                                                                  &FakeEngine::lastError);
  }

  // A caller buffer of `units` filled with a marker, so untouched units show.
  static Text markedBuffer(std::size_t units) { return Text(units, static_cast<Caller>('#')); }

  // Members, so each test gets fresh converters opened by the constructor.
  CharSetConverter toEngine;
  CharSetConverter fromEngine;
};

using UnitPairs = ::testing::Types<WideOverNarrow, Utf8OverWide, Utf8OverNarrow>;
// Gives each typed instantiation a readable name in test output instead of an index.
class PairNames {
 public:
  template <class P>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<P, WideOverNarrow>) return "WideOverNarrow";
    if constexpr (std::is_same_v<P, Utf8OverWide>) return "Utf8OverWide";
    return "Utf8OverNarrow";
  }
};
// Runs every TYPED_TEST once for each of the three unit pairs.
TYPED_TEST_SUITE(StringAdapters, UnitPairs, PairNames);

// ---- StringIn ------------------------------------------------------------------------------------

TYPED_TEST(StringAdapters, StringInConvertsTheWholeText) {
  using Fake = typename TestFixture::FakeEngine;
  // The empty text checks that empty input is passed as an empty text, not null; the others need
  // real conversion.
  for (const std::string text : {"", "abc", "Zürich", "ä ö ü ß é"}) {
    SCOPED_TRACE(text);
    Fake::reset();
    const auto caller = callerText<TypeParam>(text);
    EXPECT_EQ(this->passText(caller.c_str()), 7);
    EXPECT_FALSE(Fake::sawNull) << "an empty text stays a text";
    EXPECT_EQ(Fake::sawText, engineText<TypeParam>(text));
  }
}

TYPED_TEST(StringAdapters, StringInPassesNullAsNull) {
  EXPECT_EQ(this->passText(nullptr), 7);
  EXPECT_TRUE(TestFixture::FakeEngine::sawNull);
}

// The throw happens before acceptText runs, so the engine sees nothing.
TYPED_TEST(StringAdapters, StringInRefusesWhatCannotBeConvertedBeforeTheCall) {
  const auto bad = TypeParam::badCaller();
  EXPECT_THROW(this->passText(bad.c_str()), CharSetConverter::Exception);
  EXPECT_EQ(TestFixture::FakeEngine::calls, 0);
}

// ---- EngineStringIn and EngineStringArrayIn ------------------------------------------------------

TYPED_TEST(StringAdapters, EngineStringInSendsTheTerminatorAndOneMore) {
  using Fake = typename TestFixture::FakeEngine;
  using Caller = typename TestFixture::Caller;
  struct Case {
    std::optional<std::string> text;  // nullopt: a null text
    int32_t length;                   // as the engine gets it; 0 goes with a null text
  };
  // "Zürich" is six engine units on every engine side here.
  const Case cases[] = {{std::nullopt, 0}, {"", 0}, {"abc", 5}, {"Zürich", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(null)"));
    Fake::reset();
    auto caller = callerText<TypeParam>(c.text.value_or(""));
    // The caller's length is not read: a wrong one changes nothing.
    const EngineStringT<Caller> record{999, c.text ? caller.data() : nullptr};
    EXPECT_EQ(this->passRecord(&record), 7);
    ASSERT_EQ(Fake::sawRecords.size(), 1u);
    // The adapter derives the length from the converted text, ignoring the caller's 999.
    EXPECT_EQ(Fake::sawRecords[0].length, c.length);
    if (c.length == 0) {
      EXPECT_EQ(Fake::sawRecords[0].text, nullptr);
    } else {
      EXPECT_EQ(Fake::sawRecordTexts[0], engineText<TypeParam>(*c.text));
    }
  }
}

TYPED_TEST(StringAdapters, EngineStringInPassesANullRecordAndRefusesBadText) {
  using Fake = typename TestFixture::FakeEngine;
  // A null record reaches the engine as a null record.
  EXPECT_EQ(this->passRecord(nullptr), 7);
  EXPECT_TRUE(Fake::sawNull);

  Fake::reset();
  auto bad = TypeParam::badCaller();
  // The length is set correctly, so only the content of the text can cause the throw.
  const EngineStringT<typename TestFixture::Caller> record{static_cast<int32_t>(bad.size() + 1), bad.data()};
  EXPECT_THROW(this->passRecord(&record), CharSetConverter::Exception);
  EXPECT_EQ(Fake::calls, 0);
}

TYPED_TEST(StringAdapters, EngineStringArrayInConvertsEachRecordAndKeepsTheCount) {
  using Fake = typename TestFixture::FakeEngine;
  using Caller = typename TestFixture::Caller;
  auto first = callerText<TypeParam>("Zürich");
  auto empty = callerText<TypeParam>("");
  auto last = callerText<TypeParam>("abc");
  // The given lengths (0 or 5) are not read. The empty text becomes a null text of length 0, the
  // null text stays null, and "abc" gets 5.
  const std::vector<EngineStringT<Caller>> records = {
      {0, first.data()}, {5, empty.data()}, {5, nullptr}, {0, last.data()}};
  EXPECT_EQ(this->passRecords(4, records.data()), 7);
  EXPECT_EQ(Fake::sawCount, 4);
  ASSERT_EQ(Fake::sawRecords.size(), 4u);
  EXPECT_EQ(Fake::sawRecordTexts[0], engineText<TypeParam>("Zürich"));
  EXPECT_EQ(Fake::sawRecords[1].text, nullptr);
  EXPECT_EQ(Fake::sawRecords[1].length, 0);
  EXPECT_EQ(Fake::sawRecords[2].text, nullptr);
  EXPECT_EQ(Fake::sawRecords[3].length, 5);
  EXPECT_EQ(Fake::sawRecordTexts[3], engineText<TypeParam>("abc"));

  // One bad element stops the whole call.
  Fake::reset();
  auto bad = TypeParam::badCaller();
  // A good record before the bad one still fails the whole call before the engine sees anything.
  const std::vector<EngineStringT<Caller>> withBad = {{0, last.data()}, {0, bad.data()}};
  EXPECT_THROW(this->passRecords(2, withBad.data()), CharSetConverter::Exception);
  EXPECT_EQ(Fake::calls, 0);
}

// ---- EngineStringOut -----------------------------------------------------------------------------

TYPED_TEST(StringAdapters, EngineStringOutWritesBackWithinTheCallersLength) {
  using Fake = typename TestFixture::FakeEngine;
  using Caller = typename TestFixture::Caller;
  struct Case {
    const char* name;
    int32_t length;                           // the caller's
    std::string engineText;                   // what the engine has
    std::optional<int32_t> reported;          // a length the engine reports instead of its own
    std::optional<std::string> expectedText;  // nullopt: the caller's buffer stays untouched
    int32_t expectedLength;
  };
  const std::string zurich = "Zürich";
  const int32_t zurichCaller = static_cast<int32_t>(callerText<TypeParam>(zurich).size());
  // Caller length 3 with "abc" gets "ab" and a reported length of 4. Length 0 or a negative length
  // leaves the buffer untouched, but the reported length still comes back. An engine report of 0
  // reaches the caller as 1.
  const Case cases[] = {
      {"short text in 256", 256, zurich, std::nullopt, zurich, zurichCaller + 1},
      {"exact fit", 4, "abc", std::nullopt, "abc", 4},
      {"cut by the engine", 3, "abc", std::nullopt, "ab", 4},
      {"length 0", 0, "abc", std::nullopt, std::nullopt, 4},
      {"length 0, engine reports 0", 0, "abc", 0, std::nullopt, 1},
      {"length 1", 1, "abc", std::nullopt, "", 4},
      {"length 1, empty text", 1, "", std::nullopt, "", 1},
      {"negative length", -3, "abc", std::nullopt, std::nullopt, 4},
      {"negative length, engine reports 0", -3, "abc", 0, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake::reset();
    Fake::texts = {engineText<TypeParam>(c.engineText)};
    Fake::reportedLength = c.reported;
    // Four spare marked units after the caller's length expose any write past it.
    auto buffer = TestFixture::markedBuffer(static_cast<std::size_t>(std::max(c.length, 0)) + 4);
    const auto marked = buffer;
    EngineStringT<Caller> record{c.length, buffer.data()};

    EXPECT_EQ(this->fetchRecord(&record), 1);
    ASSERT_EQ(Fake::sawRecords.size(), 1u);
    // The engine is offered the caller's length unchanged, negative lengths included.
    EXPECT_EQ(Fake::sawRecords[0].length, c.length) << "the engine gets the caller's length";
    // Even for lengths of 0 or less, the engine gets a non-null zeroed buffer.
    EXPECT_TRUE(Fake::bufferWasClean) << "a zeroed buffer of the caller's length";
    EXPECT_EQ(record.length, c.expectedLength);
    // After write-back, the caller's record must still point at the caller's buffer.
    EXPECT_EQ(record.text, buffer.data());
    if (!c.expectedText) {
      EXPECT_EQ(buffer, marked);
    } else {
      const auto expected = callerText<TypeParam>(*c.expectedText);
      EXPECT_EQ(buffer.substr(0, expected.size()), expected);
      EXPECT_EQ(buffer[expected.size()], Caller{});
      // Only the converted text and one terminator may change; the rest keeps its marks.
      EXPECT_EQ(buffer.substr(expected.size() + 1), marked.substr(expected.size() + 1))
          << "nothing written after the terminator";
    }
  }
}

TYPED_TEST(StringAdapters, EngineStringOutDeliversWhatConvertedBeforeAFailure) {
  using Fake = typename TestFixture::FakeEngine;
  Fake::texts = {TypeParam::badEngine()};
  auto buffer = TestFixture::markedBuffer(16);
  EngineStringT<typename TestFixture::Caller> record{16, buffer.data()};
  EXPECT_EQ(this->fetchRecord(&record), 1);
  // The units converted before the failing one arrive, and no exception escapes the out adapter.
  EXPECT_EQ(buffer.c_str(), callerText<TypeParam>("ab"));
  EXPECT_EQ(record.length, 3) << "only the units produced count, not the padding behind a failure";
}

TYPED_TEST(StringAdapters, EngineStringOutPassesANullRecordAndSetsTheLengthOfANullText) {
  using Fake = typename TestFixture::FakeEngine;
  using Caller = typename TestFixture::Caller;
  using Engine = typename TestFixture::Engine;
  {
    // Constructed over a null record, the adapter offers the engine a null record too.
    veltoifc_2_21::EngineStringOut<Caller, Engine> out(nullptr, this->fromEngine);
    EXPECT_EQ(out.get(), nullptr);
  }
  Fake::texts = {engineText<TypeParam>("abc")};
  EngineStringT<Caller> record{16, nullptr};
  EXPECT_EQ(this->fetchRecord(&record), 1);
  EXPECT_EQ(record.text, nullptr);
  // With a null text the engine writes nothing, but the length 4 it reports for "abc" is still
  // copied back.
  EXPECT_EQ(record.length, 4) << "nowhere to copy to, but the length is told";
}

// ---- EngineStringArrayOut ------------------------------------------------------------------------

TYPED_TEST(StringAdapters, EngineStringArrayOutFollowsTheEnginesCount) {
  using Fake = typename TestFixture::FakeEngine;
  using Caller = typename TestFixture::Caller;
  struct Case {
    const char* name;
    int countAfter;  // what the engine leaves in the count
    int written;     // records written back
  };
  const Case cases[] = {
      {"all delivered", 3, 3}, {"fewer delivered", 2, 2}, {"none", 0, 0}, {"count raised", 9, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake::reset();
    // Longest first: a converted text reused between records must not leak into the next one.
    Fake::texts = {engineText<TypeParam>("Zürich"), engineText<TypeParam>("two"),
                   engineText<TypeParam>("three")};
    Fake::countAfter = c.countAfter;
    std::vector<typename TestFixture::Text> buffers(3, TestFixture::markedBuffer(20));
    std::vector<EngineStringT<Caller>> records = {
        {16, buffers[0].data()}, {16, buffers[1].data()}, {2, buffers[2].data()}};
    int count = 3;

    EXPECT_EQ(this->fetchRecords(&count, records.data()), 1);
    // The engine writes its count straight into the caller's int, not into a copy.
    EXPECT_EQ(Fake::sawCountPointer, &count) << "the engine gets the caller's count itself";
    EXPECT_EQ(Fake::sawCount, 3);
    EXPECT_EQ(count, c.countAfter);

    const std::vector<std::string> texts = {"Zürich", "two", "t"};
    const std::vector<int32_t> lengths = {static_cast<int32_t>(callerText<TypeParam>("Zürich").size() + 1), 4,
                                          6};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      if (i < c.written) {
        EXPECT_EQ(buffers[i].c_str(), callerText<TypeParam>(texts[i]));
        EXPECT_EQ(records[i].length, lengths[i]);
      } else {
        EXPECT_EQ(buffers[i], TestFixture::markedBuffer(20));
        // Records not written back keep their original lengths.
        EXPECT_EQ(records[i].length, i == 2 ? 2 : 16);
      }
    }
  }
}

TYPED_TEST(StringAdapters, EngineStringArrayOutWithoutRecords) {
  using Fake = typename TestFixture::FakeEngine;
  // Counts of 0 and -1 prepare no records, so even the engine's raised count of 4 writes nothing
  // back.
  for (int count : {0, -1}) {
    SCOPED_TRACE(count);
    Fake::reset();
    Fake::countAfter = 4;
    int engineCount = count;
    // A record is present so that any write-back would show.
    std::vector<EngineStringT<typename TestFixture::Caller>> none(1, {16, nullptr});
    EXPECT_EQ(this->fetchRecords(&engineCount, none.data()), 1);
    EXPECT_EQ(none[0].length, 16) << "nothing prepared, nothing written back";
  }
}

// ---- Converting copy -----------------------------------------------------------------------------

TYPED_TEST(StringAdapters, ConvertingCopyCutsAndTerminates) {
  using Caller = typename TestFixture::Caller;
  using Engine = typename TestFixture::Engine;
  const auto callerZurich = callerText<TypeParam>("Zürich");
  const auto engineZurich = engineText<TypeParam>("Zürich");
  struct Case {
    std::size_t size;
    std::size_t kept;  // units of the converted text before the terminator
  };
  // Size 1 keeps only the terminator, size 4 keeps 3 units, and size 32 keeps the whole text (99
  // is capped to its length).
  for (const Case c : {Case{1, 0}, Case{4, 3}, Case{32, 99}}) {
    SCOPED_TRACE(c.size);
    // Forty marked units show that nothing past size is written.
    std::basic_string<Engine> toEngineSide(40, static_cast<Engine>('#'));
    EXPECT_EQ(veltoifc_2_21::convertingCopyToEngine<Engine>(toEngineSide.data(), c.size, callerZurich.c_str(),
                                                            this->toEngine),
              toEngineSide.data());
    std::basic_string<Caller> fromEngineSide(40, static_cast<Caller>('#'));
    EXPECT_EQ(veltoifc_2_21::convertingCopyFromEngine<Engine>(fromEngineSide.data(), c.size,
                                                              engineZurich.c_str(), this->fromEngine),
              fromEngineSide.data());

    auto expectCopy = [&c](const auto& written, const auto& whole) {
      const std::size_t kept = std::min(c.kept, whole.size());
      EXPECT_EQ(written.substr(0, kept), whole.substr(0, kept));
      // Units after the kept text, up to size, are zero-filled.
      for (std::size_t i = kept; i < c.size; ++i) EXPECT_EQ(written[i], 0) << "unit " << i;
      for (std::size_t i = c.size; i < written.size(); ++i) ASSERT_EQ(written[i], '#') << "unit " << i;
    };
    expectCopy(toEngineSide, engineZurich);
    expectCopy(fromEngineSide, callerZurich);
  }
}

TYPED_TEST(StringAdapters, ConvertingCopyRefusesNullsMismatchAndBadText) {
  using Caller = typename TestFixture::Caller;
  using Engine = typename TestFixture::Engine;
  using Other = std::conditional_t<std::is_same_v<Engine, char>, wchar_t, char>;
  const auto text = callerText<TypeParam>("abc");
  std::basic_string<Engine> dst(8, static_cast<Engine>('#'));
  const auto untouched = dst;

  // Size 0, a null destination and a null source each return null without writing.
  EXPECT_EQ(veltoifc_2_21::convertingCopyToEngine<Engine>(dst.data(), 0, text.c_str(), this->toEngine),
            nullptr);
  EXPECT_EQ(veltoifc_2_21::convertingCopyToEngine<Engine>(static_cast<Engine*>(nullptr), 8, text.c_str(),
                                                          this->toEngine),
            nullptr);
  EXPECT_EQ(veltoifc_2_21::convertingCopyToEngine<Engine>(dst.data(), 8, static_cast<const Caller*>(nullptr),
                                                          this->toEngine),
            nullptr);
  const auto bad = TypeParam::badCaller();
  // Text that cannot be converted throws and dst keeps its marks, so conversion finishes before
  // any write.
  EXPECT_THROW(veltoifc_2_21::convertingCopyToEngine<Engine>(dst.data(), 8, bad.c_str(), this->toEngine),
               CharSetConverter::Exception);
  EXPECT_EQ(dst, untouched);

  std::basic_string<Caller> back(8, static_cast<Caller>('#'));
  const auto backUntouched = back;
  const auto badEngine = TypeParam::badEngine();
  // Unlike EngineStringOut, which keeps the part before a failure, the copy from the engine throws
  // and writes nothing.
  EXPECT_THROW(
      veltoifc_2_21::convertingCopyFromEngine<Engine>(back.data(), 8, badEngine.c_str(), this->fromEngine),
      CharSetConverter::Exception);
  EXPECT_EQ(back, backUntouched);

  // The slot whose engine side is not the engine's unit refuses whatever it gets.
  std::basic_string<Other> other(8, static_cast<Other>('#'));
  try {
    // A destination of the other unit type throws the mismatch error before anything else.
    veltoifc_2_21::convertingCopyToEngine<Engine>(other.data(), 8, text.c_str(), this->toEngine);
    ADD_FAILURE() << "no mismatch reported";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "ConvertToVelto type mismatch with underlying Velto");
  }
  const std::basic_string<Other> otherSource(3, static_cast<Other>('a'));
  // Even size 0 and a null destination do not avoid the mismatch on the source side.
  EXPECT_THROW(veltoifc_2_21::convertingCopyFromEngine<Engine>(static_cast<Caller*>(nullptr), 0,
                                                               otherSource.c_str(), this->fromEngine),
               std::runtime_error);
}

// ---- Last-error fetch ----------------------------------------------------------------------------

TYPED_TEST(StringAdapters, LastErrorCopiesThroughItsOwnBuffer) {
  using Fake = typename TestFixture::FakeEngine;
  using Caller = typename TestFixture::Caller;
  const std::string long300(300, 'x');
  const std::string full(veltoifc_2_21::kLastErrorBufferUnits, 'y');  // no room left for a terminator
  struct Case {
    const char* name;
    std::string engineText;
    int bufferLength;
    std::optional<std::string> expectedText;  // nullopt: the caller's buffer stays untouched
  };
  // 300 units into 256 gives 255 and a terminator. With -1 the whole text comes back, even one
  // that fills all 4096 engine units, with a terminator after it. Length 1 gives only the
  // terminator. Lengths 0 and -2 leave the buffer alone.
  const Case cases[] = {
      {"300 units into 256", long300, 256, std::string(255, 'x')},
      {"short text into 256", "Zürich", 256, "Zürich"},
      {"whole text for -1", long300, -1, long300},
      {"a full engine buffer for -1", full, -1, full},
      {"terminator only for 1", "Zürich", 1, ""},
      {"nothing for 0", "Zürich", 0, std::nullopt},
      {"nothing for -2", "Zürich", -2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake::reset();
    Fake::texts = {engineText<TypeParam>(c.engineText)};
    // Eight units beyond the engine buffer size leave room for the terminator after a full text in
    // the -1 case.
    auto buffer = TestFixture::markedBuffer(veltoifc_2_21::kLastErrorBufferUnits + 8);
    const auto marked = buffer;
    int code = 0;

    EXPECT_EQ(this->lastError(&code, buffer.data(), c.bufferLength), 3);
    EXPECT_EQ(code, 42);
    // For every length, the fake sees zeros in all 4096 units of the buffer it writes into.
    EXPECT_TRUE(Fake::bufferWasClean) << "the engine writes into a zeroed buffer of its own";
    if (!c.expectedText) {
      EXPECT_EQ(buffer, marked);
      continue;
    }
    const auto expected = callerText<TypeParam>(*c.expectedText);
    const std::size_t terminator =
        c.bufferLength == -1 ? expected.size() : static_cast<std::size_t>(c.bufferLength - 1);
    EXPECT_EQ(buffer.substr(0, expected.size()), expected);
    for (std::size_t i = expected.size(); i <= terminator; ++i)
      ASSERT_EQ(buffer[i], Caller{}) << "unit " << i;
    EXPECT_EQ(buffer.substr(terminator + 1), marked.substr(terminator + 1));
  }
}

TYPED_TEST(StringAdapters, LastErrorConversionFailureLeavesTheBufferAlone) {
  using Fake = typename TestFixture::FakeEngine;
  Fake::texts = {TypeParam::badEngine()};
  // Both the bounded path and the -1 path convert the whole text before writing anything.
  for (int bufferLength : {256, -1}) {
    SCOPED_TRACE(bufferLength);
    auto buffer = TestFixture::markedBuffer(300);
    const auto marked = buffer;
    int code = 0;
    EXPECT_THROW(this->lastError(&code, buffer.data(), bufferLength), CharSetConverter::Exception);
    EXPECT_EQ(code, 42) << "the engine ran";
    EXPECT_EQ(buffer, marked);
  }
}

// ---- Returner ------------------------------------------------------------------------------------

// Stand-ins for two implementation classes with the same unit pair.
struct OneClass {};
struct OtherClass {};

TYPED_TEST(StringAdapters, ReturnerKeepsOneTextPerClassAndGroup) {
  using Caller = typename TestFixture::Caller;
  // Converts into storage kept per owner class and group and returns a pointer into it, so a later
  // call for the same pair replaces the text that earlier pointers show.
  auto returned = [this](auto owner, auto group, const auto* engine) {
    return veltoifc_2_21::returnConvertedString<decltype(owner), decltype(group)::value, Caller>(
        engine, this->fromEngine);
  };
  using OneInt = std::integral_constant<ReturnerGroup, ReturnerGroup::kOneInt>;
  using TwoInts = std::integral_constant<ReturnerGroup, ReturnerGroup::kTwoInts>;
  const auto first = engineText<TypeParam>("Zürich");
  const auto node = engineText<TypeParam>("node");
  const auto second = engineText<TypeParam>("second");
  const auto other = engineText<TypeParam>("other");

  const Caller* message = returned(OneClass{}, OneInt{}, first.c_str());
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::basic_string<Caller>(message), callerText<TypeParam>("Zürich"));

  // A different group of the same class keeps its own text, so message is unchanged.
  const Caller* nodeText = returned(OneClass{}, TwoInts{}, node.c_str());
  EXPECT_EQ(std::basic_string<Caller>(message), callerText<TypeParam>("Zürich"))
      << "the other group has its own";
  EXPECT_EQ(std::basic_string<Caller>(nodeText), callerText<TypeParam>("node"));

  // A different class with the same group also keeps its own text.
  const Caller* otherText = returned(OtherClass{}, OneInt{}, other.c_str());
  EXPECT_EQ(std::basic_string<Caller>(message), callerText<TypeParam>("Zürich"))
      << "another class has its own";
  EXPECT_EQ(std::basic_string<Caller>(otherText), callerText<TypeParam>("other"));

  const Caller* replaced = returned(OneClass{}, OneInt{}, second.c_str());
  EXPECT_EQ(std::basic_string<Caller>(replaced), callerText<TypeParam>("second"));
  // returnerString exposes that storage; the returned pointer is its c_str().
  auto& shared = veltoifc_2_21::returnerString<OneClass, ReturnerGroup::kOneInt, Caller>();
  EXPECT_EQ(shared.c_str(), replaced) << "the class's one text, replaced";

  using Engine = typename TestFixture::Engine;
  // A null engine text returns null and leaves the stored text as it was.
  EXPECT_EQ(returned(OneClass{}, OneInt{}, static_cast<const Engine*>(nullptr)), nullptr);
  EXPECT_EQ(shared, callerText<TypeParam>("second")) << "a null text leaves it alone";

  const auto bad = TypeParam::badEngine();
  // A failed conversion throws and keeps the previous text.
  EXPECT_THROW(returned(OneClass{}, OneInt{}, bad.c_str()), CharSetConverter::Exception);
  EXPECT_EQ(shared, callerText<TypeParam>("second")) << "a failed conversion leaves it alone";
  EXPECT_EQ(std::basic_string<Caller>(nodeText), callerText<TypeParam>("node"));
}

// ---- The two cases where conversion changes the number of units ---------------------------------

// A wide caller over a narrow engine with a 10-unit buffer for a text of 25 units: the engine's 9 units come
// back with the length the engine needs; asked again with that length, the whole text.
TEST(StringAdapterLengths, WideCallerAsksAgainWithTheReportedLength) {
  CharSetConverter fromEngine(kNarrowSet, veltoifc_2_21::kWideCharSet);
  ASSERT_TRUE(fromEngine.isOpen());
  const std::string text = "Zürich-Zürich-Zürich-Zür";  // 24 characters: 25 units with the terminator
  Fake<char>::reset();
  Fake<char>::texts = {encode<char>(text, kNarrowSet)};
  const std::wstring wide = encode<wchar_t>(text, nullptr);
  ASSERT_EQ(wide.size(), 24u);

  struct Case {
    int32_t length;
    std::size_t kept;
  };
  // Length 10 keeps 9 wide units, while 25 and 26 keep all 24. The reported length is always 25,
  // the narrow engine's need, because each character here is one unit on both sides.
  for (const Case c : {Case{10, 9}, Case{25, 24}, Case{26, 24}}) {
    SCOPED_TRACE(c.length);
    std::wstring buffer(40, L'#');
    EngineStringT<wchar_t> record{c.length, buffer.data()};
    {
      veltoifc_2_21::EngineStringOut<wchar_t, char> out(&record, fromEngine);
      Fake<char>::deliverText(out.get());
    }
    EXPECT_EQ(std::wstring(buffer.c_str()), wide.substr(0, c.kept));
    EXPECT_EQ(record.length, 25);
  }
}

// A UTF-8 caller with a 10-unit buffer over a wide engine whose text of six "é" fits: twelve bytes
// do not fit, so 9 bytes and a terminator arrive and the length reports 13.
TEST(StringAdapterLengths, Utf8CallerGrowsBeyondItsBuffer) {
  CharSetConverter fromEngine(veltoifc_2_21::kWideCharSet, "UTF8");
  ASSERT_TRUE(fromEngine.isOpen());
  Fake<wchar_t>::reset();
  Fake<wchar_t>::texts = {std::wstring(6, L'\u00E9')};
  std::string buffer(16, '#');
  EngineStringT<char> record{10, buffer.data()};
  {
    veltoifc_2_21::EngineStringOut<char, wchar_t> out(&record, fromEngine);
    Fake<wchar_t>::deliverText(out.get());
    EXPECT_EQ(out.get()->length, 7) << "the engine's own count";
  }
  // The cut falls inside a character: the 9 kept bytes end on the first byte of the fifth two-byte
  // character, followed by the terminator.
  EXPECT_EQ(buffer.substr(0, 10), std::string("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3", 9) + '\0');
  // Nothing is written past the caller's 10 units.
  EXPECT_EQ(buffer.substr(10), std::string(6, '#'));
  EXPECT_EQ(record.length, 13);
}

}  // namespace
