// Writes the rows of an Arrow table into engine identifiers: index columns give each row's tuple,
// every other column a value of its identifier, sent in batches through one handler per column.
#pragma once

#include <arrow/table.h>

#include <memory>
#include <string>
#include <vector>

#include "module/transfer/column_mapping.h"

namespace rezezez_ado {

// Every column of `table`; `identifierNames` holds the identifier of each column in column order
// (the caller's mapping applied). Everything that can be seen wrong before data change, two columns
// for one identifier among it, is raised before any identifier is emptied; value identifiers are
// then emptied unless options.update. Failures throw ZivozIzException 100 with the identifier,
// column, row or value at fault.
void copyDataframeToVelto(TransferCatalog& catalog, const std::shared_ptr<arrow::Table>& table,
                          const std::vector<std::wstring>& identifierNames, const TransferOptions& options);

}  // namespace rezezez_ado
