// The object a Python program works with: the engine-facing core plus the methods Python calls.
// Parameter and result types are the ones the bindings expose; pybind11 matches arguments
// against them before any of this code runs.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "module/api/python_value.h"
#include "module/core/identifier_info.h"
#include "module/core/velto_api_base.h"
#include "module/opaque_types.h"
#include "module/transfer/column_mapping.h"
#include "module/transfer/engine_text.h"
#include "veltoifc/interface/engine_records.h"

namespace rezezez_ado {

using EngineValue = veltoifc_2_21::EngineValueT<wchar_t>;

class VeltoAPI : public VeltoAPIBase, public TransferCatalog {
 public:
  using VeltoAPIBase::VeltoAPIBase;

  // What the transfers ask: the identifier map's flags, and the index domain the named identifiers
  // share (through counted handles and handle_error).
  int identifierFlags(const std::wstring& name) override;
  std::vector<std::wstring> getSharedIndexDomain(const std::vector<std::wstring>& names) override;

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
  // Not bound: SetElementNumber without creating, through handle_error; 0 when there is none.
  int get_element_number(int set_handle, const std::wstring& name);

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

  // Not bound: the walk's recursion and the look-ups beside the map. Every engine status goes
  // through handle_error.
  void walk_model_recursive(int node, identifier_info_map_t& map);
  std::wstring get_range_set_name(const std::wstring& name);                    // "" when there is none
  std::vector<int> get_declaration_domain(int handle);                          // new handles, counted
  std::vector<std::wstring> get_handle_names(const std::vector<int>& handles);  // deletes them
  std::vector<std::wstring> get_index_domain_names(int handle);
  std::wstring get_identifier_name(int handle);
  int get_value_card(int handle);
  int get_identifier_flags(int handle);
  int get_identifier_type(int handle);
  int get_identifier_storage(int handle);

  // Model-explorer wrappers: one engine call each.
  int me_open_node(int mode, const std::wstring& name);
  int me_open_root(int root);
  int me_root_count();
  int me_first(int node);
  int me_next(int node);
  int me_node_type(int node);
  std::wstring me_name(int node);
  std::wstring me_relative_name(int node, int relative_to);
  std::wstring me_type_name(int me_type);
  std::wstring me_attribute_name(int attribute);
  std::pair<int, std::vector<int>> me_attributes(int node);

  // Not bound: single-value reads for the value methods.
  std::pair<EngineValue, std::vector<int>> get_next_value(int handle);
  void reset_value_handle(int handle);

  // Not bound: a text the engine writes, read whole (see read_engine_text), its status through
  // handle_error.
  template <class Call>
  std::wstring read_text(int buffer_units, Call&& call) {
    return read_engine_text(buffer_units, std::forward<Call>(call), [this](int status) {
      handle_error(status);
      return true;
    });
  }
};

}  // namespace rezezez_ado
