// A shared library loaded at run time, with symbol lookup by name.
#pragma once

#include "veltoifc/common/platform.h"

namespace veltoifc_Common {

// Owns one loader reference. Polymorphic so that tests can watch the lookups; not copyable, since
// a copy would free the library twice.
class DynamicLib {
 public:
  // A null path gives an empty object. A path that does not load is not reported: the object is
  // then simply not loaded.
  explicit DynamicLib(const char* path);
  virtual ~DynamicLib();

  DynamicLib(const DynamicLib&) = delete;
  DynamicLib& operator=(const DynamicLib&) = delete;

  // Loads `path` by path or bare name; a handle held before is released, so nothing leaks.
  virtual bool load(const char* path);
  virtual void unload();
  // Address of the exported symbol `name` (exact, case-sensitive), or null when not loaded.
  virtual void* symbol(const char* name) const;
  virtual bool isLoaded() const;

 private:
  platform::ModuleHandle handle = nullptr;
};

}  // namespace veltoifc_Common
