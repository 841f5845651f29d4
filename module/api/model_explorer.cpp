// Thin wrappers over the engine's model explorer and identifier attributes.
#include "module/api/velto_api.h"

namespace rezezez_ado {}  // namespace rezezez_ado
