// The object a Python program works with: the engine-facing core plus the methods Python calls.
// Parameter and result types are the ones the bindings expose; pybind11 matches arguments
// against them before any of this code runs.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "module/core/identifier_info.h"
#include "module/core/velto_api_base.h"
#include "module/opaque_types.h"

namespace rezezez_ado {

// A single value as Python passes or receives it: str, float, int or any other object.
using PythonValue = std::variant<std::wstring, double, int, pybind11::object>;

class VeltoAPI : public VeltoAPIBase {
 public:
  using VeltoAPIBase::VeltoAPIBase;

  // Attributes and procedures.
  void add_attribute(int node, const std::wstring& value, int attribute);
  std::wstring get_attribute(int node, int attribute);
  std::tuple<int, std::vector<int>> create_procedure(const std::wstring& name);
  int run_procedure(const std::wstring& name, pybind11::kwargs arguments);
  int create_identifier(const std::wstring& name);
  int data_version(const std::wstring& name);

  // Single values and set contents.
  PythonValue get_value(const std::wstring& name, const std::vector<int>& tuple);
  void add_value(const std::wstring& name, const std::vector<int>& tuple, PythonValue value,
                 pybind11::dict options);
  pybind11::list get_set_values(const std::wstring& set_name);
  std::vector<int> add_set_values(const std::wstring& set_name, const std::vector<std::wstring>& labels);

  // Dictionaries and tables.
  pybind11::dict get_values(const std::wstring& name);
  pybind11::object get_values_dataframe_arrow(const std::wstring& name,
                                              const std::vector<std::wstring>& unused);
  pybind11::object get_multi_values_dataframe_arrow(const std::vector<std::wstring>& names,
                                                    const std::vector<std::wstring>& unused,
                                                    bool write_defaults);
  void add_values_dataframe_arrow(const std::wstring& name, pybind11::object table, pybind11::dict options);
  void multi_add_values_dataframe_arrow(pybind11::object table, pybind11::dict options);
  void add_values(const std::wstring& name, pybind11::dict values, pybind11::dict options);

  // Identifiers and the model walk.
  void identifier_empty(int handle);
  int get_identifier_cardinality(int handle);
  std::vector<std::wstring> get_exposed_identifiers(const std::wstring& set_name);
  void walk_model(int root, const std::wstring& set_name);
  // A reference into the map; Python receives a copy.
  identifier_info& get_identifier_info(const std::wstring& name, bool create);
  void clear_identifier_info_map();
};

}  // namespace rezezez_ado
