// Runs a procedure's steps. The engine lock is taken per step and is free while a step sleeps or
// waits, so other threads' calls go on meanwhile; a project replaced during the run ends it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"

namespace standin {

// One argument as the run received it (or its default).
struct ArgumentValue {
  int storage = 0;  // 1 double, 2 integer (or element), 4 text
  double real = 0;
  int64_t integer = 0;  // element arguments: the element number
  std::wstring text;
};

// Runs `procedure` of `project` without holding the lock; true with `result`, or false with the
// last error set.
bool runProcedure(Engine& e, const std::shared_ptr<Project>& project, Node* procedure,
                  const std::vector<ArgumentValue>& arguments, int& result);

}  // namespace standin
