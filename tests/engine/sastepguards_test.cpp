/*
 * Puts the guards that keep a slow SA tick in check through their rules, with time moved by a fake
 * clock and the rest of the program played by a recording host. The milliseconds between beginTick
 * and endTick are held against a budget and an overload limit. Under load the guards shed fast
 * cycle, video filter size and FFT size, and after quiet ticks they put the saved values back. The
 * tests read the outcome from the guards' fields, the host and the captured log.
 */
#include "engine/sastepguards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peers/logcapture.h"
#include "support/fakeclock.h"

namespace {

// Getters answer from the fields below. setRnVF and setFFTSizeSA store their value without a log
// entry, so those changes are checked on rn and fft, while calls holds the order of the rest.
class FakeHost : public SAStepHost {
 public:
  int deviceKind() override { return kind; }
  bool vrSAThreadEnabled() override { return vrThread; }
  void setTimerSAFast() override { calls.push_back("setTimerSAFast"); }
  int rnVF() override { return rn; }
  void setRnVF(int n) override { rn = n; }
  bool vfPerChunk() override { return perChunk; }
  void resetVideoFilter() override { calls.push_back("resetVideoFilter"); }
  int FFTSizeSA() override { return fft; }
  void setFFTSizeSA(int n) override { fft = n; }
  void updateFFTSizeReadout() override { calls.push_back("readout"); }
  const std::vector<int>& fftSizeList() override { return sizes; }
  int DMDFFTSizeMinPref() override { return dmdMin; }
  int SAProcStop(int n) override {
    calls.push_back("SAProcStop " + std::to_string(n));
    return stopResult;
  }
  int SAProcCheck(int n) override {
    calls.push_back("SAProcCheck " + std::to_string(n));
    return 0;
  }
  int updateSpanSA() override {
    calls.push_back("updateSpanSA");
    return 0;
  }
  // Records failures only: a zero code leaves no entry, so the exact call lists below hold just
  // the work done. The code is handed back for the caller to act on.
  int checkErrFunc(int n, int code) override {
    if (code) calls.push_back("checkErrFunc " + std::to_string(n));
    return code;
  }

  int kind = 0;
  bool vrThread = false;
  int rn = 1;
  bool perChunk = false;
  int fft = 4096;
  std::vector<int> sizes = {256, 512, 1024, 2048, 4096};
  int dmdMin = 4096;
  int stopResult = 0;
  std::vector<std::string> calls;
};

struct GuardsRig {
  GuardsRig() : guards(host, fastCycleDisabled, keepFFTSizeSA) {}
  // One tick that takes ms milliseconds.
  void tick(int ms, int kind = 0) {
    guards.beginTick(kind);
    clock.advanceMs(ms);
    guards.endTick();
  }
  mvtest::FakeClock clock;
  FakeHost host;
  // Mode control's flags.
  bool fastCycleDisabled = false, keepFFTSizeSA = false;
  SAStepGuards guards;
};

TEST(SAStepGuards, SubStepsAndBudgetFollowTheModeAndDevice) {
  GuardsRig r;
  EXPECT_EQ(r.guards.subStepCount(false), 1);
  EXPECT_EQ(r.guards.subStepCount(true), 10);
  r.guards.fastCycleDisabled = true;
  EXPECT_EQ(r.guards.subStepCount(true), 1);
  r.guards.fupdateMarkerSASync = false;
  EXPECT_EQ(r.guards.subStepCount(true), 5);
  r.guards.timerOverlapFactorSAmarkerUpdate = 0;
  EXPECT_EQ(r.guards.subStepCount(true), 1);
  // The budget depends on the device kind, which is why 600 ms is an overrun for kind 0 in the
  // next test while 2000 ms passes for kind 1.
  EXPECT_EQ(r.guards.budgetMs(0), 500);
  EXPECT_EQ(r.guards.budgetMs(1), 3000);
  EXPECT_EQ(r.guards.budgetMs(4), 3000);
}

TEST(SAStepGuards, OneOverrunIsForgivenTwoInARowEndFastCycle) {
  GuardsRig r;
  r.guards.SAResourceMonitor = false;
  mvtest::LogCapture log;
  // The 100 ms tick breaks the run: the 600 ms tick after it counts as a first overrun again, and
  // only the 700 ms tick is a second in a row.
  r.tick(600);
  r.tick(100);
  r.tick(600);
  EXPECT_FALSE(r.guards.fastCycleDisabled);
  EXPECT_TRUE(log.lines().empty());
  r.tick(700);
  EXPECT_TRUE(r.guards.fastCycleDisabled);
  EXPECT_TRUE(log.has(">> Fast cycle disabled due to timeout. ms: (700)"));
  EXPECT_EQ(r.host.calls, (std::vector<std::string>{"setTimerSAFast"}));

  // A sweep analyser has a budget of 3 s.
  GuardsRig s;
  s.guards.SAResourceMonitor = false;
  s.tick(2000, 1);
  s.tick(2000, 1);
  EXPECT_FALSE(s.guards.fastCycleDisabled);
}

TEST(SAStepGuards, TheThirdOverloadedTickCutsThenEachOneMoreAndThreeQuietTicksRestore) {
  GuardsRig r;
  r.guards.boostSA = false;  // no overrun rule; cut fast cycle only when it is on
  r.host.perChunk = true;
  r.host.rn = 3;
  mvtest::LogCapture log;
  // Two overloaded ticks are only counted; the third cuts at once, and as the load stays high,
  // ticks four and five cut again: filter 3, 2, 1, then FFT size 4096 to 2048.
  r.tick(150);
  r.tick(150);
  EXPECT_FALSE(r.guards.saCutbackActive);
  r.tick(150);
  EXPECT_TRUE(r.guards.saCutbackActive);
  EXPECT_EQ(r.host.rn, 2);
  EXPECT_TRUE(log.has(">> Video filter size decreased due to timeout exceeded ms: (150)"));
  r.tick(150);
  EXPECT_EQ(r.host.rn, 1);
  r.tick(150);  // filter at 1: the FFT size steps down
  EXPECT_EQ(r.host.fft, 2048);
  EXPECT_TRUE(log.has(">> FFT size decreased due to timeout exceeded ms: (150)"));
  // The saved values date from before the first cut, not from the step before the last one (2 for
  // the filter), so one restore can undo the whole series.
  EXPECT_EQ(r.guards.savedRnVF, 3);
  EXPECT_EQ(r.guards.savedFFTSizeSA, 4096);

  r.host.calls.clear();
  r.tick(10);
  r.tick(10);
  EXPECT_TRUE(r.guards.saCutbackActive);
  r.tick(10);
  EXPECT_FALSE(r.guards.saCutbackActive);
  EXPECT_EQ(r.host.rn, 3);
  EXPECT_EQ(r.host.fft, 4096);
  EXPECT_TRUE(log.has("Video filter size restored"));
  EXPECT_TRUE(log.has("FFT size restored"));
  // The filter comes back before the FFT size, whose change sits between SAProcStop and
  // SAProcCheck with the same number.
  EXPECT_EQ(r.host.calls, (std::vector<std::string>{"resetVideoFilter", "SAProcStop 154", "readout", "updateSpanSA",
                                                    "SAProcCheck 154"}));
}

TEST(SAStepGuards, CutsShedFastCycleFirstThenFilterThenFFTSize) {
  GuardsRig r;
  r.host.perChunk = true;
  r.host.rn = 2;
  mvtest::LogCapture log;
  r.guards.degradeSALoad(120);
  EXPECT_TRUE(r.guards.fastCycleDisabled);
  EXPECT_TRUE(log.has(">> Fast cycle disabled due to timeout exceeded ms: (120)"));
  r.guards.degradeSALoad(120);
  EXPECT_EQ(r.host.rn, 1);
  r.host.calls.clear();
  r.guards.degradeSALoad(120);
  EXPECT_EQ(r.host.fft, 2048);
  EXPECT_EQ(r.host.calls, (std::vector<std::string>{"SAProcStop 138", "updateSpanSA", "SAProcCheck 138"}));

  // The smallest FFT size is the end of the cuts.
  r.host.fft = 256;
  r.host.calls.clear();
  // 256 is the first entry of sizes, with nothing smaller to go to, so the cut ends before it
  // pauses the processing.
  r.guards.degradeSALoad(120);
  EXPECT_EQ(r.host.fft, 256);
  EXPECT_TRUE(r.host.calls.empty());

  // Fast cycle is restored to its state before the first cut.
  r.guards.restoreSACutbacks();
  EXPECT_FALSE(r.guards.fastCycleDisabled);
  EXPECT_TRUE(log.has("Fast cycle state restored"));
}

TEST(SAStepGuards, SweepAnalysersAndSpectrometersAreNeverCut) {
  for (int kind : {1, 4}) {
    SCOPED_TRACE(kind);
    GuardsRig r;
    r.host.kind = kind;
    r.guards.boostSA = false;
    for (int i = 0; i < 6; ++i) r.tick(200, kind);
    EXPECT_FALSE(r.guards.saCutbackActive);
    EXPECT_EQ(r.host.fft, 4096);
    EXPECT_TRUE(r.host.calls.empty());
  }
}

TEST(SAStepGuards, TheRestoreLeavesWhatTheUserChangedSince) {
  struct Case {
    const char* name;
    bool keepFFT;
    int dmdMin;
    int expectedFFT;
  } cases[] = {
      {"user moved the FFT size", true, 8192, 1024},
      {"FFT size at or above the demodulator minimum", false, 1024, 1024},
      {"otherwise restored", false, 8192, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuardsRig r;
    r.guards.boostSA = false;
    r.host.fft = 2048;
    // The restore compares the cut size, 1024, with this minimum: at 1024 the size is left alone,
    // at 8192 it goes back to 2048.
    r.host.dmdMin = c.dmdMin;
    r.guards.degradeSALoad(150);
    EXPECT_EQ(r.host.fft, 1024);
    r.guards.keepFFTSizeSA = c.keepFFT;
    r.guards.restoreSACutbacks();
    EXPECT_EQ(r.host.fft, c.expectedFFT);
  }
  // A failed pause ends the restore before the FFT size.
  GuardsRig r;
  r.guards.boostSA = false;
  r.host.fft = 2048;
  r.guards.degradeSALoad(150);
  // The nonzero result reaches checkErrFunc, and as that is the last call recorded, updateSpanSA
  // did not follow and the size stays cut.
  r.host.stopResult = -5;
  r.guards.restoreSACutbacks();
  EXPECT_EQ(r.host.fft, 1024);
  EXPECT_EQ(r.host.calls.back(), "checkErrFunc 154");
}

TEST(SAStepGuards, CountSweepMeasuresTheIntervalOnTheClock) {
  GuardsRig r;
  r.guards.countSweep();
  r.clock.advanceMs(40);
  r.guards.countSweep();
  EXPECT_EQ(r.guards.sweepCount, 2);
  EXPECT_DOUBLE_EQ(r.guards.sweepInterval, 40.0);
}

TEST(SAStepGuards, TheDriveRunsTheWorkerOnlyInFastCycleAndNeverForASpectrometer) {
  struct Case {
    bool useThread, boost, disabled, hasDevice;
    int kind;
    bool worker;
  } cases[] = {
      {true, true, false, true, 0, true},   {true, true, false, true, 1, true},
      {true, true, false, true, 4, false},  {true, true, false, false, 4, true},
      {false, true, false, true, 0, false}, {true, false, false, true, 0, false},
      {true, true, true, true, 0, false},
  };
  // A spectrometer, kind 4, rules out the worker only while a device is present; without one the
  // same flags choose it.
  for (const auto& c : cases) {
    GuardsRig r;
    r.guards.boostSA = c.boost;
    r.guards.fastCycleDisabled = c.disabled;
    EXPECT_EQ(r.guards.driveUsesWorker(c.useThread, c.hasDevice, c.kind), c.worker)
        << c.useThread << c.boost << c.disabled << c.hasDevice << c.kind;
  }
}

TEST(SAStepGuards, TheWorkerSkipsOnePassEveryTenMilliseconds) {
  GuardsRig r;
  int skipped = 0;
  for (int ms = 0; ms < 100; ++ms) {
    skipped += r.guards.workerPassSkipped();
    r.clock.advanceMs(1);
  }
  // One skip per 10 ms over 100 passes of 1 ms gives 10, or 9 if the first pass only starts the
  // interval, and both are accepted.
  EXPECT_GE(skipped, 9);
  EXPECT_LE(skipped, 10);
}

}  // namespace
