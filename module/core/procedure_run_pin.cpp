/*
 * Counts the runs of each procedure handle in the owner's procedures_in_use map. Construction adds
 * one. Destruction takes one away and, at zero, erases the entry and carries out any deletion
 * asked for meanwhile.
 */
#include "module/core/procedure_run_pin.h"

#include "module/core/error_report.h"
#include "module/core/velto_api_base.h"

namespace rezezez_ado {

ProcedureRunPin::ProcedureRunPin(VeltoAPIBase& owner, int handle) : owner_(owner), handle_(handle) {
  ++owner_.procedures_in_use[handle_].runs;
}

ProcedureRunPin::~ProcedureRunPin() {
  const auto in_use = owner_.procedures_in_use.find(handle_);
  if (--in_use->second.runs > 0) return;
  const bool deletion_asked = in_use->second.deletion_asked;
  // The entry is erased before the deletion, so delete_procedure_handle finds no entry and deletes
  // the handle instead of deferring again.
  owner_.procedures_in_use.erase(in_use);
  if (deletion_asked) {
    delete_reporting("Error deleting procedure handle: ",
                     [this] { owner_.delete_procedure_handle(handle_); });
  }
}

}  // namespace rezezez_ado
