// A process-wide locale whose decimal separator is a comma, for showing that conversions ignore
// the process locale.
#pragma once

#include <string>

namespace standin_test {

// Makes such a locale the global C and C++ locale for the object's lifetime, then restores "C".
// The locale is the one the build compiles with localedef into its own folder, so every machine
// runs the same one.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale() = default;
  ~CommaDecimalLocale();
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  // False when the build's locale cannot be loaded; the process locale is then unchanged.
  bool enter();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace standin_test
