/*
 * Installs the built-in correction tables over curves that already hold a point and checks size,
 * end points, order and statistics. setDefaultRXCurve and setDefaultTXCurve take the table number
 * and then the model. A number or model without a table leaves the curve alone, but RX numbers 0
 * and 20 empty it.
 */
#include <gtest/gtest.h>

#include "devices/curvecorr.h"
#include "devices/defaultcurves.h"

TEST(DefaultCurves, PlutoTablesHaveTheirPointsInOrder) {
  struct Case {
    bool rx;
    int number;
    int points;
    int64_t firstHz, lastHz;
    double lastdB;
  } cases[] = {
      {true, 10, 37, 50000000, 6000000000LL, -1.11},   {false, 10, 24, 50000000, 6000000000LL, -9.00},
      {false, 0, 18, 71000000, 6000000000LL, -6.57},   {false, 1, 23, 71000000, 5999000000LL, -8.41},
      {false, 2, 25, 71000000, 5999000000LL, -8.21},   {false, 20, 24, 71000000, 5999000000LL, -8.41},
  };
  for (const Case& c : cases) {
    curvecorr curve;
    // This point and the set index 5 must both be gone afterwards, which shows that a table
    // replaces the curve and is not added to it.
    curve.addPointFull(3, 1, 1, 1, 0, 0);
    curve.setIndex = 5;
    if (c.rx)
      setDefaultRXCurve(curve, c.number, 0);
    else
      setDefaultTXCurve(curve, c.number, 0);
    ASSERT_EQ(curve.count(), c.points) << c.rx << " " << c.number;
    EXPECT_EQ(curve.setIndex, 0);
    EXPECT_EQ(curve.points.front().freq, c.firstHz);
    EXPECT_EQ(curve.points.back().freq, c.lastHz);
    EXPECT_DOUBLE_EQ(curve.points.back().cordB, c.lastdB);
    for (size_t i = 1; i < curve.points.size(); ++i) {
      // Lookups interpolate between neighbours, so a swapped or repeated frequency in a table
      // would give wrong corrections.
      EXPECT_LT(curve.points[i - 1].freq, curve.points[i].freq) << c.number << " point " << i;
      EXPECT_EQ(curve.points[i].type, 0);
      EXPECT_EQ(curve.points[i].min_GAdB, -1000);
      EXPECT_EQ(curve.points[i].max_GAdB, 1000);
    }
  }
}

TEST(DefaultCurves, RXTenStatisticsAndHertzExactPoints) {
  curvecorr curve;
  setDefaultRXCurve(curve, 10, 0);
  EXPECT_DOUBLE_EQ(curve.minCordB, -12.52);
  EXPECT_DOUBLE_EQ(curve.maxCordB, -0.52);
  // One hertz below 71 MHz: frequencies are kept to the single hertz and must not be rounded.
  EXPECT_EQ(curve.points[5].freq, 70999999);
  curvecorr tx;
  setDefaultTXCurve(tx, 0, 0);
  EXPECT_EQ(tx.points[6].freq, 2189910100LL);
}

TEST(DefaultCurves, NumbersAndModelsWithoutATable) {
  struct Case {
    const char* what;
    bool rx;
    int number;
    int model;
    int points;  // after installing over a one-point curve
  } cases[] = {
      {"RX 20 empties", true, 20, 0, 0},   {"RX 0 empties", true, 0, 0, 0},
      {"RX 5 unchanged", true, 5, 0, 1},   {"TX 5 unchanged", false, 5, 0, 1},
      {"RTL-SDR unchanged", true, 10, 1, 1}, {"other TX model unchanged", false, 10, 7, 1},
  };
  // The curve starts with one point, so 1 stands for unchanged and 0 for emptied.
  for (const Case& c : cases) {
    curvecorr curve;
    curve.addPoint(123, 4.5);
    if (c.rx)
      setDefaultRXCurve(curve, c.number, c.model);
    else
      setDefaultTXCurve(curve, c.number, c.model);
    EXPECT_EQ(curve.count(), c.points) << c.what;
  }
}
