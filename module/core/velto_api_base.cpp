#include "module/core/velto_api_base.h"

#include <algorithm>
#include <array>
#include <string>

#include "module/core/embedded_nul.h"
#include "module/core/error_report.h"
#include "module/core/velto_exception.h"
#include "veltoifc/interface/interface_factory.h"

namespace rezezez_ado {
namespace {

constexpr std::size_t kErrorBufferUnits = 256;
constexpr std::size_t kErrorTextUnits = kErrorBufferUnits - 1;

// std::to_string writes plain decimal digits whatever the locale; they widen unit by unit.
std::wstring wide_decimal(int value) {
  const std::string digits = std::to_string(value);
  return std::wstring(digits.begin(), digits.end());
}

}  // namespace

VeltoAPIBase::VeltoAPIBase(const std::string& engine_directory, const std::wstring& project,
                           bool extended_handle_flags)
    : identifier_info_map(8), extended_handle_flags(extended_handle_flags) {
  identifier_info_map.max_load_factor(1.0f);
  // Refused before the engine is looked for; the project only when it would be opened.
  refuse_embedded_nul("VeltoAPI", "Engine directory", engine_directory);
  if (!engine_directory.empty()) refuse_embedded_nul("VeltoAPI", "Project path", project);
  engine_interface = veltoifc_2_21::createInterfaceW(true, engine_directory.c_str());
  // Checked before the slot is touched: an object without an engine must not empty it.
  if (!engine_interface) throw ZivozIzException(kModuleErrorCode, "[VeltoAPI] Engine library not found");
  set_shared_engine_interface(EngineInterfacePtr(engine_interface));
  if (engine_directory.empty()) {
    // The engine's current project, if any, stays in use; `project` is not looked at.
    no_project_opened = true;
    return;
  }
  open_project(project);
}

VeltoAPIBase::~VeltoAPIBase() {
  try {
    for (auto& [name, info] : identifier_info_map) release_record_handles(info);
    if (!no_project_opened) {
      close_project();
      engine_interface.reset();
    }
  } catch (...) {
    // The interface itself failed (e.g. a missing entry point): going on would only fail again.
    report_on_stderr("Error deleting handles");
  }
  if (data_handle_count != 0) {
    report_on_stderr("Warning: " + std::to_string(data_handle_count), " data handles were not deleted");
  }
  if (procedure_handle_count != 0) {
    report_on_stderr("Warning: " + std::to_string(procedure_handle_count),
                     " procedure handles were not deleted");
  }
}

void VeltoAPIBase::handle_error(int status) {
  if (status == 1) return;
  std::array<wchar_t, kErrorBufferUnits> buffer{};
  int code = 0;
  if (engine_interface->APILastError(&code, buffer.data(), static_cast<int>(buffer.size())) != 1) {
    throw ZivozIzException(kModuleErrorCode, "[handle_error] Could not get error message");
  }
  // The text ends at its first NUL, and never runs past the buffer's last unit.
  const auto text_end = std::find(buffer.begin(), buffer.begin() + kErrorTextUnits, L'\0');
  std::wstring message = L"Error code: " + wide_decimal(code) + L", message: ";
  message.append(buffer.begin(), text_end);
  throw VeltoException(code, message);
}

int VeltoAPIBase::create_identifier_handle(const std::wstring& name) {
  int handle = 0;
  handle_error(
      engine_interface->IdentifierHandleCreate(name.c_str(), nullptr, nullptr, handle_flags(), &handle));
  ++data_handle_count;
  return handle;
}

void VeltoAPIBase::open_project(const std::wstring& project) {
  handle_error(engine_interface->ProjectOpen(project.c_str(), &project_handle));
}

void VeltoAPIBase::close_project() {
  const int status = engine_interface->ProjectClose(project_handle, 0);
  try {
    handle_error(status);
  } catch (const std::exception&) {
    report_on_stderr("Could not close velto project properly");
  }
  project_handle = 0;
}

void VeltoAPIBase::delete_identifier_handle(int handle) {
  handle_error(engine_interface->IdentifierHandleDelete(handle));
  --data_handle_count;
}

void VeltoAPIBase::delete_procedure_handle(int handle) {
  const auto in_use = procedures_in_use.find(handle);
  if (in_use != procedures_in_use.end()) {
    in_use->second.deletion_asked = true;
    return;
  }
  handle_error(engine_interface->ProcedureHandleDelete(handle));
  --procedure_handle_count;
}

void VeltoAPIBase::release_record_handles(identifier_info& info) {
  if (info.data_handle != -1) {
    try {
      delete_identifier_handle(info.data_handle);
    } catch (const VeltoException& e) {
      report_on_stderr("Error deleting handle: ", e.what());
    }
    info.data_handle = -1;
  }
  if (info.procedure_handle != -1) {
    try {
      delete_procedure_handle(info.procedure_handle);
    } catch (const VeltoException& e) {
      report_on_stderr("Error deleting procedure handle: ", e.what());
    }
    info.procedure_handle = -1;
  }
}

}  // namespace rezezez_ado
