/*
 * Turns a double into fixed-decimal text by rounding its scaled magnitude to a whole number,
 * printing that as one digit string and cutting the string into integer and fraction parts.
 * Separators come from the caller or from one process-wide pair. The printf helper formats twice,
 * first to measure and then to write.
 */
#include "base/numformat.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace numformat {

namespace {
Separators g_screen;
}

const Separators& screenSeparators() { return g_screen; }
void setScreenSeparators(const Separators& s) { g_screen = s; }

std::string formatN(double value, int decimals, const Separators& seps) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  // Round half away from zero on the magnitude, so -2.5 and 2.5 read alike.
  const double scale = std::pow(10.0, decimals);
  double scaled = std::fabs(value) * scale;
  const double rounded = std::floor(scaled + 0.5);
  // The sign depends on the rounded digits: -0.004 with two decimals gives "0.00", not "-0.00".
  const bool negative = value < 0 && rounded != 0.0;
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", rounded);
  std::string all(digits);
  // Leaves at least one integer digit: 0.05 with two decimals prints as "5", is padded to "005"
  // and splits into "0" and "05".
  if (static_cast<int>(all.size()) <= decimals) all.insert(0, static_cast<size_t>(decimals) + 1 - all.size(), '0');
  const std::string intPart = all.substr(0, all.size() - static_cast<size_t>(decimals));
  const std::string fracPart = all.substr(all.size() - static_cast<size_t>(decimals));

  std::string out;
  if (negative) out.push_back('-');
  const size_t n = intPart.size();
  for (size_t i = 0; i < n; ++i) {
    out.push_back(intPart[i]);
    const size_t left = n - 1 - i;
    if (seps.thousands != '\0' && left > 0 && left % 3 == 0) out.push_back(seps.thousands);
  }
  if (decimals > 0) {
    out.push_back(seps.decimal);
    out += fracPart;
  }
  return out;
}

std::string printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The measuring pass uses up ap, so the writing pass needs its own copy.
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s;
  if (n > 0) {
    s.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(s.data(), s.size(), fmt, ap2);
    s.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return s;
}

}  // namespace numformat
