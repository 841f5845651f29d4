// Strings across the entry points: caller-sized outputs, inputs with and without their NUL
// counted, and the narrow forms' byte-for-byte mapping.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace enginetest {
namespace {

// One engine call that writes text into a caller-sized record. It is wrapped so that expectSizes
// can run the same buffer checks on every call in either form.
template <class C>
struct TextOutput {
  std::string name;
  std::string expected;  // as bytes; wide forms show them as U+0000 to U+00FF
  std::function<int(Value<C>*)> call;
};

// SetUp stores text with a non-ASCII unit at Zurich in Note and gives Rate a unit. This makes the
// stored value, the default at Amsterdam and the unit known outputs.
class StringsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    price = handle(L"Price");
    cities = handle(L"Cities");
    note = handle(L"Note");
    rate = handle(L"Rate");
    ASSERT_EQ(w.MeOpenRoot(0, &root), 1);
    zurich = element(cities, L"Zurich");
    amsterdam = element(cities, L"Amsterdam");
    std::wstring greeting = L"Gr\u00FCezi mitenand";
    Value<wchar_t> value{};
    // The length excludes the terminator, which
    // TextInputsAreReadUpToTheirFirstNulWithinTheGivenLength shows is accepted.
    value.string = {static_cast<int>(greeting.size()), greeting.data()};
    ASSERT_EQ(w.ValueAssign(note, &zurich, &value), 1);
    ASSERT_EQ(w.AttributeSetUnit(rate, L"kg/m", L""), 1);
  }

  // Every output the engine writes into a caller-sized record, through the form `e`.
  template <class C>
  std::vector<TextOutput<C>> outputs(Engine<C>& e) {
    // The lambdas capture the engine form and the fixture by reference, so the returned list must
    // not outlive either.
    return {
        {"AttributeName", "Price", [&e, this](Value<C>* r) { return e.AttributeName(price, r); }},
        {"AttributeGetUnit", "kg/m", [&e, this](Value<C>* r) { return e.AttributeGetUnit(rate, r); }},
        {"SetElementToName", "Amsterdam",
         [&e, this](Value<C>* r) { return e.SetElementToName(cities, amsterdam, r); }},
        {"SetOrdinalToName", "Berlin", [&e, this](Value<C>* r) { return e.SetOrdinalToName(cities, 3, r); }},
        {"MeName", "Model", [&e, this](Value<C>* r) { return e.MeName(root, r); }},
        {"MeGetAttribute", "Contract model",
         [&e, this](Value<C>* r) { return e.MeGetAttribute(root, 1, r); }},
        {"ValueRetrieve of a stored text",
         "Gr\xFC"
         "ezi mitenand",
         [&e, this](Value<C>* r) { return e.ValueRetrieve(note, &zurich, r); }},
        {"ValueRetrieve of the default", "none",
         [&e, this](Value<C>* r) { return e.ValueRetrieve(note, &amsterdam, r); }},
        {"ValueNext",
         "Gr\xFC"
         "ezi mitenand",
         [&e, this](Value<C>* r) {
           int tuple = 0;
           // Resetting before each call makes every buffer size read the first stored value, the
           // text at Zurich, not the next one.
           return e.ValueResetHandle(note) == 1 ? e.ValueNext(note, &tuple, r) : 0;
         }},
        {"ValueSearch",
         "Gr\xFC"
         "ezi mitenand",
         [&e, this](Value<C>* r) {
           int tuple = zurich;
           return e.ValueResetHandle(note) == 1 ? e.ValueSearch(note, &tuple, r) : 0;
         }},
        {"ValueNextMulti",
         "Gr\xFC"
         "ezi mitenand",
         [&e, this](Value<C>* r) {
           int count = 1;
           int tuple = 0;
           // One value is requested, and the count written back must also be 1.
           const int status = e.ValueResetHandle(note) == 1 ? e.ValueNextMulti(note, &count, &tuple, r) : 0;
           EXPECT_EQ(count, 1);
           return status;
         }},
    };
  }

  // Calls `output` with buffers of size 0, 1, short, one short, exact fit and large.
  template <class C>
  void expectSizes(const TextOutput<C>& output) {
    SCOPED_TRACE(output.name);
    const std::basic_string<C> expected = unitsOf<C>(output.expected);
    // The whole length counts the terminator: "Price" gives 6, which every call reports whatever
    // the buffer size.
    const int whole = static_cast<int>(expected.size()) + 1;
    // The buffer is larger than the largest size passed, so any unit written past the caller's
    // size lands on a '#' that is checked.
    constexpr int kRoom = 400;
    constexpr C kUnwritten = static_cast<C>('#');
    // For "Price", size 1 writes only the terminator, size 3 keeps "Pr", size 5 keeps "Pric", and
    // sizes 6 and 300 keep all five units.
    for (const int size : {0, 1, 3, whole - 1, whole, 300}) {
      SCOPED_TRACE("size " + std::to_string(size));
      std::vector<C> buffer(kRoom, kUnwritten);
      Value<C> record{};
      record.string = {size, buffer.data()};
      ASSERT_EQ(output.call(&record), 1);
      EXPECT_EQ(record.string.length, whole);
      EXPECT_EQ(record.string.text, buffer.data());
      // A size of 0 means no room even for the terminator, so the buffer must stay untouched.
      if (size == 0) {
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](C unit) { return unit == kUnwritten; }));
        continue;
      }
      // At most size - 1 units are kept, leaving room for the terminator at position `kept`.
      const size_t kept = std::min<size_t>(static_cast<size_t>(size - 1), expected.size());
      EXPECT_EQ(std::basic_string<C>(buffer.data(), kept), expected.substr(0, kept));
      EXPECT_EQ(buffer[kept], C{0});
      EXPECT_TRUE(std::all_of(buffer.begin() + size, buffer.end(), [](C unit) { return unit == kUnwritten; }))
          << "written beyond the caller's size";
    }
  }

  int price = 0, cities = 0, note = 0, rate = 0, root = 0, zurich = 0, amsterdam = 0;
};

TEST_F(StringsTest, OutputsAreCutAndTerminatedWithinTheCallersSizeAndReportTheWholeLength) {
  for (const auto& output : outputs(w)) expectSizes(output);
}

TEST_F(StringsTest, NarrowOutputsAreCutAndTerminatedWithinTheCallersSizeAndReportTheWholeLength) {
  for (const auto& output : outputs(a)) expectSizes(output);
}

struct TextInput {
  const char* name;
  std::string bytes;  // what the caller's buffer holds, followed by units that are not NUL
  int length;
  std::string expected;
};

// The length is how many units the engine may read. The text ends at the first NUL within it, or
// at the length. "ab\0cd" with length 5 gives "ab", "abcdef" with length 3 gives "abc", and
// counting the NUL gives the same result as leaving it out.
const TextInput kTextInputs[] = {
    {"without the NUL counted",
     "Gr\xFC"
     "ezi",
     6,
     "Gr\xFC"
     "ezi"},
    {"with the NUL counted",
     std::string("Gr\xFC"
                 "ezi\0",
                 7),
     7,
     "Gr\xFC"
     "ezi"},
    {"up to the first NUL", std::string("ab\0cd", 5), 5, "ab"},
    {"no further than the length", "abcdef", 3, "abc"},
    {"empty", "", 0, ""},
};

// Reads back the text at `tuple` of `note` in both forms.
template <class C>
void assignText(Engine<C>& e, int note, int tuple, const TextInput& input) {
  // Padding with '#' means the units right after the given length are not NUL, so a reader that
  // ran past the length would pick them up.
  std::basic_string<C> buffer = unitsOf<C>(input.bytes) + unitsOf<C>("######");
  Value<C> value{};
  value.string = {input.length, buffer.data()};
  ASSERT_EQ(e.ValueAssign(note, &tuple, &value), 1);
}

TEST_F(StringsTest, TextInputsAreReadUpToTheirFirstNulWithinTheGivenLength) {
  for (const TextInput& input : kTextInputs) {
    SCOPED_TRACE(input.name);
    // Each input is assigned through both forms, and after each assignment it is read back through
    // both forms.
    for (const bool narrow : {false, true}) {
      SCOPED_TRACE(narrow ? "A form" : "W form");
      if (narrow) {
        assignText(a, note, amsterdam, input);
      } else {
        assignText(w, note, amsterdam, input);
      }
      wchar_t wide[64] = {};
      Value<wchar_t> wideValue{};
      wideValue.string = {64, wide};
      ASSERT_EQ(w.ValueRetrieve(note, &amsterdam, &wideValue), 1);
      EXPECT_EQ(std::wstring(wide), unitsOf(input.expected));
      // The reported length is the text plus its terminator.
      EXPECT_EQ(wideValue.string.length, static_cast<int>(input.expected.size()) + 1);
      char bytes[64] = {};
      Value<char> narrowValue{};
      narrowValue.string = {64, bytes};
      ASSERT_EQ(a.ValueRetrieve(note, &amsterdam, &narrowValue), 1);
      EXPECT_EQ(std::string(bytes), input.expected);
    }
  }
}

// Each row's own length applies: 3 cuts "one####" to "one", and 7 covers "two" but stops at its
// NUL.
TEST_F(StringsTest, MultiAssignReadsEachRowsTextByItsOwnLength) {
  std::wstring first = L"one####";
  std::wstring second(L"two\0###", 7);
  int tuples[] = {zurich, amsterdam};
  Value<wchar_t> values[2]{};
  values[0].string = {3, first.data()};
  values[1].string = {7, second.data()};
  ASSERT_EQ(w.ValueAssignMulti(note, 2, tuples, values), 1);
  for (const auto& [at, expected] : {std::pair{zurich, L"one"}, std::pair{amsterdam, L"two"}}) {
    int tuple = at;
    wchar_t text[16] = {};
    Value<wchar_t> value{};
    value.string = {16, text};
    ASSERT_EQ(w.ValueRetrieve(note, &tuple, &value), 1);
    EXPECT_EQ(std::wstring(text), expected);
  }
}

// Narrow forms: one byte is one unit U+0000 to U+00FF, so bytes come back exactly; a unit above
// U+00FF reads as '?'.
TEST_F(StringsTest, NarrowFormsKeepEveryByteAndShowWideUnitsAboveFFAsQuestionMarks) {
  const int letters = handle(L"Letters");
  std::string everyByte;
  // Byte 0 is left out because a NUL would end the label.
  for (int byte = 1; byte <= 255; ++byte) everyByte.push_back(static_cast<char>(byte));

  struct Label {
    const char* name;
    std::wstring wideIn;   // given through the W form when not empty
    std::string narrowIn;  // otherwise through the A form
    std::wstring wideOut;
    std::string narrowOut;
  };
  // Labels given through the narrow form come back byte for byte in both forms. Wide units above
  // U+00FF keep their value in the wide form but read as '?' in the narrow form.
  const Label labels[] = {
      {"0xFC through A", L"",
       "M\xFC"
       "nchen",
       L"M\u00FCnchen",
       "M\xFC"
       "nchen"},
      {"every byte through A", L"", everyByte, unitsOf(everyByte), everyByte},
      {"U+0100 through W", L"\u0100-x", "", L"\u0100-x", "?-x"},
      {"U+20AC through W", L"5\u20AC", "", L"5\u20AC", "5?"},
  };
  for (const Label& label : labels) {
    SCOPED_TRACE(label.name);
    int number = 0;
    int created = 0;
    if (label.wideIn.empty()) {
      ASSERT_EQ(a.SetElementNumber(letters, label.narrowIn.c_str(), 1, &number, &created), 1);
    } else {
      ASSERT_EQ(w.SetElementNumber(letters, label.wideIn.c_str(), 1, &number, &created), 1);
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(elementName(letters, number), label.wideOut);
    char bytes[512] = {};
    Value<char> name{};
    name.string = {512, bytes};
    ASSERT_EQ(a.SetElementToName(letters, number, &name), 1);
    EXPECT_EQ(std::string(bytes), label.narrowOut);
    EXPECT_EQ(name.string.length, static_cast<int>(label.narrowOut.size()) + 1);
    int found = 0;
    ASSERT_EQ(a.SetNameToElement(letters, label.narrowOut.c_str(), &found), 1);
    // A narrow lookup finds labels given through the narrow form. For wide labels with units above
    // U+00FF the '?' form finds nothing, so the narrow mapping cannot be reversed.
    EXPECT_EQ(found, label.wideIn.empty() ? number : 0) << "a '?' label must not find the wide label";
  }
}

TEST_F(StringsTest, NarrowLastErrorMapsUtf8MessageUnitsAboveFFToQuestionMarks) {
  // The injected message is UTF-8 for "Grüße €". The code passed in, 55, is the one APILastError
  // must report.
  ASSERT_EQ(hooks.InjectFault("VeltoAttributeType", 0, 1, 0, 55,
                              "Gr\xC3\xBC\xC3\x9F"
                              "e \xE2\x82\xAC"),
            1);
  int type = kCanary;
  // The injected fault makes this wide call fail and set the message.
  EXPECT_EQ(w.AttributeType(price, &type), 0);
  char message[4096] = {};
  int code = 0;
  ASSERT_EQ(a.APILastError(&code, message), 1);
  EXPECT_EQ(code, 55);
  // In the narrow form, ü and ß become single bytes 0xFC and 0xDF, and €, which is above U+00FF,
  // becomes '?'. The wide form keeps all three units.
  EXPECT_EQ(std::string(message),
            "Gr\xFC\xDF"
            "e ?");
  const LastError wide = lastError();
  EXPECT_EQ(wide.text, L"Gr\u00FC\u00DFe \u20AC");
}

}  // namespace
}  // namespace enginetest
