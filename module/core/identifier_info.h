// What the API object caches about one identifier; the map owns the handles it records.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace rezezez_ado {

struct identifier_info {
  std::int32_t me_handle = 0;     // -1 for a range or root set recorded by the walk
  std::int32_t data_handle = -1;  // -1: none
  std::int32_t me_type = 0;
  std::int32_t velto_type = 0;
  std::int32_t dimension = 0;          // number of values when the data handle was made
  std::int32_t flags = 0;              // 0x10 marks a read-only set
  std::int32_t storage_type = 0;       // 1 double, 2 integer, 3 binary, 4 string
  std::int32_t procedure_handle = -1;  // -1: none
  std::vector<int> procedure_args_types;
};

using identifier_info_map_t = std::unordered_map<std::wstring, identifier_info>;

}  // namespace rezezez_ado
