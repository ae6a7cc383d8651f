#pragma once
#include <string>

// Numbers for the screen in the "%.0n" style: fixed decimals, thousands
// grouping, with the decimal and thousands separators of the user's locale.
// The separators are injected so that texts are the same on every machine
// unless the frame sets them from the locale.
namespace numformat {

struct Separators {
  char decimal = '.';
  char thousands = ',';  // '\0' = no grouping
};

// The separators in force for screen texts (start: "." and ",").
const Separators& screenSeparators();
void setScreenSeparators(const Separators& s);

// value with `decimals` decimals (rounded half away from zero), the integer
// part grouped by three digits. Non-finite values give "NAN", "INF", "-INF".
std::string formatN(double value, int decimals, const Separators& seps);
inline std::string formatN(double value, int decimals) { return formatN(value, decimals, screenSeparators()); }

// printf into a std::string (C locale).
std::string printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace numformat
