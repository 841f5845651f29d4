/*
 * Refuses a tuple whose length differs from the identifier's sliced dimension or exceeds the
 * engine's position limit, throwing a module error that names the method, the identifier and both
 * counts.
 */
#include "module/transfer/tuple_check.h"

#include "module/core/velto_exception.h"
#include "module/transfer/text_conversions.h"

namespace rezezez_ado {

void check_tuple_size(std::string_view method, std::size_t tuple_size, const std::wstring& name,
                      std::int64_t sliced_dimension) {
  // Beyond 32 positions no tuple fits the engine's arrays, whatever the identifier reports.
  const bool matches = sliced_dimension >= 0 && tuple_size == static_cast<std::uint64_t>(sliced_dimension);
  // A negative dimension never matches, so a tuple of 2 against -1 always throws and the message
  // shows -1 as given.
  if (matches && tuple_size <= static_cast<std::size_t>(kMaxIndexPositions)) return;
  throw ZivozIzException(kModuleErrorCode,
                         "[" + std::string(method) + "] Tuple of " + std::to_string(tuple_size) +
                             " elements does not match identifier '" + wstring_to_utf8(name) + "' with " +
                             std::to_string(sliced_dimension) + " indices");
}

}  // namespace rezezez_ado
