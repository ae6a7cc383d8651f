#pragma once
// Mode control on a tracking pair (the loop-back transmitter and a receiver
// that hears it through a programmed DUT), with the SA level reference of
// the default TSA block so levels read in dBm.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "engine/modecontrol.h"
#include "engine/tsaelab.h"
#include "modefixture.h"
#include "support/trackingpair.h"

namespace mvtest {

// The SA's level reference of a 2^order FFT with the SA window: the
// window's coherent gain taken back out, as a device's table holds it (the
// transform windows a complex frame with w·(1 + j)).
inline double windowReference(int order) {
  std::vector<double> w(size_t(1) << order);
  SLWindowCalculator::CalculateWindowForMult(true, xwtCosSum, nullptr, nullptr, order, w.data(), 1.0, 4);
  double sum = 0;
  for (double v : w) sum += v;
  return -20 * std::log10(sum * std::sqrt(2.0));
}

struct Pair : LoopbackRig<TrackingRX> {
  TSAElaborator& elab = modes.tsaElab;

  explicit Pair(int points = 50) {
    engineDefaults(s);
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
    s.tsa().fNStep = points;
    s.tsa().fWindow = 100000;
    s.tsa().fWindowTSALSB = 500000;
    s.tsa().fRXCalib = false;
    s.tsa().RXLevOffset = 0;
    s.tsa().TSASubRXGain = false;
    rxDev.refGainSA[sdrdevice::refGainIndex(1024)] = windowReference(10);
    modes.tx.scan.startFreqTSA = 100'000'000;
    modes.tx.scan.stopFreqTSA = 200'000'000;
  }
  // The engine's TSA start as the sweep driver makes it.
  void start() {
    ASSERT_EQ(modes.tsa.tsa_init(), 0);
    modes.driveTSA(true);
  }
  int64_t step() const { return modes.tx.scan.fStep; }
  ScanTextLists& text() { return modes.tx.scan.text; }
};

}  // namespace mvtest
