/*
 * Builds curves in memory and checks the figures curvecorr computes from them. getCorrection takes
 * the points that match type, port and gain, interpolates linearly between neighbours of one
 * unbroken run and gives 0 outside it, so the order in which points are added matters. minCordB
 * and maxCordB are shared state: adding points updates them, and getMinMaxOverRange overwrites
 * them with the result of its scan.
 */
#include <gtest/gtest.h>

#include "devices/curvecorr.h"

namespace {

// The defaults describe a type-0 point for port 0 with a gain window of -1000 to 1000, so most
// lists need only frequency and level. The order of the fields is not that of addPointFull, which
// takes type and port first.
struct P {
  int64_t f;
  double dB;
  int type = 0;
  int port = 0;
  double minG = -1000;
  double maxG = 1000;
};

// Points are added in the order listed and are not sorted; several tests rely on that to form
// separate runs.
curvecorr make(std::initializer_list<P> pts) {
  curvecorr c;
  for (const P& p : pts) c.addPointFull(p.type, p.port, p.f, p.dB, p.minG, p.maxG);
  return c;
}

struct Lookup {
  const char* what;
  int type;
  int port;
  int64_t f;
  double gain;
  double expected;
};

void expectLookups(const curvecorr& c, std::initializer_list<Lookup> cases) {
  for (const Lookup& l : cases)
    EXPECT_DOUBLE_EQ(c.getCorrection(l.type, l.port, l.f, l.gain), l.expected) << l.what;
}

}  // namespace

TEST(CurveCorrLookup, EmptyCurveGivesZero) {
  curvecorr c;
  EXPECT_EQ(c.getCorrection(0, 0, 1000, 0), 0.0);
  EXPECT_EQ(c.getCorrection(1, 2, -5, 30), 0.0);
}

// The quarter case: 250 is 50 of the 200 Hz from 400's neighbour at 200, so 3.0 + 0.25 * (-1.0 -
// 3.0) = 2.0. Outside the run the end values are not carried on; the correction drops to 0.
TEST(CurveCorrLookup, InterpolatesInsideTheRunOnly) {
  curvecorr c = make({{100, 1.0}, {200, 3.0}, {400, -1.0}});
  expectLookups(c, {{"exact first point", 0, 0, 100, 0, 1.0},
                    {"exact inner point", 0, 0, 200, 0, 3.0},
                    {"midway 1.0/3.0", 0, 0, 150, 0, 2.0},
                    {"quarter of 3.0/-1.0", 0, 0, 250, 0, 2.0},
                    {"below the run, no clamping", 0, 0, 99, 0, 0.0},
                    {"above the run, no clamping", 0, 0, 401, 0, 0.0},
                    {"another type", 1, 0, 150, 0, 0.0}});
}

TEST(CurveCorrLookup, GainWindowIsInclusive) {
  curvecorr c = make({{100, 1.0, 1, 0, -10, 20}, {200, 3.0, 1, 0, -10, 20}});
  expectLookups(c, {{"at min gain", 1, 0, 150, -10, 2.0},
                    {"at max gain", 1, 0, 150, 20, 2.0},
                    {"just below min gain", 1, 0, 150, -10.01, 0.0},
                    {"just above max gain", 1, 0, 150, 20.01, 0.0}});
}

// Port 0 is a wildcard in the point only. A lookup for port 0 does not find a point that belongs
// to port 2.
TEST(CurveCorrLookup, PortZeroServesEveryPortOthersOnlyTheirOwn) {
  curvecorr all = make({{100, 1.0, 0, 0}, {200, 3.0, 0, 0}});
  curvecorr two = make({{100, 1.0, 0, 2}, {200, 3.0, 0, 2}});
  expectLookups(all, {{"port 0 point, port 1", 0, 1, 150, 0, 2.0}, {"port 0 point, port 2", 0, 2, 150, 0, 2.0}});
  expectLookups(two, {{"port 2 point, port 2", 0, 2, 150, 0, 2.0},
                      {"port 2 point, port 1", 0, 1, 150, 0, 0.0},
                      {"port 2 point, port 0", 0, 0, 150, 0, 0.0}});
}

// The type-1 point in the middle cuts the type-0 points into 100..200 and 300..500. At 250 there
// is no interpolation across the cut, so the result is 0 and not 4.0. A run of a single point
// still answers at its exact frequency.
TEST(CurveCorrLookup, RunsSplitByAnotherTypeAreSeparate) {
  curvecorr c = make({{100, 1.0}, {200, 3.0}, {150, 9.0, 1}, {300, 5.0}, {500, 7.0}});
  expectLookups(c, {{"inside the first run", 0, 0, 150, 0, 2.0},
                    {"inside the second run", 0, 0, 400, 0, 6.0},
                    {"between the runs", 0, 0, 250, 0, 0.0},
                    {"the type-1 point alone", 1, 0, 150, 0, 9.0}});
}

TEST(CurveCorrLookup, GainWindowsSelectTheirOwnRun) {
  // Same type, two gain windows one after the other: each gain finds its run.
  curvecorr c = make({{100, 1.0, 1, 0, 0, 10}, {200, 3.0, 1, 0, 0, 10},
                      {100, 11.0, 1, 0, 10.5, 20}, {200, 13.0, 1, 0, 10.5, 20}});
  // 15 lies in the window 10.5..20, so the second run answers with the middle of 11.0 and 13.0.
  expectLookups(c, {{"low window", 1, 0, 150, 5, 2.0}, {"high window", 1, 0, 150, 15, 12.0}});
}

// Two points at one frequency must not lead to a division by their zero distance. At 99 the result
// is 49/50 of the way from 0.0 to 1.0, which is 0.98.
TEST(CurveCorrLookup, EqualFrequenciesMakeAStep) {
  curvecorr c = make({{50, 0.0}, {100, 1.0}, {100, 5.0}, {200, 5.0}});
  expectLookups(c, {{"at the step: the first", 0, 0, 100, 0, 1.0},
                    {"just below: towards the first", 0, 0, 99, 0, 0.98},
                    {"just above: from the second", 0, 0, 101, 0, 5.0}});
}

TEST(CurveCorrLookup, LargeFrequencyDifferencesStayExact) {
  curvecorr c = make({{0, 0.0}, {6000000000LL, 6.0}});
  EXPECT_DOUBLE_EQ(c.getCorrection(0, 0, 3000000000LL, 0), 3.0);
}

// The two points are 2^64 - 2 apart, which overflows a signed 64-bit subtraction. Frequency 0 is
// the middle and gives 8.0; half of INT64_MIN lies a quarter of the way up and gives 4.0.
TEST(CurveCorrLookup, PointsFurtherApartThanTheSignedRange) {
  curvecorr c = make({{INT64_MIN + 1, 0.0}, {INT64_MAX, 16.0}});
  struct Case {
    int64_t f;
    double dB;
  } cases[] = {{0, 8.0}, {INT64_MIN / 2, 4.0}, {INT64_MAX / 2, 12.0}, {INT64_MAX - 1, 16.0}};
  for (const Case& k : cases) EXPECT_NEAR(c.getCorrection(0, 0, k.f, 0), k.dB, 1e-9) << k.f;
}

// The -50.0 of the type-1 point stays out of the statistics, while a type-0 point counts whatever
// its port or gain window.
TEST(CurveCorrStatistics, OnlyTypeZeroPointsCountAndClearResets) {
  curvecorr c;
  c.addPoint(100, -2.0);
  c.addPointFull(1, 0, 150, -50.0, -1000, 1000);
  c.addPointFull(0, 1, 200, 4.0, 0, 10);
  c.addPoint(300, 1.0);
  EXPECT_DOUBLE_EQ(c.minCordB, -2.0);
  EXPECT_DOUBLE_EQ(c.maxCordB, 4.0);
  // The return value is the index of the new point: four points are there already, so the fifth
  // gets 4.
  EXPECT_EQ(c.addPointFull(2, 0, 400, 1, 0, 0), 4);

  c.fileName = "x.ini";
  c.clear(7);
  EXPECT_EQ(c.count(), 0);
  EXPECT_EQ(c.minCordB, 0.0);
  EXPECT_EQ(c.maxCordB, 0.0);
  EXPECT_EQ(c.setIndex, 7);
  EXPECT_TRUE(c.fileName.empty());
  c.addPoint(1, 3.5);  // first point of an empty list sets both
  EXPECT_DOUBLE_EQ(c.minCordB, 3.5);
  EXPECT_DOUBLE_EQ(c.maxCordB, 3.5);
}

// A span of 1000 in 10 steps is sampled at 0, 100 and so on up to 900. There type 0 gives 2.0 +
// 0.9 * 2.0 = 3.8 and type 1 adds 1.0, so the maximum is 4.8 and not the 5.0 that the stop
// frequency would give.
TEST(CurveCorrRange, AddsTypeZeroAndOneAndAlwaysIncludesZero) {
  curvecorr c = make({{0, 2.0}, {1000, 4.0}, {0, 1.0, 1}, {1000, 1.0, 1}});
  c.getMinMaxOverRange(10, 1, 0, 1000, 0);
  EXPECT_DOUBLE_EQ(c.minCordB, 0.0);  // all positive: the minimum stays 0
  EXPECT_DOUBLE_EQ(c.maxCordB, 3.0 + 0.9 * 2.0);  // last evaluated f = 900, below fStop
}

TEST(CurveCorrRange, DegenerateStepsEvaluateTheStartOnly) {
  // The curve reads -3.0 at 0, 1.0 at 500 and 4.2 at 900. With no usable step only the start at 0
  // counts; 1000 / 2000 is 0 in whole numbers, which would never advance. When the start is at or
  // above the stop nothing is sampled, so the maximum stays 0 although the curve is positive
  // there.
  curvecorr c = make({{0, -3.0}, {1000, 5.0}});
  struct Case {
    const char* what;
    int steps;
    int64_t start, stop;
    double min, max;
  } cases[] = {
      {"no steps", 0, 0, 1000, -3.0, 0.0},
      {"negative steps", -4, 0, 1000, -3.0, 0.0},
      {"span narrower than the step count", 2000, 0, 1000, -3.0, 0.0},
      {"start at stop", 10, 500, 500, 0.0, 0.0},
      {"start above stop", 10, 900, 100, 0.0, 0.0},
  };
  for (const Case& k : cases) {
    // One curve serves all cases, so each call has to start again from 0 and not from the extremes
    // of the call before.
    c.getMinMaxOverRange(k.steps, 0, k.start, k.stop, 0);
    EXPECT_NEAR(c.minCordB, std::min(k.min, 0.0), 1e-12) << k.what;
    EXPECT_NEAR(c.maxCordB, std::max(k.max, 0.0), 1e-12) << k.what;
  }
}

TEST(CurveCorrRange, RangeWiderThanTheSignedRangeIsStepped) {
  // Two steps over the whole 64-bit range evaluate the start, about 0 Hz
  // and the top.
  curvecorr c = make({{INT64_MIN, 0.0}, {0, 5.0}, {INT64_MAX, 0.0}});
  c.getMinMaxOverRange(2, 0, INT64_MIN, INT64_MAX, 0);
  // Half of the span 2^64 - 1 is 2^63 - 1 in whole numbers, so the middle sample falls on -1 and
  // not on 0; hence the tolerance.
  EXPECT_NEAR(c.maxCordB, 5.0, 1e-9);
}

// A point counts when its own window fits into the one asked for, with equal bounds allowed. Port
// 0 is a wildcard in the request here, the reverse of getCorrection: the first case counts the
// points at 100 and 300 Hz though the latter belongs to port 2, while asking for port 2 leaves out
// the port-0 points.
TEST(CurveCorrCount, GainWindowMustLieInsideTheBounds) {
  curvecorr c = make({{100, 1, 0, 0, -5, 5}, {200, 1, 0, 0, -1000, 1000}, {300, 1, 0, 2, -5, 5},
                      {400, 1, 1, 0, -5, 5}});
  struct Case {
    int type, port;
    double minG, maxG;
    int expected;
  } cases[] = {{0, 0, -10, 10, 2}, {0, 2, -10, 10, 1}, {0, 1, -10, 10, 0}, {0, 0, -1000, 1000, 3},
               {0, 0, -4, 10, 0},  {1, 0, -5, 5, 1}};
  for (const Case& k : cases)
    EXPECT_EQ(c.countPointsForGain(k.type, k.port, k.minG, k.maxG), k.expected)
        << k.type << "/" << k.port << " [" << k.minG << "," << k.maxG << "]";
}
