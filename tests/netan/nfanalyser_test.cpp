/*
 * Runs the noise-figure measurement on simulated levels, from the arithmetic through the manual
 * and automatic sequences to the adaptive gain search. A test sets the level of the SA points and
 * calls step(), which advances the analyser's state by one sweep; the noise source it switches
 * decides the next level. The system powers, source off and on, must be measured before those of
 * the DUT, because gain and figure are worked out against them. Much of the checking concerns
 * sweeps that still show the source's previous state and must not enter an average.
 */
#include "settings/mainsettings_tsa.h"
#include "netan/nfanalyser.h"

#include <gtest/gtest.h>

#include <cmath>

#include "nfrig.h"
#include "support/fakeclock.h"

using namespace mvtest;

namespace {

double dBm(double mW) { return 10 * std::log10(mW); }

// A flat 15 dB source over the whole range.
void flatENR(NFAnalyser& a, double dB = 15) { a.enrTab.entries = {{0, dB}, {int64_t(100e9), dB}}; }

// The receiver the sequences measure: system (source straight in) or DUT
// (source through a 17 dB amplifier), its power following the source with
// one sweep of lag, as a real detector after a switch does.
struct Bench {
  // A reference, so the rig must outlive the bench.
  NFRig& r;
  bool dut = false;
  bool lastOn = false;
  // The system gives Y = 3 / 1 and the DUT Y = 200 / 100. The gain is the ratio of the
  // differences, (200 - 100) / (3 - 1) = 50, or 16.99 dB.
  double power() const {
    if (!dut) return lastOn ? 3 : 1;
    return lastOn ? 200 : 100;
  }
  // The order makes the lag: the level uses the source state noted one sweep earlier, and the
  // state is noted before step() may switch it. After a switch the next sweep therefore still
  // shows the old power, and the one after it the new.
  NFAnalyser::Result sweep() {
    r.level(dBm(power()));
    lastOn = r.sourceOn();
    return r.step();
  }
};

}  // namespace

// With 15 dB ENR (31.62), the system factor is 31.62 / (3 - 1) = 15.81 and the total is 31.62 / (2
// - 1) = 31.62. Taking off the system's share, (15.81 - 1) / 50 = 0.30, leaves 31.33, or 14.96 dB.
TEST(NFFigure, YFactorAndFriisGiveTheDUTsOwnFigureAndGain) {
  struct Case {
    const char* name;
    double tc, s1, s2, d1, d2;
    int rc;
    double nf, gain;
  } cases[] = {
      {"at 290 K", 290, 1, 3, 100, 200, 0, 14.96, 16.99},
      {"at 296 K", 296, 1, 3, 100, 200, 0, 14.95, 16.99},
      // Equal powers (Y = 1) and a DUT that loses power have no figure.
      {"system Y = 1", 290, 1, 1, 100, 200, -1, 0, 0},
      {"DUT Y = 1", 290, 1, 3, 100, 100, -1, 0, 0},
      {"zero noise-off power", 290, 0, 3, 100, 200, -1, 0, 0},
      {"no DUT noise-off power", 290, 1, 3, 0, 200, -1, 0, 0},
      {"DUT power falls", 290, 1, 3, 200, 100, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NFRig r;
    r.s.tsa().NFTempCompK = c.tc;
    // The averages are linear ratios, not decibels: 15 dB is 10^1.5.
    r.nfa.nfENRAvg = r.nfa.nfENRAvgCal = std::pow(10, 1.5);
    r.nfa.N1sys = c.s1;
    r.nfa.N2sys = c.s2;
    r.nfa.N1dut = c.d1;
    double nf = 0, g = 0;
    ASSERT_EQ(r.nfa.computeNFAndGain(nf, g, 0, 0, 1'000'000'000, c.d2), c.rc);
    // Y = 1 or a zero power would put a zero in a denominator; such cases must return -1 without
    // leaving an infinity or NaN in the outputs.
    EXPECT_TRUE(std::isfinite(nf) && std::isfinite(g));
    EXPECT_NEAR(nf, c.nf, 0.005);
    EXPECT_NEAR(g, c.gain, 0.005);
  }
}

TEST(NFSequence, ManualPhasesMeasureEachPowerAndKeepTheResult) {
  NFRig r;
  flatENR(r.nfa);
  r.s.tsa().NFNACQMan = 2;
  r.points(10, 0);
  r.nfa.active = true;
  // Presses a phase button, holds one level for the given number of sweeps and returns the last
  // result. The level is constant, so no settling has to be allowed for.
  auto phase = [&](NFButton b, double mW, int calls) {
    r.nfa.phaseButtonClick(b, true);
    r.level(dBm(mW));
    NFAnalyser::Result last;
    for (int i = 0; i < calls; ++i) last = r.step();
    return last;
  };
  // The first call's power is the first sample; two samples make the
  // average on the third call and the fourth stores it.
  EXPECT_EQ(phase(NFButton::CalSysOff, 1, 4).status, 1);
  EXPECT_DOUBLE_EQ(r.nfa.N1sys, 1);
  EXPECT_FALSE(r.sourceOn());
  // Pressed directly instead of through the helper, so that the source can be checked between the
  // press and the first sweep.
  r.nfa.phaseButtonClick(NFButton::CalSysOn, true);
  EXPECT_TRUE(r.sourceOn());
  r.level(dBm(3));
  for (int i = 0; i < 4; ++i) r.step();
  EXPECT_NEAR(r.nfa.N2sys, 3, 1e-9);
  EXPECT_FALSE(r.sourceOn()) << "the calibration ends with the source off";
  // The calibration is stored once both system powers are known, without a further press. Type 0
  // marks it as manual.
  ASSERT_EQ(r.nfa.calStore.nfCalList.size(), 1u);
  EXPECT_EQ(r.nfa.calStore.nfCalList[0].type, 0);
  phase(NFButton::DutOff, 100, 4);
  EXPECT_NEAR(r.nfa.N1dut, 100, 1e-9);
  const NFAnalyser::Result res = phase(NFButton::DutOn, 200, 4);
  ASSERT_EQ(res.status, 0);
  EXPECT_NEAR(res.nf, 14.96, 0.005);
  EXPECT_NEAR(res.gain, 16.99, 0.005);
  // The result stays, and every call switches the source off again.
  r.noise.setNoiseSourcePower(1);
  const NFAnalyser::Result again = r.step();
  EXPECT_EQ(again.status, 0);
  EXPECT_DOUBLE_EQ(again.nf, res.nf);
  EXPECT_FALSE(r.sourceOn());
}

// Bench lags by one sweep, so one dropped sweep after a switch is just enough. With none dropped,
// a stale reading joins the average: one old 1 mW among four would turn 3 into (1 + 3 + 3 + 3) / 4
// = 2.5.
TEST(NFSequence, AutomaticSkipsTheSweepsAfterEachSwitch) {
  struct Case {
    int drops;
    bool exact;
  } cases[] = {{1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drops);
    NFRig r;
    FakeClock clock;
    flatENR(r.nfa);
    r.s.tsa().NFNACQMan = 4;
    r.s.tsa().NFNACQAut = 4;
    r.s.tsa().NFNDrops = c.drops;
    r.points(10, 0);
    r.nfa.active = true;
    Bench bench{r};
    r.nfa.phaseButtonClick(NFButton::CalSysAuto, true);
    ASSERT_EQ(r.nfa.nfState, 20);
    // The system calibration; the DUT goes in as soon as it is stored.
    for (int i = 0; i < 200 && r.nfa.calStore.nfCalList.empty(); ++i) bench.sweep();
    ASSERT_EQ(r.nfa.calStore.nfCalList.size(), 1u);
    EXPECT_EQ(r.nfa.calStore.nfCalList[0].type, 1);
    // Must follow the stored calibration at once: changed earlier, the DUT's power would enter the
    // system averages, and later, the DUT phase would measure the bare system.
    bench.dut = true;
    NFAnalyser::Result res;
    for (int i = 0; i < 200 && res.status != 0; ++i) {
      res = bench.sweep();
      clock.advanceMs(10);
    }
    ASSERT_EQ(res.status, 0);
    if (c.exact) {
      EXPECT_NEAR(res.nf, 14.96, 0.005);
      EXPECT_NEAR(res.gain, 16.99, 0.005);
    } else {
      // The sweep taken before the detector settled spoils each average.
      EXPECT_GT(std::fabs(res.gain - 16.99), 0.05);
    }
  }
}

TEST(NFSequence, AutomaticWaitsTheSettlingTimeAfterEachSwitch) {
  NFRig r;
  FakeClock clock;
  flatENR(r.nfa);
  r.s.tsa().NFNACQMan = 2;
  r.s.tsa().NFTimeDelay = 100;
  r.points(10, 0);
  r.nfa.phaseButtonClick(NFButton::CalSysAuto, true);
  r.step();  // 20: the source off, the wait begins
  ASSERT_EQ(r.nfa.nfState, 101);
  // The clock stands still during these sweeps, so the wait is shown to depend on time and not on
  // the number of calls.
  for (int i = 0; i < 5; ++i) r.step();
  EXPECT_EQ(r.nfa.acc.count, 0) << "no sample within the settling time";
  // One millisecond past the 100 set above, so the test does not depend on how the exact limit is
  // treated.
  clock.advanceMs(101);
  r.step();
  EXPECT_EQ(r.nfa.acc.count, 1);
}

TEST(NFSequence, AFailedSwitchStopsTheAutomaticPhase) {
  for (bool failOff : {true, false}) {
    SCOPED_TRACE(failOff ? "switch-off" : "switch-on");
    NFRig r;
    flatENR(r.nfa);
    r.s.tsa().NFNACQMan = 1;
    r.points(10, 0);
    r.nfa.phaseButtonClick(NFButton::CalSysAuto, true);
    // The switch-on comes only after the source-off average is complete, so that case has to walk
    // there first; with one sample per average it takes three calls.
    if (!failOff) {
      r.step();  // 20: off, accumulate
      r.step();
      r.step();  // average complete: 21 next
      ASSERT_EQ(r.nfa.nfState, 21);
    }
    // With the port closed, the command to the noise source fails on the next call.
    r.serial.close();
    const NFAnalyser::Result res = r.step();
    EXPECT_EQ(res.status, -1);
    EXPECT_EQ(r.nfa.nfState, 1001);
    // The failed call only moves the state to 1001; the buttons are released on the call after it.
    r.step();
    EXPECT_EQ(r.view.calls.back(), "button4 working up") << "every phase button released";
  }
}

TEST(NFSequence, BandPowerWithoutACalibratedPointOrPowerIsNoValue) {
  NFRig r;
  flatENR(r.nfa);
  r.points(10, 0);
  r.nfa.nfState = 7;
  // One point of the ten without manual gain is enough to refuse the whole band.
  r.modes.saPoints[3].gainManual = false;
  EXPECT_EQ(r.step().status, -1);
  EXPECT_EQ(r.nfa.nfState, 7) << "the state does not move";
  r.points(10, -1e6);  // 10^-100000 mW sums to exactly 0
  EXPECT_EQ(r.step().status, -1);
  // Power density over a band whose last point is not there has no width.
  r.points(10, 0);
  r.s.tsa().NFPowerComputeType = 2;
  r.nfa.windowENBW = [] { return 1.5; };
  // The end index is exclusive for the sum but its point supplies the upper frequency. Ten points
  // have indices 0 to 9, so an end of 10 has no frequency to measure the width from.
  EXPECT_EQ(r.nfa.nfMeasureMarker(0, 10, 0, 10000, 0, 1'000'000'000).status, -1);
  EXPECT_EQ(r.nfa.nfMeasureMarker(0, 9, 0, 10000, 0, 1'000'000'000).status, 1);
  // Nine points of 1 mW, divided by the window's noise bandwidth of 1.5 and by the 9000 Hz between
  // points 0 and 9.
  EXPECT_NEAR(r.nfa.acc.sum, 9 / 1.5 / 9000.0, 1e-12);
}

TEST(NFSequence, ENRMeansFollowTheMarkerFrequency) {
  NFRig r;
  // The table is interpolated in decibels: halfway between 10 and 30 dB is 20 at 1 GHz, and 1.5
  // GHz gives 25.
  r.nfa.enrTab.entries = {{0, 10}, {int64_t(2e9), 30}};
  r.points(3, 0, 1'000'000'000);
  r.nfa.nfMeasureMarker(0, 3, 0, 3000, 0, 1'000'000'000);
  const double first = r.nfa.nfENRAvg;
  EXPECT_NEAR(10 * std::log10(first), 20, 0.01);
  r.points(3, 0, 1'500'000'000);
  // The points have moved to 1.5 GHz but the marker frequency passed last has not, and that alone
  // decides whether the mean is computed anew.
  r.nfa.nfMeasureMarker(0, 3, 0, 3000, 0, 1'000'000'000);
  EXPECT_DOUBLE_EQ(r.nfa.nfENRAvg, first) << "same marker frequency: kept";
  r.nfa.nfMeasureMarker(0, 3, 0, 3000, 0, 1'500'000'000);
  EXPECT_NEAR(10 * std::log10(r.nfa.nfENRAvg), 25, 0.01);
}

TEST(NFAdaptive, GainSettingsAndTheChoiceForADUT) {
  NFRig r;
  // Three settings spread evenly from the lowest to the highest gain, so the step is half the
  // range: (37 - 17) / 2 = 10. Fractions are cut off, not rounded.
  r.s.tsa().NFnNxsys = 3;
  r.nfa.nfMinRXGain = 17;
  r.nfa.nfMaxRXGain = 37;
  EXPECT_EQ(r.nfa.gainSetting(0), 17);
  EXPECT_EQ(r.nfa.gainSetting(1), 27);
  EXPECT_EQ(r.nfa.gainSetting(2), 37);
  r.nfa.nfMaxRXGain = 36.5;  // 17, 26.75 -> 26, 36.5 -> 36
  EXPECT_EQ(r.nfa.gainSetting(1), 26);
  EXPECT_EQ(r.nfa.gainSetting(2), 36);

  // The more gain the DUT has, the lower the receiver gain chosen, with index 0 the lowest. A DUT
  // that loses 10 dB stays at the last index, 2, and does not run past the settings.
  r.nfa.NFMaxDUTGain = 30;
  struct Case {
    double gain;
    int k;
  } cases[] = {{30, 0}, {25, 0}, {15, 1}, {5, 2}, {-10, 2}};
  for (const Case& c : cases) EXPECT_EQ(r.nfa.chooseGainSetting(c.gain), c.k) << c.gain;
  r.nfa.NFMaxDUTGain = 0;
  EXPECT_EQ(r.nfa.chooseGainSetting(10), -1) << "no limit known: the setting in use stays";
}

TEST(NFAdaptive, SearchWalksTheGainDownToTheLowestThatStillGivesAGoodY) {
  NFRig r;
  flatENR(r.nfa);
  r.s.tsa().NFNACQMan = 1;
  r.s.tsa().NFFindMinGainSamples = 1;
  r.s.tsa().NFNDrops = 1;
  r.s.tsa().NFAdaptive = true;
  r.dev.RXGainStep = 1;
  r.points(10, 0);
  // The system Y factor falls with the gain: good (>= 1.6) from 20 dB up,
  // a fault (< 1.2) below.
  auto sysPower = [&](bool on) { return on ? (r.dev.RXGainSA >= 20 ? 2.0 : 1.1) : 1.0; };
  // The same button leads to state 20 without adaptive mode; here it sets the highest gain and
  // enters the search at 30.
  r.nfa.phaseButtonClick(NFButton::CalSysAuto, true);
  EXPECT_EQ(r.dev.RXGainSA, 60);
  EXPECT_EQ(r.nfa.nfState, 30);
  bool lastOn = false;
  // Stops at the end of the search (34), at a plain calibration (20), at an error state or after
  // 2000 sweeps; the assertion below then tells which.
  for (int i = 0; i < 2000 && r.nfa.nfState != 34 && r.nfa.nfState != 20 && r.nfa.nfState < 1000; ++i) {
    // The source state lags by one sweep as in Bench, which the single dropped sweep covers, while
    // the gain is read at once.
    r.level(dBm(sysPower(lastOn)));
    lastOn = r.sourceOn();
    r.step();
  }
  ASSERT_EQ(r.nfa.nfState, 34);
  // At 20 dB Y is 2.0 / 1.0, still good; at 19 it would be 1.1, a fault. The lowest good gain is
  // kept and the upper end stays where the search began.
  EXPECT_EQ(r.nfa.nfMinRXGain, 20);
  EXPECT_EQ(r.nfa.nfMaxRXGain, 60);
}
