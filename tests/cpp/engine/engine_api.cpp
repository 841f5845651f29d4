/*
 * Defines Hooks::logLines by handing the bound LogSize and LogLine hooks to the shared log reader.
 */
#include "engine_api.h"

#include "standin_hooks_access.h"

namespace enginetest {

std::vector<std::string> Hooks::logLines() const { return standin_test::readLogLines(LogSize, LogLine); }

}  // namespace enginetest
