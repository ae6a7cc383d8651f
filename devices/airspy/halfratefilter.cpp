/*
 * Computes the filter's taps once, on first use, and keeps the tail of the input stream, from
 * which process() takes the samples that lie before the current packet.
 */
#include "devices/airspy/halfratefilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const std::array<double, HalfRateFilter::kTaps>& HalfRateFilter::taps() {
  static const std::array<double, kTaps> t = [] {
    std::array<double, kTaps> a{};
    for (int n = 0; n < kTaps; ++n) {
      // The centre tap n = 15 gives x = 0, which would divide by zero in the sinc; n = 13 gives x
      // = -1, where the sinc vanishes but for rounding.
      const double x = (n - 15) / 2.0;
      const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double hamming = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * n / 30.0);
      a[static_cast<size_t>(n)] = 0.5 * sinc * hamming;
    }
    return a;
  }();
  return t;
}

void HalfRateFilter::configure(bool on) {
  skip_ = keep_ = skipLeft_ = keepLeft_ = on ? 1 : 0;
}

void HalfRateFilter::remember(const float* iq, int n) {
  if (n <= 0) return;
  if (n >= kTaps) {
    std::copy(iq + 2 * (n - kTaps), iq + 2 * n, history_.begin());
    return;
  }
  // A packet of 10 pairs moves the newest 21 old pairs to the front, and the 10 new ones fill the
  // end.
  std::move(history_.begin() + 2 * n, history_.end(), history_.begin());
  std::copy(iq, iq + 2 * n, history_.end() - 2 * n);
}
