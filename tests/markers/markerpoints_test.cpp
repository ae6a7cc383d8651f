#include "markers/markerpoints.h"

#include <gtest/gtest.h>

#include <vector>

using namespace markerpoints;

namespace {

// Points at 1000, 1100, 1200, ... with the given live levels.
std::vector<ScanPoint> sweep(std::vector<double> levels, int64_t start = 1000, int64_t step = 100) {
  std::vector<ScanPoint> pts(levels.size());
  for (size_t k = 0; k < levels.size(); ++k) {
    pts[k].frequency = start + step * int64_t(k);
    pts[k].level = levels[k];
    pts[k].maxHold = levels[k] + 10;
    pts[k].minHold = levels[k] - 10;
  }
  return pts;
}

TEST(MarkerPoints, NearestPointTakesTheHigherOneMidwayAndTheEnds) {
  const auto pts = sweep(std::vector<double>(5, -50));  // 1000 .. 1400
  struct Case {
    int64_t f;
    int want;
  };
  const Case cases[] = {{1000, 0}, {1049, 0}, {1050, 1}, {1051, 1}, {1250, 3},
                        {1400, 4}, {1401, 4}, {999'999, 4}, {-5, 0}};
  for (const Case& c : cases) EXPECT_EQ(nearestPointIndex(pts, c.f), c.want) << c.f;
  EXPECT_EQ(nearestPointIndex(std::span<const ScanPoint>(), 1000), 0);
}

TEST(MarkerPoints, WindowSearchTakesTheHighestStrictlyInsideAboveTheFloor) {
  const PointSearch ps{-1000.0, 0};  // no weighting: the centre is the point itself
  struct Case {
    const char* what;
    std::vector<double> levels;
    int width;
    int64_t f;
    int want;
    int64_t wantOut;
  };
  const Case cases[] = {
      {"highest inside", {-50, -20, -30, -10, -60}, 400, 1200, 3, 1300},
      // f ± 200: 1000 and 1400 lie on the edges, which are outside.
      {"edges excluded", {-1, -50, -40, -50, -1}, 400, 1200, 2, 1200},
      {"tie keeps the lower index", {-50, -20, -20, -50, -50}, 600, 1200, 1, 1100},
      {"floor never counts: nearest instead", {-1000, -1000, -1200, -1000, -1000}, 1000, 1240, 2, 1200},
      {"nothing inside: nearest", {-10, -10, -10, -10, -10}, 1, 1260, 3, 1300},
      {"width 0: nearest", {-10, 0, -10, -10, -10}, 0, 1149, 1, 1100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pts = sweep(c.levels);
    int64_t out = -7;
    EXPECT_EQ(findMarkerPoint(pts, Level::Live, c.width, out, c.f, ps), c.want);
    EXPECT_EQ(out, c.wantOut);
  }
  int64_t out = -7;
  EXPECT_EQ(findMarkerPoint({}, Level::Live, 100, out, 5, ps), 0);
  EXPECT_EQ(out, -7);
}

TEST(MarkerPoints, WindowSearchReadsTheLevelOfItsTrace) {
  // The max-hold peak is elsewhere than the live peak.
  auto pts = sweep({-50, -20, -30, -40, -60});
  pts[3].maxHold = 0;
  pts[0].minHold = 50;
  const PointSearch ps{-1000.0, 0};
  int64_t out = 0;
  EXPECT_EQ(findMarkerPoint(pts, Level::Live, 1000, out, 1200, ps), 1);
  EXPECT_EQ(findMarkerPoint(pts, Level::MaxHold, 1000, out, 1200, ps), 3);
  EXPECT_EQ(findMarkerPoint(pts, Level::MinHold, 1000, out, 1200, ps), 0);
}

TEST(MarkerPoints, WeightedCentreOverThreeBins) {
  struct Case {
    const char* what;
    std::vector<double> levels;
    int index;
    int64_t want;
  };
  const Case cases[] = {
      // Flat at or below 0 dB: every weight is zero, the point's own frequency.
      {"flat negative floor", {-80, -80, -80, -80, -80, -80, -80, -80, -80}, 4, 1400},
      // One point raised above a flat negative floor: exactly onto it.
      {"single raised point", {-80, -80, -80, -80, -20, -80, -80, -80, -80}, 4, 1400},
      // Floor -80: weights 0,0,0,60,60,0,0 around index 4 → midway of 1300 and 1400.
      {"two equal points", {-80, -80, -80, -20, -20, -80, -80, -80, -80}, 4, 1350},
      // Window clipped at the start; weights 20,10,0,0 → (1000*20+1100*10)/30 = 1033.33 → 1033.
      {"clipped at the first point", {-10, -20, -30, -30, -30}, 0, 1033},
      // Positive levels: the lowest of 0 and the levels is 0.
      {"positive levels", {0, 0, 10, 30, 0, 0, 0}, 3, 1275},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto pts = sweep(c.levels);
    EXPECT_EQ(weightedMarkerFrequency(pts, c.index, Level::Live, 3), c.want);
  }
  // The window search reports the weighted centre of the point it found.
  const auto pts = sweep({-80, -80, -80, -20, -20, -80, -80, -80, -80});
  int64_t out = 0;
  // 1300 and 1400 tie inside the window: the lower one, and the centre between both.
  EXPECT_EQ(findMarkerPoint(pts, Level::Live, 300, out, 1390, PointSearch{-1000, 3}), 3);
  EXPECT_EQ(out, 1350);
}

TEST(MarkerPoints, HighestPointHonoursTheThresholdAndKeepsTheFirst) {
  EXPECT_EQ(findHighestPoint(sweep({-50, -20, -30, -20}), -40, -1000), 1);
  EXPECT_EQ(findHighestPoint(sweep({-50, -45, -60}), -40, -1000), -1);
  EXPECT_EQ(findHighestPoint(sweep({-40, -60}), -40, -1000), 0);  // at the threshold counts
  EXPECT_EQ(findHighestPoint(sweep({-1000, -1000}), -2000, -1000), -1);
  EXPECT_EQ(findHighestPoint({}, -40, -1000), -1);
}

}  // namespace
