#include "veltoifc/interface/engine_locator.h"

#include <stdexcept>

namespace veltoifc_2_21 {

std::string getTidewirePath(const std::string& enginePath) {
  if (enginePath.find("libvelto") == std::string::npos) throw std::runtime_error("libvelto not found");
  // The sibling sits in the engine's own directory, whatever the directory is called.
  const std::size_t separator = enginePath.find_last_of("/\\");
  const std::size_t directoryLength = separator == std::string::npos ? 0 : separator + 1;
  return enginePath.substr(0, directoryLength) + "Tidewire.dll";
}

}  // namespace veltoifc_2_21
