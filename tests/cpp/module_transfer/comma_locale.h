// A process-wide locale whose decimal separator is a comma, for showing that conversions ignore
// the process locale.
#pragma once

#include <string>

namespace module_transfer_test {

// Makes such a locale the global C and C++ locale for the object's lifetime, then restores "C".
// An installed one is used when there is one; otherwise one is compiled into a scratch folder
// with localedef, once per process, where the system has the sources.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale() = default;
  ~CommaDecimalLocale();
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  // False when no comma-decimal locale can be had; the process locale is then unchanged.
  bool enter();
  const std::string& name() const { return name_; }

 private:
  bool tryLocale(const std::string& name);

  std::string name_;
};

}  // namespace module_transfer_test
