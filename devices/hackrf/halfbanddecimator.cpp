#include "devices/hackrf/halfbanddecimator.h"

#include <algorithm>

const std::array<double, HalfBandDecimator::kTaps> HalfBandDecimator::kCoefficients = {
    -0.00169765272631355,  1.75513490258031e-18,  0.00293259117247052,  -3.27147520326604e-18,
    -0.00671923004084041,  6.04196679112978e-18,  0.014071142550823,    -9.58756650150395e-18,
    -0.0267418089188951,   1.32952079337027e-17,  0.0490197224723037,   -1.65238062012339e-17,
    -0.0967818893144527,   1.87151073327469e-17,  0.315110202211089,    0.5,
    0.315110202211089,     1.87151073327469e-17,  -0.0967818893144527,  -1.65238062012339e-17,
    0.0490197224723037,    1.32952079337027e-17,  -0.0267418089188951,  -9.58756650150395e-18,
    0.014071142550823,     6.04196679112978e-18,  -0.00671923004084041, -3.27147520326604e-18,
    0.00293259117247052,   1.75513490258031e-18,  -0.00169765272631355,
};

namespace {

// The odd taps beside the centre are below 2e-17: over 8-bit samples they
// add less than 4e-14 to an output, far below a float's resolution, so the
// filter runs on the even taps and the centre only (half the work).
constexpr int kHalf = HalfBandDecimator::kTaps / 2;  // the centre, 15

// x: 31 interleaved samples, oldest first; lane: I (0) or Q (1).
inline double filtered(const double* x, const double* h, int lane) {
  double acc = h[kHalf] * x[2 * kHalf + lane];
  for (int k = 0; k < kHalf; k += 2) acc += h[k] * (x[2 * (30 - k) + lane] + x[2 * k + lane]);
  return acc;
}

}  // namespace

HalfBandDecimator::HalfBandDecimator()
    : work_(2 * static_cast<size_t>(kTaps + kChunk)), outs_(2 * static_cast<size_t>(kChunk)) {}

void HalfBandDecimator::setRatio(uint8_t keep, uint8_t skip) {
  keep_ = keepLeft_ = keep;
  skip_ = skipLeft_ = skip;
}

void HalfBandDecimator::clearHistory() { history_.fill(0); }

int HalfBandDecimator::filterChunk(const int8_t* iq, int n) {
  double* w = work_.data();
  for (int k = 0; k < 2 * kTaps; ++k) w[k] = history_[static_cast<size_t>(k)];
  for (int k = 0; k < 2 * n; ++k) w[2 * kTaps + k] = iq[k];
  const double* h = kCoefficients.data();
  float* out = outs_.data();
  int made = 0;
  auto emit = [&](int i) {
    // Sample i is the newest of the 31 that end at w[2 * (31 + i)].
    const double* x = w + 2 * (i + 1);
    out[2 * made] = static_cast<float>(filtered(x, h, 0));
    out[2 * made + 1] = static_cast<float>(filtered(x, h, 1));
    ++made;
  };
  if (keep_ == 1 && skip_ == 1) {
    // Halving, the usual case: every second sample, from where the last
    // chunk left off (a pending skip puts the first kept sample at 1).
    const int first = keepLeft_ == 0 && skipLeft_ == 1 ? 1 : 0;
    for (int i = first; i < n; i += 2) emit(i);
    const bool lastKept = (n - 1 - first) % 2 == 0;
    keepLeft_ = 0;
    skipLeft_ = lastKept ? 1 : 0;
    return made;
  }
  for (int i = 0; i < n; ++i) {
    // Both counters spent: a new round of keeps and skips.
    if (keepLeft_ == 0 && skipLeft_ == 0) {
      keepLeft_ = keep_;
      skipLeft_ = skip_;
    }
    if (keepLeft_ == 0) {
      --skipLeft_;
      continue;
    }
    --keepLeft_;
    emit(i);
  }
  return made;
}

void HalfBandDecimator::keepHistory(const int8_t* iq, int n) {
  const int fresh = std::min(n, kTaps);
  // The newest of the old samples move to the front, the chunk's last
  // samples follow them.
  std::copy(history_.begin() + 2 * fresh, history_.end(), history_.begin());
  std::copy(iq + 2 * (n - fresh), iq + 2 * n, history_.end() - 2 * fresh);
}
