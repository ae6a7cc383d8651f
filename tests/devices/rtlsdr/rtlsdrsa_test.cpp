// The spectrum analyser on a simulated RTL-SDR dongle built by the factory:
// power-on, the SA sweeping with the dongle's retune worker, power-off.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "engine/powercontrol.h"
#include "dsp/slfourier.h"
#include "engine/sastepfixture.h"
#include "rtlsdrfixture.h"

using namespace mvtest;

namespace {

struct NoWindow : PowerHost {};

class RtlSdrSA : public RtlSdrTest {};

TEST_F(RtlSdrSA, TheToneOfTheAntennaShowsWithinOneBinAtTheLevelTableLevel) {
  StepRig sa(nullptr);
  NoWindow host;
  PowerControl pc{sa.s, host};
  pc.configNumber = kRtlConfig;
  pc.factoryContext.usbBackend = bus;
  pc.factoryContext.logSink = logs.sink();
  sa.s.frame().sdrdevModel = 1;
  sa.s.frame().multdevices = kSingleDevice;
  sa.s.tsa().RXLevOffset = 0;
  dongle = plug(rtlBoard(FakeTuner::R820T));
  AntennaTone tone;
  dongle->samples = [&](uint8_t* data, int length) { tone.fill(*dongle, data, length); };

  ASSERT_EQ(pc.PowerON(false), 0);
  auto* rtl = dynamic_cast<rtlsdrdevice*>(pc.devices.rxDevice);
  ASSERT_NE(rtl, nullptr);
  ASSERT_TRUE(rtl->isConnected());
  sa.devices.rxDevice = sa.devices.txDevice = rtl;
  sa.modes.saGainManual = true;
  ASSERT_EQ(sa.start(100'000'000, 1'000'000), 0);

  const SALayout& l = sa.modes.layout();
  int64_t rate = 0;
  ASSERT_EQ(rtl->get_sampling_frequency(rate, false), 0);
  ASSERT_EQ(rate, l.SampleSA);
  const int n = l.sRxBufferSA;
  const double bin = static_cast<double>(rate) / n;
  tone.rate = static_cast<double>(rate);
  tone.hz = 100'000'000 + 64 * bin;

  // Each step that retunes waits for the dongle's worker, as a timer tick
  // would find it done.
  const int target = sa.step.guards.sweepCount + 2;
  for (int i = 0; i < 1000 && sa.step.guards.sweepCount < target; ++i) {
    rtl->waitAsyncTaskCompletion();
    sa.clock.advanceMs(1);
    sa.step.saTimerStep(false);
  }
  ASSERT_GE(sa.step.guards.sweepCount, target);

  const int k = sa.peakPoint();
  const ScanPoint& peak = sa.modes.saPoints[size_t(k)];
  EXPECT_NEAR(static_cast<double>(peak.frequency), tone.hz, bin);

  // The level: the windowed tone's magnitude moved by the level table's
  // manual entry for this FFT size.
  const double K = rtl->refGainSA[sdrdevice::refGainIndex(n)];
  EXPECT_EQ(sa.modes.proc.getRXGainInUse(), K);
  std::vector<double> w(static_cast<size_t>(n));
  SLWindowCalculator::CalculateWindowForMult(true, xwtCosSum, nullptr, nullptr, static_cast<int>(std::log2(n)),
                                             w.data(), 1.0, 4);
  double sum = 0;
  for (double v : w) sum += v;
  const double expected = 20 * std::log10(tone.amplitude * sum * std::numbers::sqrt2) + K;
  EXPECT_NEAR(peak.level, expected, 0.3);

  EXPECT_EQ(sa.modes.sa_stop(), 0);
  pc.PowerOFF();
  EXPECT_EQ(pc.devices.sdrDevice1, nullptr);
  EXPECT_EQ(bus->liveHandles, 0);
}

}  // namespace
