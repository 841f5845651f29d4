// The API object's answers to the transfers, made straight from the engine for C++ tests: flags
// through a short-lived handle, the shared index domain through declaration domains. Unknown names
// throw ZivozIzException 100 "[get_identifier_info] Identifier not found: <name>".
#pragma once

#include <string>
#include <vector>

#include "module/transfer/column_mapping.h"

namespace transfer_test {

class TestCatalog : public rezezez_ado::TransferCatalog {
 public:
  int identifierFlags(const std::wstring& name) override;
  std::vector<std::wstring> getSharedIndexDomain(const std::vector<std::wstring>& names) override;

  int flagQueries = 0;
  int domainQueries = 0;
};

}  // namespace transfer_test
