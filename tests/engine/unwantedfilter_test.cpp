#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/sachains.h"

// The unwanted-components stages index their arrays by bin arithmetic
// (half-chunk bins E and the carried fraction C) that a layout can push to
// the array's edges. Every size and carry must stay inside the arrays; a
// bin the shifted acquisition did not reach keeps its unfiltered level.
// This file also runs in a build of its own under AddressSanitizer and
// UndefinedBehaviorSanitizer (tests/CMakeLists.txt).

namespace {

struct Router {
  std::vector<ScanPoint> points;
  SAPointProcessor proc;
  SASpectrumRouter router{proc};

  Router(int pointCount, double ratio, double carry) {
    points.assign(size_t(pointCount), ScanPoint{});
    proc.saPoints = points.data();
    proc.saPointCount = pointCount;
    proc.ratioSA = ratio;
    proc.SASDivRett = 1.0;
    proc.rnVF = 1;
    proc.vfCycleCount = 1;
    proc.vfCycleTarget = 1;
    proc.rxGainInUse = 0;
    proc.fRXCalibSA = false;
    router.centreBinFraction = carry;
    router.RXHFDiscriminatorLevel = 0.5;
  }
  // One stage on one chain with a spectrum of n bins (bin k reads base + k).
  void feed(SARouteMode mode, bool chainA, int n, double base) {
    std::vector<double> s(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) s[size_t(k)] = base + k;
    router.saRouteMode = mode;
    if (chainA)
      router.SLGenericReal7ProcessData(s.data(), n);
    else
      router.SLGenericReal8ProcessData(s.data(), n);
  }
};

}  // namespace

TEST(UnwantedComponentsFilter, EveryStageStaysInsideItsArraysForAnySizeAndCarry) {
  for (int n : {1, 2, 3, 7, 8, 64, 1000}) {
    for (double ratio : {1.0, 1.25, 2.0, 7.0}) {
      for (double carry : {0.0, 0.5, 0.75, 0.999}) {
        SCOPED_TRACE(testing::Message() << "n " << n << " ratio " << ratio << " carry " << carry);
        Router r(4 * n + 8, ratio, carry);
        r.feed(kRouteUnwantedLow, true, n, -50);
        r.feed(kRouteUnwantedHigh, true, n, -50);
        r.feed(kRouteUnwantedCombine, false, n, -50);
        r.feed(kRouteUnwantedCombine, true, n, -50);
        EXPECT_EQ(r.router.hfStoreLow.size(), size_t(n));
        EXPECT_EQ(r.router.hfStoreHigh.size(), size_t(n));
        for (int i = 0; i < r.proc.saPointIndex; ++i) EXPECT_TRUE(std::isfinite(r.points[size_t(i)].level)) << i;
      }
    }
  }
}

TEST(UnwantedComponentsFilter, ABinWithoutAStoredNeighbourKeepsItsOwnLevel) {
  const int n = 8;
  EXPECT_DOUBLE_EQ(combineUnwanted(-60, std::nan(""), 0.5), -60);
  // Stored and measured agree within the tolerance: the measured level stays;
  // they disagree: the lower one wins.
  EXPECT_DOUBLE_EQ(combineUnwanted(-60, -59.8, 0.5), -60);
  EXPECT_DOUBLE_EQ(combineUnwanted(-40, -70, 0.5), -70);
  // A store shorter than the spectrum (the layout changed between stages)
  // leaves the bins beyond it unfiltered instead of reading past it.
  Router shortStore(64, 1.0, 0.0);
  shortStore.feed(kRouteUnwantedHigh, true, 4, -90);
  shortStore.feed(kRouteUnwantedCombine, true, n, -40);
  ASSERT_EQ(shortStore.proc.saPointIndex, n);
  for (int k = 4; k < n; ++k)
    EXPECT_DOUBLE_EQ(shortStore.points[size_t(k)].level, -40 + k - shortStore.proc.RXLevOffset) << k;
}
