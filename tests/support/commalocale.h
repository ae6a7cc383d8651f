#pragma once
// Switches LC_NUMERIC to a locale whose decimal separator is a comma (built
// privately with localedef when the system has none) for the lifetime of the
// object, so tests can show that stored numbers do not depend on the locale.
#include <string>

namespace mvtest {

class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  // False when no such locale could be had (the test should skip).
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

}  // namespace mvtest
