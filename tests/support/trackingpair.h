#pragma once
// A tracking pair: a transmitter and a separate receiver joined through a
// device under test. The receiver's samples carry the transmitter's carrier
// (its RF frequency and output level as the loop-back fake keeps them) at
// the distance between that frequency and the receiver's LO, scaled by the
// DUT's gain and turned by its phase at the carrier's frequency. A sample's
// power, |x|^2, is in mW.
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "support/loopbackdevice.h"

namespace mvtest {

class TrackingRX : public LoopbackDevice {
 public:
  explicit TrackingRX(LoopbackDevice& transmitter) : tx(transmitter) {}

  LoopbackDevice& tx;
  std::function<double(int64_t)> dutGainDb = [](int64_t) { return 0.0; };
  std::function<double(int64_t)> dutPhaseDeg = [](int64_t) { return 0.0; };
  // Every RX tuning that took, in order.
  std::vector<int64_t> tunings;
  // Non-zero: every read fails with it.
  int readError = 0;
  int reads = 0;

  int setfLORX(int64_t f) override {
    const int r = LoopbackDevice::setfLORX(f);
    if (r == 0) tunings.push_back(f);
    return r;
  }
  int readRX(double* I, double* Q, int32_t n, bool) override {
    ++reads;
    if (readError) return readError;
    fill(I, Q, n);
    return 0;
  }
  int readRX2Ch(double* I1, double* Q1, double* I2, double* Q2, int32_t n, bool) override {
    ++reads;
    if (readError) return readError;
    fill(I1, Q1, n);
    for (int32_t k = 0; k < n; ++k) I2[k] = I1[k], Q2[k] = Q1[k];
    return 0;
  }

 private:
  void fill(double* I, double* Q, int32_t n) {
    const int64_t rf = tx.rfFrequency();
    const double offset = static_cast<double>(rf - rxLO);
    const double amp = tx.carrierOn() ? std::pow(10.0, (tx.outputLevelDbm() + dutGainDb(rf)) / 20.0) : 0.0;
    const double phase = dutPhaseDeg(rf) * std::numbers::pi / 180.0;
    for (int32_t k = 0; k < n; ++k, ++sample_) {
      const double t = static_cast<double>(sample_) / static_cast<double>(rxRate);
      const std::complex<double> x = std::polar(amp, 2 * std::numbers::pi * offset * t + phase);
      I[k] = x.real();
      Q[k] = x.imag();
    }
  }
  int64_t sample_ = 0;
};

}  // namespace mvtest
