// The engine's failure codes (engine/README.md lists them for users). Never 0 or 100.
#pragma once

namespace standin {

enum class Code : int {
  kBadProjectFile = 1,
  kNoProject = 2,
  kStaleProject = 3,
  kBadHandle = 10,
  kUnknownName = 11,
  kNullPointer = 12,
  kBadElement = 13,
  kBadCount = 14,
  kReadOnly = 15,
  kBadLabel = 16,
  kWrongKind = 17,
  kBadValue = 18,
  kNotSupported = 19,
  kBusy = 20,
  kUnknownAttribute = 21,
  kUnknownType = 22,
  kBadArgument = 30,
  kWaitTimeout = 31,
  kProjectGone = 32,
  kNotInCalendar = 40,
  kInternal = 90,  // a C++ exception caught at the engine's edge
  kOutsideIndex = 124,
  kNoMoreValues = 145,
  kNotCompiled = 202,
};

}  // namespace standin
