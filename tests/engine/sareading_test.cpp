/*
 * Checks the small decisions behind a sweep read without any device: how a background operation is
 * polled and slept on, when a trigger condition is met, what level a spectrometer point gets, and
 * when a filter cycle or a scope update is due. The poller, the trigger memory and the throttle
 * carry state between calls, so the order of calls within a test is part of what it checks. A fake
 * clock replaces real time, so slept time can be compared exactly.
 */
#include "engine/sareading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/fakeclock.h"

namespace {

// One background operation at resume code `code` that stays busy for `busyPolls` polls.
int runOperation(SAAsyncPoll& p, int code, int busyPolls, bool maySleep = true) {
  // Arms the poller with the step to resume at. A busy state of 1 has to answer 0, and the idle
  // state at the end gives back `code` itself.
  p.setSAStepError(code);
  for (int i = 0; i < busyPolls; ++i) EXPECT_EQ(p.poll(1, maySleep), 0);
  return p.poll(0, maySleep);
}

TEST(SAAsyncPoll, ABusyDeviceSleepsItsAllowanceThenCountsWaits) {
  mvtest::FakeClock clock;
  SAAsyncPoll p;
  p.saStepSleepAllowance[1] = 2;
  p.setSAStepError(1);
  const uint64_t t0 = tempo::tickCountMs();
  // The allowance of 2 covers two of the three busy polls; the third adds to saStepWaitCount. The
  // allowance is not used up and still reads 2 afterwards.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.poll(1, true), 0);
  EXPECT_EQ(tempo::tickCountMs() - t0, 30u);
  EXPECT_EQ(p.saStepWaitCount, 1);
  EXPECT_EQ(p.poll(0, true), 1);
  EXPECT_EQ(p.saPendingStep, 0);
  EXPECT_EQ(p.saStepWaitRuns[1], 1);
  EXPECT_EQ(p.saStepSleepAllowance[1], 2);
}

TEST(SAAsyncPoll, TheAllowanceGrowsAfterMoreThanThirtyWaitingRunsAndShrinksAfterAQuickOne) {
  mvtest::FakeClock clock;
  SAAsyncPoll p;
  p.saStepSleepAllowance[6] = 2;
  // Three busy polls against an allowance of 2 make a waiting run. Thirty of them leave the
  // allowance alone; the 31st raises it to 3 and sets the run count back to 0.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(runOperation(p, 6, 3), 6);
  EXPECT_EQ(p.saStepSleepAllowance[6], 2);
  runOperation(p, 6, 3);
  EXPECT_EQ(p.saStepSleepAllowance[6], 3);
  EXPECT_EQ(p.saStepWaitRuns[6], 0);
  EXPECT_EQ(p.saStepSleepAllowance[1], 0);  // other codes learn on their own

  runOperation(p, 6, 0);
  EXPECT_EQ(p.saStepSleepAllowance[6], 2);
  for (int i = 0; i < 5; ++i) runOperation(p, 6, 0);
  EXPECT_EQ(p.saStepSleepAllowance[6], 0);

  // The ceiling holds.
  p.SATimerAsync_wr_th = 0;
  p.SATimerAsync_Sleepn_max = 1;
  for (int i = 0; i < 4; ++i) runOperation(p, 6, 5);
  EXPECT_EQ(p.saStepSleepAllowance[6], 1);

  p.clearSAStepErrors();
  EXPECT_EQ(p.saStepSleepAllowance[6], 0);
}

TEST(SAAsyncPoll, WithoutSleepingAllowedTheBudgetIsSpentWithoutTime) {
  mvtest::FakeClock clock;
  SAAsyncPoll p;
  p.saStepSleepAllowance[2] = 2;
  const uint64_t t0 = tempo::tickCountMs();
  runOperation(p, 2, 3, false);
  EXPECT_EQ(tempo::tickCountMs(), t0);
  EXPECT_EQ(p.saStepWaitRuns[2], 1);
  p.setSAStepError(2);
  EXPECT_EQ(p.poll(-7, true), -7);
  EXPECT_EQ(p.saPendingStep, 2);
}

TEST(TriggerLevel, ConditionsLearnFirstThenCompare) {
  struct Case {
    const char* name;
    int condition;
    std::vector<bool> asserted;  // level 1 while not asserted
    std::vector<bool> expected;
  } cases[] = {
      {"level 0", 0, {true, true, false}, {false, true, false}},
      {"level 1", 1, {false, false, true}, {false, true, false}},
      {"any change", 2, {false, true, true, false}, {false, true, false, true}},
      {"falling edge", 3, {false, true, false, true}, {false, true, false, true}},
      {"rising edge", 4, {true, true, false, false}, {false, false, true, false}},
      {"box bytes are not a level", 5, {true, false}, {false, false}},
  };
  // The first reading is learnt and answers false even when the level already matches. For the
  // rising edge, asserted true, true, false, false means levels 0, 0, 1, 1, so just the third
  // reading fires.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TriggerLevelMemory m;
    for (size_t i = 0; i < c.asserted.size(); ++i) EXPECT_EQ(m.test(c.asserted[i], c.condition), c.expected[i]) << i;
  }
  TriggerLevelMemory m;
  m.test(true, 4);
  m.forget();
  EXPECT_FALSE(m.test(false, 4));  // a reopened port learns again
  EXPECT_TRUE(isBoxTriggerByte(137));
  EXPECT_TRUE(isBoxTriggerByte(144));
  EXPECT_FALSE(isBoxTriggerByte(136));
}

TEST(Spectrometer, PointsBetweenChannelsBlendAndRectangularWindowsCut) {
  const std::vector<int64_t> freq = {100'000'000, 120'000'000};
  const std::vector<double> values = {10, 20};
  struct Case {
    const char* name;
    int64_t fp;
    bool rect;
    double expected;
  } cases[] = {
      {"on a channel", 100'000'000, false, 10 + 20 * std::exp(-400.0 / 144.5)},
      {"between channels", 110'000'000, false, (10 + 20) * std::exp(-100.0 / 144.5)},
      {"rectangular inside a band", 102'000'000, true, 10},
      {"rectangular at the band edge", 122'500'000, true, 20},
      {"rectangular outside every band", 110'000'000, true, 0},
  };
  // Without the rectangular window each channel adds its value times exp(-d*d / 144.5), d in MHz,
  // and the weights are not normalised: at 110 MHz both channels are 10 MHz away. With it, a 5 MHz
  // band reaches 2.5 MHz to either side, edge included.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(spectrometerPointLevel(c.fp, values.data(), freq.data(), 2, 5'000'000, c.rect), c.expected, 1e-9);
  }
  EXPECT_EQ(spectrometerPointLevel(0, nullptr, nullptr, 0, 0, false), 0);
  // Four points 1 MHz apart around 1 GHz, behind a 100 MHz converter.
  EXPECT_EQ(spectrometerPointFrequency(100'000'000, 1'000'000'000, 0, 2'000'000, 4), 1'098'500'000);
  EXPECT_EQ(spectrometerPointFrequency(100'000'000, 1'000'000'000, 3, 2'000'000, 4), 1'101'500'000);
}

}  // namespace

namespace {

TEST(RawVideoTrigger, ThresholdScalesWithTheDeviceAndItsSignPicksTheDirection) {
  const std::vector<double> q = {0.001, -0.002, 0.004, -0.0005};
  struct Case {
    int th;
    double scale;
    bool hit;
  } cases[] = {{3, 0.001, true}, {5, 0.001, false}, {-1, 0.001, true}, {-3, 0.001, false}, {0, 0.001, true}};
  // The limit is th * scale. With 3 it is 0.003 and the sample 0.004 passes it; with -1 it is
  // -0.001 and -0.002 lies below it. With 5 or -3 no sample reaches far enough.
  for (const auto& c : cases)
    EXPECT_EQ(rawVideoTriggerHit(q.data(), q.size(), c.th, c.scale), c.hit) << c.th;
  EXPECT_FALSE(rawVideoTriggerHit(nullptr, 4, 1, 1));
}

TEST(VFCycle, TheCycleLengthensPerSweepUpToTheFilterSize) {
  int count = 0, target = 1;  // as a reset leaves them
  std::vector<int> counts;
  for (int sweep = 0; sweep < 9; ++sweep) {
    ++count;  // the reader counts the pass at chunk 0
    counts.push_back(count);
    // When the count reaches the target, the count goes back to 0 and the target grows by one
    // until it equals the filter size, 3 here. That gives cycles of 1, 2, 3 and then 3 passes.
    completeVFCycle(count, target, false, 3);
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(target, 3);

  int c = 1, t = 1;
  EXPECT_FALSE(completeVFCycle(c, t, true, 3));  // per-chunk filter: one pass per cycle
  EXPECT_EQ(c, 0);
  EXPECT_EQ(t, 1);
  c = 1;
  t = 2;
  EXPECT_FALSE(completeVFCycle(c, t, false, 3));  // cycle not finished
  EXPECT_EQ(c, 1);
}

TEST(ScopeUpdateThrottle, ReleasesAtMostEveryIntervalAndNeverWhileHeld) {
  mvtest::FakeClock clock;
  ScopeUpdateThrottle s;
  s.restart();
  EXPECT_FALSE(s.due(false, false));
  clock.advanceMs(101);
  EXPECT_FALSE(s.due(true, false));
  // A refused call must not use up the elapsed time: the 101 ms still count for the next call,
  // which is neither held nor blocked.
  EXPECT_FALSE(s.due(false, true));
  EXPECT_TRUE(s.due(false, false));
  clock.advanceMs(50);
  EXPECT_FALSE(s.due(false, false));
  clock.advanceMs(51);
  EXPECT_TRUE(s.due(false, false));
}

}  // namespace
