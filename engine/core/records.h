// The engine's records as they cross its C entry points.
#pragma once

#include <cstddef>
#include <cstdint>

class VeltoDataChangeListener;  // the engine's listener class; only pointers cross

namespace standin {

// A caller-sized text: on output `length` holds the buffer's size in units on entry and the
// size the whole text needs (terminator included) on return.
template <class C>
struct EngineStringT {
  int32_t length;
  C* text;
};

// A value by storage: 1 double, 2 integer and 3 binary (64-bit), 4 string.
template <class C>
union EngineValueT {
  double real;
  int64_t integer;
  EngineStringT<C> string;
};

static_assert(sizeof(EngineStringT<char>) == 16 && sizeof(EngineStringT<wchar_t>) == 16);
static_assert(offsetof(EngineStringT<wchar_t>, length) == 0 && offsetof(EngineStringT<wchar_t>, text) == 8);
static_assert(sizeof(EngineValueT<char>) == 16 && sizeof(EngineValueT<wchar_t>) == 16);

}  // namespace standin
