// Reads a project file (JSON, format in engine/README.md) into a new Project. A bad file gives
// no project and a message naming the place (a JSON pointer) and the problem.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "model.h"

namespace standin {

// Node numbers are taken from `nextNumber` on; it is advanced only when the project is built.
std::shared_ptr<Project> loadProject(std::string_view json, int& nextNumber, std::wstring& error);

}  // namespace standin
