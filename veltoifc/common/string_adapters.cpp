#include "veltoifc/common/string_adapters.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace veltoifc_2_21 {
namespace {

// A failed write-back conversion delivers what was converted. The engine's buffer may hold its
// terminator and zero units inside the converted range; those at the end of a failed prefix are
// dropped, so that the length reported counts text only.
template <class To, class From>
void convertKeepingPrefix(CharSetConverter& converter, const From* source, std::size_t length,
                          std::basic_string<To>& out) {
  try {
    convertUnits(converter, source, length, out);
  } catch (const std::runtime_error&) {  // the converter's exceptions and its runtime errors
    const std::size_t produced = out.find_last_not_of(To{});
    out.resize(produced == std::basic_string<To>::npos ? 0 : produced + 1);
  }
}

}  // namespace

template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
void EngineStringIn<CallerChar, EngineChar>::prepare(const EngineStringT<CallerChar>& record,
                                                     CharSetConverter& toEngine,
                                                     std::basic_string<EngineChar>& converted,
                                                     EngineStringT<EngineChar>& engineRecord) {
  const CallerChar* text = record.text;
  if (text == nullptr || text[0] == CallerChar{}) {
    engineRecord = {0, nullptr};
    return;
  }
  // The terminator is converted with the text, and the length counts one unit beyond it.
  convertUnits(toEngine, text, adapter_detail::unitLength(text) + 1, converted);
  engineRecord = {static_cast<int32_t>(converted.size() + 1), converted.data()};
}

template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
EngineStringArrayIn<CallerChar, EngineChar>::EngineStringArrayIn(int count,
                                                                 const EngineStringT<CallerChar>* records,
                                                                 CharSetConverter& toEngine)
    : isNull(records == nullptr) {
  const std::size_t size = isNull || count <= 0 ? 0 : static_cast<std::size_t>(count);
  converted.resize(size);
  // Never an empty allocation: the engine gets a real address even for a count of 0.
  engineRecords.reserve(std::max<std::size_t>(size, 1));
  engineRecords.resize(size, EngineStringT<EngineChar>{0, nullptr});
  for (std::size_t i = 0; i < size; ++i) {
    EngineStringIn<CallerChar, EngineChar>::prepare(records[i], toEngine, converted[i], engineRecords[i]);
  }
}

template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
void EngineStringOut<CallerChar, EngineChar>::prepare(const EngineStringT<CallerChar>& callerRecord,
                                                      std::basic_string<EngineChar>& buffer,
                                                      EngineStringT<EngineChar>& engineRecord) {
  const int32_t length = callerRecord.length;
  // L - 1 zero units and the string's own terminator: the engine may use all L units. Below 2 the
  // storage still holds one unit and a terminator, whatever the engine does with a small length.
  buffer.assign(length >= 2 ? static_cast<std::size_t>(length - 1) : 1, EngineChar{});
  if (length < 2) buffer.clear();
  engineRecord = {length, buffer.data()};
}

template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
void EngineStringOut<CallerChar, EngineChar>::writeBack(EngineStringT<CallerChar>& callerRecord,
                                                        const std::basic_string<EngineChar>& buffer,
                                                        const EngineStringT<EngineChar>& engineRecord,
                                                        CharSetConverter& fromEngine,
                                                        std::basic_string<CallerChar>& converted) noexcept {
  try {
    const int64_t capacity = std::max<int32_t>(callerRecord.length, 0);
    const int64_t needed = engineRecord.length;
    const std::size_t available = buffer.size();
    const std::size_t units =
        needed <= 0 ? available : std::min(static_cast<std::size_t>(needed - 1), available);
    converted.clear();
    convertKeepingPrefix(fromEngine, buffer.data(), units, converted);

    const std::size_t size = converted.size();
    if (callerRecord.text != nullptr && capacity >= 1) {
      // Whole with its terminator when it fits, else cut to L - 1 units: always terminated.
      const std::size_t copied = std::min(size, static_cast<std::size_t>(capacity - 1));
      std::char_traits<CallerChar>::copy(callerRecord.text, converted.data(), copied);
      callerRecord.text[copied] = CallerChar{};
    }
    callerRecord.length = needed > capacity ? static_cast<int32_t>(needed) : static_cast<int32_t>(size + 1);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "veltoifc: string write-back failed: %s\n", error.what());
  }
}

template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
EngineStringArrayOut<CallerChar, EngineChar>::EngineStringArrayOut(int* count,
                                                                   EngineStringT<CallerChar>* records,
                                                                   CharSetConverter& fromEngine)
    : fromEngine(fromEngine), count(count), callerRecords(records) {
  const std::size_t size =
      count == nullptr || records == nullptr || *count <= 0 ? 0 : static_cast<std::size_t>(*count);
  buffers.resize(size);
  engineRecords.reserve(std::max<std::size_t>(size, 1));
  engineRecords.resize(size, EngineStringT<EngineChar>{0, nullptr});
  for (std::size_t i = 0; i < size; ++i) {
    EngineStringOut<CallerChar, EngineChar>::prepare(records[i], buffers[i], engineRecords[i]);
  }
}

template <adapter_detail::Unit CallerChar, adapter_detail::Unit EngineChar>
EngineStringArrayOut<CallerChar, EngineChar>::~EngineStringArrayOut() {
  // The engine's count bounds the walk, read anew per record; the prepared records bound it too.
  for (std::size_t i = 0; i < engineRecords.size() && static_cast<int64_t>(i) < *count; ++i) {
    EngineStringOut<CallerChar, EngineChar>::writeBack(callerRecords[i], buffers[i], engineRecords[i],
                                                       fromEngine, converted);
  }
}

#define VELTOIFC_DEFINE_ADAPTERS(CallerChar, EngineChar)      \
  template class EngineStringIn<CallerChar, EngineChar>;      \
  template class EngineStringArrayIn<CallerChar, EngineChar>; \
  template class EngineStringOut<CallerChar, EngineChar>;     \
  template class EngineStringArrayOut<CallerChar, EngineChar>;
VELTOIFC_ADAPTER_PAIRS(VELTOIFC_DEFINE_ADAPTERS)
#undef VELTOIFC_DEFINE_ADAPTERS

}  // namespace veltoifc_2_21
