#pragma once
// Levels of a noise trace in dB: their mean and the share of them within a
// band around it. Noise in dB has deep single-bin dips, so a trace is judged
// by that share rather than by its extremes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/slfourier.h"

namespace mvtest {

struct NoiseStats {
  bool finite = true;
  double mean = 0;
  double shareWithin = 0;  // 0..1
};

inline NoiseStats noiseStats(const std::vector<double>& levels, double band) {
  NoiseStats s;
  if (levels.empty()) return s;
  double sum = 0;
  for (double v : levels) {
    s.finite = s.finite && std::isfinite(v);
    sum += v;
  }
  s.mean = sum / static_cast<double>(levels.size());
  int near = 0;
  for (double v : levels) near += std::fabs(v - s.mean) < band ? 1 : 0;
  s.shareWithin = static_cast<double>(near) / static_cast<double>(levels.size());
  return s;
}

// Median level in dB of the virtual device's noise through the SA chain.
// Its samples are uniform integers -4..3 on I and Q: complex noise of
// variance 2 x 5.25. A bin of the windowed frame (with the window's factor
// 1 + j) has the mean power 10.5 x 2 x sum(w^2); the power of a noise bin is
// exponential, so its median lies ln 2 below. gainInUse and levelOffset are
// the reference gain and level offset the chain subtracts.
inline double virtualNoiseMedianDb(int fftOrder, double gainInUse, double levelOffset) {
  std::vector<double> win(size_t(1) << fftOrder);
  SLWindowCalculator::CalculateWindowForMult(true, xwtCosSum, nullptr, nullptr, fftOrder, win.data(), 1.0, 4);
  double sumSq = 0;
  for (double v : win) sumSq += v * v;
  return 10 * std::log10(10.5 * 2 * sumSq * std::log(2.0)) + gainInUse - levelOffset;
}

inline double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace mvtest
