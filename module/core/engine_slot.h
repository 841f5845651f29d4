// The process-wide engine interface, for code that has no API object at hand.
#pragma once

#include <memory>
#include <string>

#include "veltoifc/interface/velto_interface.h"

namespace rezezez_ado {

using EngineInterface = veltoifc_2_21::iVeltoT<wchar_t>;
using EngineInterfacePtr = std::shared_ptr<EngineInterface>;

// The slot; when empty, the first call in the process fills it once from the loaded modules
// (it stays empty when no engine is found).
EngineInterfacePtr& get_engine_interface();

// The slot's interface; throws ZivozIzException 100 "[VeltoAPI] Engine library not found" when
// the slot is empty. Every user of the slot goes through this.
EngineInterface& checked_engine_interface();

// Moves `engine` into the slot, releasing the previous one.
void set_shared_engine_interface(EngineInterfacePtr&& engine);

// Replaces the slot's content by a new interface located from the loaded modules or `engine_directory`.
void reset_shared_engine_interface(const std::string& engine_directory);

// Empties the slot; the module calls it when it is torn down.
void release_shared_engine_interface() noexcept;

}  // namespace rezezez_ado
