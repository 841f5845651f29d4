// What the Python side of every transfer reads once per call: the option dictionary, the caller's
// "mapping", and tables crossing between pyarrow and Arrow C++.
#pragma once

#include <arrow/table.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "module/transfer/column_mapping.h"

namespace rezezez_ado {

// "extendType", "validationType", "update" and "writeDefaults", each when present. A value of the
// wrong Python type fails with the binding layer's cast error.
TransferOptions read_transfer_options(const pybind11::dict& options);

// The value of "mapping" as a dict (another object goes through the dict constructor), or a new
// empty dict.
pybind11::dict mapping_dictionary(const pybind11::dict& options);

// The identifier each name stands for: the mapping's value (a str, bytes or bytearray in UTF-8)
// when the name is a key, else the name itself.
std::vector<std::wstring> mapped_names(const pybind11::dict& mapping, const std::vector<std::wstring>& names);

// The table behind a pyarrow.Table; any other object raises TypeError
// "[<method>] Expected a pyarrow.Table, got <type>".
std::shared_ptr<arrow::Table> unwrap_table(const pybind11::handle& table, std::string_view method);
// A new pyarrow.Table over `table`.
pybind11::object wrap_table(const std::shared_ptr<arrow::Table>& table);

// The column names of `table`, UTF-8 to wide, in column order.
std::vector<std::wstring> column_names(const arrow::Table& table);

// Whether `object` is a datetime.datetime. The class is imported once and kept for the process's
// life; interpreter failures propagate.
bool is_datetime(const pybind11::handle& object);

}  // namespace rezezez_ado
