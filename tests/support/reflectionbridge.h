#pragma once
// A reflection bridge in front of a two-channel receiver. Channel 2 (the
// reference) carries the transmitted tone as the tracking pair delivers it;
// channel 1 (the measurement) carries what the device under test reflects,
// seen through the bridge's imperfections (support/bridgemodel.h).
#include <complex>
#include <cstdint>
#include <functional>
#include <string>

#include "support/bridgemodel.h"
#include "support/trackingpair.h"

namespace mvtest {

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
