// The caster of every class the module binds. `Cls.__new__(Cls)` makes an instance whose __init__
// never ran; pybind11's own caster would hand a method fresh raw memory for it, and the method
// would read or write through garbage. This caster refuses such an instance with TypeError first.
// An instance counts as initialised once pybind11 has registered it, which its __init__ and every
// cast from C++ (owned or by reference) do, and which nothing else does.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl_bind.h>

#include <string>
#include <typeinfo>

// Hidden like pybind11's own classes, which it derives from, also where the code is compiled with
// default visibility (the C++ tests).
#ifdef __GNUG__
#define REZEZEZ_ADO_CASTER_VISIBILITY __attribute__((visibility("hidden")))
#else
#define REZEZEZ_ADO_CASTER_VISIBILITY
#endif

namespace rezezez_ado {

template <class T>
class REZEZEZ_ADO_CASTER_VISIBILITY BoundInstanceCaster : public pybind11::detail::type_caster_base<T> {
 public:
  bool load(pybind11::handle source, bool convert) {
    refuse_uninitialised(source);
    return pybind11::detail::type_caster_base<T>::load(source, convert);
  }

 private:
  static void refuse_uninitialised(pybind11::handle source) {
    pybind11::detail::type_info* type = pybind11::detail::get_type_info(typeid(T));
    if (type == nullptr || !source || !PyObject_TypeCheck(source.ptr(), type->type)) return;
    auto* instance = reinterpret_cast<pybind11::detail::instance*>(source.ptr());
    const pybind11::detail::value_and_holder part = instance->get_value_and_holder(type, false);
    if (part.inst == nullptr || part.instance_registered()) return;
    throw pybind11::type_error(std::string(Py_TYPE(source.ptr())->tp_name) +
                               " object is not initialised (made by __new__ without __init__)");
  }
};

}  // namespace rezezez_ado

// Opened as pybind11 opens it, with its visibility.
PYBIND11_NAMESPACE_BEGIN(PYBIND11_NAMESPACE)
PYBIND11_NAMESPACE_BEGIN(detail)

// The classes pybind11 registers beside the bound map and vector: the map's views and the
// iterators of both.
template <>
class type_caster<keys_view> : public rezezez_ado::BoundInstanceCaster<keys_view> {};
template <>
class type_caster<values_view> : public rezezez_ado::BoundInstanceCaster<values_view> {};
template <>
class type_caster<items_view> : public rezezez_ado::BoundInstanceCaster<items_view> {};
template <typename Access, return_value_policy Policy, typename Iterator, typename Sentinel, typename Value,
          typename... Extra>
class type_caster<iterator_state<Access, Policy, Iterator, Sentinel, Value, Extra...>>
    : public rezezez_ado::BoundInstanceCaster<
          iterator_state<Access, Policy, Iterator, Sentinel, Value, Extra...>> {};

PYBIND11_NAMESPACE_END(detail)
PYBIND11_NAMESPACE_END(PYBIND11_NAMESPACE)
