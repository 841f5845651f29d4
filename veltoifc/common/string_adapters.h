// The pieces through which a converting implementation passes every string between its caller
// and the engine: argument adapters that live for one engine call, the returner of engine texts,
// the converting copy and the converting last-error fetch.
//
// Each piece is a template over the caller's unit and the engine's unit (char or wchar_t); every
// length counts units of its own side. Conversions go through the implementation's converters:
// `toEngine` for what the caller hands to the engine, `fromEngine` for what comes back.
//
// An operation using them: bind the entry point (a missing one throws before any adapter is
// built), build one adapter per string argument (an input the converter cannot take throws here,
// before the engine is called: inputs are never cut), call the entry point with each adapter's
// get(), let the adapters go out of scope (the output adapters write back then, whatever the
// status) and return the status.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "veltoifc/common/char_set_converter.h"
#include "veltoifc/interface/engine_records.h"
#include "veltoifc/interface/slot_algorithms.h"

namespace veltoifc_2_21 {

namespace adapter_detail {

template <class U>
concept Unit = std::is_same_v<U, char> || std::is_same_v<U, wchar_t>;

// Units before the terminator.
template <Unit U>
std::size_t unitLength(const U* text) {
  return std::char_traits<U>::length(text);
}

// Units before the terminator, looking at no more than `limit` units.
template <Unit U>
std::size_t boundedLength(const U* text, std::size_t limit) {
  const U* end = std::char_traits<U>::find(text, limit, U{});
  return end == nullptr ? limit : static_cast<std::size_t>(end - text);
}

}  // namespace adapter_detail

// Converts `length` units of `source` into `out` (replacing its content) with the converter's
// overload for the unit pair. The converter's exceptions pass on; `out` then holds exactly the
// units produced before the failure.
template <adapter_detail::Unit To, adapter_detail::Unit From>
void convertUnits(CharSetConverter& converter, const From* source, std::size_t length,
                  std::basic_string<To>& out) {
  static_assert(!(std::is_same_v<From, wchar_t> && std::is_same_v<To, wchar_t>),
                "wide to wide is never converted");
  converter.convert(source, length, out);
}

// A text argument (const C*). A null text reaches the engine as null; an empty one as a non-null
// empty text. Throws the converter's exception when the text cannot be converted, so nothing cut
// ever reaches the engine.
template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
class StringIn {
 public:
  StringIn(const CallerChar* text, CharSetConverter& toEngine) : isNull(text == nullptr) {
    if (text != nullptr) convertUnits(toEngine, text, adapter_detail::unitLength(text), converted);
  }
  StringIn(const StringIn&) = delete;
  StringIn& operator=(const StringIn&) = delete;

  // The engine's argument: terminated engine units, valid while the adapter lives.
  const EngineChar* get() const { return isNull ? nullptr : converted.c_str(); }

 private:
  bool isNull;
  std::basic_string<EngineChar> converted;
};

// An input string record (slot 42, string form). A null record reaches the engine as null; a null
// or empty text as {0, null}; otherwise the text is converted with its terminator and goes out
// with length = converted units (terminator counted) + 1, so "abc" leaves as length 5. The
// caller's length is not read. Throws the converter's exception like StringIn.
template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
class EngineStringIn {
 public:
  EngineStringIn(const EngineStringT<CallerChar>* record, CharSetConverter& toEngine)
      : isNull(record == nullptr) {
    if (record != nullptr) prepare(*record, toEngine, converted, engineRecord);
  }
  EngineStringIn(const EngineStringIn&) = delete;
  EngineStringIn& operator=(const EngineStringIn&) = delete;

  EngineStringT<EngineChar>* get() { return isNull ? nullptr : &engineRecord; }

  // The rule for one record, shared with EngineStringArrayIn.
  static void prepare(const EngineStringT<CallerChar>& record, CharSetConverter& toEngine,
                      std::basic_string<EngineChar>& converted, EngineStringT<EngineChar>& engineRecord);

 private:
  bool isNull;
  std::basic_string<EngineChar> converted;
  EngineStringT<EngineChar> engineRecord{0, nullptr};
};

// An array of input string records (slot 43, string form): each of the first `count` records as
// EngineStringIn does. The engine gets the caller's count unchanged; a count of 0 or below
// converts nothing. A null array reaches the engine as null. Throws like StringIn.
template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
class EngineStringArrayIn {
 public:
  EngineStringArrayIn(int count, const EngineStringT<CallerChar>* records, CharSetConverter& toEngine);
  EngineStringArrayIn(const EngineStringArrayIn&) = delete;
  EngineStringArrayIn& operator=(const EngineStringArrayIn&) = delete;

  EngineStringT<EngineChar>* get() { return isNull ? nullptr : engineRecords.data(); }

 private:
  bool isNull;
  std::vector<std::basic_string<EngineChar>> converted;
  std::vector<EngineStringT<EngineChar>> engineRecords;
};

// An output string record. Before the call, with L the caller's length: L >= 2 gives the engine
// {L, buffer of L - 1 zero units and a terminator}; L < 2 gives {L, buffer with room for one
// unit}. When the adapter is destroyed, with N the length the engine left and B the engine
// buffer's units (L - 1, or 0 for L < 2): min(N - 1, B) units (all B when N <= 0) are converted
// with `fromEngine` (a failure keeps what was produced); the converted text of S units is copied
// into the caller's buffer whole with a terminator when S + 1 <= L, else cut to L - 1 units and a
// terminator (L >= 1); the caller's length becomes N when N > L, else S + 1. So a cut always
// reports more than L and the caller asks again with that length. A negative L goes to the engine
// unchanged; nothing is copied and the length is set as for 0. A null record reaches the engine
// as null; a null caller text receives nothing but its length is still set.
template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
class EngineStringOut {
 public:
  EngineStringOut(EngineStringT<CallerChar>* record, CharSetConverter& fromEngine)
      : fromEngine(fromEngine), callerRecord(record) {
    if (callerRecord != nullptr) prepare(*callerRecord, buffer, engineRecord);
  }
  ~EngineStringOut() {
    if (callerRecord != nullptr) writeBack(*callerRecord, buffer, engineRecord, fromEngine, converted);
  }
  EngineStringOut(const EngineStringOut&) = delete;
  EngineStringOut& operator=(const EngineStringOut&) = delete;

  EngineStringT<EngineChar>* get() { return callerRecord == nullptr ? nullptr : &engineRecord; }

  // The rules for one record, shared with EngineStringArrayOut. writeBack never throws:
  // conversion failures are dropped, anything else is reported on stderr.
  static void prepare(const EngineStringT<CallerChar>& callerRecord, std::basic_string<EngineChar>& buffer,
                      EngineStringT<EngineChar>& engineRecord);
  static void writeBack(EngineStringT<CallerChar>& callerRecord, const std::basic_string<EngineChar>& buffer,
                        const EngineStringT<EngineChar>& engineRecord, CharSetConverter& fromEngine,
                        std::basic_string<CallerChar>& converted) noexcept;

 private:
  CharSetConverter& fromEngine;
  EngineStringT<CallerChar>* callerRecord;
  std::basic_string<EngineChar> buffer;
  EngineStringT<EngineChar> engineRecord{0, nullptr};
  std::basic_string<CallerChar> converted;
};

// An array of output string records (slot 40, string form). The engine gets the caller's count
// pointer itself (pass `count` on unchanged). When built, the count is read once and that many
// records are prepared as by EngineStringOut, each with its own caller length. When destroyed,
// the records are written back while the index is below the count as the engine left it (read
// anew for each record) and below the number prepared, so an engine that raises the count gets
// no more than the prepared records back. A null count or a count below 1 prepares nothing; a
// null array reaches the engine as null.
template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
class EngineStringArrayOut {
 public:
  EngineStringArrayOut(int* count, EngineStringT<CallerChar>* records, CharSetConverter& fromEngine);
  ~EngineStringArrayOut();
  EngineStringArrayOut(const EngineStringArrayOut&) = delete;
  EngineStringArrayOut& operator=(const EngineStringArrayOut&) = delete;

  EngineStringT<EngineChar>* get() { return callerRecords == nullptr ? nullptr : engineRecords.data(); }

 private:
  CharSetConverter& fromEngine;
  int* count;
  EngineStringT<CallerChar>* callerRecords;
  std::vector<std::basic_string<EngineChar>> buffers;
  std::vector<EngineStringT<EngineChar>> engineRecords;
  std::basic_string<CallerChar> converted;
};

// The two groups of text-returning operations that share one result string: ErrorMessage,
// ErrorCode, ErrorCategory and ErrorFilename (one int argument); ErrorNode and ErrorAttributeName
// (two).
enum class ReturnerGroup { kOneInt, kTwoInts };

// The result string of `Group` in the implementation class `Owner`: one per class and group,
// shared by all objects of the class, alive until process exit.
template <class Owner, ReturnerGroup Group, adapter_detail::Unit CallerChar>
std::basic_string<CallerChar>& returnerString() {
  static std::basic_string<CallerChar> text;
  return text;
}

// Converts the text an entry point returned (call the entry point first and pass its result) into
// the result string of (Owner, Group) and returns its terminated units, valid until the next call
// of the same group on any object of the class. A null engine text returns null and leaves the
// string alone. A failed conversion throws the converter's exception and leaves the string (and
// pointers returned before) as it was.
template <class Owner, ReturnerGroup Group, adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
const CallerChar* returnConvertedString(const EngineChar* engineText, CharSetConverter& fromEngine) {
  if (engineText == nullptr) return nullptr;
  std::basic_string<CallerChar> converted;
  convertUnits(fromEngine, engineText, adapter_detail::unitLength(engineText), converted);
  std::basic_string<CallerChar>& text = returnerString<Owner, Group, CallerChar>();
  text.assign(converted);
  return text.c_str();
}

// ConvertToVelto (slots 108, 109) where the two sides' character sets differ: the slot whose
// destination is not `EngineChar` throws std::runtime_error (before looking at any argument);
// the other returns null for size 0 or a null pointer, else converts the whole source with
// `toEngine` and copies it by the rule of copyTerminated (cut at size - 1 units, zero-filled,
// terminated) and returns dst. A failed conversion throws and writes nothing.
template <adapter_detail::Unit EngineChar, adapter_detail::Unit D, adapter_detail::Unit S>
D* convertingCopyToEngine(D* dst, std::size_t size, const S* src, CharSetConverter& toEngine) {
  // Generic, so that the refused slot never instantiates a conversion its pair does not have.
  return copyToEngineSide<EngineChar>(dst, size, src, [&toEngine](const auto* source) {
    std::basic_string<D> converted;
    convertUnits(toEngine, source, adapter_detail::unitLength(source), converted);
    return converted;
  });
}

// ConvertFromVelto (slots 110, 111): as above with the source on the engine's side and
// `fromEngine`.
template <adapter_detail::Unit EngineChar, adapter_detail::Unit D, adapter_detail::Unit S>
D* convertingCopyFromEngine(D* dst, std::size_t size, const S* src, CharSetConverter& fromEngine) {
  return copyFromEngineSide<EngineChar>(dst, size, src, [&fromEngine](const auto* source) {
    std::basic_string<D> converted;
    convertUnits(fromEngine, source, adapter_detail::unitLength(source), converted);
    return converted;
  });
}

// APILastError for a caller whose character set differs from the engine's. `fetch(code, buffer)`
// calls the entry point, always with a zero-filled local buffer of kLastErrorBufferUnits engine
// units (read no further than its last unit). Then, for bufferLength >= 1, the text is converted
// with `fromEngine` into S units and copied by the rule of copyTerminated within bufferLength
// units; -1 stands for S + 1 (the whole text). For 0 and below -1 nothing is converted or written.
// Returns the entry point's status. A failed conversion throws the converter's exception after
// the engine has run (the code is written, the status lost) and leaves the caller's buffer as it
// was.
template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar, class Fetch>
int fetchLastErrorConverted(int* code, CallerChar* message, int bufferLength, CharSetConverter& fromEngine,
                            Fetch&& fetch) {
  std::basic_string<EngineChar> buffer(kLastErrorBufferUnits, EngineChar{});
  const int status = fetch(code, buffer.data());
  if (bufferLength == 0 || bufferLength < -1) return status;
  std::basic_string<CallerChar> converted;
  convertUnits(fromEngine, buffer.data(), adapter_detail::boundedLength(buffer.data(), buffer.size()),
               converted);
  const std::size_t size = bufferLength == -1 ? converted.size() + 1 : static_cast<std::size_t>(bufferLength);
  copyTerminated(message, size, converted.c_str());
  return status;
}

// The three unit pairs of the converting implementations are compiled once, in the library.
#define VELTOIFC_ADAPTER_PAIRS(X) X(wchar_t, char) X(char, wchar_t) X(char, char)
#define VELTOIFC_DECLARE_ADAPTERS(CallerChar, EngineChar)            \
  extern template class EngineStringIn<CallerChar, EngineChar>;      \
  extern template class EngineStringArrayIn<CallerChar, EngineChar>; \
  extern template class EngineStringOut<CallerChar, EngineChar>;     \
  extern template class EngineStringArrayOut<CallerChar, EngineChar>;
VELTOIFC_ADAPTER_PAIRS(VELTOIFC_DECLARE_ADAPTERS)
#undef VELTOIFC_DECLARE_ADAPTERS

}  // namespace veltoifc_2_21
