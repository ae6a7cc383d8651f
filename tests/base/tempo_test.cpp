#include <gtest/gtest.h>

#include "base/tempo.h"
#include "support/cputime.h"
#include "support/fakeclock.h"

using mvtest::FakeClock;
using mvtest::threadCpuNs;

TEST(Tempo, MillisecondDeadlineExpiresStrictlyAfter) {
  FakeClock clk;
  tempo t;
  uint64_t d = t.deadlineMs(0);
  EXPECT_FALSE(t.expiredMs(d));
  clk.advanceMs(1);
  EXPECT_TRUE(t.expiredMs(d));

  d = t.deadlineMs(100);
  clk.advanceMs(100);
  EXPECT_FALSE(t.expiredMs(d));
  clk.advanceMs(1);
  EXPECT_TRUE(t.expiredMs(d));
}

TEST(Tempo, TickCountPast32BitsKeepsWorking) {
  // Start 10 ms before the 32-bit millisecond count would wrap.
  FakeClock clk((int64_t{1} << 32) * 1'000'000 - 10'000'000);
  tempo t;
  uint64_t d = t.deadlineMs(100);
  EXPECT_FALSE(t.expiredMs(d));  // a wrapping 32-bit deadline would expire at once
  clk.advanceMs(50);
  EXPECT_GT(tempo::tickCountMs(), uint64_t{0xFFFFFFFF});
  EXPECT_FALSE(t.expiredMs(d));
  clk.advanceMs(51);
  EXPECT_TRUE(t.expiredMs(d));
}

TEST(Tempo, SecondDeadlinesIgnoreMidnight) {
  // 2024-03-05 23:59:57 UTC, local offset 0.
  FakeClock clk(5'000'000'000, 1709683197, 0);
  tempo t;
  EXPECT_EQ(t.nowSeconds(), 1709683197u);  // never 0 before midnight
  uint64_t d = t.deadlineSeconds(1);        // returns at once
  uint64_t past = t.deadlineSeconds(0);
  EXPECT_FALSE(t.expiredSeconds(d));
  EXPECT_TRUE(t.expiredSeconds(past));  // a passed deadline stays passed at 23:59:5x
  clk.advanceMs(1000);
  EXPECT_TRUE(t.expiredSeconds(d));
  clk.advanceMs(5000);  // across midnight
  EXPECT_TRUE(t.expiredSeconds(d));
  uint64_t d2 = t.deadlineSeconds(2);
  clk.advanceMs(1999);
  EXPECT_FALSE(t.expiredSeconds(d2));
  clk.advanceMs(1);
  EXPECT_TRUE(t.expiredSeconds(d2));
}

TEST(Tempo, MicrosecondWaitSleepsThenEnds) {
  FakeClock clk;
  tempo t;
  int64_t start = clk.monotonicNs();
  EXPECT_EQ(t.waitMicroseconds(5000), 1);
  int64_t waited = clk.monotonicNs() - start;
  EXPECT_GE(waited, 5'000'000);
  EXPECT_EQ(t.ticksPerMicrosecond, 1000);
  int64_t d = t.deadlineMicroseconds(10);
  EXPECT_EQ(t.expiredMicroseconds(d), 0);
  clk.advanceNs(10'001);
  EXPECT_EQ(t.expiredMicroseconds(d), 1);
}

TEST(Tempo, RealWaitIsAccurateWithoutLongSpin) {
  tempo t;
  const int64_t a = clockSource().monotonicNs();
  const int64_t cpu0 = threadCpuNs();
  t.waitMicroseconds(20'000);
  const int64_t spent = threadCpuNs() - cpu0;
  const int64_t took = clockSource().monotonicNs() - a;
  EXPECT_GE(took, 20'000'000);
  // Sleeps, spinning only at the end: the wait's own processor time stays
  // well under its length. (Its wall time is no measure: on a loaded
  // machine the thread may get the processor back long after the deadline.)
  // The wait is long against the final spin, so the bound can be generous:
  // a wait that spun all along would take its whole 20 ms of processor time,
  // while a CPU hog beside it was seen to add about 1 ms to a short one.
  EXPECT_LT(spent, 5'000'000);
}

TEST(Tempo, DecodeDateTimeAndLocalTime) {
  tempo t;
  // 2024-03-05 14:07:09 is day 45356 after 1899-12-30.
  const double v = 45356.0 + (14 * 3600 + 7 * 60 + 9) / 86400.0;
  tempoTm* r = t.decodeDateTime(v);
  EXPECT_EQ(r->tm_sec, 9);
  EXPECT_EQ(r->tm_min, 7);
  EXPECT_EQ(r->tm_hour, 14);
  EXPECT_EQ(r->tm_mday, 5);
  EXPECT_EQ(r->tm_mon, 2);
  EXPECT_EQ(r->tm_year, 124);
  EXPECT_EQ(r->tm_wday, 2);
  EXPECT_EQ(r->tm_yday, -1);
  EXPECT_EQ(r->tm_isdst, -1);

  // Same instant through the clock, with a local offset of +1 h.
  FakeClock clk(1'000'000'000, 1709647629 - 3600, 3600);
  tempoTm* l = t.localTime();
  EXPECT_EQ(l, r);  // one record per instance
  EXPECT_EQ(l->tm_hour, 14);
  EXPECT_EQ(l->tm_min, 7);
  EXPECT_EQ(l->tm_sec, 9);
  EXPECT_EQ(l->tm_mday, 5);
}
