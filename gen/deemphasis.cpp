#include "gen/deemphasis.h"

#include <array>

namespace {

// The first four taps carry the filter's shape near DC; the rest decays
// geometrically with a ratio fitted to the first-order response (the -3 dB
// corner at 1/(2 pi tau)), scaled so that all 65 sum to 1.
std::vector<double> build(const std::array<double, 4>& first, double ratio) {
  constexpr int kTaps = 65;
  std::vector<double> h(first.begin(), first.end());
  double rest = 1.0;
  for (double v : first) rest -= v;
  double sum = 0, v = 1;
  std::vector<double> tail;
  for (int i = 4; i < kTaps; ++i, v *= ratio) {
    tail.push_back(v);
    sum += v;
  }
  for (double t : tail) h.push_back(t / sum * rest);
  return h;
}

}  // namespace

const std::vector<double>& deemphasisTaps(Deemphasis kind) {
  static const std::vector<double> us50 = build({0.201089, 0.322596, 0.156738, 0.128297}, 0.617);
  static const std::vector<double> us75 = build({0.139567, 0.24722, 0.147694, 0.129959}, 0.742);
  static const std::vector<double> nfm = build({0.0225795, 0.0477452, 0.0395969, 0.0415779}, 0.963);
  switch (kind) {
    case Deemphasis::us50: return us50;
    case Deemphasis::us75: return us75;
    default: return nfm;
  }
}
