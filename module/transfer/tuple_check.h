// The one check every method runs before it hands a Python tuple to the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "module/core/engine_codes.h"

namespace rezezez_ado {

// Throws ZivozIzException 100 "[<method>] Tuple of <n> elements does not match identifier
// '<name>' with <d> indices" unless `tuple_size` equals `sliced_dimension` (and so is at most 32).
void check_tuple_size(std::string_view method, std::size_t tuple_size, const std::wstring& name,
                      std::int64_t sliced_dimension);

}  // namespace rezezez_ado
