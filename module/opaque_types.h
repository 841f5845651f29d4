// Containers that cross into Python only as their bound classes: no list or dict converts to
// them implicitly, and they never come back as copies. Every file that casts them includes this.
#pragma once

#include <pybind11/pybind11.h>

#include <vector>

#include "module/core/identifier_info.h"

PYBIND11_MAKE_OPAQUE(std::vector<int>)
PYBIND11_MAKE_OPAQUE(rezezez_ado::identifier_info_map_t)
