// The second base of every interface implementation: lets a factory free an object without
// knowing its class.
#pragma once

namespace veltoifc_2_21 {

class iFactoryManage {
 public:
  virtual ~iFactoryManage() = default;

  // Frees the object through its virtual destructor. The object must have been made by a plain
  // `new` (a factory's `create`); it is gone when this returns.
  virtual void release() final;
};

}  // namespace veltoifc_2_21
