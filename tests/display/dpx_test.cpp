// The persistence display: rows of a level, strokes and saturation, decay,
// readiness, the knobs, the hand-over gate and the window's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "display/detached.h"
#include "display/dpx.h"

using namespace dpx;

namespace {

// The counters of one column, bottom row first.
std::vector<int> column(const Matrix& m, int col) {
  std::vector<int> c;
  for (const auto& r : m.rows()) c.push_back(r[static_cast<size_t>(col)]);
  return c;
}

}  // namespace

TEST(DPX, RowOfALevelStaysInsideTheMatrix) {
  const double top = 0, bottom = -90;
  const int rows = 10;
  const double step = levelStep(top, bottom, rows);  // 10 dB
  struct {
    const char* name;
    double level;
    int row;
  } cases[] = {
      {"exactly the top", 0, 9},
      {"above the top", 12, 9},
      {"exactly the bottom", -90, 0},
      {"below the bottom", -200, 0},
      {"just under the top", -0.5, 9},
      {"one step down", -10, 8},
      {"between rows truncates toward the top", -15, 8},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(rowOf(c.level, top, bottom, step, rows), c.row) << c.name;
}

TEST(DPX, StepIsNeverZeroOrInfinite) {
  struct {
    double top, bottom;
    int rows;
  } cases[] = {{-10, -10, 64}, {-10, -5, 64}, {0, -90, 1}, {0, -90, 0}};
  for (const auto& c : cases) {
    const double s = levelStep(c.top, c.bottom, c.rows);
    EXPECT_TRUE(std::isfinite(s) && s > 0) << c.top << " " << c.bottom << " " << c.rows;
    // Whatever the level, the row is a valid index.
    for (double L : {-1e9, -10.0, -7.0, 1e9})
      EXPECT_LE(rowOf(L, c.top, c.bottom, s, std::max(c.rows, 2)), std::max(c.rows, 2) - 1);
  }
  Matrix m;
  m.alloc(1, 8);
  EXPECT_FALSE(m.exists());  // fewer than two rows make no matrix
}

TEST(DPX, ASweepAddsItsPointsAndTheStrokesBetweenThem) {
  struct {
    const char* name;
    std::vector<double> levels;  // rows of 10 dB from -90 to 0
    std::vector<std::vector<int>> columns;
  } cases[] = {
      {"same row twice", {-50, -50}, {{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}}},
      // five rows apart: the second point also hits the four rows between
      {"five rows up", {-80, -30}, {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 1, 1, 0, 0, 0}}},
      {"five rows down", {-30, -80}, {{0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 1, 1, 1, 1, 0, 0, 0, 0}}},
      {"adjacent rows, no stroke", {-80, -70}, {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    Matrix m;
    m.alloc(10, 2);
    m.accumulate(c.levels.data(), 2, 0, -90, 20);
    EXPECT_EQ(column(m, 0), c.columns[0]) << c.name;
    EXPECT_EQ(column(m, 1), c.columns[1]) << c.name;
  }
}

TEST(DPX, CountersSaturateAtTheDepthAndFadeInDepthPeriods) {
  Matrix m;
  m.alloc(10, 1);
  const double hit = -50;
  // Depth 20, period 50 ms, a sweep every 10 ms: a continuous hit stays at 20.
  bool clear = false;
  uint64_t t = 1000, deadline = t;
  auto sweep = [&](bool signal) {
    if (signal) m.accumulate(&hit, 1, 0, -90, 20);
    decayStep(m, clear, periodsEnded(t, deadline, 50));
    t += 10;
  };
  for (int i = 0; i < 200; ++i) {
    sweep(true);
    if (i >= 30) {
      // Just after a decay it reads 19, else the depth; never more.
      EXPECT_GE(m.rows()[4][0], 19) << i;
      EXPECT_LE(m.rows()[4][0], 20) << i;
    }
  }
  EXPECT_EQ(m.rows()[4][0], 20);
  // Once the signal leaves, the cell is empty after one second (20 periods).
  int emptyAt = -1;
  const int left = t;
  for (int i = 0; i < 150 && emptyAt < 0; ++i) {
    sweep(false);
    if (m.rows()[4][0] == 0) emptyAt = t - left;
  }
  EXPECT_GE(emptyAt, 950);
  EXPECT_LE(emptyAt, 1010);
  // A clear request zeroes everything at once and is taken.
  m.accumulate(&hit, 1, 0, -90, 20);
  clear = true;
  EXPECT_TRUE(decayStep(m, clear, false));
  EXPECT_FALSE(clear);
  EXPECT_EQ(m.rows()[4][0], 0);
}

// The fade is counted by age: however seldom the matrix is decayed (the
// display draws at its own pace), a saturated cell empties after depth
// periods, and a very long pause empties everything.
TEST(DPX, FadeKeepsItsPaceHoweverSeldomItIsApplied) {
  for (const int every : {10, 20, 35, 120, 400}) {
    SCOPED_TRACE(every);
    Matrix m;
    m.alloc(10, 1);
    const double hit = -50;
    for (int i = 0; i < 30; ++i) m.accumulate(&hit, 1, 0, -90, 20);
    bool clear = false;
    uint64_t t = 5000, deadline = t;
    int emptyAt = -1;
    for (int elapsed = 0; elapsed <= 3000 && emptyAt < 0; elapsed += every, t += every) {
      decayStep(m, clear, periodsEnded(t, deadline, 50));
      if (m.rows()[4][0] == 0) emptyAt = elapsed;
    }
    // 20 periods of 50 ms; the last step may come up to one interval late.
    EXPECT_GE(emptyAt, 950);
    EXPECT_LT(emptyAt, 950 + every + 1);
  }
  uint64_t deadline = 100;
  EXPECT_EQ(periodsEnded(99, deadline, 50), 0);
  EXPECT_EQ(deadline, 100u);
  EXPECT_EQ(periodsEnded(100, deadline, 50), 1);
  EXPECT_EQ(deadline, 150u);
  EXPECT_EQ(periodsEnded(299, deadline, 50), 3);
  EXPECT_EQ(deadline, 300u);
  // Hours later: everything has faded, and the periods start again from now.
  EXPECT_EQ(periodsEnded(100'000'000, deadline, 15), 32767);
  EXPECT_EQ(deadline, 100'000'015u);
  // A zero period cannot stall the count.
  EXPECT_EQ(periodsEnded(100'000'020, deadline, 0), 6);
}

// The fade and the clear pass over only the rows a trace has crossed since
// they were last empty. Over a long run of traces (a band that wanders, leaves
// rows to fade out and comes back, clears, long pauses, counters written from
// outside) every counter must equal what a pass over the whole matrix gives.
TEST(DPX, FadingOnlyTheCrossedRowsGivesTheWholeMatrixPass) {
  const int R = 24, N = 40;
  Matrix lazy;
  lazy.alloc(R, N);
  std::vector<std::vector<int>> whole(R, std::vector<int>(N, 0));
  auto fadeWhole = [&](int by) {
    for (auto& r : whole)
      for (int& c : r) c = std::max(0, c - by);
  };
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-4, 4);
  std::vector<double> trace(N);
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    // A band that drifts over the range, now and then a spike, and quiet
    // spells with no trace at all.
    const bool quiet = (step / 50) % 4 == 3;
    if (!quiet) {
      const double centre = -80 + 70 * (0.5 + 0.5 * std::sin(step * 0.02));
      for (int i = 0; i < N; ++i) trace[static_cast<size_t>(i)] = centre + noise(rng) + (i == step % N ? 30 : 0);
      lazy.accumulate(trace.data(), N, 0, -90, 20);
      // The same sweep on the whole-matrix side: each column's run of rows.
      const double st = levelStep(0, -90, R);
      int prev = rowOf(trace[0], 0, -90, st, R);
      for (int i = 0; i < N; ++i) {
        const int r = rowOf(trace[static_cast<size_t>(i)], 0, -90, st, R);
        const int lo = i > 0 ? std::min(r, prev + 1) : r, hi = i > 0 ? std::max(r, prev - 1) : r;
        for (int k = lo; k <= hi; ++k) {
          int& c = whole[static_cast<size_t>(k)][static_cast<size_t>(i)];
          if (c < 20) ++c;
        }
        prev = r;
      }
    }
    if (step % 97 == 50) {
      lazy.zero();
      for (auto& r : whole) std::fill(r.begin(), r.end(), 0);
    } else if (step % 131 == 70) {
      // The processor's map copied in: any row may now hold counts.
      lazy.rows()[0][3] = 9;
      whole[0][3] = 9;
    } else {
      const int by = step % 211 == 100 ? 32767 : step % 3;
      lazy.decay(by);
      fadeWhole(by);
    }
    const Rows& got = std::as_const(lazy).rows();
    for (size_t k = 0; k < size_t(R); ++k) {
      ASSERT_EQ(std::vector<int>(got[k].begin(), got[k].end()), whole[k]) << "row " << k;
      // The draw shows a row it believes empty as an empty line.
      const bool any = std::any_of(whole[k].begin(), whole[k].end(), [](int c) { return c != 0; });
      EXPECT_TRUE(!any || lazy.mayHoldHits(int(k))) << "row " << k;
    }
  }
}

TEST(DPX, ReadinessCountsTheTuningStepsOfASweep) {
  struct {
    int nspan;
    bool loImage, unwanted;
    bool ready;
  } cases[] = {
      {4, false, false, true},
      {3, true, false, true},   // 4 steps
      {4, true, false, false},  // 5
      {3, false, true, false},  // 5: three chunks with the unwanted filter
      {2, true, true, true},    // the LO-image step counts only with the filter up
      {5, false, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dataReady(c.nspan, c.loImage, c.unwanted, 4), c.ready) << c.nspan << c.loImage << c.unwanted;
}

TEST(DPX, KnobsKeepDepthAndDisplayMaximumInTheirRanges) {
  int depth = 20, top = 20;
  EXPECT_TRUE(stepDepth(depth, top, -1, 5));
  EXPECT_EQ(depth, 15);
  EXPECT_EQ(top, 15);
  for (int i = 0; i < 100; ++i) stepDepth(depth, top, -1, 7);
  EXPECT_EQ(depth, 2);
  EXPECT_EQ(top, 2);
  for (int i = 0; i < 100; ++i) stepDepth(depth, top, 1, 9);
  EXPECT_EQ(depth, 255);
  EXPECT_EQ(top, 2);
  for (int i = 0; i < 300; ++i) stepDisplayMax(top, depth, 1);
  EXPECT_EQ(top, 255);
  for (int i = 0; i < 300; ++i) stepDisplayMax(top, depth, -1);
  EXPECT_EQ(top, 2);

  int life = 50;
  stepPersistence(life, -1, 200, 1000);
  EXPECT_EQ(life, 15);
  stepPersistence(life, 1, 200, 1000);
  EXPECT_EQ(life, 215);
  for (int i = 0; i < 10; ++i) stepPersistence(life, 1, 200, 1000);
  EXPECT_EQ(life, 1000);
}

TEST(DPX, PersistentModeIsTheUsersOnlyForSDRs) {
  struct {
    int category;
    bool choice, want;
  } cases[] = {{0, true, true}, {0, false, false}, {1, false, true}, {4, false, true}, {2, true, false}, {3, true, false}};
  for (const auto& c : cases) EXPECT_EQ(persistenceFlag(c.category, c.choice), c.want) << c.category << c.choice;
}

TEST(DPX, MapHandOverDrawsNewDataAndAnEmptiedMapOnce) {
  DrawGate g;
  const int results[] = {0, 1, 1, 0, 0, 1, -1, 0};
  const bool drawn[] = {false, true, true, true, false, true, false, true};
  for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(g.shouldDraw(results[i]), drawn[i]) << i;
}

TEST(DPX, WindowTexts) {
  EXPECT_EQ(persistenceLabel(16, 50, 20), "0.05/1.00\nsec");
  EXPECT_EQ(persistenceLabel(116, 100, 255), "0.20/51.00\nsec");
  EXPECT_EQ(hitsLabel(20), "20\nHits");
  EXPECT_EQ(levelLabel(-90.4, "dBm"), "-90\ndBm");
  EXPECT_EQ(axisLabel("dBm", true, 10), "dBm - 10 dBm/div");
  EXPECT_EQ(axisLabel("dBm", false, 0), "dBm");
  EXPECT_EQ(toolTip("-42.37: 100.500: 7.9", "MHz", "dBm"), "7 hits / 100.500 MHz / -42.37 dBm");
  EXPECT_EQ(toolTip("a:b", "MHz", "dBm"), "a:b");
  EXPECT_EQ(toolTip("x:100:7", "MHz", "dBm"), "x:100:7");
}

TEST(DPX, InfoLine) {
  TitleInputs t;
  t.xAxisBase = "Frequency";
  t.visibleSpan = "20 MHz";
  t.division = "2 MHz/div";
  struct {
    const char* name;
    bool threaded, ready, zeroSpan;
    double update;
    int nspan;
    std::string want;
  } cases[] = {
      {"not ready", false, false, false, 16, 1, "No Data"},
      {"unthreaded at least 20 ms", false, true, false, 16, 1,
       "Frequency - VSpan: 20 MHz - 2 MHz/div - Update time: 20.00 ms "},
      {"swept", false, true, false, 35.5, 3, "Frequency - VSpan: 20 MHz - 2 MHz/div - Update time: 35.50 ms Swept-mode"},
      {"unthreaded zero span", false, true, true, 25, 1, "Frequency - 2 MHz/div - Update time: 25.00 ms "},
      {"threaded keeps short times", true, true, false, 4.25, 1,
       "Frequency - VSpan: 20 MHz - 2 MHz/div - Update time: 4.25 ms"},
      {"threaded zero span", true, false, true, 4, 1, "Frequency - 2 MHz/div - Update time: 4.00 ms"},
  };
  for (const auto& c : cases) {
    t.threaded = c.threaded;
    t.ready = c.ready;
    t.zeroSpan = c.zeroSpan;
    t.updateMs = c.update;
    t.nspan = c.nspan;
    EXPECT_EQ(infoLine(t), c.want) << c.name;
  }
}

TEST(DPX, DivisionAndVisibleSpanTexts) {
  const FreqUnits u{"Hz", "kHz", "MHz"};
  EXPECT_EQ(divisionText(true, 100, 100.00001, true, 1, u), "no div");
  EXPECT_EQ(divisionText(false, 100, 120, true, 2, u), "2 MHz/div");
  EXPECT_EQ(divisionText(false, 100, 120, true, 2.5, u), "2.5 MHz/div");
  EXPECT_EQ(divisionText(false, 100, 120, true, 0.2, u), "200 kHz/div");
  EXPECT_EQ(divisionText(false, 100, 120, true, 0.002, u), "2,000 Hz/div");
  EXPECT_EQ(divisionText(false, 100, 120, false, 0, u), "");
  EXPECT_EQ(visibleSpanText(0, 512, 20e6, 1024, u), "10 MHz");
  EXPECT_EQ(visibleSpanText(0, 10, 20e6, 1024, u), "195 kHz");
  EXPECT_EQ(visibleSpanText(0, 10, 20e6, 0, u), "0 Hz");
}

TEST(ExternalScope, TriggerShowsEachBlockFromItsFirstRisingZeroCrossing) {
  struct {
    const char* name;
    int source;
    std::vector<double> samples;
    std::vector<bool> shown;
  } cases[] = {
      {"free run shows all", 0, {1, 2, 3}, {true, true, true}},
      {"all positive never triggers", 1, {1, 2, 3, 4}, {false, false, false, false}},
      // the slope is computed only from the third sample on
      {"crossing on the first pair is missed", 1, {-1, 1, 2, 3}, {false, false, false, false}},
      {"first rising crossing", 1, {1, -1, -2, -1, 2, -3, 5}, {false, false, false, false, true, true, true}},
      {"falling crossing does not trigger", 1, {2, 1, -1, -2, -3}, {false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    detached::ExtScopeTrigger trig;
    for (size_t k = 0; k < c.samples.size(); ++k)
      EXPECT_EQ(trig(c.source, static_cast<int>(k), c.samples[k], 0, 0, 0), c.shown[k]) << c.name << " @" << k;
  }
  // Each source reads its own signal; a new block starts over.
  detached::ExtScopeTrigger trig;
  const double q[] = {1, -1, -2, 3};
  bool last = false;
  for (int k = 0; k < 4; ++k) last = trig(2, k, 0, q[k], 0, 0);
  EXPECT_TRUE(last);
  EXPECT_FALSE(trig(2, 0, 0, 5, 0, 0));
  EXPECT_FALSE(trig(4, 1, 0, 0, 0, 5));
}

TEST(DisplayStack, SplitterAndKeptHeightLeaveTheScopeItsLeastHeight) {
  // free 600, scope needs 200, waterfall at least 62
  EXPECT_TRUE(detached::splitterAllows(600, 400, 200, 62));
  EXPECT_FALSE(detached::splitterAllows(600, 401, 200, 62));
  EXPECT_FALSE(detached::splitterAllows(600, 61, 200, 62));
  EXPECT_EQ(detached::keptWaterfallHeight(600, 450, 200, 62, 100), 400);
  EXPECT_EQ(detached::keptWaterfallHeight(600, 40, 200, 62, 100), 100);
  EXPECT_EQ(detached::keptWaterfallHeight(600, 150, 200, 62, 100), 150);
}
