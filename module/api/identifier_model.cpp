// The identifier map: the model walk, look-ups with their engine handles, and handle creation.
#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "module/api/velto_api.h"
#include "module/core/embedded_nul.h"
#include "module/core/engine_codes.h"
#include "module/core/error_report.h"
#include "module/core/scoped_identifier_handle.h"
#include "module/core/velto_exception.h"
#include "module/transfer/engine_text.h"
#include "module/transfer/text_conversions.h"

namespace rezezez_ado {
namespace {

constexpr int kNotCompiledCode = 202;

// Root numbers of MeOpenRoot that switch the engine's walk mode instead of opening a root.
constexpr int kWalkModeOn = 48390712;
constexpr int kWalkModeOff = 48390756;

// Model-explorer node types with their own handling in the map.
constexpr std::array kMeDataTypes{1, 10, 11, 12, 20, 30};

// The engine writes one word per argument before the count can be checked: room for far more.
constexpr int kProcedureWordBuffer = 1024;

bool holds_data(int me_type) {
  return std::find(kMeDataTypes.begin(), kMeDataTypes.end(), me_type) != kMeDataTypes.end();
}

bool is_handle(int handle) { return handle != 0 && handle != -1; }

// Handles the engine handed out to us without the object counting them (range sets, procedure
// argument handles). Deleted when the operation ends; a failed deletion is reported, not thrown.
class UncountedHandles {
 public:
  explicit UncountedHandles(VeltoAPIBase& owner) : owner_(owner) {}
  ~UncountedHandles() {
    for (const int handle : handles_) {
      delete_reporting("Error deleting handle: ",
                       [&] { owner_.handle_error(owner_.engine_interface->IdentifierHandleDelete(handle)); });
    }
  }
  UncountedHandles(const UncountedHandles&) = delete;
  UncountedHandles& operator=(const UncountedHandles&) = delete;

  void adopt(int handle) {
    if (is_handle(handle)) handles_.push_back(handle);
  }

 private:
  VeltoAPIBase& owner_;
  std::vector<int> handles_;
};

// Switches walk mode off however the walk ends; that call's status does not matter.
class WalkModeGuard {
 public:
  explicit WalkModeGuard(EngineInterface& engine) : engine_(engine) {}
  ~WalkModeGuard() {
    try {
      int unused = 0;
      engine_.MeOpenRoot(kWalkModeOff, &unused);
    } catch (...) {
      // A missing entry point has already failed the walk itself.
    }
  }
  WalkModeGuard(const WalkModeGuard&) = delete;
  WalkModeGuard& operator=(const WalkModeGuard&) = delete;

 private:
  EngineInterface& engine_;
};

// Deletes a procedure handle that was never counted unless the creation completes.
class PendingProcedure {
 public:
  PendingProcedure(VeltoAPIBase& owner, int handle) : owner_(owner), handle_(handle) {}
  ~PendingProcedure() {
    if (handle_ == -1) return;
    delete_reporting("Error deleting procedure handle: ", [this] {
      owner_.handle_error(owner_.engine_interface->ProcedureHandleDelete(handle_));
    });
  }
  PendingProcedure(const PendingProcedure&) = delete;
  PendingProcedure& operator=(const PendingProcedure&) = delete;

  int release() { return std::exchange(handle_, -1); }

 private:
  VeltoAPIBase& owner_;
  int handle_;
};

std::string decimal(int value) { return std::to_string(value); }

}  // namespace

int VeltoAPI::create_identifier(const std::wstring& name) {
  refuse_embedded_nul("create_identifier", "Identifier name", name);
  return create_identifier_handle(name);
}

std::tuple<int, std::vector<int>> VeltoAPI::create_procedure(const std::wstring& name) {
  refuse_embedded_nul("create_procedure", "Procedure name", name);
  std::vector<int> words(kProcedureWordBuffer, 0);
  int procedure = -1;
  int count = 0;
  handle_error(engine_interface->ProcedureHandleCreate(name.c_str(), &procedure, &count, words.data()));
  PendingProcedure pending(*this, procedure);
  if (count < 0 || count > kMaxIndexPositions) {
    throw ZivozIzException(kModuleErrorCode, "[create_procedure] Procedure " + wstring_to_utf8(name) +
                                                 " has " + decimal(count) + " arguments; at most " +
                                                 decimal(kMaxIndexPositions) + " are supported.");
  }
  for (int j = 0; j < count; ++j) {
    int argument = 0;
    handle_error(engine_interface->ProcedureArgumentHandleCreate(procedure, j, &argument));
    if (argument == 0) continue;
    UncountedHandles argument_handle(*this);
    argument_handle.adopt(argument);
    int type = 0;
    handle_error(engine_interface->AttributeType(argument, &type));
    words[static_cast<std::size_t>(j)] |= static_cast<int>(static_cast<unsigned>(type) << kArgumentTypeShift);
  }
  words.resize(static_cast<std::size_t>(count));
  ++procedure_handle_count;
  return {pending.release(), std::move(words)};
}

identifier_info& VeltoAPI::get_identifier_info(const std::wstring& name, bool create) {
  // The methods that look names up refuse such a name first, under their own name.
  refuse_embedded_nul("get_identifier_info", "Identifier name", name);
  const auto found = identifier_info_map.find(name);
  if (found == identifier_info_map.end()) {
    throw ZivozIzException(kModuleErrorCode,
                           "[get_identifier_info] Identifier not found: " + wstring_to_utf8(name));
  }
  identifier_info& info = found->second;
  if (!create || info.data_handle != -1 || info.procedure_handle != -1) return info;

  if (holds_data(info.me_type)) {
    // Each field is kept as soon as it is known: a later failure leaves the earlier ones set.
    info.data_handle = create_identifier(name);
    info.dimension = get_value_card(info.data_handle);
    info.flags = get_identifier_flags(info.data_handle);
    info.velto_type = get_identifier_type(info.data_handle);
    info.storage_type = get_identifier_storage(info.data_handle);
  } else if (info.me_type == kMeIndex) {
    // An index reads and writes through the set it ranges over.
    const std::wstring range = get_range_set_name(name);
    if (!range.empty()) info.data_handle = create_identifier_handle(range);
  } else if (info.me_type == kMeProcedure) {
    auto [procedure, words] = create_procedure(name);
    info.procedure_handle = procedure;
    info.procedure_args_types = std::move(words);
  }
  return info;
}

void VeltoAPI::clear_identifier_info_map() {
  for (auto& [name, info] : identifier_info_map) release_record_handles(info);
  identifier_info_map.clear();
}

std::vector<std::wstring> VeltoAPI::get_exposed_identifiers(const std::wstring& set_name) {
  refuse_embedded_nul("get_exposed_identifiers", "Set name", set_name);
  ScopedIdentifierHandle set(*this, set_name);
  const int count = get_value_card(set.handle);
  std::vector<std::wstring> names;
  names.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int ordinal = 1; ordinal <= count; ++ordinal) {
    names.push_back(read_text(kElementNameBufferUnits, [&](EngineString& text) {
      return engine_interface->SetOrdinalToName(set.handle, ordinal, &text);
    }));
  }
  // The ordinary path deletes through the status check, so a refused deletion is raised.
  delete_identifier_handle(std::exchange(set.handle, -1));
  return names;
}

std::wstring VeltoAPI::get_range_set_name(const std::wstring& name) {
  const ScopedIdentifierHandle identifier(*this, name);
  UncountedHandles range_handles(*this);
  // A failed type query reads as "no range set".
  int type = 0;
  engine_interface->AttributeType(identifier.handle, &type);

  int range = -1;
  if (type == kElementValuedType) {
    int handle = -1;
    if (engine_interface->AttributeElementRange(identifier.handle, &handle) == 1) {
      range_handles.adopt(handle);
      range = handle;
    }
  } else if (type == kIndexType) {
    std::array<int, kMaxIndexPositions> domain{};
    if (engine_interface->AttributeRootDomain(identifier.handle, domain.data()) == 1) {
      for (const int handle : domain) range_handles.adopt(handle);
      range = domain[0];
    }
  }
  if (!is_handle(range)) return {};
  return read_text(kElementNameBufferUnits,
                   [&](EngineString& text) { return engine_interface->AttributeName(range, &text); });
}

std::vector<int> VeltoAPI::get_declaration_domain(int handle) {
  const int dimension = get_identifier_cardinality(handle);
  if (dimension <= 0) return {};
  // Room for every index the engine may have, whatever dimension it reported.
  std::vector<int> domain(static_cast<std::size_t>(std::max(dimension, kMaxIndexPositions)), 0);
  handle_error(engine_interface->AttributeDeclarationDomain(handle, domain.data()));
  domain.resize(static_cast<std::size_t>(dimension));
  data_handle_count += dimension;
  return domain;
}

std::vector<std::wstring> VeltoAPI::get_handle_names(const std::vector<int>& handles) {
  std::vector<std::wstring> names;
  names.reserve(handles.size());
  try {
    for (const int handle : handles) names.push_back(get_identifier_name(handle));
  } catch (...) {
    for (const int handle : handles) {
      try {
        delete_identifier_handle(handle);
      } catch (const std::exception& e) {
        report_on_stderr("Error deleting handle: ", e.what());
      }
    }
    throw;
  }
  // Every handle is deleted; the first refusal is raised once all were tried.
  std::exception_ptr first_failure;
  for (const int handle : handles) {
    try {
      delete_identifier_handle(handle);
    } catch (...) {
      if (!first_failure) first_failure = std::current_exception();
    }
  }
  if (first_failure) std::rethrow_exception(first_failure);
  return names;
}

std::vector<std::wstring> VeltoAPI::get_index_domain_names(int handle) {
  return get_handle_names(get_declaration_domain(handle));
}

void VeltoAPI::walk_model(int root, const std::wstring& set_name) {
  refuse_embedded_nul("walk_model", "Set name", set_name);
  const std::vector<std::wstring> names = get_exposed_identifiers(set_name);
  for (const std::wstring& name : names) {
    // A reset record's handles go with it, so that nothing is left counted and unreachable.
    identifier_info& info = identifier_info_map[name];
    release_record_handles(info);
    info = identifier_info{};
  }

  int unused = 0;
  handle_error(engine_interface->MeOpenRoot(kWalkModeOn, &unused));
  const WalkModeGuard walk_mode(*engine_interface);

  if (root == 0) root = me_open_root(0);
  walk_model_recursive(root, identifier_info_map);
  const int count = me_root_count();
  for (int i = 1; i < count; ++i) walk_model_recursive(me_open_root(i), identifier_info_map);
}

void VeltoAPI::walk_model_recursive(int node, identifier_info_map_t& map) {
  if (node == 0) return;
  const std::wstring name = me_relative_name(node, 0);
  identifier_info& entry = map[name];
  entry.me_handle = node;

  try {
    entry.me_type = me_node_type(node);
    if (entry.me_type == kMeIndex || entry.me_type == kMeElementParameter) {
      const std::wstring range = get_range_set_name(name);
      if (!range.empty() && !map.contains(range)) {
        identifier_info range_entry;
        range_entry.me_handle = -1;
        range_entry.me_type = 1;
        map.emplace(range, std::move(range_entry));
      }
    }
    if (entry.me_type == kMeProcedure) return;
  } catch (const VeltoException& e) {
    // An uncompiled identifier is still part of the tree; its children are walked.
    if (e.code() != kNotCompiledCode) throw;
  } catch (const std::exception& e) {
    report_on_stderr("Error in walk_model_recursive: ", e.what());
  }

  std::unordered_set<int> seen;
  for (int child = me_first(node); child != 0; child = me_next(child)) {
    if (!seen.insert(child).second) {
      throw VeltoException(kModuleErrorCode,
                           "[walk_model] Cycle detected in model tree: identifier '" +
                               wstring_to_utf8(me_relative_name(child, 0)) +
                               "' appears more than once in the same section (ME handle " + decimal(child) +
                               "). This is caused by duplicate identifier names in the VELTO model. Please "
                               "rename or remove the duplicate declaration.");
    }
    walk_model_recursive(child, map);
  }
}

}  // namespace rezezez_ado
