// How the module's bound classes cross into Python: as those classes only, and never while
// uninitialised (see BoundInstanceCaster). The containers are opaque: no list or dict converts to
// them implicitly, and they never come back as copies. Every file that casts one includes this.
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "module/bound_instance_caster.h"
#include "module/core/identifier_info.h"

namespace rezezez_ado {
class VeltoAPI;
}  // namespace rezezez_ado

// Opened as pybind11 opens it, with its visibility.
PYBIND11_NAMESPACE_BEGIN(PYBIND11_NAMESPACE)
PYBIND11_NAMESPACE_BEGIN(detail)

template <>
class type_caster<std::vector<int>> : public rezezez_ado::BoundInstanceCaster<std::vector<int>> {};
template <>
class type_caster<rezezez_ado::identifier_info_map_t>
    : public rezezez_ado::BoundInstanceCaster<rezezez_ado::identifier_info_map_t> {};
template <>
class type_caster<rezezez_ado::identifier_info>
    : public rezezez_ado::BoundInstanceCaster<rezezez_ado::identifier_info> {};
template <>
class type_caster<rezezez_ado::VeltoAPI> : public rezezez_ado::BoundInstanceCaster<rezezez_ado::VeltoAPI> {};

PYBIND11_NAMESPACE_END(detail)
PYBIND11_NAMESPACE_END(PYBIND11_NAMESPACE)
