/*
 * Refuses procedure-run argument lists that hold a string-storage type.
 */
#include "veltoifc/interface/slot_algorithms.h"

namespace veltoifc_2_21 {

void checkProcedureRunArgumentTypes(int argCount, const int* argTypes) {
  // A null type list passes unchecked, like a non-positive count.
  if (argCount <= 0 || argTypes == nullptr) return;
  for (int i = 0; i < argCount; ++i) {
    if (argTypes[i] == kStringStorage) throw std::runtime_error(kProcedureRunStringArgument);
  }
}

}  // namespace veltoifc_2_21
