// Keeps a procedure handle alive while a run uses it.
#pragma once

namespace rezezez_ado {

class VeltoAPIBase;

// Taken before the interpreter lock is released for a run and let go once it is back, so that
// every change to the owner's bookkeeping happens under the lock. A deletion asked for meanwhile
// (the map cleared, a record reset by a walk) is carried out when the last run using the handle
// lets go; a refused deletion is reported on standard error and leaves the handle counted. The
// owner outlives the pin: the running call holds a reference to its Python object.
class ProcedureRunPin {
 public:
  ProcedureRunPin(VeltoAPIBase& owner, int handle);
  ~ProcedureRunPin();

  ProcedureRunPin(const ProcedureRunPin&) = delete;
  ProcedureRunPin& operator=(const ProcedureRunPin&) = delete;

 private:
  VeltoAPIBase& owner_;
  int handle_;
};

}  // namespace rezezez_ado
