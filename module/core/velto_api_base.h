// The engine-facing core of the API object: interface, project, cached identifiers and the
// bookkeeping of the handles it made. The Python-facing methods live in VeltoAPI.
#pragma once

#include <string>
#include <unordered_map>

#include "module/core/engine_slot.h"
#include "module/core/identifier_info.h"

namespace rezezez_ado {

inline constexpr int kExtendedHandleFlags = 8264;  // 0x2048
inline constexpr int kPlainHandleFlags = 72;       // 0x48

class VeltoAPIBase {
 public:
  // Obtains the interface (loaded modules first, then `engine_directory`), stores it in the
  // process-wide slot and, unless `engine_directory` is empty, opens `project`. Throws
  // ZivozIzException 100 "[VeltoAPI] Engine library not found", leaving the slot untouched, when
  // no 3.14 engine is found.
  VeltoAPIBase(const std::string& engine_directory, const std::wstring& project, bool extended_handle_flags);
  // Deletes the handles the map records and closes the project; reports failures on standard
  // error and never throws.
  ~VeltoAPIBase();

  VeltoAPIBase(const VeltoAPIBase&) = delete;
  VeltoAPIBase& operator=(const VeltoAPIBase&) = delete;

  // Returns when `status` is 1; otherwise throws VeltoException with the engine's last error
  // ("Error code: <code>, message: <text>"), or ZivozIzException 100 when that cannot be fetched.
  void handle_error(int status);

  // Creates an identifier handle for `name` with no domain, no slicing and handle_flags(),
  // through handle_error, and counts it.
  int create_identifier_handle(const std::wstring& name);

  void open_project(const std::wstring& project);
  void close_project();
  void delete_identifier_handle(int handle);
  // While a run uses the handle (see ProcedureRunPin), the deletion waits for the last such run
  // to end, and the handle stays counted until then.
  void delete_procedure_handle(int handle);
  // Deletes the handles `info` records and lets go of them. A refused deletion is reported on
  // standard error and leaves the handle counted; any other failure passes on.
  void release_record_handles(identifier_info& info);

  // The flags with which this object creates identifier handles.
  int handle_flags() const noexcept {
    return extended_handle_flags ? kExtendedHandleFlags : kPlainHandleFlags;
  }

  EngineInterfacePtr engine_interface;
  int project_handle = 0;
  identifier_info_map_t identifier_info_map;
  int data_handle_count = 0;
  int procedure_handle_count = 0;
  // Procedure handles that runs are using: how many runs, and whether a deletion waits for them.
  struct ProcedureInUse {
    int runs = 0;
    bool deletion_asked = false;
  };
  std::unordered_map<int, ProcedureInUse> procedures_in_use;
  bool extended_handle_flags = false;
  bool no_project_opened = false;
};

}  // namespace rezezez_ado
