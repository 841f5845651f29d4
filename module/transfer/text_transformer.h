// A hook that rewrites a text on its way into or out of a value cell; the module passes none.
#pragma once

#include <string>

namespace rezezez_ado {

class TextTransformer {
 public:
  virtual ~TextTransformer() = default;
  virtual std::wstring transform(const std::wstring& text) = 0;
};

}  // namespace rezezez_ado
