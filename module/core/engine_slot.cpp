#include "module/core/engine_slot.h"

#include <mutex>
#include <utility>

#include "module/core/velto_exception.h"
#include "veltoifc/interface/interface_factory.h"

namespace rezezez_ado {
namespace {

// Constant-initialised, so it is empty before any other static object can ask for it.
EngineInterfacePtr shared_engine_interface;
std::once_flag shared_engine_interface_filled;

}  // namespace

EngineInterfacePtr& get_engine_interface() {
  if (!shared_engine_interface) {
    // Only the first caller looks for an engine; an empty result is kept, not retried.
    std::call_once(shared_engine_interface_filled,
                   [] { shared_engine_interface = veltoifc_2_21::createInterfaceW(true, ""); });
  }
  return shared_engine_interface;
}

EngineInterface& checked_engine_interface() {
  const EngineInterfacePtr& engine = get_engine_interface();
  if (!engine) throw ZivozIzException(kModuleErrorCode, "[VeltoAPI] Engine library not found");
  return *engine;
}

void set_shared_engine_interface(EngineInterfacePtr&& engine) { shared_engine_interface = std::move(engine); }

void reset_shared_engine_interface(const std::string& engine_directory) {
  shared_engine_interface = veltoifc_2_21::createInterfaceW(true, engine_directory.c_str());
}

void release_shared_engine_interface() noexcept { shared_engine_interface.reset(); }

}  // namespace rezezez_ado
