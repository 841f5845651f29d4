// The one class template behind every interface implementation: the traits class picks the
// character sets, the names bound and the sibling library; the forwarding slots come from
// slots.def, and the slots that do more than forward are written here once.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

#include "veltoifc/common/char_set_converter.h"
#include "veltoifc/common/string_adapters.h"
#include "veltoifc/common/system_char_set.h"
#include "veltoifc/common/wide_char_set.h"
#include "veltoifc/interface/engine_binding.h"
#include "veltoifc/interface/engine_locator.h"
#include "veltoifc/interface/entry_points.h"
#include "veltoifc/interface/factory_manage.h"
#include "veltoifc/interface/interface_traits.h"
#include "veltoifc/interface/slot_algorithms.h"
#include "veltoifc/interface/velto_interface.h"

namespace veltoifc_2_21 {

namespace implementation_detail {

// The sibling library's path. A null path names no engine: it fails like any other path without
// "libvelto".
inline std::string siblingPathOf(const char* enginePath) {
  return getTidewirePath(enginePath == nullptr ? std::string() : std::string(enginePath));
}

// The iconv name of a character set. The process's set is asked anew for every converter; when it
// cannot be told the name stays empty, which the converter refuses to open, so every conversion
// through it then fails instead of guessing.
inline std::string charSetName(CharSet set) {
  switch (set) {
    case CharSet::Utf8:
      return "UTF8";
    case CharSet::Wide:
      return kWideCharSet;
    case CharSet::System:
      break;
  }
  std::string name;
  static_cast<void>(getSystemCharSet(name));
  return name;
}

inline CharSetConverter openConverter(CharSet from, CharSet to) {
  const std::string fromName = charSetName(from);
  const std::string toName = charSetName(to);
  return CharSetConverter(fromName.c_str(), toName.c_str());
}

// The converter members of an implementation whose two sides agree.
struct NoConverter {
  void close() noexcept {}
};

// Slots whose output records are not the single EngineStringOut of the others.
enum class RecordAdapter { Out, In, ArrayIn, ArrayOut };

constexpr RecordAdapter recordAdapterOf(int slot) {
  switch (slot) {
    case 40:
      return RecordAdapter::ArrayOut;  // ValueNextMulti
    case 42:
      return RecordAdapter::In;  // ValueAssign
    case 43:
      return RecordAdapter::ArrayIn;  // ValueAssignMulti
    default:
      return RecordAdapter::Out;
  }
}

// The engine's side of an argument handed over unadapted.
template <class T>
T engineSide(T&& value) {
  return std::forward<T>(value);
}
template <class C, class E>
const E* engineSide(StringIn<C, E>&& adapter) {
  return adapter.get();
}
template <class C, class E>
EngineStringT<E>* engineSide(EngineStringIn<C, E>&& adapter) {
  return adapter.get();
}
template <class C, class E>
EngineStringT<E>* engineSide(EngineStringOut<C, E>&& adapter) {
  return adapter.get();
}

}  // namespace implementation_detail

template <InterfaceTraits Traits>
class InterfaceImplementation : public iVeltoT<UnitOf<Traits::caller>>,
                                public iFactoryManage,
                                private EngineBinding<Traits::form, UnitOf<Traits::bound>> {
 protected:
  // The caller's unit; the rows of slots.def are written in `C`.
  using C = UnitOf<Traits::caller>;
  // The unit of the bound entry points' strings.
  using E = UnitOf<Traits::bound>;
  // The engine's own unit, the engine side of the copy slots.
  using EngineUnit = UnitOf<Traits::engine>;
  using Binding = EngineBinding<Traits::form, E>;
  static constexpr bool kHasConverters = Traits::caller != Traits::engine;
  static constexpr bool kConvertsStrings = Traits::caller != Traits::bound;
  static_assert(kHasConverters || !kConvertsStrings);
  using Converter = std::conditional_t<kHasConverters, CharSetConverter, implementation_detail::NoConverter>;

 public:
  using typename iVeltoT<C>::EngineString;
  using typename iVeltoT<C>::EngineValue;

  // Loads the engine (and, over the 3.14 engine, its sibling beside it), then opens the converters.
  // A library that does not load or a converter that does not open is not reported: the
  // operations needing it fail when called. Over the 3.14 engine a null path or one without
  // "libvelto" throws std::runtime_error "libvelto not found", the engine unloaded again.
  explicit InterfaceImplementation(const char* enginePath)
      : Binding(enginePath, siblingArgument()),
        toEngine(makeConverter(Traits::caller, Traits::engine)),
        fromEngine(makeConverter(Traits::engine, Traits::caller)) {}

  // The converters go before the binding base unloads the libraries.
  ~InterfaceImplementation() override = default;

  InterfaceImplementation(const InterfaceImplementation&) = delete;
  InterfaceImplementation& operator=(const InterfaceImplementation&) = delete;

  // The forwarding slots.
#define VELTO_SLOT_FORWARD(slot, Operation, name, kind, cache, Result, parameters, arguments) \
  Result Operation parameters override { return this->template pass<slot> arguments; }
#define VELTO_SLOT_ADAPTED(...)
#define VELTO_SLOT_LOCAL(...)
#include "veltoifc/interface/slots.def"

  int ProcedureRun(int procedure, int argCount, int* argTypes, EngineValue* args, int* result) override {
    return this->procedureRun(procedure, argCount, argTypes, args, result);
  }

  int ProcedureAsyncRunCreate(int procedure, int argCount, int* argTypes, EngineValue* args,
                              int* request) override {
    return this->procedureAsyncRunCreate(procedure, argCount, argTypes, args, request);
  }

  int APILastError(int* code, C* message, int bufferLength) override {
    if constexpr (kConvertsStrings) {
      const auto entry = this->template entryPoint<76>();
      return fetchLastErrorConverted<C, E>(
          code, message, bufferLength, fromEngine,
          [entry](int* fetchedCode, E* buffer) { return entry(fetchedCode, buffer); });
    } else {
      return this->apiLastError(code, message, bufferLength);
    }
  }

  void LoggerInitFromConfigfile(const C* file) override { static_cast<void>(pass<156>(file)); }

  bool IsUnicode() override { return Traits::engine == CharSet::Wide; }

  char* ConvertToVelto(char* dst, std::size_t size, const C* src) override {
    return copyToEngine(dst, size, src);
  }
  wchar_t* ConvertToVelto(wchar_t* dst, std::size_t size, const C* src) override {
    return copyToEngine(dst, size, src);
  }
  C* ConvertFromVelto(C* dst, std::size_t size, const char* src) override {
    return copyFromEngine(dst, size, src);
  }
  C* ConvertFromVelto(C* dst, std::size_t size, const wchar_t* src) override {
    return copyFromEngine(dst, size, src);
  }

 private:
  static auto siblingArgument() {
    if constexpr (Traits::loadsSibling) {
      return &implementation_detail::siblingPathOf;
    } else {
      return static_cast<const char*>(nullptr);
    }
  }

  static Converter makeConverter(CharSet from, CharSet to) {
    if constexpr (kHasConverters) {
      return implementation_detail::openConverter(from, to);
    } else {
      return {};
    }
  }

  // An argument of a slot whose strings are not converted; value records pass as they are.
  template <class T>
  static T unadapted(T value) {
    return value;
  }
  static EngineValueT<E>* unadapted(EngineValueT<C>* values) { return Binding::engineValues(values); }

  // The adapter of one argument of a converting string slot; other arguments pass unchanged.
  template <int Slot, class T>
  auto adapt(T value) {
    using namespace implementation_detail;
    if constexpr (std::is_same_v<T, const C*>) {
      return StringIn<C, E>(value, toEngine);
    } else if constexpr (std::is_same_v<T, EngineStringT<C>*> && recordAdapterOf(Slot) == RecordAdapter::In) {
      return EngineStringIn<C, E>(value, toEngine);
    } else if constexpr (std::is_same_v<T, EngineStringT<C>*>) {
      static_assert(recordAdapterOf(Slot) == RecordAdapter::Out, "array records are adapted by pass");
      return EngineStringOut<C, E>(value, fromEngine);
    } else {
      return unadapted(value);
    }
  }

  // Binds the slot's entry point, then calls it. In a converting implementation every string of a
  // `str` slot crosses through its adapter; an input the converter cannot take throws before the
  // engine is called, and the output adapters write back when they go, whatever the status.
  template <int Slot, class... Arguments>
  decltype(auto) pass(Arguments... arguments) {
    using namespace implementation_detail;
    static constexpr const EntryPointRow& row = entryPointRow(Slot);
    const auto entry = this->template entryPoint<Slot>();
    if constexpr (!kConvertsStrings || row.kind != EntryKind::Str) {
      return entry(unadapted(arguments)...);
    } else if constexpr (Slot == 94 || Slot == 96 || Slot == 97 || Slot == 99) {
      // The returned texts are kept per traits class, that is per implementation class.
      return returnConvertedString<Traits, ReturnerGroup::kOneInt, C>(entry(arguments...), fromEngine);
    } else if constexpr (Slot == 100 || Slot == 101) {
      return returnConvertedString<Traits, ReturnerGroup::kTwoInts, C>(entry(arguments...), fromEngine);
    } else if constexpr (recordAdapterOf(Slot) == RecordAdapter::ArrayOut) {
      // ValueNextMulti: the engine gets the caller's count pointer itself.
      const auto [handle, count, tuples, values] = std::tuple(arguments...);
      EngineStringArrayOut<C, E> records(count, values, fromEngine);
      return entry(handle, count, tuples, records.get());
    } else if constexpr (recordAdapterOf(Slot) == RecordAdapter::ArrayIn) {
      // ValueAssignMulti: the engine gets the count unchanged.
      const auto [handle, count, tuples, values] = std::tuple(arguments...);
      EngineStringArrayIn<C, E> records(count, values, toEngine);
      return entry(handle, count, tuples, records.get());
    } else {
      // The adapters are temporaries of this full expression: they live through the call.
      return entry(engineSide(adapt<Slot>(arguments))...);
    }
  }

  // Slots 108 and 109: only the one whose destination is the engine's unit copies.
  template <class D>
  D* copyToEngine(D* dst, std::size_t size, const C* src) {
    if constexpr (kHasConverters) {
      return convertingCopyToEngine<EngineUnit>(dst, size, src, toEngine);
    } else {
      return copyToEngineSide<EngineUnit>(dst, size, src);
    }
  }

  // Slots 110 and 111. Where nothing is converted the matching slot is served by ConvertToVelto
  // through the table of virtual operations, so that an override of one serves both.
  template <class S>
  C* copyFromEngine(C* dst, std::size_t size, const S* src) {
    if constexpr (kHasConverters) {
      return convertingCopyFromEngine<EngineUnit>(dst, size, src, fromEngine);
    } else if constexpr (!std::is_same_v<S, EngineUnit>) {
      throw std::runtime_error(kEngineSideMismatch);
    } else {
      iVeltoT<C>& self = *this;
      return self.ConvertToVelto(dst, size, src);
    }
  }

  [[no_unique_address]] Converter toEngine;
  [[no_unique_address]] Converter fromEngine;
};

}  // namespace veltoifc_2_21
