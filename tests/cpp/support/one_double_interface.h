// An engine interface that knows one identifier: a double parameter over one index, handle 7.
// Tests derive from it to script the operations they are about.
#pragma once

#include "zero_interface.h"

namespace standin_test {

class OneDoubleInterface : public ZeroInterface {
 public:
  static constexpr int kHandle = 7;

  explicit OneDoubleInterface(bool createSucceeds = true) : createSucceeds_(createSucceeds) {}

  int IdentifierHandleCreate(const wchar_t*, int*, int*, int, int* handle) override {
    if (!createSucceeds_) return 0;
    *handle = kHandle;
    return 1;
  }
  int AttributeType(int, int* type) override {
    *type = 30;  // a parameter
    return 1;
  }
  int AttributeDimension(int, int* dimension, int* slicedDimension) override {
    *dimension = *slicedDimension = 1;
    return 1;
  }
  int AttributeStorage(int, int* storage) override {
    *storage = 1;  // double
    return 1;
  }

 private:
  bool createSucceeds_;
};

}  // namespace standin_test
