// Reads identifiers that share an index domain into a new Arrow table: one column per index of
// the domain and one per identifier, one row per tuple at which any of them has a value, in
// ascending tuple order.
#pragma once

#include <arrow/table.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module/transfer/column_mapping.h"

namespace rezezez_ado {

// Where a caller finds what it asked for in the table.
struct TableLayout {
  std::vector<int> indexColumns;     // per index of the domain, in domain order
  std::vector<int> valueColumns;     // the identifiers' columns, in the caller's order
  std::vector<int> identifierTypes;  // per column
};

// The column an identifier of integer storage gets: int32, which refuses values beyond 32 bits,
// or float64, which holds every 64-bit value as its nearest double.
enum class IntegerColumns { Int32, Double };

// The identifiers `names`, with the missing index names of their domain put in front (in domain
// order). A read failure or a value a column cannot take throws ZivozIzException 100; `layout`,
// when given, receives the columns' roles.
std::shared_ptr<arrow::Table> copyVeltoToDataframe(TransferCatalog& catalog,
                                                   const std::vector<std::wstring>& names,
                                                   const TransferOptions& options,
                                                   TableLayout* layout = nullptr,
                                                   IntegerColumns integers = IntegerColumns::Int32);

}  // namespace rezezez_ado
