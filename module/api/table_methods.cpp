// The pyarrow table methods: options and mapping read once, then the transfers.
#include <arrow/table.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "module/api/transfer_options.h"
#include "module/api/velto_api.h"
#include "module/core/embedded_nul.h"
#include "module/core/velto_exception.h"
#include "module/transfer/engine_to_table.h"
#include "module/transfer/table_to_engine.h"
#include "module/transfer/text_conversions.h"

namespace py = pybind11;

namespace rezezez_ado {
namespace {

// Options first, so that a value of the wrong type fails before the table is looked at; then the
// identifier of each column, the mapping applied once.
struct TableArguments {
  // Read before anything else, so a wrongly typed option fails before the table or mapping is
  // touched.
  TransferOptions options;
  std::shared_ptr<arrow::Table> table;
  // One entry per table column, in column order: the mapping's value where the column name is a
  // key, else the column name itself.
  std::vector<std::wstring> identifierNames;
};

// `method` only labels error messages. The order is options, mapping, table, names, then the NUL
// check, and each step can throw before any engine call.
TableArguments read_table_arguments(const py::handle& table, const py::dict& options,
                                    std::string_view method) {
  TableArguments arguments;
  arguments.options = read_transfer_options(options);
  const py::dict mapping = mapping_dictionary(options);
  arguments.table = unwrap_table(table, method);
  arguments.identifierNames = mapped_names(mapping, column_names(*arguments.table));
  // A mapped identifier holding a NUL is refused here, before any transfer begins.
  refuse_embedded_nuls(method, "Identifier name of column", arguments.identifierNames);
  return arguments;
}

}  // namespace

// The second argument is ignored, and default TransferOptions are used, so writeDefaults keeps its
// default.
py::object VeltoAPI::get_values_dataframe_arrow(const std::wstring& name, const std::vector<std::wstring>&) {
  refuse_embedded_nul("get_values_dataframe_arrow", "Identifier name", name);
  return wrap_table(copyVeltoToDataframe(*this, {name}, TransferOptions{}));
}

py::object VeltoAPI::get_multi_values_dataframe_arrow(const std::vector<std::wstring>& names,
                                                      const std::vector<std::wstring>& unused,
                                                      bool write_defaults) {
  refuse_embedded_nuls("get_multi_values_dataframe_arrow", "Identifier name at position", names);
  // No names gives None, not an empty table.
  if (names.empty()) return py::none();
  // One identifier has a value in every row it gives: the flag would change nothing.
  if (names.size() == 1) return get_values_dataframe_arrow(names.front(), unused);
  TransferOptions options;
  // Only this option is set; the rest keep their TransferOptions defaults.
  options.writeDefaults = write_defaults;
  return wrap_table(copyVeltoToDataframe(*this, names, options));
}

void VeltoAPI::add_values_dataframe_arrow(const std::wstring& name, py::object table, py::dict options) {
  refuse_embedded_nul("add_values_dataframe_arrow", "Identifier name", name);
  const TableArguments arguments = read_table_arguments(table, options, "add_values_dataframe_arrow");
  const std::vector<std::wstring>& identifiers = arguments.identifierNames;
  // `name` is compared against the mapped identifiers, not the raw column names. For example, if
  // column "a" is mapped to "x", then name must be "x".
  if (std::find(identifiers.begin(), identifiers.end(), name) == identifiers.end()) {
    throw ZivozIzException(kModuleErrorCode, "[add_values_dataframe_arrow] Identifier " +
                                                 wstring_to_utf8(name) + " not present in dataframe");
  }
  // Every column's identifier is passed, not just `name`, so `name` only has to be present for the
  // call to go ahead.
  copyDataframeToVelto(*this, arguments.table, identifiers, arguments.options);
}

// Every column goes to the identifier it maps to, and no name is required to be present.
void VeltoAPI::multi_add_values_dataframe_arrow(py::object table, py::dict options) {
  const TableArguments arguments = read_table_arguments(table, options, "multi_add_values_dataframe_arrow");
  copyDataframeToVelto(*this, arguments.table, arguments.identifierNames, arguments.options);
}

}  // namespace rezezez_ado
