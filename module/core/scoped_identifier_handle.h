// Temporary identifier handles, deleted when the operation that made them ends.
#pragma once

#include <string>
#include <vector>

namespace rezezez_ado {

class VeltoAPIBase;

// Created with the owner's handle flags and counted by it. The destructor never throws: a failed
// deletion is reported on standard error and the handle stays counted.
class ScopedIdentifierHandle {
 public:
  ScopedIdentifierHandle(VeltoAPIBase& owner, const std::wstring& name);
  ~ScopedIdentifierHandle();

  ScopedIdentifierHandle(const ScopedIdentifierHandle&) = delete;
  ScopedIdentifierHandle& operator=(const ScopedIdentifierHandle&) = delete;

  int handle = -1;

 private:
  VeltoAPIBase* owner;
};

// One handle per name, at the name's position. When a creation fails, the handles already made
// are deleted before the failure passes on.
class ScopedIdentifierHandleList {
 public:
  ScopedIdentifierHandleList(VeltoAPIBase& owner, const std::vector<std::wstring>& names);
  ~ScopedIdentifierHandleList();

  ScopedIdentifierHandleList(const ScopedIdentifierHandleList&) = delete;
  ScopedIdentifierHandleList& operator=(const ScopedIdentifierHandleList&) = delete;

  std::vector<int> handles;

 private:
  void delete_all() noexcept;

  VeltoAPIBase* owner;
};

}  // namespace rezezez_ado
