// The engine's spectrum analyzer and scalar network analysis on a simulated
// NWT unit: the traces are the level the unit's input sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "devices/nwt/nwt4000device.h"
#include "engine/powercontrol.h"
#include "devices/serial/boardrig.h"
#include "engine/sastepfixture.h"
#include "peers/nwtsim.h"
#include "platform/serialport.h"

using mvtest::BoardConfiguration;
using mvtest::BoardLog;
using mvtest::NWTSim;

namespace {

constexpr int kSweepCom = 7;

// A filter on the unit's input: -20 dBm at 432 MHz, 2 dB less per MHz.
double filterDbm(int64_t hz) { return -20.0 - 2.0 * std::fabs(static_cast<double>(hz) - 432e6) / 1e6; }

// A unit whose detector sees the filter at its VFO frequency.
struct FilterUnit {
  NWTSim sim;
  FilterUnit() {
    std::lock_guard<std::mutex> l(sim.mutex());
    sim.state().levelDbm = filterDbm;
    portTable().set(kSweepCom, sim.slavePath());
  }
};

struct NoWindow : PowerHost {};

// Half a count of the unit's scale.
constexpr double kCountDb = 0.07;

}  // namespace

TEST(NWTSweeps, TheSAShowsTheInputFilterPointByPointAndWithTheFirmwareSweep) {
  for (bool firmwareSweep : {false, true}) {
    SCOPED_TRACE(firmwareSweep ? "firmware sweep" : "one frequency per point");
    BoardConfiguration conf{28};
    FilterUnit unit;
    BoardLog log;
    NWT4000device dev(conf.context(3, kSweepCom, log));
    ASSERT_EQ(dev.connect(), 0);
    mvtest::StepRig r(&dev);
    // The unit answers in real time: the waits run on the real clock.
    setClockSource(nullptr);
    r.s.sa().SSAUseEXTSweep = firmwareSweep;
    ASSERT_EQ(r.start(432'000'000, 40'000'000), 0);
    const int n = r.modes.layout().nspan;
    ASSERT_GT(n, 2);
    const int target = r.step.guards.sweepCount + 1;
    for (int i = 0; i < 10 * n && r.step.guards.sweepCount < target; ++i) r.step.saTimerStep(false);
    ASSERT_EQ(r.step.guards.sweepCount, target);
    ASSERT_TRUE(r.modes.isSARunning());
    // Point k was read where the unit was tuned for it: its own frequency,
    // or the k-th frequency of the firmware sweep the engine asked for.
    const auto sweeps = unit.sim.commands('x');
    ASSERT_EQ(sweeps.empty(), !firmwareSweep);
    // The engine's point smoothing may mix a point with its neighbour (half
    // a step of the filter's slope); the trace follows the filter and peaks
    // at its centre.
    const int64_t step = r.modes.layout().SampleSA / 2;
    const double halfStepDb = 2.0 * static_cast<double>(step) / 2e6;
    for (int k = 0; k < n; ++k) {
      const ScanPoint& p = r.modes.saPoints[size_t(k)];
      SCOPED_TRACE(p.frequency);
      EXPECT_NEAR(p.level, filterDbm(p.frequency), halfStepDb + kCountDb);
    }
    EXPECT_NEAR(static_cast<double>(r.modes.saPoints[size_t(r.peakPoint())].frequency), 432e6, static_cast<double>(step));
    EXPECT_EQ(r.modes.sa_stop(), 0);
    EXPECT_FALSE(dev.outputOn());
    dev.disconnessione();
  }
}

// Power-on builds the unit from the settings as both devices of a scalar
// network analysis; its one VFO is the source and the receiver at once.
TEST(NWTSweeps, AScalarSweepThroughTheFactoryShowsTheFilterCurve) {
  BoardConfiguration conf{29};
  FilterUnit unit;
  MainSettings s;
  mvtest::engineDefaults(s);
  s.frame().sdrdevModel = 3;
  s.frame().multdevices = kSingleDevice;
  s.frame().deviceDesc_1 = "COM7 version:110";
  s.tsa().fNStep = 11;
  s.tsa().fRXCalib = false;
  s.tsa().fTXCalib = false;
  s.tsa().RXLevOffset = 0;
  NoWindow window;
  PowerControl pc{s, window};
  pc.configNumber = conf.config();
  ASSERT_EQ(pc.PowerON(false), 0);
  auto* dev = dynamic_cast<NWT4000device*>(pc.devices.rxDevice);
  ASSERT_NE(dev, nullptr);
  ASSERT_EQ(pc.devices.txDevice, dev);

  {
    mvtest::Journal j;
    mvtest::RecordingHost host{j};
    mvtest::ModeFlags flags;
    ModeControl modes{s, pc.devices, flags.knobAccel, flags.fastCycleDisabled};
    modes.acquisition = &host;
    modes.corrections = &host;
    modes.tx.scan.startFreqTSA = 427'000'000;
    modes.tx.scan.stopFreqTSA = 437'000'000;
    ASSERT_EQ(modes.tsa.tsa_init(), 0);
    EXPECT_TRUE(dev->outputOn());
    modes.driveTSA(true);
    int r = 0, ticks = 0;
    while ((r = modes.tsaElab.TSAElab()) == 0 && ticks < 100) ++ticks;
    ASSERT_EQ(r, 1);
    const auto& points = modes.tx.scan.tsaPoints;
    ASSERT_GE(points.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
      SCOPED_TRACE(points[i].frequency);
      EXPECT_EQ(points[i].frequency, 427'000'000 + static_cast<int64_t>(i) * 1'000'000);
      EXPECT_NEAR(points[i].level[0] + dev->refGainSA[0], filterDbm(points[i].frequency), kCountDb);
    }
    EXPECT_EQ(modes.stopAllModes(), 0);
    EXPECT_FALSE(dev->outputOn());
  }
  pc.PowerOFF();
  EXPECT_FALSE(serialPathOpenHere(unit.sim.slavePath()));
}
