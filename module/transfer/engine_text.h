// Reading a text the engine writes into a caller-sized buffer. The engine reports the size the
// whole text needs (terminator counted); a text that did not fit is asked for once more with a
// buffer of exactly that size, so names and attribute values are never cut.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "veltoifc/interface/engine_records.h"

namespace rezezez_ado {

using EngineString = veltoifc_2_21::EngineStringT<wchar_t>;

inline constexpr int kNameBufferUnits = 256;
inline constexpr int kAttributeBufferUnits = 512;
inline constexpr int kElementNameBufferUnits = 1024;

// `call(EngineString&)` hands the record to the engine and returns its status; `accept(status)`
// decides whether the text counts (it may throw instead). A rejected status gives "". The
// result is the text up to its first NUL, at most the reported size - 1 and at most the buffer.
template <class Call, class Accept>
std::wstring read_engine_text(int buffer_units, Call&& call, Accept&& accept) {
  std::wstring buffer(static_cast<std::size_t>(std::max(buffer_units, 1)), L'\0');
  EngineString text{static_cast<std::int32_t>(buffer.size()), buffer.data()};
  if (!accept(call(text))) return {};
  if (text.length > static_cast<std::int32_t>(buffer.size())) {
    buffer.assign(static_cast<std::size_t>(text.length), L'\0');
    text = EngineString{static_cast<std::int32_t>(buffer.size()), buffer.data()};
    if (!accept(call(text))) return {};
  }
  if (text.length < 1) return {};
  const std::size_t limit = std::min(buffer.size(), static_cast<std::size_t>(text.length - 1));
  buffer.resize(std::min(limit, buffer.find(L'\0')));
  return buffer;
}

}  // namespace rezezez_ado
