/*
 * Computes a rounded range that holds the finite values of a trace, or reports that the present
 * one can stay.
 */
#include "display/extraaxis.h"

#include <algorithm>
#include <cmath>

namespace extraaxis {

std::optional<Range> unlockedRange(std::span<const double> values, const Range& current, bool fitted) {
  bool any = false;
  double lo = 0, hi = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  if (!any) return std::nullopt;
  if (fitted) {
    if (lo >= current.min && hi <= current.max) return std::nullopt;
    lo = std::min(lo, current.min);
    hi = std::max(hi, current.max);
  }
  // A flat trace still gets a scale around its value.
  double span = hi - lo;
  if (span <= 0) span = std::max(1.0, std::fabs(hi) * 0.1);
  // Values 0 to 40 give step 10 and a margin of 2, so -2 to 42 is rounded out to -10 to 50.
  const double step = std::pow(10.0, std::floor(std::log10(span)));
  lo -= span * 0.05;
  hi += span * 0.05;
  return Range{std::floor(lo / step) * step, std::ceil(hi / step) * step};
}

}  // namespace extraaxis
