// Per-bin processing, detectors, holds, publication, persistence and zero
// span, fed with spectra directly (no RX device: the worker only serves
// requests).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "dsp/saproc.h"
#include "support/fakeclock.h"

namespace {

using cd = std::complex<double>;
double lin(double dbOf) { return std::pow(10.0, dbOf / 10.0); }
double dbOf(double l) { return 10.0 * std::log10(l); }

// Waits (briefly, in real time) for the worker thread to act on a request.
bool spectrumEventually(const std::function<bool()>& cond) {
  for (int i = 0; i < 10000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

struct SpectrumRig {
  int N, M;
  SAProc sa{nullptr, nullptr, 100, -1000.0, 2.0, 2, 1'000'000'000u, nullptr};

  SpectrumRig(int n, int m, const SAProcSettings& s, int R = 0, bool zeroSpan = false, int64_t binWidth = 1000,
      bool cumulative = false, bool waterfall = false, int ringLength = 1000, uint8_t ceiling = 255, double top = -10,
      double bottom = -100)
      : N(n), M(m) {
    sa.postSettings(s);
    sa.setPersistenceRange(top, bottom, ceiling);
    EXPECT_EQ(sa.start({.pointCount = N,
                        .persistenceRows = R,
                        .fftSize = unsigned(M),
                        .zeroSpan = zeroSpan,
                        .FoldingBlocks = ringLength,
                        .rbw = binWidth,
                        .ZSIFBwZS = 10000,
                        .cumulativeFolding = cumulative,
                        .waterfallMaxHold = waterfall}),
              0);
  }
  // One frame whose bin b carries level(b) dB (K = 0); nullopt-like NaN = empty bin.
  void frameBins(const std::function<double(int)>& level) {
    std::vector<cd> x(static_cast<size_t>(M));
    for (int b = 0; b < M; ++b) {
      const double L = level(b);
      x[size_t(b)] = std::isnan(L) ? cd(0, 0) : cd(std::pow(10.0, L / 20.0), 0);
    }
    sa.processSpectrum(x.data(), M);
  }
  // One frame with the given level on every point (display starts at bin 3M/4).
  void frame(double L) { frameBins([L](int) { return L; }); }
  void framePoints(const std::vector<double>& levels) {
    const int b0 = M - M / 4;
    frameBins([&](int b) {
      const int p = (b - b0 + M) % M;
      return p < int(levels.size()) ? levels[size_t(p)] : NAN;
    });
  }
  std::vector<ScanPoint> read(int expect = 1) {
    std::vector<ScanPoint> r(static_cast<size_t>(N));
    EXPECT_EQ(sa.getTrace(r.data(), N), expect);
    return r;
  }
};

SAProcSettings settings(int type, int n) {
  SAProcSettings s;
  s.VFType = type;
  s.rnVF = n;
  return s;
}

}  // namespace

TEST(SAProcBins, StartBinAndPointOrder) {
  // Level encodes the bin: -200 + bin/10 dB.
  auto code = [](int b) { return -200.0 + b * 0.1; };
  auto binOf = [](double L) { return int(std::lround((L + 200.0) * 10)); };
  struct Case { double ratio; int offset; int b0; } cases[] = {
      {1.0, 0, 768},       // M = 1024, r = 2, d = 1
      {1.0, 100, 668},     // offset moves the start down
      {1.0, 5000, 768},    // beyond the spectrum: back to M - c
      {1.0, -300, 768},
      {0.0, 0, 768},       // a zero ratio is not divided by
      {0.1, 0, 0},         // half width above M is held at M
      {1e9, 0, 1023},      // half width 0 is held at 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.b0);
    SAProcSettings s = settings(0, 1);
    s.divisionRatio = c.ratio;
    s.startBinOffset = c.offset;
    SpectrumRig rig(512, 1024, s);
    rig.frameBins(code);
    auto t = rig.read();
    EXPECT_EQ(binOf(t[0].level), c.b0);
    EXPECT_EQ(binOf(t[1].level), (c.b0 + 1) % 1024);
    // The points wrap from bin M-1 to bin 0.
    EXPECT_EQ(binOf(t[511].level), (c.b0 + 511) % 1024);
  }
}

TEST(SAProcBins, DetectorsOverTheFramesOfOneTrace) {
  struct Case {
    const char* name; int type; int n; std::vector<double> frames; double want;
  } cases[] = {
      {"peak n=1", 0, 1, {-17}, -17},
      {"peak n=4", 0, 4, {-30, -12, -25, -40}, -12},
      {"average n=3", 1, 3, {-10, -10, -13}, dbOf((0.1 + 0.1 + lin(-13)) / 3)},
      {"average n=1", 1, 1, {-13}, -13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpectrumRig rig(8, 64, settings(c.type, c.n));
    for (size_t i = 0; i < c.frames.size(); ++i) {
      rig.read(0);  // nothing until the trace's last frame
      rig.frame(c.frames[i]);
    }
    auto t = rig.read();
    for (const auto& p : t) EXPECT_NEAR(p.level, c.want, 1e-9);
  }
  EXPECT_NEAR(dbOf((0.1 + 0.1 + lin(-13)) / 3), -10.79, 0.005);
}

TEST(SAProcBins, SmoothingDetectorsCarryTheTraceOver) {
  SAProcSettings s = settings(2, 1);
  SpectrumRig rig(4, 64, s);
  rig.frame(-50);                       // from the floor the trace takes the level
  EXPECT_NEAR(rig.read()[0].level, -50, 1e-9);
  rig.frame(-40);                       // inside the attack window: one attack step
  EXPECT_NEAR(rig.read()[0].level, -49.8, 1e-9);
  rig.frame(-49.9);                     // below: one decay step, not past the level
  EXPECT_NEAR(rig.read()[0].level, -49.9, 1e-9);
  rig.frame(60);                        // beyond the window: jumps
  EXPECT_NEAR(rig.read()[0].level, 60, 1e-9);

  SAProcSettings s3 = settings(3, 1);
  s3.levelK = 7;
  SpectrumRig rig3(4, 64, s3);
  rig3.frame(-20 + 7);  // with no frame time yet the slow mover stays at K
  EXPECT_NEAR(rig3.read()[0].level, 7, 1e-9);
}

TEST(SAProcBins, FoldingAveragesTracesThroughTheRing) {
  SAProcSettings s = settings(4, 1);
  s.maxHold = true;
  SpectrumRig rig(4, 64, s, 0, false, 1000, false, false, 3);
  const double in[] = {-10, -20, -30, -10};
  const double want[] = {-10, dbOf((0.1 + 0.01) / 2), dbOf(0.111 / 3), dbOf((0.01 + 0.001 + 0.1) / 3)};
  for (int i = 0; i < 4; ++i) {
    rig.frame(in[i]);
    auto t = rig.read();
    EXPECT_NEAR(t[0].level, want[i], 1e-9) << i;
  }
  // Holds follow the averages only once the ring is full.
  rig.frame(-10);
  auto t = rig.read();
  EXPECT_NEAR(t[0].maxHold, dbOf((0.001 + 0.1 + 0.1) / 3), 1e-9);
}

TEST(SAProcBins, SpectrumTriggerPublishesOnlyTracesReachingTheThreshold) {
  SAProcSettings s = settings(0, 1);
  s.videoTrigger = true;
  s.VTType = 1;
  s.triggerSATHFFT = -30;
  SpectrumRig rig(8, 64, s);
  rig.frame(-40);
  rig.read(0);
  rig.framePoints({-40, -40, -30, -40});  // one point at the threshold
  auto t = rig.read();
  EXPECT_NEAR(t[2].level, -30, 1e-9);
}

TEST(SAProcBins, TracesBetweenReadsAccumulateAverageAndPeak) {
  SAProcSettings s = settings(0, 1);
  SpectrumRig rig(4, 64, s, 0, false, 1000, true, true);
  rig.frame(-10);
  rig.frame(-20);
  auto t = rig.read();
  EXPECT_NEAR(t[0].level, -10, 1e-9);  // the first unread trace
  EXPECT_NEAR(t[0].averageDb, dbOf((0.1 + 0.01) / 2), 1e-9);
  EXPECT_NEAR(t[0].peak, -10, 1e-9);
  EXPECT_NEAR(t[0].foldingPowerSum, 0.1 + 0.01, 1e-12);
  rig.read(0);
}

TEST(SAProcBins, WrongCountDiscardsThePublishedTraces) {
  SpectrumRig rig(4, 64, settings(0, 1));
  rig.frame(-10);
  std::vector<ScanPoint> r(3);
  EXPECT_EQ(rig.sa.getTrace(r.data(), 3), -1);
  rig.read(0);
}

TEST(SAProcBins, HoldsAndTheirResets) {
  SAProcSettings s = settings(0, 1);
  s.maxHold = true;
  s.minHold = true;
  SpectrumRig rig(4, 64, s);
  rig.frame(-10);
  rig.frame(-30);
  auto t = rig.read();
  EXPECT_NEAR(t[0].maxHold, -10, 1e-9);
  rig.frame(-25);
  t = rig.read();
  EXPECT_NEAR(t[1].maxHold, -10, 1e-9);
  EXPECT_NEAR(t[1].minHold, -30, 1e-9);

  rig.sa.requestResetMaxHold();
  rig.sa.requestResetMinHold();
  ASSERT_TRUE(spectrumEventually([&] {
    rig.frame(-20);  // between the old holds: only the resets let it set both
    std::vector<ScanPoint> r(4);
    return rig.sa.getTrace(r.data(), 4) == 1 && std::fabs(r[0].maxHold + 20) < 1e-9 &&
           std::fabs(r[0].minHold + 20) < 1e-9;
  }));
}

TEST(SAProcBins, CorrectionTablesFollowTheLoHarmonic) {
  SAProcSettings s = settings(0, 1);
  s.harmonic = 3;
  s.RXLevOffset = 1.5;
  SpectrumRig rig(4, 64, s);
  std::vector<ScanPoint> pts(4);
  for (int i = 0; i < 4; ++i) {
    pts[size_t(i)].correction1 = 100;
    pts[size_t(i)].correction3 = i;
    pts[size_t(i)].correction5 = 200;
  }
  rig.sa.setCorrectionTables(pts.data(), 4, 0.25);
  ASSERT_TRUE(spectrumEventually([&] {
    rig.frame(-20);
    std::vector<ScanPoint> r(4);
    return rig.sa.getTrace(r.data(), 4) == 1 && std::fabs(r[3].level - (-20 - 1.5 + 3 - 0.25)) < 1e-9;
  }));
}

TEST(SAProcBins, AverageInPowerTakesEveryLevelTerm) {
  // The average of several frames is summed in power with the level terms as
  // factors; it must read as the average of the frames' levels with K, the
  // offset and the point's correction applied, and change with the tables.
  SAProcSettings s = settings(1, 3);
  s.levelK = 7;
  s.RXLevOffset = 1.5;
  s.harmonic = 3;
  SpectrumRig rig(4, 64, s);
  const double frames[] = {-10, -10, -13};
  const double avg = dbOf((0.1 + 0.1 + lin(-13)) / 3);
  for (double corrScale : {1.0, -2.0}) {
    std::vector<ScanPoint> pts(4);
    for (int i = 0; i < 4; ++i) pts[size_t(i)].correction3 = corrScale * i;
    rig.sa.setCorrectionTables(pts.data(), 4, 0.25);
    ASSERT_TRUE(spectrumEventually([&] {
      for (double f : frames) rig.frame(f);
      std::vector<ScanPoint> r(4);
      if (rig.sa.getTrace(r.data(), 4) != 1) return false;
      for (int i = 0; i < 4; ++i)
        if (std::fabs(r[size_t(i)].level - (avg + 7 - 1.5 + corrScale * i - 0.25)) > 1e-9) return false;
      return true;
    })) << corrScale;
  }
}

TEST(SAProcBins, ResetRestartsTheSmoothedTrace) {
  SAProcSettings s = settings(2, 1);
  s.VFSmoothingAttack = 0;  // without a reset the trace cannot leave -50
  SpectrumRig rig(4, 64, s);
  rig.frame(-50);
  rig.read();
  rig.sa.requestReset();
  // After the reset the smoother starts from the floor and takes the frame level.
  ASSERT_TRUE(spectrumEventually([&] {
    rig.frame(-10);
    std::vector<ScanPoint> r(4);
    return rig.sa.getTrace(r.data(), 4) == 1 && std::fabs(r[0].level + 10) < 1e-9;
  }));
}

// ---- persistence ----

TEST(SAProcPersistence, RowsFillAndCeiling) {
  SAProcSettings s = settings(0, 1);
  SpectrumRig rig(4, 16, s, 10, false, 1000, false, false, 1000, 2);
  std::vector<std::vector<int16_t>> rows(10, std::vector<int16_t>(4));
  bool clear = false;
  rig.framePoints({-55, -120, 0, -85});
  rig.framePoints({-55, -120, 0, -85});
  rig.framePoints({-55, -120, 0, -85});
  // The first read after the start is a decay pass: the copy is taken before the decrement.
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 1000000, clear), 1);
  EXPECT_EQ(rows[5][0], 2);  // -55 dB: row 5, held at the ceiling of 2
  EXPECT_EQ(rows[0][1], 2);  // below the bottom: row 0
  EXPECT_EQ(rows[9][2], 2);  // above the top: row 9
  EXPECT_EQ(rows[2][3], 2);  // -85 dB: row 2
  // Column 2 joins row 0 to row 9: rows 1..8 once per trace; column 3 joins 9 to 2.
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(rows[size_t(r)][2], 2) << r;
  for (int r = 3; r <= 8; ++r) EXPECT_EQ(rows[size_t(r)][3], 2) << r;
  EXPECT_EQ(rows[1][3], 0);

  clear = true;
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 1000000, clear), 0);
  EXPECT_FALSE(clear);
  EXPECT_EQ(rows[5][0], 1);  // the copy holds the old counts (one decay step taken above)
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 1000000, clear), 0);
  EXPECT_EQ(rows[5][0], 0);  // the map is empty afterwards
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, 9, 1000000, clear), -1);
}

// Rows the caller was handed empty are left alone while no trace crosses
// them: neither read nor written again at every display frame. A trace that
// reaches them, a reset and a fresh start bring them back.
TEST(SAProcPersistence, RowsHandedOutEmptyAreNotCopiedAgain) {
  SpectrumRig rig(4, 16, settings(0, 1), 10, false, 1000, false, false, 1000, 200);
  std::vector<std::vector<int16_t>> rows(10, std::vector<int16_t>(4));
  bool clear = false;
  rig.framePoints({-55, -55, -55, -55});  // row 5 only
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 1000000, clear), 1);
  EXPECT_EQ(rows[5][0], 1);
  // Marks in the caller's copy: an empty row keeps them, a row with hits is copied over.
  rows[1][0] = rows[8][3] = rows[5][1] = 77;
  rig.framePoints({-55, -55, -55, -55});
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 1000000, clear), 1);
  EXPECT_EQ(rows[1][0], 77);
  EXPECT_EQ(rows[8][3], 77);
  EXPECT_EQ(rows[5][1], 1);  // one count faded, one added
  // A trace through row 8 makes it live again; row 1 stays as it was.
  rig.framePoints({-55, -55, -55, -25});
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 1000000, clear), 1);
  EXPECT_EQ(rows[8][3], 1);
  EXPECT_EQ(rows[1][0], 77);
  // A row the caller's copy lacks is written whole.
  rows[1].clear();
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 1000000, clear), 1);
  EXPECT_EQ(rows[1], std::vector<int16_t>(4, 0));
}

// The map fades by age: a read after several decay periods takes one count
// off per period that ended, not one per read, so the display may read it
// at its own pace.
TEST(SAProcPersistence, FadesOneCountPerPeriodEndedBetweenReads) {
  mvtest::FakeClock clock;
  SpectrumRig rig(4, 16, settings(0, 1), 10, false, 1000, false, false, 1000, 20);
  std::vector<std::vector<int16_t>> rows(10, std::vector<int16_t>(4));
  bool clear = false;
  for (int i = 0; i < 25; ++i) rig.framePoints({-55, -55, -55, -55});
  // At the start the first period has not ended yet.
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 50, clear), 1);
  EXPECT_EQ(rows[5][0], 20);
  struct Step { int advanceMs; int before, after; } steps[] = {
      {1, 20, 19},    // the start's deadline has passed: one period
      {10, 19, 19},   // within the next period: nothing
      {165, 19, 16},  // 176 ms in: the periods that ended at 50, 100 and 150 ms
      {30, 16, 15},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.advanceMs);
    clock.advanceMs(st.advanceMs);
    EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 50, clear), 1);
    EXPECT_EQ(rows[5][0], st.before);  // the copy is taken before the decay
    EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 50, clear), 1);
    EXPECT_EQ(rows[5][0], st.after);
  }
  // Minutes later every count has gone.
  clock.advanceMs(600'000);
  rig.sa.getPersistenceMap(rows, 10, 50, clear);
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, 10, 50, clear), 0);
  EXPECT_EQ(rows[5][0], 0);
}

// Traces are counted into the map when it is read, however many came in
// between (one, a few, or thousands while the display was away): every
// counter must hold what raising it once per trace that crossed it, up to
// the ceiling, gives.
TEST(SAProcPersistence, TracesBetweenReadsCountAsEachOnItsOwn) {
  mvtest::FakeClock clock;  // never advanced: no fading
  const int N = 8, R = 10, ceiling = 200;
  SpectrumRig rig(N, 32, settings(0, 1), R, false, 1000, false, false, 1000, ceiling);
  // A level that falls in row r (rows of 10 dB from -100 to -10 dB).
  auto levelOfRow = [](int r) { return r == 0 ? -120.0 : -15.0 - 10.0 * (R - 1 - r); };
  std::vector<std::vector<int>> model(R, std::vector<int>(N, 0));
  std::vector<std::vector<int16_t>> rows(R, std::vector<int16_t>(N));
  std::mt19937 rng(7);
  bool clear = false;
  // Reads after 1, 2, 37 and 5000 traces; the long run is where the counters
  // saturate and where no read comes for thousands of traces.
  for (int between : {1, 2, 37, 5000, 1, 3}) {
    SCOPED_TRACE(between);
    for (int t = 0; t < between; ++t) {
      std::vector<double> levels(N);
      std::vector<int> r(N);
      for (int i = 0; i < N; ++i) {
        // Mostly near the previous point, now and then a long stroke.
        r[size_t(i)] = int(rng() % 4 == 0 ? rng() % R : (i > 0 ? std::clamp(r[size_t(i) - 1] + int(rng() % 5) - 2, 0, R - 1) : 4));
        levels[size_t(i)] = levelOfRow(r[size_t(i)]);
      }
      rig.framePoints(levels);
      for (int i = 0; i < N; ++i) {
        const int lo = i > 0 ? std::min(r[size_t(i) - 1] + 1, r[size_t(i)]) : r[size_t(i)];
        const int hi = i > 0 ? std::max(r[size_t(i) - 1] - 1, r[size_t(i)]) : r[size_t(i)];
        for (int k = lo; k <= hi; ++k) model[size_t(k)][size_t(i)] = std::min(model[size_t(k)][size_t(i)] + 1, ceiling);
      }
    }
    ASSERT_EQ(rig.sa.getPersistenceMap(rows, R, 1000, clear), 1);
    for (int k = 0; k < R; ++k)
      for (int i = 0; i < N; ++i) ASSERT_EQ(rows[size_t(k)][size_t(i)], model[size_t(k)][size_t(i)]) << k << " " << i;
  }
  // A clear empties what was counted and what was still waiting to be.
  rig.framePoints(std::vector<double>(N, levelOfRow(3)));
  clear = true;
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, R, 1000, clear), 0);
  EXPECT_EQ(rig.sa.getPersistenceMap(rows, R, 1000, clear), 0);
  EXPECT_EQ(rows[3][0], 0);
}

TEST(SAProcPersistence, NeedsTwoRowsAndTopAboveBottom) {
  struct Case { int R; double top, bottom; } cases[] = {{1, -10, -100}, {10, -50, -50}, {10, -100, -10}};
  for (const auto& c : cases) {
    SpectrumRig rig(4, 16, settings(0, 1), c.R, false, 1000, false, false, 1000, 255, c.top, c.bottom);
    std::vector<std::vector<int16_t>> rows(size_t(c.R), std::vector<int16_t>(4));
    bool clear = false;
    rig.frame(-50);  // publishing must not divide by a zero step
    EXPECT_EQ(rig.sa.getPersistenceMap(rows, c.R, 1000, clear), -1);
  }
}

// ---- zero span, FFT mode ----

TEST(SAProcZeroSpan, LevelAndFrequencyPointsOnePerFrame) {
  // M = 64, bin divider 2: the zero-span bin is D = 64 / 4 / 2 = 8.
  struct Case { int type; int nbin; double want; } cases[] = {
      {0, 1, -20.0},
      {1, 1, -0.5 * 2000 / 1000.0},        // one bin: half a bin below the block centre
      {1, 3, (1 * 2000 - 1.5 * 2000) * 0.001},  // strongest of bins 7..9 is bin 8 (k = 1)
  };
  for (const auto& c : cases) {
    SAProcSettings s = settings(0, 1);
    s.ZeroSpanType = c.type;
    s.ZeroSpanNBin = c.nbin;
    SpectrumRig rig(3, 64, s, 0, true, 2000);
    std::vector<cd> x(64, cd(0, 0));
    x[7] = cd(std::pow(10.0, -30 / 20.0), 0);
    x[8] = cd(std::pow(10.0, -20 / 20.0), 0);
    for (int i = 0; i < 3; ++i) {
      rig.read(0);
      rig.sa.zeroSpanPoint(x.data(), 64);
    }
    auto t = rig.read();
    for (const auto& p : t) EXPECT_NEAR(p.level, c.want, 1e-9) << c.type << " " << c.nbin;
  }
}

TEST(SAProcZeroSpan, VideoTriggerStartsTheRecordOnTheCrossing) {
  SAProcSettings s = settings(0, 1);
  s.videoTrigger = true;
  s.VTTypeZS = 1;  // rising through T
  s.triggerSATHFFT = -30;
  SpectrumRig rig(3, 64, s, 0, true, 2000);
  auto point = [&](double L) {
    std::vector<cd> x(64, cd(0, 0));
    x[8] = cd(std::pow(10.0, L / 20.0), 0);
    rig.sa.zeroSpanPoint(x.data(), 64);
  };
  for (double L : {-40.0, -35.0, -28.0, -45.0, -50.0}) point(L);
  auto t = rig.read();
  EXPECT_NEAR(t[0].level, -28, 1e-9);  // fired on -28, then stored without testing
  EXPECT_NEAR(t[1].level, -45, 1e-9);
  EXPECT_NEAR(t[2].level, -50, 1e-9);
  // The next record waits for a new crossing.
  for (double L : {-20.0, -10.0}) point(L);
  rig.read(0);
}

TEST(SAProcZeroSpan, RateSettersNeedAnIFRun) {
  SpectrumRig rig(3, 64, settings(0, 1), 0, true);
  int bw = 5000;
  EXPECT_EQ(rig.sa.setZeroSpanBandwidth(bw), -1);
  EXPECT_EQ(rig.sa.setZeroSpanDecimation(10), -1);
}
