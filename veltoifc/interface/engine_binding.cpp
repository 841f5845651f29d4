#include "veltoifc/interface/engine_binding.h"

#include "veltoifc/interface/method_not_supported.h"

namespace veltoifc_2_21 {

void* bindEntryPoint(std::atomic<void*>& entry, const veltoifc_Common::DynamicLib& library,
                     const char* boundName) {
  // Relaxed is enough: the address is the whole message, and two threads binding at once store
  // the same value.
  void* address = entry.load(std::memory_order_relaxed);
  if (address != nullptr) return address;
  if (library.isLoaded()) address = library.symbol(boundName);
  if (address == nullptr) throw MethodNotSupportedException::forEntryPoint(boundName);
  entry.store(address, std::memory_order_relaxed);
  return address;
}

}  // namespace veltoifc_2_21
