/*
 * Checks how MarkerMonitor turns a marker's value into calls to a tone generator, and how its
 * knobs and switches change the settings behind it. MonitorRig replaces the generator with a
 * recorder, so a test changes a setting or the clock, triggers an update, and compares the
 * recorded calls. The selected SA marker drives the tone through updateMarkerMonitor, while log
 * detector readings arrive as events. Both paths stay silent while the monitor is off.
 */
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "markers/markermonitor.h"

#include <gtest/gtest.h>

#include "markerfixture.h"
#include "engine/powermeter.h"
#include "peers/recordingtone.h"

namespace {

// The recorder is declared before the monitor, so it exists before the monitor and outlives it.
// Note that g.tone is this recorder, while g.r.tone is the simulated input signal.
struct MonitorRig : mvtest::MarkerRig {
  MonitorRig() { monitor.tone = &tone; }
  mvtest::RecordingTone tone;
  MarkerMonitor monitor{r.s, m.tables, r.modes, r.devices};
};

TEST(MarkerMonitor, KnobStepsKeepTheirLimits) {
  struct Case {
    const char* name;
    double min, max, volume;
    char knob;  // 'n' min, 'x' max, 'v' volume
    int dir, accel;
    double expect;  // the stepped value afterwards
  };
  // Level steps grow with the square of the acceleration, accel * accel / 100: 0.01 at 1, 1 at 10,
  // 100 at 100. Volume steps are 100 * accel. A step that would break a limit is refused, not
  // shortened: 65500 + 100 exceeds 65535, so the volume stays at 65500. The outer limits
  // themselves can be reached, as 32767 + 1 = 32768 shows, but min must stay below max.
  const std::vector<Case> cases = {
      {"min by 0.01 at acceleration 1", -100, 10, 0, 'n', +1, 1, -99.99},
      {"min by 1 at 10", -100, 10, 0, 'n', -1, 10, -101},
      {"min by 100 at 100", -100, 10, 0, 'n', +1, 100, 0},
      {"min not up to max", 9.995, 10, 0, 'n', +1, 1, 9.995},
      {"min not below -32768", -32767.995, 10, 0, 'n', -1, 1, -32767.995},
      {"max down by 0.01", -100, 10, 0, 'x', -1, 1, 9.99},
      {"max not down to min", 9.995, 10, 0, 'x', -1, 1, 10},
      {"max not above 32768", -100, 32767.995, 0, 'x', +1, 1, 32767.995},
      {"max up to exactly 32768", -100, 32767, 0, 'x', +1, 10, 32768},
      {"volume by 100 per acceleration", 0, 0, 32768, 'v', +1, 3, 33068},
      {"volume not above 65535", 0, 0, 65500, 'v', +1, 1, 65500},
      {"volume not below 0", 0, 0, 50, 'v', -1, 1, 50},
      {"volume down to 0", 0, 0, 100, 'v', -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorRig g;
    g.r.s.gen().minMMonitor = c.min;
    g.r.s.gen().maxMMonitor = c.max;
    g.r.s.gen().volumeMMonitor = c.volume;
    if (c.knob == 'n') g.monitor.stepMin(c.dir, c.accel);
    if (c.knob == 'x') g.monitor.stepMax(c.dir, c.accel);
    if (c.knob == 'v') g.monitor.stepVolume(c.dir, c.accel);
    const double v = c.knob == 'n'   ? g.r.s.gen().minMMonitor
                     : c.knob == 'x' ? g.r.s.gen().maxMMonitor
                                     : g.r.s.gen().volumeMMonitor;
    // Steps of 0.01 have no exact binary form, hence the tolerance.
    EXPECT_NEAR(v, c.expect, 1e-9);
    // The volume cases leave min and max both at 0; the added 1 makes the strict comparison hold
    // for them.
    EXPECT_LT(g.r.s.gen().minMMonitor, g.r.s.gen().maxMMonitor + (c.knob == 'v'));
    // Taken or not, the generator gets the parameters in force.
    ASSERT_EQ(g.tone.params.size(), 1u);
    // Exact comparison is right here, since the generator must receive the very values held in the
    // settings.
    EXPECT_EQ(g.tone.params[0].levelMin, g.r.s.gen().minMMonitor);
    EXPECT_EQ(g.tone.params[0].levelMax, g.r.s.gen().maxMMonitor);
    EXPECT_EQ(g.tone.params[0].volume, g.r.s.gen().volumeMMonitor);
  }
}

TEST(MarkerMonitor, KnobPositionsTextsAndSwitches) {
  MonitorRig g;
  int accel = 1;
  // The acceleration is passed by reference and belongs to the caller, who must hand in the same
  // variable at each turn.
  g.monitor.mKnobMinMMChange(+1, accel);
  g.monitor.mKnobMinMMChange(0, accel);  // the knob passed its end: no step
  g.monitor.mKnobMinMMChange(-1, accel);
  EXPECT_NEAR(g.r.s.gen().minMMonitor, -100, 1e-9);
  EXPECT_EQ(g.tone.params.size(), 3u);
  // Turns four to six; the turn by 0 above counted as well. They step by 0.01, 0.01 and, with the
  // acceleration raised to 2, 0.04, which makes -100.06.
  for (int i = 0; i < 3; ++i) g.monitor.mKnobMinMMChange(-1, accel);
  EXPECT_EQ(accel, 2);  // every sixth turn raises the acceleration
  EXPECT_NEAR(g.r.s.gen().minMMonitor, -100.06, 1e-9);  // the sixth turn already steps by 0.04

  // The text is the share of 65535 in whole percent: 32768 gives 50.
  const std::vector<std::pair<double, std::string>> volumes = {{32768, "50"}, {65535, "100"}, {0, "0"}};
  for (const auto& [v, text] : volumes) {
    g.r.s.gen().volumeMMonitor = v;
    EXPECT_EQ(g.monitor.volumeText(), text);
  }
  g.r.s.gen().minMMonitor = -100;
  EXPECT_EQ(g.monitor.minText(), "-100.00");
  g.r.s.gen().MMReverseON = false;
  g.monitor.setReverse(true);
  g.monitor.setSteadyVolume(true);
  EXPECT_TRUE(g.tone.params.back().reversed);
  EXPECT_TRUE(g.tone.params.back().steady);
  EXPECT_EQ(g.tone.params.back().pitchMin, 80);
  EXPECT_EQ(g.tone.params.back().pitchMax, 5000);
  // Drops what the setters above recorded, so that only the calls of setOn remain.
  g.tone.calls.clear();
  // Switching on makes no sound by itself; the next update does.
  g.monitor.setOn(true);
  EXPECT_TRUE(g.tone.calls.empty());
  g.monitor.setOn(false);
  EXPECT_EQ(g.tone.calls, std::vector<std::string>{"stop"});
  EXPECT_FALSE(g.r.s.gen().MKRMonitorON);
}

TEST(MarkerMonitor, AgeLimitOfAMarkerValue) {
  // The larger of the two times counts, in whole seconds: 2500 ms gives 2. The result is at least
  // 1, as for 300 ms, and a huge time is capped at the largest int instead of overflowing.
  const std::vector<std::tuple<int, double, int>> cases = {
      {500, 2500, 2}, {200, 300, 1}, {3000, 100, 3}, {100, 0, 1}, {0, 1e30, 2147483647}};
  for (const auto& [minMs, measured, limit] : cases) EXPECT_EQ(MarkerMonitor::ageLimitSeconds(minMs, measured), limit);
}

TEST(MarkerMonitor, TheSelectedSAMarkerDrivesTheTone) {
  MonitorRig g;
  g.r.tone.toneAmp = 100;
  g.r.tone.toneHz = 100'250'000;
  ASSERT_EQ(g.r.start(100'000'000, 1'000'000), 0);
  g.r.sweeps(1);
  g.m.addSAMarker(0, 0, 100'250'000);
  g.r.sweeps(2);
  g.monitor.updateMarkerMonitor();
  EXPECT_TRUE(g.tone.calls.empty());  // switched off
  g.monitor.setOn(true);
  g.monitor.updateMarkerMonitor();
  ASSERT_EQ(g.tone.levels.size(), 1u);
  double ivalue = 0;
  // The expected level is read back from the table, so the test needs no assumption about the
  // simulated signal's level.
  ASSERT_EQ(g.m.tables.getSAMarkerIValue(0, g.idOf(100'250'000), ivalue), 0);
  EXPECT_EQ(g.tone.levels[0], ivalue);

  // The value reaches the maximum: one auto-export step per update.
  int exports = 0;
  Subscription exporter = g.monitor.maxReached.subscribe([&exports](const MonitorMaxReached&) { ++exports; });
  g.r.s.io().fSAAutoExportMM = true;
  // Setting the maximum to the value itself shows that equality already counts as reached.
  g.r.s.gen().maxMMonitor = ivalue;
  g.monitor.updateMarkerMonitor();
  EXPECT_EQ(exports, 1);

  // Frequency types hand the marker's window to the generator.
  g.monitor.setType(2);
  g.monitor.updateMarkerMonitor();
  ASSERT_EQ(g.tone.fromMarker.size(), 1u);
  EXPECT_EQ(g.tone.fromMarker[0].requested, 100'250'000);
  EXPECT_EQ(g.tone.fromMarker[0].type, 2);
  EXPECT_EQ(g.tone.fromMarker[0].locked, g.m.tables.getSAMarkerLockFrequency(0, g.idOf(100'250'000)));

  // A row open in the editor: nothing changes; a stale value stops the tone.
  g.tone.calls.clear();
  g.m.tables.markerTableSA->edit();
  g.monitor.updateMarkerMonitor();
  EXPECT_TRUE(g.tone.calls.empty());
  g.m.tables.markerTableSA->cancel();
  // Gives an age limit of 2 s, so the marker value still sounds at 2 s and is stale at 3 s.
  g.r.s.sa().minUpdateTimeSAScope = 2000;
  g.r.clock.advanceMs(2000);
  g.monitor.updateMarkerMonitor();
  EXPECT_EQ(g.tone.calls, std::vector<std::string>{"marker"});  // 2 s old: still in time
  g.tone.calls.clear();
  g.r.clock.advanceMs(1000);
  g.monitor.updateMarkerMonitor();
  EXPECT_EQ(g.tone.calls, std::vector<std::string>{"stop"});
}

}  // namespace

namespace {

TEST(MarkerMonitor, LogDetectorReadingsSoundOnlyWhileOn) {
  MonitorRig g;
  Event<LogDetectorReading> readings;
  g.monitor.follow(readings);
  g.r.s.gen().MKRMonitorON = false;
  readings.emit(LogDetectorReading{-30});
  EXPECT_TRUE(g.tone.levels.empty());
  // Set directly, without setOn: the flag is looked at for each reading, not when the monitor
  // subscribes.
  g.r.s.gen().MKRMonitorON = true;
  readings.emit(LogDetectorReading{-30});
  readings.emit(LogDetectorReading{-12.5});
  // The reading sent while the monitor was off is lost, not played later.
  EXPECT_EQ(g.tone.levels, (std::vector<double>{-30, -12.5}));
  g.monitor.setOn(false);
  readings.emit(LogDetectorReading{-40});
  EXPECT_EQ(g.tone.levels.size(), 2u);
}

}  // namespace
