#pragma once
// A reflection bridge in front of a two-channel receiver. Channel 2 (the
// reference) carries the transmitted tone as the tracking pair delivers it;
// channel 1 (the measurement) carries what the device under test reflects,
// seen through the bridge's imperfections as the three-term error model
// puts them: directivity e00, source match e11 and reflection tracking
// e01·e10, so that the ratio of the two channels is
//   M = e00 + e01e10·Γ / (1 − e11·Γ).
// Calibration must take these terms back out, whatever they are.
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>

#include "support/trackingpair.h"

namespace mvtest {

struct ErrorModel {
  std::complex<double> e00, e11, e01e10;
  std::complex<double> measured(std::complex<double> gamma) const {
    return e00 + e01e10 * gamma / (1.0 - e11 * gamma);
  }
};

// Reflection coefficients of ideal standards and of an impedance (ohm) against z0.
inline std::complex<double> gammaOf(std::complex<double> z, double z0 = 50.0) { return (z - z0) / (z + z0); }
constexpr std::complex<double> kIdealShort{-1, 0}, kIdealOpen{1, 0}, kIdealLoad{0, 0};

// A bridge whose terms drift with frequency, as a real one's do: enough
// directivity and match error that an uncorrected reading is plainly wrong.
inline ErrorModel typicalBridge(int64_t f) {
  const double t = static_cast<double>(f) * 1e-9;  // GHz
  return {std::polar(0.08, 0.7 + 2.0 * t), std::polar(0.15, -1.1 + 3.0 * t), std::polar(0.6, -0.4 - 6.0 * t)};
}

class ReflectionBridge : public TrackingRX {
 public:
  explicit ReflectionBridge(LoopbackDevice& transmitter) : TrackingRX(transmitter) {}

  std::function<ErrorModel(int64_t)> bridge = typicalBridge;
  // Reflection coefficient of what is connected, at an RF frequency.
  std::function<std::complex<double>(int64_t)> dut = [](int64_t) { return kIdealLoad; };

  // Both channels take the gains the VNA start gives them.
  int setRXGainCh2nd(double) override { return 0; }
  int setRXGainModeCh2nd(const std::string&) override { return 0; }
  int set_rf_bandwidthCh2nd(int64_t, bool) override { return 0; }

  int readRX2Ch(double* I1, double* Q1, double* I2, double* Q2, int32_t n, bool fresh) override {
    if (int r = TrackingRX::readRX(I2, Q2, n, fresh)) return r;
    const int64_t f = tx.rfFrequency();
    const std::complex<double> m = bridge(f).measured(dut(f));
    for (int32_t k = 0; k < n; ++k) {
      const std::complex<double> x = m * std::complex<double>(I2[k], Q2[k]);
      I1[k] = x.real();
      Q1[k] = x.imag();
    }
    return 0;
  }
};

}  // namespace mvtest
