/*
 * Tries the installed de_DE.UTF-8 first, then a freshly compiled copy found through LOCPATH; the
 * destructor puts back the saved locale name whichever way that went.
 */
#include "support/commalocale.h"

#include <clocale>
#include <cstdlib>

#include "support/testenv.h"

namespace mvtest {

CommaLocale::CommaLocale() {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, since the next setlocale call may overwrite the string it returned.
  saved_ = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    const std::string dir = freshDir("locale").string();
    const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) setenv("LOCPATH", dir.c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return;
  }
  const lconv* lc = std::localeconv();
  active_ = lc && lc->decimal_point && lc->decimal_point[0] == ',';
}

CommaLocale::~CommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }

}  // namespace mvtest
