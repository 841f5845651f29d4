// Attributes of model nodes, identifier data versions and emptying, and procedure runs.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "module/api/released_interpreter_lock.h"
#include "module/api/velto_api.h"
#include "module/core/embedded_nul.h"
#include "module/core/engine_codes.h"
#include "module/core/procedure_run_pin.h"
#include "module/core/velto_exception.h"
#include "module/transfer/engine_text.h"
#include "module/transfer/text_conversions.h"

namespace py = pybind11;

namespace rezezez_ado {
namespace {

// One procedure parameter, decoded from its argument word.
struct Parameter {
  int storage;
  int flags;
  int type;

  static Parameter of(int word) {
    return {word & kArgumentStorageMask, word & kArgumentFlagsMask,
            static_cast<int>(static_cast<std::uint32_t>(word) >> kArgumentTypeShift)};
  }
  bool optional() const { return flags >= kOptionalArgumentFlag; }
  bool element_valued() const { return storage == kStorageInteger && type == kElementValuedType; }

  // Subclasses count: a bool is an int here.
  bool accepts(py::handle value) const {
    if (py::isinstance<py::float_>(value)) return storage == kStorageDouble;
    if (py::isinstance<py::int_>(value)) return storage == kStorageInteger;
    if (py::isinstance<py::str>(value)) return storage == kStorageString || element_valued();
    return false;
  }

  std::string_view expected() const {
    switch (storage) {
      case kStorageDouble:
        return "Double";
      case kStorageInteger:
        return element_valued() ? "Element (integer element number or string)" : "Int";
      case kStorageString:
        return "String";
      default:
        return "Unknown";
    }
  }
};

std::string type_name_of(py::handle value) {
  return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

// The arrays one run hands to the engine. Sized to the parameter count and zero-filled, so an
// optional parameter left out at the end goes as type word 0 and value 0. The texts are
// reserved up front: the values point into them, so they must never move.
class RunArguments {
 public:
  explicit RunArguments(std::size_t parameters) : types_(parameters, 0), values_(parameters) {
    texts_.reserve(parameters);
  }

  void set_text(std::size_t position, int flags, std::wstring text) {
    // The engine reads a text up to its NUL; "" goes as that NUL alone.
    if (text.empty() || text.back() != L'\0') text.push_back(L'\0');
    std::wstring& stored = texts_.emplace_back(std::move(text));
    values_[position].string = EngineString{static_cast<std::int32_t>(stored.size()), stored.data()};
    types_[position] = flags | kStorageString;
  }
  void set_integer(std::size_t position, int flags, int value) {
    values_[position].integer = value;  // sign-extended: -1 stays -1 in the 64-bit slot
    types_[position] = flags | kStorageInteger;
  }
  void set_double(std::size_t position, int flags, double value) {
    values_[position].real = value;
    types_[position] = flags | kStorageDouble;
  }

  int* types() { return types_.data(); }
  EngineValue* values() { return values_.data(); }

 private:
  std::vector<int> types_;
  std::vector<EngineValue> values_;
  std::vector<std::wstring> texts_;
};

}  // namespace

void VeltoAPI::add_attribute(int node, const std::wstring& value, int attribute) {
  refuse_embedded_nul("add_attribute", "Text for attribute " + std::to_string(attribute), value);
  handle_error(engine_interface->MeSetAttribute(node, attribute, value.c_str()));
}

std::wstring VeltoAPI::get_attribute(int node, int attribute) {
  return read_text(kAttributeBufferUnits, [&](EngineString& text) {
    return engine_interface->MeGetAttribute(node, attribute, &text);
  });
}

int VeltoAPI::data_version(const std::wstring& name) {
  refuse_embedded_nul("data_version", "Identifier name", name);
  const int handle = get_identifier_info(name, true).data_handle;
  int version = 0;
  handle_error(engine_interface->IdentifierDataVersion(handle, &version));
  return version;
}

void VeltoAPI::identifier_empty(int handle) { handle_error(engine_interface->IdentifierEmpty(handle)); }

int VeltoAPI::get_identifier_cardinality(int handle) {
  int dimension = 0;
  int sliced_dimension = 0;
  handle_error(engine_interface->AttributeDimension(handle, &dimension, &sliced_dimension));
  return dimension;
}

int VeltoAPI::run_procedure(const std::wstring& name, py::kwargs arguments) {
  refuse_embedded_nul("run_procedure", "Procedure name", name);
  // Copied out of the map: while the lock is released another thread may change the map. The
  // pin, taken before anything else can run, keeps the handle alive until this run ends.
  std::vector<Parameter> parameters;
  int procedure = -1;
  {
    const identifier_info& info = get_identifier_info(name, true);
    procedure = info.procedure_handle;
    parameters.reserve(info.procedure_args_types.size());
    for (const int word : info.procedure_args_types) parameters.push_back(Parameter::of(word));
  }
  const ProcedureRunPin pin(*this, procedure);

  const std::size_t given = arguments.size();
  const auto required = static_cast<std::size_t>(
      std::count_if(parameters.begin(), parameters.end(), [](const Parameter& p) { return !p.optional(); }));
  if (given < required) {
    throw VeltoException(kModuleErrorCode, "[run_procedure] Not enough arguments provided for procedure " +
                                               wstring_to_utf8(name) + ". Expected at least " +
                                               std::to_string(required) + " arguments.");
  }
  if (given > parameters.size()) {
    throw VeltoException(kModuleErrorCode, "[run_procedure] Too many arguments provided for procedure " +
                                               wstring_to_utf8(name) + ". Expected at most " +
                                               std::to_string(parameters.size()) + " arguments.");
  }

  // Keyword names play no part: the value at position i goes to parameter i.
  std::size_t position = 0;
  for (const auto& [keyword, value] : arguments) {
    const Parameter& parameter = parameters[position];
    if (!parameter.accepts(value)) {
      std::string message = "[run_procedure] Invalid argument type for procedure " + wstring_to_utf8(name);
      message += " at pos " + std::to_string(position + 1) + ". Expected type: ";
      message += std::string(parameter.expected()) + " but got " + type_name_of(value);
      throw ZivozIzException(kModuleErrorCode, std::move(message));
    }
    ++position;
  }

  RunArguments run(parameters.size());
  position = 0;
  for (const auto& [keyword, value] : arguments) {
    const int flags = parameters[position].flags;
    if (py::isinstance<py::str>(value)) {
      raise_if_unencodable(value);
      std::wstring text = value.cast<std::wstring>();
      refuse_embedded_nul(
          "run_procedure",
          "Text argument for procedure " + wstring_to_utf8(name) + " at pos " + std::to_string(position + 1),
          text);
      run.set_text(position, flags, std::move(text));
    } else if (py::isinstance<py::int_>(value)) {
      run.set_integer(position, flags, value.cast<int>());  // beyond 32 bits: pybind11's cast error
    } else {
      run.set_double(position, flags, value.cast<double>());
    }
    ++position;
  }

  const EngineInterfacePtr engine = engine_interface;
  int result = 0;
  int status = 0;
  {
    // Other Python threads run while the engine works; the lock is back before anything else,
    // also when the interface refuses the arguments by throwing. A run that ends while the
    // interpreter finalises never comes back (see ReleasedInterpreterLock).
    const ReleasedInterpreterLock unlocked;
    status = engine->ProcedureRun(procedure, static_cast<int>(given), run.types(), run.values(), &result);
  }
  handle_error(status);
  return result;
}

std::pair<EngineValue, std::vector<int>> VeltoAPI::get_next_value(int handle) {
  std::pair<EngineValue, std::vector<int>> next{EngineValue{}, std::vector<int>(kMaxIndexPositions, 0)};
  handle_error(engine_interface->ValueNext(handle, next.second.data(), &next.first));
  return next;
}

void VeltoAPI::reset_value_handle(int handle) { handle_error(engine_interface->ValueResetHandle(handle)); }

}  // namespace rezezez_ado
