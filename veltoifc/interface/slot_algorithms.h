// The operations of the interface that do more than forward, shared by every implementation:
// the string-argument check of ProcedureRun, the last-error copy and the copy rule of the
// ConvertToVelto / ConvertFromVelto slots.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace veltoifc_2_21 {

inline constexpr const char* kProcedureRunStringArgument =
    "ProcedureRun does not support Storage::String arguments. Please use a Storage::Handle approach.";
inline constexpr const char* kEngineSideMismatch = "ConvertToVelto type mismatch with underlying Velto";

// Units of the buffer the engine writes its last error into when the caller's buffer is not
// handed over.
inline constexpr std::size_t kLastErrorBufferUnits = 4096;

// The storage type of string values, which a procedure run cannot take by value.
inline constexpr int kStringStorage = 4;

// Throws std::runtime_error when one of the first `argCount` argument types is the string
// storage type; examines nothing when argCount <= 0.
void checkProcedureRunArgumentTypes(int argCount, const int* argTypes);

// Copies at most size - 1 units of the terminated text `src` into `dst`, zero-fills the units
// after the text's end up to unit size - 2 and writes 0 at unit size - 1: the result is always
// terminated within `size` and a longer text is cut. Reads `src` no further than its terminator
// or unit size - 2. Returns null, writing nothing, when size is 0 or a pointer is null.
template <class U>
U* copyTerminated(U* dst, std::size_t size, const U* src) {
  if (size == 0 || dst == nullptr || src == nullptr) return nullptr;
  bool ended = false;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    if (!ended && src[i] == U{}) ended = true;
    dst[i] = ended ? U{} : src[i];
  }
  dst[size - 1] = U{};
  return dst;
}

// The same copy after a conversion: `convert(src)` gives a std::basic_string<D>. Nothing is
// converted or written when size is 0 or a pointer is null; a throwing converter writes nothing.
template <class D, class S, class Convert>
D* copyTerminatedConverted(D* dst, std::size_t size, const S* src, Convert&& convert) {
  if (size == 0 || dst == nullptr || src == nullptr) return nullptr;
  const std::basic_string<D> text = convert(src);
  return copyTerminated(dst, size, text.c_str());
}

// ConvertToVelto: `dst` is on the engine's side. Only the slot whose destination type is the
// engine's character type `EngineChar` copies; the other throws std::runtime_error.
template <class EngineChar, class D, class S>
D* copyToEngineSide(D* dst, std::size_t size, const S* src) {
  if constexpr (!std::is_same_v<D, EngineChar>) {
    throw std::runtime_error(kEngineSideMismatch);
  } else {
    static_assert(std::is_same_v<D, S>, "a copy without converter needs one unit type on both sides");
    return copyTerminated(dst, size, src);
  }
}

template <class EngineChar, class D, class S, class Convert>
D* copyToEngineSide(D* dst, std::size_t size, const S* src, Convert&& convert) {
  if constexpr (!std::is_same_v<D, EngineChar>) {
    throw std::runtime_error(kEngineSideMismatch);
  } else {
    return copyTerminatedConverted(dst, size, src, std::forward<Convert>(convert));
  }
}

// ConvertFromVelto after a conversion: `src` is on the engine's side. Without a conversion the
// implementations serve it by ConvertToVelto.
template <class EngineChar, class D, class S, class Convert>
D* copyFromEngineSide(D* dst, std::size_t size, const S* src, Convert&& convert) {
  if constexpr (!std::is_same_v<S, EngineChar>) {
    throw std::runtime_error(kEngineSideMismatch);
  } else {
    return copyTerminatedConverted(dst, size, src, std::forward<Convert>(convert));
  }
}

// The last-error fetch for a caller whose units are the engine's. `fetch(code, buffer)` calls
// the engine. With bufferLength -1 the caller's buffer goes to the engine as it is (the caller
// must have room for the whole message). Otherwise the engine writes into an own zero-filled
// buffer whose last unit is forced to 0 (so the copy stays bounded even without a terminator
// from the engine), and for bufferLength >= 1 the message is copied by the rule of
// copyTerminated. For 0 and below -1 nothing is written into the caller's buffer. The engine is
// asked in every case, and its result is returned.
template <class C, class Fetch>
int fetchLastError(int* code, C* message, int bufferLength, Fetch&& fetch) {
  if (bufferLength == -1) return fetch(code, message);
  std::array<C, kLastErrorBufferUnits> buffer{};
  const int status = fetch(code, buffer.data());
  buffer.back() = C{};
  if (bufferLength >= 1) copyTerminated(message, static_cast<std::size_t>(bufferLength), buffer.data());
  return status;
}

}  // namespace veltoifc_2_21
