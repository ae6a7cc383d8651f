/*
 * Drives whole sweeps through the SA step on a rig with a tone-making device, a recording window
 * and a clock that tests move by hand. A test sets up the tone and the layout settings, calls
 * start, and then advances with sweeps or single steps. Results are read back from modes.saPoints,
 * the window's channels, the log and the device's read counters. Classes derived from the tone
 * device replace single reads to cover background operation, detector readings and spectral
 * sensors, and the controller box runs on a fake serial port.
 */
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "devices/serial/controllerbox.h"
#include "engine/sastep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/slfourier.h"
#include "peers/fakeserialport.h"
#include "peers/logcapture.h"
#include "sastepfixture.h"
#include "support/testdevices.h"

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
    // Left coupled, the rate would follow the span. A fixed limit of 2 MS/s allows chunks of 1
    // MHz, so the 4 MHz span needs four.
    if (c.rateLimit) {
      r.s.sa().SpanCoupled = false;
      r.s.sa().fCampLimitSA = c.rateLimit;
    }
    r.tone.toneAmp = 100;
    r.tone.toneHz = 100'000'000 + c.toneOffset;
    ASSERT_EQ(r.start(100'000'000, c.span), 0);
    ASSERT_EQ(r.modes.layout().SampleSA, 2'000'000);
    ASSERT_EQ(r.modes.layout().sRxBufferSA, 1024);
    ASSERT_EQ(r.modes.layout().nspan, c.chunks);
    r.sweeps(1);
    ASSERT_EQ(r.modes.saPointIndex, r.modes.saPointCount);
    // A chunk keeps 512 points, half of its 1024 bins, so k / 512 names the chunk. The span runs
    // from 98 to 102 MHz, and the tone at 101.25 MHz falls into the last quarter, chunk 3.
    const int k = r.peakPoint();
    EXPECT_NEAR(double(r.modes.saPoints[size_t(k)].frequency), double(r.tone.toneHz), 1953.125);
    EXPECT_EQ(k / 512, c.toneChunk);
    // The live channel holds the sweep just made.
    EXPECT_EQ(int(r.win.channels[0].size()), r.modes.saPointCount);
  }
}

TEST(SASpectrum, AToneOnABinReadsTheSALevelFormula) {
  for (bool rectangular : {false, true}) {
    SCOPED_TRACE(rectangular);
    StepRig r;
    // With manual gain, getRXGainInUse must answer the refGainSA entry written below, which the
    // check on K confirms.
    r.modes.saGainManual = true;
    r.tone.refGainSA[sdrdevice::refGainIndex(1024)] = -57.0;
    r.s.tsa().RXLevOffset = -4.0;
    r.host.corr[1] = -2.5;  // the RX curve's correction at every point: +2.5 dB
    r.tone.toneAmp = 50;
    r.tone.toneHz = 100'250'000;  // 128 bins of 1953.125 Hz above the LO
    ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
    r.step.setWindowRectangular(rectangular);
    r.sweeps(1);

    std::vector<double> w(1024);
    SLWindowCalculator::CalculateWindowForMult(true, rectangular ? xwtRect : xwtCosSum, nullptr, nullptr, 10, w.data(),
                                               1.0, 4);
    double sum = 0;
    for (double v : w) sum += v;
    // |X| of the windowed frame with the window's factor 1 + j.
    const double X = 50 * sum * std::numbers::sqrt2;
    const double K = r.modes.proc.getRXGainInUse();
    EXPECT_DOUBLE_EQ(K, -57.0);
    // RXLevOffset is subtracted and the curve's correction added. For a window sum of 1024, X is
    // 50 * 1024 * 1.414, about 97.2 dB, and the result is 97.2 - 57 + 4 + 2.5 = 46.7. The tone
    // sits exactly on a bin, so a tolerance of 0.01 dB is enough.
    const double expected = 20 * std::log10(X) + K - (-4.0) + 2.5;
    const int k = r.peakPoint();
    EXPECT_EQ(r.modes.saPoints[size_t(k)].frequency, 100'250'000);
    EXPECT_NEAR(r.modes.saPoints[size_t(k)].level, expected, 0.01);
  }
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

// Every finished sweep goes out once, with the table's trace; a held one
// too, marked as not shown, so that folding still sees it.
TEST(SAStep, EveryFinishedSweepIsAnnouncedWithItsTrace) {
  StepRig r;
  r.tone.toneAmp = 100;
  r.tone.toneHz = 100'250'000;
  ASSERT_EQ(r.start(100'000'000, 4'000'000), 0);
  std::vector<SweepResult> heard;
  double peak = -1e9;
  Subscription sub = r.modes.events.sweepFinished.subscribe([&](const SweepResult& s) {
    heard.push_back(s);
    for (const ScanPoint& p : s.trace) peak = std::max(peak, p.level);
  });
  r.sweeps(1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].reader, SweepReader::SDR);
  EXPECT_EQ(int(heard[0].trace.size()), r.modes.saPointCount);
  // The trace is a view into saPoints and owns no data. A stored result therefore shows whatever
  // the table holds later, which is why the peak above is taken inside the handler.
  EXPECT_EQ(heard[0].trace.data(), r.modes.saPoints.data());
  EXPECT_EQ(heard[0].layout, &r.modes.layout());
  EXPECT_TRUE(heard[0].displayed);
  EXPECT_DOUBLE_EQ(peak, r.modes.saPoints[size_t(r.peakPoint())].level);

  r.win.press(SAOption::Hold);
  r.sweeps(1);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_FALSE(heard[1].displayed);
  EXPECT_FALSE(heard[1].scopeUpdated);
  EXPECT_GE(heard[1].finishedMs, heard[0].finishedMs);
}

TEST(SAStep, AsynchronousMarkersTakeTheSubStepsUntilTheyAreDone) {
  StepRig r;
  r.s.sa().fupdateMarkerSASync = false;
  r.s.sa().boostSA = false;  // without fast cycle: timerOverlapFactorSAmarkerUpdate sub-steps
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  // One answer per sub-step, 0 while the markers are still at work and 1 when they are done. Two
  // of the five are 1, so the device is read twice.
  r.win.markerAnswers = {0, 0, 1, 0, 1};
  r.step.saTimerStep(true);
  EXPECT_EQ(r.step.saSubStepCount, 5);
  EXPECT_EQ(r.tone.reads, 2);
}

TEST(SAStep, TwoSlowTicksInARowEndFastCycleAndTheTuningFollows) {
  LogCapture log;
  StepRig r;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  EXPECT_TRUE(r.step.workerDriveOn());
  r.tone.readCostMs = 600;
  r.step.saTimerStep(false);
  r.tone.readCostMs = 0;
  r.step.saTimerStep(false);  // within budget: forgiven
  r.tone.readCostMs = 600;
  // The quick tick above broke the row, so this slow tick is the first of a new pair and fast
  // cycle stays on. The next one, still at 600 ms, ends it.
  r.step.saTimerStep(false);
  EXPECT_FALSE(r.modes.fastCycleDisabled);
  r.step.saTimerStep(false);
  EXPECT_TRUE(r.modes.fastCycleDisabled);
  EXPECT_TRUE(log.has(">> Fast cycle disabled due to timeout. ms: (600)"));
  // The drive falls back to the timer at 1 ms, and retunes go without the fast flag.
  EXPECT_FALSE(r.step.workerDriveOn());
  EXPECT_TRUE(r.step.timerDriveOn());
  EXPECT_EQ(r.saTimer.intervalMs, 1);
  // The user switching fast cycle on again clears the time-out.
  r.win.press(SAOption::BoostST);
  r.step.SBBoostSTClick();
  EXPECT_FALSE(r.modes.fastCycleDisabled);
  EXPECT_TRUE(r.step.workerDriveOn());
  EXPECT_TRUE(r.step.guards.keepFastCycleState);
}

TEST(SAStep, UnderOverloadTheFFTSizeIsCutAndRestoredUnlessTheUserChoseOneSince) {
  for (bool userChose : {false, true}) {
    SCOPED_TRACE(userChose);
    LogCapture log;
    StepRig r;
    r.tone.toneAmp = 100;
    r.tone.toneHz = 100'250'000;
    ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
    ASSERT_TRUE(r.step.workerDriveOn());  // the worker runs: the first cut is the FFT size
    r.tone.readCostMs = 150;
    for (int i = 0; i < 3; ++i) r.step.saTimerStep(false);
    // The cut changes the setting itself. A size chosen by the user afterwards has to be marked
    // through keepFFTSizeSA, or the restore would overwrite it with 1024.
    EXPECT_EQ(r.s.sa().FFTSizeSA, 512);
    EXPECT_EQ(r.modes.layout().sRxBufferSA, 512);
    EXPECT_EQ(r.modes.saPointCount, 256);
    EXPECT_TRUE(log.has(">> FFT size decreased due to timeout exceeded ms: (150)"));
    EXPECT_FALSE(r.modes.fastCycleDisabled);
    if (userChose) r.modes.keepFFTSizeSA = 1;  // as the RBW and FFT-size controls mark it
    r.tone.readCostMs = 0;
    for (int i = 0; i < 3; ++i) r.step.saTimerStep(false);
    EXPECT_EQ(r.s.sa().FFTSizeSA, userChose ? 512 : 1024);
    EXPECT_EQ(r.modes.saPointCount, userChose ? 256 : 512);
    EXPECT_EQ(log.has("FFT size restored"), !userChose);
    r.sweeps(1);
    // The tone is on a bin at both sizes: 250 kHz is 128 bins of 1953.125 Hz at 1024 and 64 bins
    // of 3906.25 Hz at 512.
    EXPECT_NEAR(double(r.modes.saPoints[size_t(r.peakPoint())].frequency), 100'250'000.0, 1953.125);
  }
}

TEST(SAStep, TheWorkerRunsBesideTheTimerOnlyInFastCycleAndNeverForASpectrometer) {
  struct Case {
    int category;
    bool boost, useWorker;
    bool worker;
  };
  const Case cases[] = {{0, true, true, true}, {0, false, true, false}, {0, true, false, false},
                        {1, true, true, true}, {4, true, true, false}};
  // The timer drive is on in all cases; the worker joins it when both boostSA and useVrSAThread
  // are set and the category is not 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    StepRig r;
    r.tone.category = c.category;
    r.s.sa().boostSA = c.boost;
    r.s.sa().useVrSAThread = c.useWorker;
    r.step.enableSADrive(true);
    EXPECT_TRUE(r.step.timerDriveOn());
    EXPECT_EQ(r.step.workerDriveOn(), c.worker);
    EXPECT_TRUE(r.modes.isSARunning());
    r.step.enableSADrive(false);
    EXPECT_FALSE(r.step.timerDriveOn() || r.step.workerDriveOn());
  }
}

TEST(SAStep, TheTimerLeavesTheStepToTheWorkerAndTheWorkerSkipsAPassEveryTenMs) {
  StepRig r;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  ASSERT_TRUE(r.step.workerDriveOn());
  r.step.TimerSATimer();
  EXPECT_EQ(r.tone.reads, 0);
  r.step.VrSAThreadExecute();  // the first pass is the skipped one
  EXPECT_EQ(r.tone.reads, 0);
  // The skipped pass at 0 ms starts the 10 ms. Passes at 1 to 9 ms read the device; the one at 11
  // ms is past the limit and is skipped again.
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
  // Just 1 ms has passed since the last skip, so this pass would normally read. The unchanged
  // counter is due to the busy flag alone.
  r.step.saStepBusy = true;
  r.step.VrSAThreadExecute();
  EXPECT_EQ(r.tone.reads, 9);
}

TEST(SAStep, AReaderFailureIsLoggedAndStopsTheSA) {
  LogCapture log;
  StepRig r;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  // The reader cannot deliver a buffer and returns -1. The step logs that code and switches the SA
  // off instead of trying again on the next tick.
  r.tone.bufReady = false;
  r.step.saTimerStep(true);
  EXPECT_TRUE(log.has(">>>> standardSATimer return (-1)"));
  EXPECT_FALSE(r.modes.isSARunning());
}

TEST(SAStep, TheProcessorThreadEndingByItselfStopsTheSAButARequestedStopDoesNot) {
  LogCapture log;
  StepRig r;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  r.step.onSAProcThreadStart();
  EXPECT_FALSE(r.step.workerDriveOn());  // the processor's worker replaces VrSAThread
  // The argument tells whether the stop was requested. A requested one leaves the SA running; an
  // end nobody asked for is logged and stops it.
  r.step.onSAProcThreadTerminate(true);
  EXPECT_TRUE(r.modes.isSARunning());
  r.step.onSAProcThreadTerminate(false);
  EXPECT_TRUE(log.has(">>>> The SA thread unexpectedly stopped"));
  EXPECT_FALSE(r.modes.isSARunning());
  EXPECT_TRUE(r.step.waitSAThreadIdle());
}

TEST(SAStep, TheScopeIsReleasedAtMostEveryUpdateTimeAndNeverWhileHeld) {
  StepRig r;
  r.s.sa().minUpdateTimeSAScope = 100;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  r.step.saTimerStep(false);  // the first sweep fills the live channel
  r.win.releases = 0;
  // 50 steps of 10 ms make 500 ms, room for at most five releases 100 ms apart. Four also pass,
  // since the step grid need not meet the interval exactly. The display count of 51 includes the
  // sweep before the loop, so it follows sweeps and not releases.
  for (int i = 0; i < 50; ++i) {
    r.clock.advanceMs(10);
    r.step.saTimerStep(false);
  }
  EXPECT_GE(r.win.releases, 4);
  EXPECT_LE(r.win.releases, 5);
  EXPECT_EQ(r.step.saDisplayCount, 51);
  EXPECT_DOUBLE_EQ(r.step.saDisplayInterval, 10.0);
  r.win.press(SAOption::Hold);
  r.win.releases = 0;
  for (int i = 0; i < 30; ++i) {
    r.clock.advanceMs(10);
    r.step.saTimerStep(false);
  }
  EXPECT_EQ(r.win.releases, 0);
}

}  // namespace

TEST(SAStep, APersistentDisplayOfSeveralChunksStartsAgainAfterANewLayout) {
  StepRig r;
  r.s.sa().SpanCoupled = false;
  r.s.sa().fCampLimitSA = 2'000'000;
  ASSERT_EQ(r.start(100'000'000, 4'000'000), 0);
  r.modes.persistentDisplay = 1;
  const int n = r.modes.saPointCount;
  r.sweeps(2);
  // The first sweep appends, later ones refresh the whole trace in place.
  EXPECT_EQ(int(r.win.channels[0].size()), n);
  EXPECT_EQ(r.modes.saChunkDisplayCount, n);
  // A new layout (the scope's channels cleared with it) appends again:
  // after one chunk the trace holds that chunk only, not the old sweep.
  r.modes.points.allocSAPoints();
  r.win.clearSAChannels();
  r.step.saTimerStep(false);
  // A quarter of the points, as one of four chunks has been read. Had the display count survived
  // the new layout, the step would refresh a full trace instead of appending.
  EXPECT_EQ(int(r.win.channels[0].size()), n / 4);
  r.sweeps(1);
  EXPECT_EQ(int(r.win.channels[0].size()), n);
  EXPECT_EQ(r.modes.saChunkDisplayCount, n);
}

TEST(SAStep, DeepSmoothingStepsByTheMeasuredCycleTime) {
  StepRig r;
  r.s.sa().VFType = 3;
  r.s.sa().VFDeepSmoothing = 0.01;  // seconds per dB: 100 ms cycles move 10 dB a sweep
  r.rates.cycleMs = 100;
  r.tone.toneAmp = 100;
  r.tone.toneHz = 100'250'000;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  const double K = r.modes.proc.getRXGainInUse();
  std::vector<double> levels;
  for (int i = 0; i < 3; ++i) {
    r.sweeps(1);
    // The centre is point 256 of 512, and 250 kHz is 128 bins of 1953.125 Hz above it, hence 384.
    // The level starts from K and climbs 0.1 s / 0.01 s per dB = 10 dB each sweep.
    levels.push_back(r.modes.saPoints[384].level);  // the tone's point
  }
  EXPECT_EQ(r.rates.counted, 3);  // every finished sweep reaches the rate meters
  EXPECT_DOUBLE_EQ(levels[0], K + 10);
  EXPECT_DOUBLE_EQ(levels[1], K + 20);
  EXPECT_DOUBLE_EQ(levels[2], K + 30);
}

// ---------------------------------------------------------------- sweep reading

// A receiver that retunes and reads in the background (an SDRplay model):
// every operation stays busy for `busyPolls` polls of its state.
class BackgroundDevice : public ToneDevice {
 public:
  BackgroundDevice() : ToneDevice(24) {}
  int busyPolls = 1;
  int busyLeft = 0;
  // Returns at once with the new frequency already stored; busyLeft just delays the moment at
  // which the device reports that it is done.
  int setfLORXSAAsync(int64_t f, bool) override {
    lo = f;
    busyLeft = busyPolls;
    return 0;
  }
  int readRXAsync(double* I, double* Q, int32_t count, bool) override {
    ++reads;
    fill(I, Q, count);
    busyLeft = busyPolls;
    return 0;
  }
  // The count drops after the comparison: with busyPolls = 1 the first call answers 1 and the
  // second 0. Further calls take it below zero, which does no harm because the next operation sets
  // it again.
  int32_t getAsyncState() override { return busyLeft-- > 0 ? 1 : 0; }
  int64_t getAsyncFreq() override { return lo; }
};

TEST(SAReading, ABackgroundDeviceCompletesASweepAcrossTicksResumingAtEachStep) {
  BackgroundDevice dev;
  StepRig r(&dev);
  r.s.sa().SpanCoupled = false;
  r.s.sa().fCampLimitSA = 2'000'000;
  dev.toneAmp = 100;
  dev.toneHz = 100'250'000;
  ASSERT_EQ(r.start(100'000'000, 2'000'000), 0);
  ASSERT_EQ(r.modes.layout().nspan, 2);
  std::vector<int> codes;
  // The bound of 20 ticks ends the loop if the sweep never finishes. A code that stays pending
  // over several ticks is recorded once, so the list shows the changes and not the waiting.
  for (int i = 0; i < 20 && r.step.guards.sweepCount == 0; ++i) {
    r.step.saTimerStep(false);
    const int code = r.step.poll.saPendingStep;
    if (code != 0 && (codes.empty() || codes.back() != code)) codes.push_back(code);
  }
  // Each chunk: retune (resumes at 1, the read), read (resumes at 6, the processing).
  EXPECT_EQ(codes, (std::vector<int>{1, 6, 1, 6}));
  EXPECT_EQ(r.step.guards.sweepCount, 1);
  EXPECT_EQ(dev.reads, 2);
  EXPECT_NEAR(double(r.modes.saPoints[size_t(r.peakPoint())].frequency), 100'250'000.0, 1953.125);

  // With an allowance of two sleeps the worker sleeps twice on a device busy
  // for three polls and counts one wait.
  r.step.driveWorker(true);
  // Set before the step that starts the retune, because the device copies busyPolls into busyLeft
  // when an operation begins.
  dev.busyPolls = 3;
  r.step.poll.saStepSleepAllowance[1] = 2;
  r.step.saTimerStep(false);  // starts the retune
  ASSERT_EQ(r.step.poll.saPendingStep, 1);
  const int64_t before = r.clock.monotonicNs();
  for (int i = 0; i < 3; ++i) r.step.saTimerStep(false);
  EXPECT_EQ(r.clock.monotonicNs() - before, 30'000'000);
  EXPECT_EQ(r.step.poll.saStepWaitCount, 1);
  // The fourth poll finds the device idle, so the step resumes at 1, starts the read and leaves 6
  // as the next place to resume.
  r.step.saTimerStep(false);
  EXPECT_EQ(r.step.poll.saPendingStep, 6);
}

// The step with the controller box on a fake port (modem lines and input
// bytes), the trigger condition and its button pressed.
struct BoxRig : StepRig {
  BoxRig(int condition, SAOption button) {
    box.open();
    step.box = &boxLink;
    s.sa().triggerLineExtReq = condition;
    win.press(button);
  }
  // The order of these three members matters: the box is built on the port, and the link on the
  // box and the settings, which the base class has already built.
  std::shared_ptr<FakeSerialState> port = std::make_shared<FakeSerialState>();
  FakeSerialPort box{port};
  ControllerBox boxLink{s, box};
};

TEST(SAReading, TheLineTriggerLearnsItsLevelFirstAndStartsOnARisingEdge) {
  BoxRig r(4, SAOption::TriggerLine);
  auto& port = r.port;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  const bool dcd[] = {false, true, true, false};  // levels 1, 0, 0, 1
  std::vector<int> reads;
  for (bool line : dcd) {
    port->lines.dcd = line;
    r.step.saTimerStep(false);
    reads.push_back(r.tone.reads);
  }
  // Counts are running totals. The first level, 1, is learnt and starts nothing; the two at 0 do
  // not fire; the return to 1 is the rising edge that lets the device be read.
  EXPECT_EQ(reads, (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(r.step.guards.sweepCount, 4);  // three waits and the sweep
  EXPECT_TRUE(r.step.proc.saTriggeredSweep);
}

TEST(SAReading, TheBoxTriggerBytesStartTheSweepAndABurstTurnsTheButtonRed) {
  struct Case {
    std::vector<unsigned char> bytes;
    bool starts, red;
  };
  const Case cases[] = {{{137}, true, false}, {{144}, true, false}, {{5}, false, false}, {{144, 3}, true, true}, {{}, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    BoxRig r(5, SAOption::TriggerExt);
    auto& port = r.port;
    r.s.io().TriggerINDevice = 1;
    ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
    // All the bytes arrive before a single step. In the case {144, 3} the first byte starts the
    // sweep and the second makes it a burst, so the button turns red as well. The input must end
    // up empty even when nothing fired, or an old byte would be left for a later step.
    port->input.assign(c.bytes.begin(), c.bytes.end());
    r.step.saTimerStep(false);
    EXPECT_EQ(r.tone.reads, c.starts ? 1 : 0);
    EXPECT_EQ(r.win.alertRed, c.red);
    EXPECT_TRUE(port->input.empty());
  }
}

// The RX curve's type-1 correction: 0.5 dB per MHz of the frequency asked.
class CurveHost : public RecordingHost {
 public:
  using RecordingHost::RecordingHost;
  bool curve = true;
  int64_t askedAt = 0;
  // The value is written even when the answer is false, so a caller that ignores the answer would
  // take 20 dB where the test expects 0.
  bool rxCurveCorrection(int type, int, double, int64_t f, double& value) override {
    value = type == 1 ? 0.5 * double(f) / 1e6 : 0;
    askedAt = f;
    return curve;
  }
};

TEST(SAReading, TheCorrectionReferenceIsTheCurvesTypeOneCorrectionAtTheConverterFrequency) {
  BackgroundDevice dev;
  Journal j;
  MainSettings s;
  allDefaults(s);
  CurveHost host(j);
  mvtest::TestDevices devices{&dev, &dev};
  sdrdevice*& rx = devices.rxDevice;
  ModeFlags flags;
  ModeControl modes(s, devices, flags.knobAccel, flags.fastCycleDisabled);
  modes.corrections = &host;
  struct Case {
    bool curve, option;
    int64_t converter;
    double ref;
  } cases[] = {{true, true, 40'000'000, 20.0}, {false, true, 40'000'000, 0}, {true, false, 40'000'000, 0},
               {true, true, 0, 0}};
  for (const Case& c : cases) {
    host.curve = c.curve;
    s.frame().corrdBLORX = c.option;
    dev.lo = c.converter;  // what getAsyncFreq reports
    // A preset no case expects, so that a call which leaves the field untouched fails the test.
    // With everything on, 40 MHz at 0.5 dB per MHz gives 20.
    modes.saCorrectionRef = -99;
    modes.points.calcSACorrectionRef();
    EXPECT_DOUBLE_EQ(modes.saCorrectionRef, c.ref) << c.curve << c.option << c.converter;
  }
  // The last case has a converter frequency of 0. That askedAt still holds 40 MHz shows that the
  // curve was not asked for it.
  EXPECT_EQ(host.askedAt, 40'000'000);
}

// A sweep analyser: one detector reading per step.
class SweepAnalyser : public ToneDevice {
 public:
  SweepAnalyser() {
    category = 1;
    std::fill(std::begin(refGainAutoSA), std::end(refGainAutoSA), 0.0);  // readings are in dBm
  }
  double value = -42;
  int readings = 0;
  // Both outputs get the same reading, so the expected level does not depend on which of the two
  // is used.
  int readInputsSweep(double* a, double* b) override {
    ++readings;
    *a = *b = value;
    return 0;
  }
};

TEST(SAReading, ASweepAnalyserPointBeyondTheDeviceRangeShowsTheFloorWithoutARead) {
  SweepAnalyser dev;
  StepRig r(&dev);
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  ASSERT_EQ(r.modes.layout().nspan, 1);
  r.step.saTimerStep(false);
  EXPECT_EQ(dev.readings, 1);
  EXPECT_DOUBLE_EQ(r.modes.saPoints[0].level, -42.0);
  r.modes.fLOOffsetSA = 3'000'000;
  // The offset moves the point out of range without a new layout. The step must still store the
  // floor of -1000 and finish the sweep, or a sweep would stall at such a point.
  r.step.saTimerStep(false);
  EXPECT_EQ(dev.readings, 1);
  EXPECT_DOUBLE_EQ(r.modes.saPoints[0].level, -1000.0);
  EXPECT_EQ(r.step.guards.sweepCount, 2);
}

// A spectral sensor with three channels 20 MHz wide.
class Spectrometer : public ToneDevice {
 public:
  Spectrometer() {
    category = 4;
    spectralChannels = 3;
    spectralChannelWidth = 20'000'000;
    std::fill(std::begin(refGainAutoSA), std::end(refGainAutoSA), 0.0);
  }
  int spectrumReads = 0;
  // Gives 10, 20 and 30 at 70, 100 and 130 MHz, the same numbers the test lists again for its
  // expected levels.
  int readSpectrum(double* v, int64_t* f, int32_t n) override {
    ++spectrumReads;
    for (int i = 0; i < n; ++i) {
      v[i] = 10.0 * (i + 1);
      f[i] = 100'000'000 + (i - 1) * 30'000'000LL;
    }
    return 0;
  }
};

TEST(SAReading, ASpectrometerBuildsTheWholeSweepFromOneRead) {
  Spectrometer dev;
  StepRig r(&dev);
  ASSERT_EQ(r.start(100'000'000, 100'000'000), 0);
  const int n = r.modes.layout().nspan;
  ASSERT_GT(n, 3);
  ASSERT_EQ(r.modes.saPointCount, n);
  r.step.saTimerStep(false);
  EXPECT_EQ(dev.spectrumReads, 1);
  EXPECT_EQ(r.step.guards.sweepCount, 1);
  EXPECT_EQ(r.step.saChunkIndex, 0);
  const double values[] = {10, 20, 30};
  const int64_t freqs[] = {70'000'000, 100'000'000, 130'000'000};
  // First, middle and last point stand for the whole sweep. There are more points than channels,
  // so levels come from blending. The expected values use the same two helper functions, which
  // makes this a check of what the reader passes to them, not of their arithmetic.
  for (int k : {0, n / 2, n - 1}) {
    const int64_t fp = spectrometerPointFrequency(0, 100'000'000, k, r.modes.layout().SampleSA, n);
    EXPECT_DOUBLE_EQ(r.modes.saPoints[size_t(k)].level, spectrometerPointLevel(fp, values, freqs, 3, 20'000'000, false))
        << k;
  }
}

// Channel power divides by the ENBW of the window the chains really apply.
TEST(SASpectrum, TheWindowENBWFollowsTheRectangularButton) {
  StepRig r;
  ASSERT_EQ(r.start(100'000'000, 1'000'000), 0);
  // Set while the SA is running, and then set back, so the answer has to follow the button in both
  // directions. A rectangular window has an ENBW of exactly one bin.
  r.step.setWindowRectangular(true);
  EXPECT_DOUBLE_EQ(r.step.getWindowENBW(), 1.0);
  r.step.setWindowRectangular(false);
  EXPECT_DOUBLE_EQ(r.step.getWindowENBW(), 2.155);
}
