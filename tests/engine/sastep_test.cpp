#include "engine/sastep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsp/slfourier.h"
#include "peers/logcapture.h"
#include "sastepfixture.h"

using namespace mvtest;

namespace {

// ---------------------------------------------------------------- spectrum correctness

TEST(SASpectrum, AToneLandsOnItsFrequencyWithinOneBin) {
  struct Case {
    int64_t span, rateLimit;  // rateLimit 0: coupled to the span
    int64_t toneOffset;
    int chunks, toneChunk;
  };
  const Case cases[] = {
      {1'000'000, 0, 250'000, 1, 0},
      {1'000'000, 0, -250'000, 1, 0},
      // Four chunks of 2 MS/s; the tone in the last (chunk 3).
      {4'000'000, 2'000'000, 1'250'000, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toneOffset);
    StepRig r;
    if (c.rateLimit) {
      r.s.SpanCoupled = false;
      r.s.fCampLimitSA = c.rateLimit;
    }
    r.tone.toneAmp = 100;
    r.tone.toneHz = 100'000'000 + c.toneOffset;
    ASSERT_EQ(r.start(100'000'000, c.span), 0);
    ASSERT_EQ(r.modes.SampleSA, 2'000'000);
    ASSERT_EQ(r.modes.sRxBufferSA, 1024);
    ASSERT_EQ(r.modes.nspan, c.chunks);
    r.sweeps(1);
    ASSERT_EQ(r.modes.saPointIndex, r.modes.saPointCount);
    const int k = r.peakPoint();
    EXPECT_NEAR(double(r.modes.saPoints[size_t(k)].frequency), double(r.tone.toneHz), 1953.125);
    EXPECT_EQ(k / 512, c.toneChunk);
    // The live channel holds the sweep just made.
    EXPECT_EQ(int(r.win.channels[0].size()), r.modes.saPointCount);
  }
}

TEST(SASpectrum, AToneOnABinReadsTheSALevelFormula) {
  StepRig r;
  r.modes.saGainManual = true;
  r.tone.refGainSA[sdrdevice::refGainIndex(1024)] = -57.0;
  r.s.RXLevOffset = -4.0;
  r.host.corr[1] = -2.5;  // the RX curve's correction at every point: +2.5 dB
  r.tone.toneAmp = 50;
  r.tone.toneHz = 100'250'000;  // 128 bins of 1953.125 Hz above the LO
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  r.sweeps(1);

  std::vector<double> w(1024);
  SLWindowCalculator::CalculateWindowForMult(true, xwtCosSum, nullptr, nullptr, 10, w.data(), 1.0, 4);
  double sum = 0;
  for (double v : w) sum += v;
  // |X| of the windowed frame with the window's factor 1 + j.
  const double X = 50 * sum * std::numbers::sqrt2;
  const double K = r.modes.getRXGainInUse();
  EXPECT_DOUBLE_EQ(K, -57.0);
  const double expected = 20 * std::log10(X) + K - (-4.0) + 2.5;
  const int k = r.peakPoint();
  EXPECT_EQ(r.modes.saPoints[size_t(k)].frequency, 100'250'000);
  EXPECT_NEAR(r.modes.saPoints[size_t(k)].level, expected, 0.01);
}

// ---------------------------------------------------------------- the step

TEST(SAStep, NothingHappensWhileTheConnectionMachineIsBusy) {
  StepRig r;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  r.win.cellula = 3;
  r.step.saTimerStep(true);
  EXPECT_EQ(r.tone.reads, 0);
  r.win.cellula = 0;
  r.step.saTimerStep(false);
  EXPECT_EQ(r.tone.reads, 1);
}

TEST(SAStep, AsynchronousMarkersTakeTheSubStepsUntilTheyAreDone) {
  StepRig r;
  r.s.fupdateMarkerSASync = false;
  r.s.boostSA = false;  // without fast cycle: timerOverlapFactorSAmarkerUpdate sub-steps
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  r.win.markerAnswers = {0, 0, 1, 0, 1};
  r.step.saTimerStep(true);
  EXPECT_EQ(r.step.saSubStepCount, 5);
  EXPECT_EQ(r.tone.reads, 2);
}

TEST(SAStep, TwoSlowTicksInARowEndFastCycleAndTheTuningFollows) {
  LogCapture log;
  StepRig r;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  EXPECT_TRUE(r.win.worker);
  r.tone.readCostMs = 600;
  r.step.saTimerStep(false);
  r.tone.readCostMs = 0;
  r.step.saTimerStep(false);  // within budget: forgiven
  r.tone.readCostMs = 600;
  r.step.saTimerStep(false);
  EXPECT_FALSE(r.modes.fastCycleDisabled);
  r.step.saTimerStep(false);
  EXPECT_TRUE(r.modes.fastCycleDisabled);
  EXPECT_TRUE(log.has(">> Fast cycle disabled due to timeout. ms: (600)"));
  // The drive falls back to the timer at 1 ms, and retunes go without the fast flag.
  EXPECT_FALSE(r.win.worker);
  EXPECT_TRUE(r.win.timer);
  EXPECT_EQ(r.win.interval, 1);
  // The user switching fast cycle on again clears the time-out.
  r.win.press(SAButton::SBBoostST);
  r.step.SBBoostSTClick();
  EXPECT_FALSE(r.modes.fastCycleDisabled);
  EXPECT_TRUE(r.win.worker);
  EXPECT_TRUE(r.step.guards.keepFastCycleState);
}

TEST(SAStep, TheWorkerRunsBesideTheTimerOnlyInFastCycleAndNeverForASpectrometer) {
  struct Case {
    int category;
    bool boost, useWorker;
    bool worker;
  };
  const Case cases[] = {{0, true, true, true}, {0, false, true, false}, {0, true, false, false},
                        {1, true, true, true}, {4, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    StepRig r;
    r.tone.category = c.category;
    r.s.boostSA = c.boost;
    r.s.useVrSAThread = c.useWorker;
    r.step.enableSADrive(true);
    EXPECT_TRUE(r.win.timer);
    EXPECT_EQ(r.win.worker, c.worker);
    EXPECT_TRUE(r.modes.isSARunning());
    r.step.enableSADrive(false);
    EXPECT_FALSE(r.win.timer || r.win.worker);
  }
}

TEST(SAStep, TheTimerLeavesTheStepToTheWorkerAndTheWorkerSkipsAPassEveryTenMs) {
  StepRig r;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  ASSERT_TRUE(r.win.worker);
  r.step.TimerSATimer();
  EXPECT_EQ(r.tone.reads, 0);
  r.step.VrSAThreadExecute();  // the first pass is the skipped one
  EXPECT_EQ(r.tone.reads, 0);
  for (int i = 0; i < 9; ++i) {
    r.clock.advanceMs(1);
    r.step.VrSAThreadExecute();
  }
  EXPECT_EQ(r.tone.reads, 9);
  r.clock.advanceMs(2);
  r.step.VrSAThreadExecute();
  EXPECT_EQ(r.tone.reads, 9);
  // A pass that finds the step busy (re-entered) does nothing.
  r.clock.advanceMs(1);
  r.step.saStepBusy = true;
  r.step.VrSAThreadExecute();
  EXPECT_EQ(r.tone.reads, 9);
}

TEST(SAStep, AReaderFailureIsLoggedAndStopsTheSA) {
  LogCapture log;
  StepRig r;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  r.tone.bufReady = false;
  r.step.saTimerStep(true);
  EXPECT_TRUE(log.has(">>>> standardSATimer return (-1)"));
  EXPECT_FALSE(r.modes.isSARunning());
}

TEST(SAStep, TheScopeIsReleasedAtMostEveryUpdateTimeAndNeverWhileHeld) {
  StepRig r;
  r.s.minUpdateTimeSAScope = 100;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  r.step.saTimerStep(false);  // the first sweep fills the live channel
  r.win.releases = 0;
  for (int i = 0; i < 50; ++i) {
    r.clock.advanceMs(10);
    r.step.saTimerStep(false);
  }
  EXPECT_GE(r.win.releases, 4);
  EXPECT_LE(r.win.releases, 5);
  EXPECT_EQ(r.step.saDisplayCount, 51);
  EXPECT_DOUBLE_EQ(r.step.saDisplayInterval, 10.0);
  r.win.press(SAButton::SBHold);
  r.win.releases = 0;
  for (int i = 0; i < 30; ++i) {
    r.clock.advanceMs(10);
    r.step.saTimerStep(false);
  }
  EXPECT_EQ(r.win.releases, 0);
}

}  // namespace
