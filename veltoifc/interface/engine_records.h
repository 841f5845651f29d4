// The engine's records as they cross its entry points, per character type of their text.
#pragma once

#include <cstddef>
#include <cstdint>

// The engine's listener class; only pointers to it pass through.
class VeltoDataChangeListener;

namespace veltoifc_2_21 {

// A caller-sized text. In: `length` is the buffer's size in units. Out: the engine writes the
// terminated text within that size and sets `length` to the size the whole text needs,
// terminator included.
template <class C>
struct EngineStringT {
  int32_t length;
  C* text;
};

// One value, read by the identifier's storage: 1 double, 2 integer and 3 binary (64-bit), 4 text.
template <class C>
union EngineValueT {
  double real;
  int64_t integer;
  EngineStringT<C> string;
};

// The engine reads these records by offset; any other layout would corrupt every call.
static_assert(sizeof(EngineStringT<char>) == 16 && sizeof(EngineStringT<wchar_t>) == 16);
static_assert(offsetof(EngineStringT<char>, length) == 0 && offsetof(EngineStringT<char>, text) == 8);
static_assert(offsetof(EngineStringT<wchar_t>, length) == 0 && offsetof(EngineStringT<wchar_t>, text) == 8);
static_assert(sizeof(EngineValueT<char>) == 16 && sizeof(EngineValueT<wchar_t>) == 16);
static_assert(offsetof(EngineValueT<wchar_t>, real) == 0 && offsetof(EngineValueT<wchar_t>, integer) == 0);
static_assert(offsetof(EngineValueT<wchar_t>, string) == 0);

}  // namespace veltoifc_2_21
