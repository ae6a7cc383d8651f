#pragma once
// Levels of a noise trace in dB: their mean and the share of them within a
// band around it. Noise in dB has deep single-bin dips, so a trace is judged
// by that share rather than by its extremes.
#include <cmath>
#include <vector>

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

}  // namespace mvtest
