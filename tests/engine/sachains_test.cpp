/*
 * Checks how the two FFT chains turn spectra into scan points, first with hand-made spectra and
 * then with a synthetic tone through the real transform. Both handlers append to one point array
 * through the index kept in the processor, so chain B, which delivers the lower half, has to run
 * before chain A. The router also keeps state between calls, such as the stored levels, the
 * fractional-bin carry and the frame count of the per-chunk filter, so table cases that touch it
 * build a fresh rig.
 */
#include "engine/sachains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The processor holds a raw pointer into pts, so pts must not be resized after construction. proc
// is declared before router because the router is given it while being built.
struct ChainsRig {
  explicit ChainsRig(int points) : pts(static_cast<size_t>(points)), router(proc) {
    for (auto& p : pts) p.level = p.maxHold = -1000.0;
    proc.saPoints = pts.data();
    proc.saPointCount = points;
  }
  std::vector<double> levels() const {
    std::vector<double> l;
    for (int i = 0; i < proc.saPointIndex; ++i) l.push_back(pts[static_cast<size_t>(i)].level);
    return l;
  }
  std::vector<ScanPoint> pts;
  SAPointProcessor proc;
  SASpectrumRouter router;
};

std::vector<double> ramp(int n) {
  std::vector<double> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = i;
  return s;
}

TEST(UnwantedComponents, AgreeingLevelsStayOthersTakeTheLower) {
  struct Case {
    // A gap equal to the tolerance no longer counts as agreement: -60 against -60.5 with 0.5 gives
    // -60.5.
    double x, r, expected;
  } cases[] = {{-60, -59.8, -60}, {-40, -70, -70}, {-70, -40, -70}, {-60, -60.5, -60.5}, {-60, -60, -60}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(combineUnwanted(c.x, c.r, 0.5), c.expected) << c.x << " " << c.r;
}

TEST(SpectrumRouting, ChainBThenChainAWriteTheChunkInFrequencyOrder) {
  ChainsRig r(8);
  auto s = ramp(8);  // E = 8 / 2 = 4 bins per half chunk
  r.router.SLGenericReal8ProcessData(s.data(), 8);
  r.router.SLGenericReal7ProcessData(s.data(), 8);
  // Chain B from bin 4 down to 1 (LO - 4 .. LO - 1), chain A from the LO up.
  EXPECT_EQ(r.levels(), (std::vector<double>{4, 3, 2, 1, 0, 1, 2, 3}));
}

TEST(SpectrumRouting, LeftOutBinsAndTheLOClampShiftTheRange) {
  ChainsRig r(16);
  r.router.diffSAData = 1;
  r.router.fStepSA = 1000;
  r.router.fLOOffsetSA = 2000;  // two bins beyond the device range
  auto s = ramp(8);
  // The offset of 2000 over a step of 1000 moves the split by two bins and the left-out bin moves
  // it by one more. Chain B gives six points and chain A two, so the chunk still fills eight.
  r.router.SLGenericReal8ProcessData(s.data(), 8);  // from round(4 + 2 + 1) = 7 down to 2
  r.router.SLGenericReal7ProcessData(s.data(), 8);  // from 1 while k < 4 - 2 + 1
  EXPECT_EQ(r.levels(), (std::vector<double>{7, 6, 5, 4, 3, 2, 1, 2}));
}

TEST(SpectrumRouting, ChainAStaysWithinTheSpectrum) {
  // These cases push the end of the loop past the 16 bins. At ratio 1 half a chunk is 16 bins, so
  // starting at bin 4 would end at 20; an LO offset of -20 bins moves the end from 8 to 28; ratio
  // 0 would divide by zero. Starting at bin diff and stopping at 16 leaves at most 16 - diff
  // points.
  struct Case {
    const char* name;
    double ratio;
    int diff;
    int64_t loOffset;
  } cases[] = {
      {"left-out bins past a full-width half chunk", 1.0, 4, 0},
      {"LO clamp below the range", 2.0, 0, -20000},
      {"ratio loaded as 0", 0.0, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChainsRig r(100);
    r.proc.ratioSA = c.ratio;
    r.router.diffSAData = c.diff;
    r.router.fStepSA = 1000;
    r.router.fLOOffsetSA = c.loOffset;
    r.router.centreBinFraction = 0.6;
    std::vector<double> s(24, -1.0);  // 16 bins of spectrum, then a guard zone
    std::fill(s.begin() + 16, s.end(), 99.0);
    r.router.SLGenericReal7ProcessData(s.data(), 16);
    for (double l : r.levels()) EXPECT_EQ(l, -1.0);
    EXPECT_LE(r.proc.saPointIndex, 16 - c.diff);
  }
}

TEST(SpectrumRouting, FractionalBinsAreCarriedFromFrameToFrame) {
  ChainsRig r(100);
  r.router.centreBinFraction = 0.5;
  auto s = ramp(8);
  std::vector<int> written;
  // Each frame owes 4.5 bins. The first rounds the carry of 0.5 up to 1 and keeps -0.5; the second
  // adds 0.5, reaches 0 and gives no extra bin. Four frames write 18 points, exactly 4 x 4.5.
  for (int f = 0; f < 4; ++f) {
    const int before = r.proc.saPointIndex;
    r.router.SLGenericReal7ProcessData(s.data(), 8);
    written.push_back(r.proc.saPointIndex - before);
  }
  // Carry 0.5 rounds up (one extra bin) and is paid back on the next frame.
  EXPECT_EQ(written, (std::vector<int>{5, 4, 5, 4}));
}

TEST(SpectrumRouting, UnwantedComponentsStagesStoreAndCombine) {
  ChainsRig r(8);
  std::vector<double> low = {-70, -70, -70, -59.8, 0, 0, 0, 0};   // stored reversed: element j = bin 3 - j
  std::vector<double> high = {-40, -70, -60, -60, 0, 0, 0, 0};    // stored reversed: element 3 - j = bin j
  r.router.saRouteMode = kRouteUnwantedLow;
  r.router.SLGenericReal7ProcessData(low.data(), 8);
  r.router.saRouteMode = kRouteUnwantedHigh;
  r.router.SLGenericReal7ProcessData(high.data(), 8);
  EXPECT_EQ(r.proc.saPointIndex, 0);
  EXPECT_EQ(std::vector<double>(r.router.hfStoreLow.begin(), r.router.hfStoreLow.begin() + 4),
            (std::vector<double>{-59.8, -70, -70, -70}));
  EXPECT_EQ(std::vector<double>(r.router.hfStoreHigh.begin(), r.router.hfStoreHigh.begin() + 4),
            (std::vector<double>{-60, -60, -70, -40}));

  // Both store stages must come first, since this one compares with what they left. Bin 3 is -40
  // against a stored -70 and becomes -70; bin 0 is -60 against -59.8, within tolerance, and stays
  // -60.
  r.router.saRouteMode = kRouteUnwantedCombine;
  std::vector<double> normal = {-60, -40, -60, -40, 0, 0, 0, 0};
  r.router.SLGenericReal8ProcessData(normal.data(), 8);  // i = 3..0 against hfStoreLow[i]
  r.router.SLGenericReal7ProcessData(normal.data(), 8);  // k = 0..3 against hfStoreHigh[k]
  EXPECT_EQ(r.levels(), (std::vector<double>{-70, -70, -70, -60, -60, -60, -70, -40}));
}

TEST(PerChunkFilter, GathersRnVFFramesBeforeAnyPoint) {
  // The frames are -20, -10 and -30 dB. Type 1 averages the decibel figures to -20, where
  // averaging power would give about -14.3.
  struct Case {
    const char* name;
    int type;
    double expected;
  } cases[] = {{"average of dB values", 1, -20}, {"peak", 0, -10}, {"smoothing keeps the last frame", 2, -30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChainsRig r(100);
    r.router.vfPerChunk = true;
    r.proc.rnVF = 3;
    r.proc.VFType = c.type;
    r.router.vfFrameCount = 0;
    for (double v : {-20.0, -10.0}) {
      std::vector<double> s(8, v);
      r.router.SLGenericReal7ProcessData(s.data(), 8);
      EXPECT_EQ(r.proc.saPointIndex, 0);
    }
    std::vector<double> s(8, -30.0);
    r.router.SLGenericReal7ProcessData(s.data(), 8);
    ASSERT_EQ(r.proc.saPointIndex, 4);
    EXPECT_DOUBLE_EQ(r.pts[0].level, c.expected);
  }
}

// A complex tone through the real transform: N = 1024 at 2 MS/s, one chunk.
struct ToneRig {
  static constexpr int N = 1024;
  static constexpr double rate = 2e6;
  // The chain callbacks capture this, so a ToneRig must not be copied or moved once built. Order
  // 10 means 2^10 = 1024 samples and has to match N.
  explicit ToneRig(int frames = 1)
      : rig(N / 2),
        chainA([this](double* s, int n) { rig.router.SLGenericReal7ProcessData(s, n); }),
        chainB([this](double* s, int n) { rig.router.SLGenericReal8ProcessData(s, n); }) {
    chainA.fourier().SetOrder(10);
    chainB.fourier().SetOrder(10);
    chainA.fourier().SetWindowTypeProp(xwtHanning);
    chainB.fourier().SetWindowTypeProp(xwtHanning);
    chainA.start();
    chainB.start();
    i.resize(static_cast<size_t>(N * frames));
    q.resize(i.size());
  }
  void tone(double offsetHz) {
    for (size_t k = 0; k < i.size(); ++k) {
      const double ph = 2 * std::numbers::pi * offsetHz * static_cast<double>(k) / rate;
      i[k] = std::cos(ph);
      q[k] = std::sin(ph);
    }
  }
  int peakPoint() const {
    int best = 0;
    for (int k = 1; k < rig.proc.saPointIndex; ++k)
      if (rig.pts[static_cast<size_t>(k)].level > rig.pts[static_cast<size_t>(best)].level) best = k;
    return best;
  }
  ChainsRig rig;
  SAFFTChain chainA, chainB;
  std::vector<double> i, q;
};

TEST(FFTChains, ATonePeaksAtItsPointWithinOneBin) {
  // 512 points over 1 MHz: point k at fSA - 500 kHz + k x 1953.125 Hz.
  for (double offset : {250e3, -250e3, 10e3}) {
    SCOPED_TRACE(offset);
    ToneRig t;
    t.tone(offset);
    feedSAChains(t.rig.router, t.chainB, t.q.data(), t.i.data(), t.i.size(), ToneRig::N);
    feedSAChains(t.rig.router, t.chainA, t.i.data(), t.q.data(), t.i.size(), ToneRig::N);
    ASSERT_EQ(t.rig.proc.saPointIndex, 512);
    const double expected = (offset + 500e3) / 1953.125;
    EXPECT_NEAR(t.peakPoint(), expected, 1.0);
  }
}

TEST(FFTChains, APerChunkReadOfThreeFramesGivesOnePassOfPoints) {
  ToneRig t(3);
  t.rig.router.vfPerChunk = true;
  t.rig.proc.rnVF = 3;
  t.rig.proc.VFType = 1;
  t.tone(250e3);
  // Chain A runs alone here, so point 0 is the LO itself and the tone lies 250000 / 1953.125 = 128
  // points above it.
  feedSAChains(t.rig.router, t.chainA, t.i.data(), t.q.data(), t.i.size(), ToneRig::N);
  EXPECT_EQ(t.rig.proc.saPointIndex, 256);
  EXPECT_EQ(t.rig.router.vfFrameCount, 3);
  EXPECT_NEAR(t.peakPoint(), 128, 1.0);
}

}  // namespace
