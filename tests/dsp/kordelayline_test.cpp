/*
 * Checks a ring of recent traces that replaces the trace handed to it with the average of those it
 * holds. Levels go in and come out in dB, but the mean is taken on linear power. The ring is sized
 * by init before traces are added, and a successful add overwrites the caller's array, so the
 * tests refill it before the next call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/kordelayline.h"

namespace {
std::vector<double> flat(int p, double v) { return std::vector<double>(size_t(p), v); }
double db(double lin) { return 10 * std::log10(lin); }
}  // namespace

TEST(TraceRing, PowerAverageThroughFillingAndSteadyState) {
  TKorDelayLine ring(-1000, 1'000'000'000);
  ASSERT_EQ(ring.init(3, 4), 3);
  // In power, -10, -20 and -30 dB are 0.1, 0.01 and 0.001. The fourth trace reuses row 0 and
  // displaces the first, so the divisor stays 3.
  struct Step { double in, out; int row; } steps[] = {
      {-10, -10, 0},
      {-20, db((0.1 + 0.01) / 2), 1},
      {-30, db(0.111 / 3), 2},
      {-10, db((0.01 + 0.001 + 0.1) / 3), 0},
  };
  for (const auto& s : steps) {
    auto t = flat(4, s.in);
    EXPECT_EQ(ring.add(t.data()), s.row);
    for (double v : t) EXPECT_NEAR(v, s.out, 1e-9);
  }
  EXPECT_NEAR(db((0.1 + 0.01) / 2), -12.60, 0.005);
  EXPECT_NEAR(db(0.111 / 3), -14.32, 0.005);
}

TEST(TraceRing, HoldsMoveOnlyOnceFullAndRestartDropsTheAverage) {
  TKorDelayLine ring(-1000, 1'000'000'000);
  ring.init(2, 1);
  double mx = -1000, mn = 1000;
  double t = -10;
  ring.addWithHolds(&t, &mx, &mn);
  t = -20;
  ring.addWithHolds(&t, &mx, &mn);  // filling: holds untouched
  EXPECT_EQ(mx, -1000);
  EXPECT_EQ(mn, 1000);
  t = -20;
  ring.addWithHolds(&t, &mx, &mn);  // steady: average of -20, -20
  EXPECT_NEAR(mx, -20, 1e-9);
  EXPECT_NEAR(mn, -20, 1e-9);
  ring.restart();
  t = -40;
  ring.add(&t);
  EXPECT_DOUBLE_EQ(t, -40);  // old average gone at once
  t = -40;
  ring.add(&t);
  EXPECT_NEAR(t, -40, 1e-9);
}

TEST(TraceRing, LengthOnePassesTracesAndStillUpdatesHolds) {
  TKorDelayLine ring(-1000, 1'000'000'000);
  ring.init(1, 2);
  double mx[2] = {-1000, -1000}, mn[2] = {1000, 1000};
  for (double v : {-10.0, -30.0, -5.0}) {
    double t[2] = {v, v};
    ring.addWithHolds(t, mx, mn);
    EXPECT_NEAR(t[0], v, 1e-9);
  }
  // The first trace only primes the ring; the next ones are steady and move the holds.
  EXPECT_NEAR(mx[0], -5, 1e-9);
  EXPECT_NEAR(mn[1], -30, 1e-9);
}

TEST(TraceRing, MemoryCapAndMissingArrays) {
  TKorDelayLine ring(-1000, 1'000'000);
  // 1,000,000 bytes hold 125 rows of 1000 eight-byte points. A return of 0 may mean an unchanged
  // size or, as with tiny below, no room.
  EXPECT_EQ(ring.init(1000, 1000), 125);
  EXPECT_EQ(ring.init(1000, 1000), 125);  // recomputed: 1000 differs from 125
  ring.init(125, 1000);
  EXPECT_EQ(ring.init(125, 1000), 0);     // unchanged

  TKorDelayLine tiny(-1000, 7);  // no room for one row of one point
  EXPECT_EQ(tiny.init(10, 1), 0);
  double t = -3;
  EXPECT_EQ(tiny.add(&t), -1);
  EXPECT_EQ(t, -3);
  TKorDelayLine none(-1000, 100);
  EXPECT_EQ(none.add(&t), -1);
}
