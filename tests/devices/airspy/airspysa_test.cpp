// The spectrum analyser on each Airspy model built by the factory over the
// fake libraries: the start-up probe admits the libraries, power-on
// connects, and the antenna's tone shows within one bin.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "airspyfixture.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "devices/devicelibraries.h"
#include "engine/powercontrol.h"
#include "engine/sastepfixture.h"

using namespace mvtest;

namespace {

struct NoWindow : PowerHost {};

// A complex tone at an RF frequency as the unit tuned to freq at rate sees
// it, with its phase carried from packet to packet.
struct AntennaTone {
  std::atomic<int64_t> hz{0};
  double amplitude = 0.1;
  double phase = 0;
  // Silent until the test sets the tone.
  void fill(float* iq, int n, uint32_t freq, uint32_t rate) {
    const double a = hz.load() != 0 ? amplitude : 0.0;
    const double w = rate ? 2 * std::numbers::pi * static_cast<double>(hz.load() - int64_t{freq}) / rate : 0;
    for (int k = 0; k < n; ++k) {
      iq[2 * k] = static_cast<float>(a * std::cos(phase));
      iq[2 * k + 1] = static_cast<float>(a * std::sin(phase));
      phase = std::fmod(phase + w, 2 * std::numbers::pi);
    }
  }
};

class AirspySA : public AirspyTest {};

TEST_F(AirspySA, TheStartUpProbeAdmitsBothLibraries) {
  LibraryFlags flags;
  initDeviceLibraries(true, flags, systemVendorLibraries(), "no_such_service");
  EXPECT_EQ(flags.airspyReady, 1);
  EXPECT_EQ(flags.airspyHFReady, 1);
  EXPECT_TRUE(fake().called("airspy_init"));
  initDeviceLibraries(false, flags, systemVendorLibraries(), "no_such_service");
  EXPECT_TRUE(fake().called("airspy_exit"));
}

TEST_F(AirspySA, TheToneOfEachModelShowsWithinOneBin) {
  struct Case {
    int model;
    int64_t centre, span;
  };
  for (const Case c : {Case{32, 100'000'000, 1'000'000}, Case{33, 100'000'000, 1'000'000},
                       Case{44, 10'000'000, 500'000}}) {
    SCOPED_TRACE(c.model);
    fake().reset();
    fakeHF().reset();
    if (c.model == 32) fake().rates = {6'000'000, 3'000'000};
    fake().units = {{0x2A, c.model == 32 ? "AirSpy MINI v1 d" : "AirSpy NOS v1 d"}};
    AntennaTone tone;
    auto antenna = [&tone](float* iq, int n, uint32_t f, uint32_t r) { tone.fill(iq, n, f, r); };
    fake().antenna = antenna;
    fakeHF().antenna = antenna;

    StepRig sa(nullptr);
    NoWindow host;
    PowerControl pc{sa.s, host};
    pc.configNumber = kAirspyConfig;
    pc.factoryContext.logSink = logs.sink();
    pc.libraries.airspyReady = pc.libraries.airspyHFReady = 1;
    sa.s.frame().sdrdevModel = c.model;
    sa.s.frame().multdevices = kSingleDevice;
    sa.s.tsa().RXLevOffset = 0;
    ASSERT_EQ(pc.PowerON(false), 0);
    sdrdevice* rx = pc.devices.rxDevice;
    ASSERT_NE(rx, nullptr);
    ASSERT_TRUE(rx->isConnected());
    auto* hfd = dynamic_cast<airspyhfdevice*>(rx);
    EXPECT_EQ(hfd != nullptr, c.model == 44);
    sa.devices.rxDevice = sa.devices.txDevice = rx;
    sa.modes.saGainManual = true;
    ASSERT_EQ(sa.start(c.centre, c.span), 0);

    const SALayout& l = sa.modes.layout();
    int64_t rate = 0;
    ASSERT_EQ(rx->get_sampling_frequency(rate, false), 0);
    ASSERT_EQ(rate, l.SampleSA);
    const double bin = static_cast<double>(rate) / l.sRxBufferSA;
    auto step = [&] {
      if (hfd) {
        ASSERT_TRUE(hfd->waitAsyncTaskCompletion(60'000));
      }
      sa.clock.advanceMs(1);
      sa.step.saTimerStep(false);
    };
    // A first sweep lays out the display points.
    for (int i = 0; i < 100'000 && sa.step.guards.sweepCount == 0; ++i) step();
    ASSERT_GT(sa.step.guards.sweepCount, 0);
    // On a display point of the upper half, about 37 bins from the centre.
    ASSERT_GT(sa.modes.saPointCount, 2);
    const int64_t first = sa.modes.saPoints[0].frequency;
    const double spacing =
        static_cast<double>(sa.modes.saPoints[size_t(sa.modes.saPointCount - 1)].frequency - first) /
        (sa.modes.saPointCount - 1);
    const auto k = static_cast<size_t>(std::lround((c.centre + 37 * bin - static_cast<double>(first)) / spacing));
    tone.hz = sa.modes.saPoints[k].frequency;

    // Sweeps of samples taken before the tone was set may still come out
    // of the ring: sweep until the tone shows (or 100 sweeps have not shown it).
    auto peakOff = [&] {
      const ScanPoint& peak = sa.modes.saPoints[size_t(sa.peakPoint())];
      return std::fabs(static_cast<double>(peak.frequency) - static_cast<double>(tone.hz.load()));
    };
    // Point frequencies are whole hertz.
    const double tolerance = bin + 1;
    int sweeps = 0;
    for (int i = 0; i < 100'000 && sweeps < 100; ++i) {
      const int before = sa.step.guards.sweepCount;
      step();
      if (sa.step.guards.sweepCount == before) continue;
      ++sweeps;
      if (sweeps >= 2 && peakOff() <= tolerance) break;
    }
    EXPECT_LE(peakOff(), tolerance) << "after " << sweeps << " sweeps";

    EXPECT_EQ(sa.modes.sa_stop(), 0);
    pc.PowerOFF();
    EXPECT_EQ(pc.devices.sdrDevice1, nullptr);
    EXPECT_EQ(fake().liveHandles.load() + fakeHF().liveHandles.load(), 0);
  }
}

}  // namespace
