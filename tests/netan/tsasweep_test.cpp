#include "settings/mainsettings_tsa.h"
#include "netan/tsasweep.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "display/tsapanel.h"
#include "engine/displayformats.h"
#include "engine/trackingrig.h"
#include "netan/bridgerig.h"
#include "netan/netcalibration.h"
#include "peers/logcapture.h"
#include "support/fakeclock.h"

using namespace mvtest;

namespace {

struct View : TSASweepView, NetCalibrationView {
  // Mode control's state, where the rig presses the TSA's buttons.
  ModeState* state = nullptr;
  std::map<CalButton, bool> calAllowAllUp;
  std::map<int, std::vector<double>> channels;
  std::map<int, std::string> names;
  std::vector<int> cleared;
  int plots = 0;
  bool lockChecked = false;
  int axisRefreshes = 0;
  std::vector<int> lockedAxes;

  bool refreshAdditionalYAxes(const std::vector<int>& compatible) override {
    ++axisRefreshes;
    lockedAxes.clear();
    if (lockChecked) lockedAxes = compatible;
    return !lockedAxes.empty();
  }
  void clearChannel(int ch) override {
    channels.erase(ch);
    cleared.push_back(ch);
  }
  void showChannel(int ch, const std::vector<double>& v) override {
    channels[ch] = v;
    plots += ch == 0;
  }
  void nameChannel(int ch, const std::string& n) override { names[ch] = n; }
  std::string scanTextHeader() override { return "TSASCAN;header"; }

  void setButtonAllowAllUp(CalButton b, bool a) override { calAllowAllUp[b] = a; }
};

// The sweep driver on the tracking pair, stepped by a fake clock as TimerTSA
// would step it.
struct Rig {
  FakeClock clock;
  Pair p;
  View view;
  NetCalibration cal{p.s, p.modes.tx.scan, p.modes.state.tsa};
  DisplayFormats formats{p.s};
  TSASweep sweep{p.s, p.modes, cal, p.devices};

  explicit Rig(int points = 50) : p(points) {
    p.s.tsa().rxStabilizeTicks = 2;
    p.s.tsa().boostTSA = true;
    p.s.tsa().boostTSANStep_th = 1000;
    p.s.tsa().timerOverlapFactorTSA = 10;
    p.s.tsa().boostTSATimeout_ms = 3000;
    p.rxDev.nlettureTSA = 1;
    view.state = &p.modes.state;
    cal.attachView(view);
    cal.attachModes(p.modes);
    cal.createTSACalBuffers();
    p.modes.tsaElab.attachCalibration(cal);
    sweep.attachView(view);
    formats.buildDisplayFormats();
    sweep.attachFormats(formats);
  }
  void start() { ASSERT_EQ(p.modes.tsa_start(), 0); }
  void tick(int ms = 50) {
    clock.advanceMs(ms);
    sweep.tick();
  }
  // Ticks until a sweep ends (or a limit); the number of ticks.
  int runSweep(int ms = 50, int limit = 500) {
    const int plots = view.plots;
    int n = 0;
    while (n < limit && view.plots == plots) {
      tick(ms);
      ++n;
    }
    return n;
  }
  // The receiver's LO for a point: the tone lies fOffsetLO above it.
  int64_t loOf(int64_t f) const { return p.modes.tx.rxFreqOfPoint(f) - p.s.tsa().fOffsetLO; }
  double completed(int i) const { return p.modes.tx.scan.tsaPoints[size_t(i)].level[0]; }
};

TEST(TSASweep, SweepEndsAtTheLastPointAndStartsOver) {
  Rig r;
  // The window's titles follow each shown sweep, its copy-scan button each new one.
  std::vector<std::string> told;
  Subscriptions subs;
  subs += r.sweep.sweepShown.subscribe([&](const TSASweepShown& s) { told.push_back(s.vna ? "shown VNA" : "shown"); });
  subs += r.sweep.sweepStarting.subscribe([&](const TSASweepStarting&) { told.push_back("starting"); });
  r.start();
  // Two ticks drop the buffers after the first tuning, then a point a tick.
  r.tick();
  r.tick();
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 0);
  for (int i = 0; i < 49; ++i) r.tick();
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 49);
  EXPECT_EQ(r.view.plots, 0);
  EXPECT_TRUE(told.empty());
  r.tick();  // point 49: the sweep end
  EXPECT_EQ(r.view.plots, 1);
  EXPECT_EQ(told, (std::vector<std::string>{"shown", "starting"}));
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 0);
  EXPECT_EQ(r.p.modes.tx.scan.tsaFreq, 100'000'000);
  EXPECT_EQ(r.p.modes.tsaElab.tsaPointFill, 0);
  EXPECT_EQ(r.p.modes.tx.scan.tsaScanCompleted, 1);
  ASSERT_FALSE(r.sweep.traceName(0).empty());
  EXPECT_EQ(r.view.names[0], "Completed " + r.sweep.traceName(0));
  EXPECT_EQ(r.view.names[1], "Live " + r.sweep.traceName(0));
  ASSERT_EQ(r.view.channels[0].size(), 50u);
  // The completed text: header and fifty lines; the live list starts over.
  const ScanTextLists& text = r.p.modes.tx.scan.text;
  ASSERT_EQ(text.tsaScanLines.size(), 51u);
  EXPECT_EQ(text.tsaScanLines[0], "TSASCAN;header");
  EXPECT_EQ(text.tsaScanLinesLive, std::vector<std::string>{"TSASCAN;header"});
  // The retune to the start drops buffers again; then point 0 at the start.
  r.tick();
  r.tick();
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 0);
  const int64_t rxStart = r.p.rxDev.rxLO;
  r.tick();
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 1);
  EXPECT_EQ(r.p.modes.tx.scan.tsaPoints[0].frequency, 100'000'000);
  EXPECT_EQ(rxStart, r.loOf(100'000'000));
  // A later sweep end copies the live values and keeps the names.
  r.view.names.clear();
  r.runSweep();
  EXPECT_TRUE(r.view.names.empty());
  EXPECT_EQ(r.p.modes.tx.scan.text.tsaScanLines.size(), 51u);
}

TEST(TSASweep, ZeroDBCalibrationThenReadsTheDUT) {
  struct {
    const char* name;
    double (*fixture)(int64_t);
    double (*dut)(int64_t);
  } cases[] = {
      {"flat through", [](int64_t) { return 0.0; }, [](int64_t) { return 0.0; }},
      {"10 dB slope behind a rippled fixture", [](int64_t f) { return -6 + 2 * std::sin(double(f) / 7e6); },
       [](int64_t f) { return -10.0 * double(f - 100'000'000) / 100e6; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.p.modes.state.tsa.set(TSAOption::Calib, true);
    r.cal.SBTSACalibClick();
    r.p.rxDev.dutGainDb = c.fixture;
    r.start();
    r.runSweep();
    ASSERT_EQ(r.cal.calibState, 2);
    EXPECT_FALSE(r.p.modes.state.tsa.on(TSAOption::Calib));
    r.p.rxDev.dutGainDb = [&](int64_t f) { return c.fixture(f) + c.dut(f); };
    r.runSweep();
    for (int i = 0; i < 50; ++i) {
      const int64_t f = r.p.modes.tx.scan.tsaPoints[size_t(i)].frequency;
      EXPECT_NEAR(r.completed(i), c.dut(f), 0.05) << "point " << i;
    }
  }
}

// The duration counts in whole seconds; a sweep of the same duration as the
// last one, or under a second, writes nothing.
TEST(TSASweep, ThroughputMessage) {
  LogCapture log(0);
  auto messages = [&] {
    int n = 0;
    for (const std::string& l : log.lines())
      n += l.find("The TSA scan was performed in 2 seconds. Process throughput is about 1.024 Mb/s") !=
           std::string::npos;
    return n;
  };
  Rig r;
  r.start();
  r.runSweep(50);  // 52 ticks of 50 ms from 1.0 s: seconds 1 to 3
  EXPECT_EQ(messages(), 1);
  r.runSweep(40);  // 2.08 s from 3.6 s: seconds 3 to 5, the same 2 s
  EXPECT_EQ(messages(), 1);
  const size_t lines = log.lines().size();
  r.runSweep(5);  // within second 5: 0 s, no rate to tell
  EXPECT_EQ(log.lines().size(), lines);
  EXPECT_EQ(r.sweep.tsaLastSweepSec, 0);
}

// The trigger panel's side of the manual trigger: the user's press on
// SBTrigger while the sweep waits.
struct TriggerPanel : TSAPanelHost {
  double field(TSAField) override { return 0; }
  void showField(TSAField, double) override {}
};

// The seconds of each timing message logged so far.
std::vector<int> sweepSeconds(LogCapture& log) {
  std::vector<int> s;
  const std::string text = "The TSA scan was performed in ";
  for (const std::string& l : log.lines())
    if (const size_t at = l.find(text); at != std::string::npos) s.push_back(std::stoi(l.substr(at + text.size())));
  return s;
}

// A sweep let go by the user's trigger is timed from the press, not from
// the end of the sweep before it: the wait is no part of the throughput.
TEST(TSASweep, ThroughputAfterAManualTriggerLeavesOutTheWait) {
  LogCapture log(0);
  Rig r;
  TriggerPanel host;
  TSAPanel panel{r.p.s, r.p.modes, r.p.devices, host};
  auto press = [&] {
    r.view.state->tsa.set(TSAOption::Trigger, true);
    panel.SBTriggerClick();
  };
  r.view.state->tsa.set(TSAOption::ManualTrigger, true);
  r.start();
  r.clock.advanceMs(30'000);  // the first sweep waits half a minute
  press();
  r.runSweep(50);  // 54 ticks of 50 ms: 2.7 s
  // The sweep lets the trigger up and no longer holds it: the next press arms.
  ASSERT_FALSE(r.view.state->tsa.on(TSAOption::Trigger));
  ASSERT_FALSE(r.view.state->tsa.on(TSAOption::TriggerHeld));
  for (int i = 0; i < 10; ++i) r.tick(10'000);  // the next one waits 100 s
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 0);
  press();
  r.runSweep(80);  // 4.3 s
  EXPECT_EQ(sweepSeconds(log), (std::vector<int>{2, 4}));
}

TEST(TSASweep, ManualTriggerWaitsAfterOnePass) {
  Rig r;
  r.view.state->tsa.set(TSAOption::ManualTrigger, true);
  r.start();
  r.tick();
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 0);  // no trigger yet
  r.view.state->tsa.set(TSAOption::Trigger, true);
  r.runSweep();
  EXPECT_FALSE(r.view.state->tsa.on(TSAOption::Trigger));
  for (int i = 0; i < 10; ++i) r.tick();
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 0);
}

// Traces share the main axis's scale when their unit group is that of
// trace 1 and the menu item is checked.
TEST(TSASweep, LockCompatibleYAxesByUnitGroup) {
  struct Case {
    const char* what;
    int subMode, format;
    std::array<int, 3> custom;  // the "Custom" choices of the VNA format 0
    bool checked;
    std::vector<int> locked;
  } cases[] = {
      {"two logmag channels", 1, 0, {}, true, {1}},
      {"VSWR and logmag", 1, 1, {}, true, {}},
      {"real and imaginary parts, then phase", 2, 5, {}, true, {1}},
      {"resistance and reactance", 2, 4, {}, true, {1}},
      {"logmag, off, phase", 2, 1, {}, true, {}},
      {"SWR, real and imaginary (alike in text, not in scale)", 2, 0, {3, 4, 5}, true, {}},
      {"two logmag channels, not checked", 1, 0, {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.p.s.tsa().rmultiChMode = c.subMode;
    (c.subMode == 1 ? r.p.s.tsa().DFormatSelected_DCH : r.p.s.tsa().DFormatSelected_VNA) = c.format;
    if (c.custom[0] != 0) {
      r.p.s.tsa().DFormatSelectedTCH1 = c.custom[0];
      r.p.s.tsa().DFormatSelectedTCH2 = c.custom[1];
      r.p.s.tsa().DFormatSelectedTCH3 = c.custom[2];
      r.formats.composeVNADisplayFormat(VNAPortModes{}, false);
    }
    r.view.lockChecked = c.checked;
    EXPECT_EQ(r.sweep.lockCompatibleYAxes(), !c.locked.empty());
    EXPECT_EQ(r.view.axisRefreshes, 1);
    EXPECT_EQ(r.view.lockedAxes, c.locked);
  }
  // A start refreshes the axes (one trace here: nothing to lock).
  Rig r;
  r.view.lockChecked = true;
  r.start();
  EXPECT_EQ(r.view.axisRefreshes, 1);
  EXPECT_TRUE(r.view.lockedAxes.empty());
}

TEST(TSASweep, PauseMeasuresOnePointAPress) {
  Rig r;
  r.p.s.tsa().rxStabilizeTicks = 0;
  r.start();
  r.view.state->tsa.set(TSAOption::Pause, true);
  r.tick();
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 0);
  r.view.state->tsa.set(TSAOption::Step, true);
  r.tick();
  r.tick();
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 1);
}

TEST(TSASweep, RetraceWithAStepWiderThanTheSpanTunesOnce) {
  Rig r(5);
  r.p.s.tsa().TSARetrace = true;
  r.p.s.tsa().TSARetraceStep = 500'000'000;
  r.start();
  for (int i = 0; i < 6; ++i) r.tick();
  const size_t before = r.p.rxDev.tunings.size();
  r.tick();  // point 4 and the sweep end
  const std::vector<int64_t> t(r.p.rxDev.tunings.begin() + long(before), r.p.rxDev.tunings.end());
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], r.loOf(200'000'000));
  EXPECT_EQ(t[1], r.loOf(100'000'000));
}

TEST(TSASweep, ElaborationErrorStopsTheMode) {
  LogCapture log(100);
  Rig r;
  r.p.s.tsa().rxStabilizeTicks = 0;
  r.start();
  r.p.rxDev.readError = -7;
  r.tick();
  EXPECT_TRUE(log.hasSubstring("TSAElab return"));
  EXPECT_TRUE(log.hasSubstring("-7"));
  EXPECT_FALSE(r.p.modes.isTSARunning());
}

// Long sweeps on a transmitter that needs no settling take several points a
// tick, until a tick overruns its budget.
TEST(TSASweep, BoostUntilATickOverruns) {
  Rig r(1100);
  r.p.s.tsa().rxStabilizeTicks = 0;
  r.start();
  r.tick();
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 10);
  EXPECT_FALSE(r.sweep.tsaBoostTimedOut);
  // Each tuning now takes a millisecond: ten points overrun a 5 ms budget.
  r.p.rxDev.onStep = [&](const std::string&) { r.clock.advanceMs(1); };
  r.p.s.tsa().boostTSATimeout_ms = 5;
  r.tick();
  EXPECT_TRUE(r.sweep.tsaBoostTimedOut);
  r.tick();
  EXPECT_EQ(r.p.modes.tx.scan.tsaStepIndex, 21);
}

TEST(TSASweep, HeldCopiesAndVSWR) {
  Rig r(50);
  r.p.modes.tx.scan.allocate(2);
  TSAPoint& pt = r.p.modes.tx.scan.tsaPoints[0];
  for (size_t k = 0; k < 9; ++k) pt.level[k] = double(k);
  pt.reLive = 5;
  r.sweep.copyTSAPointsToHeld();
  r.sweep.copyTSAExtPointsToHeld();
  EXPECT_EQ(pt.held, (std::array<double, 9>{0, 1, 0, 3, 4, 0, 6, 7, 0}));
  EXPECT_EQ(pt.reLiveHeld, 5);
  r.sweep.snapshotTSAPoints();
  EXPECT_EQ(pt.level[0], 1);
  EXPECT_EQ(pt.level[3], 4);
  EXPECT_EQ(pt.reCompleted, 5);
  EXPECT_NEAR(dBToVSWR(-0.1), 99.841, 0.0005);
}

}  // namespace

// The VNA sub-mode's ticks measure through the elaborator the window attaches;
// without one the tick fails and the mode stops.
TEST(TSASweep, VNATicksMeasureThroughTheAttachedElaborator) {
  for (const bool attached : {true, false}) {
    SCOPED_TRACE(attached ? "attached" : "none attached");
    VNARig r;
    r.rxDev.dut = [](int64_t) { return std::complex<double>(0.2, -0.1); };
    View view;
    TSASweep sweep{r.s, r.modes, r.cal, r.devices};
    sweep.attachView(view);
    sweep.attachFormats(r.formats);
    if (attached) sweep.attachVNA(r.vna);
    r.start();
    r.modes.driveTSA(true);  // as the mode's start leaves TimerTSA
    for (int i = 0; i < 60 && r.modes.isTSARunning() && r.tsa.tsaPointFill < 5; ++i) sweep.tick();
    if (attached) {
      EXPECT_TRUE(r.modes.isTSARunning());
      EXPECT_GE(r.tsa.tsaPointFill, 5);
      EXPECT_NE(r.value(0, 0), std::complex<double>(0, 0));
    } else {
      EXPECT_EQ(r.tsa.tsaPointFill, 0);
    }
  }
}
