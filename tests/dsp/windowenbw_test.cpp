// The noise bandwidth of the SA windows: the figures the channel power
// divides by, against the windows the transform really applies.
#include "dsp/windowenbw.h"

#include <gtest/gtest.h>

#include <vector>

#include "devices/devicecategory.h"

namespace {

// N * sum(w^2) / (sum w)^2 of the window the transform computes (the
// Blackman window with its classic alpha, 0.42 - 0.5 cos + 0.08 cos).
double measuredENBW(TSLExtendedWindowType type) {
  const int order = 12;
  std::vector<double> w(size_t{1} << order);
  const double alpha = type == xwtBlackman ? -0.16 : 0.0;
  SLWindowCalculator::CalculateWindowForMult(true, type, nullptr, nullptr, order, w.data(), alpha, 0);
  double s = 0, s2 = 0;
  for (double v : w) {
    s += v;
    s2 += v * v;
  }
  return static_cast<double>(w.size()) * s2 / (s * s);
}

}  // namespace

TEST(WindowENBW, EveryWindowHasItsFigure) {
  struct Case {
    TSLExtendedWindowType type;
    double enbw;
  } cases[] = {{xwtRect, 1.0},    {xwtBartlett, 1.333}, {xwtBlackman, 1.727}, {xwtHamming, 1.363},
               {xwtHanning, 1.5}, {xwtKaiser, 1.15},    {xwtCosSum, 2.155},   {xwtFlatTop, 3.77},
               {static_cast<TSLExtendedWindowType>(8), -1.0}, {static_cast<TSLExtendedWindowType>(-1), -1.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(getWindowENBW(c.type, kCategorySDR), c.enbw) << "window " << c.type;
}

// A mismatch between the window enum and the table would misread every
// channel power by the ratio of two windows' figures.
TEST(WindowENBW, FiguresMatchTheWindowsTheTransformApplies) {
  for (auto type : {xwtRect, xwtBartlett, xwtBlackman, xwtHamming, xwtHanning})
    EXPECT_NEAR(measuredENBW(type), getWindowENBW(type, kCategorySDR), 0.002) << "window " << type;
}

TEST(WindowENBW, TheRXDeviceDecidesWhichFigureApplies) {
  struct Case {
    int category;
    TSLExtendedWindowType window;
    double enbw;
  } cases[] = {
      {kCategorySDR, xwtFlatTop, 3.77},
      {kCategorySweepAnalyser, xwtFlatTop, 4.31},  // its own filter, whatever the window
      {kCategorySweepAnalyser, xwtRect, 4.31},
      {kCategoryLogDetector, xwtRect, -1.0},
      {kCategorySynthesizer, xwtRect, -1.0},
      {kCategorySpectrometer, xwtHanning, -1.0},
      {-1, xwtRect, -1.0},  // no RX device
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(getWindowENBW(c.window, c.category), c.enbw) << "category " << c.category << " window " << c.window;
  // The SA switches between the cosine sum and the rectangle.
  EXPECT_DOUBLE_EQ(saWindowENBW(false, kCategorySDR), 2.155);
  EXPECT_DOUBLE_EQ(saWindowENBW(true, kCategorySDR), 1.0);
  EXPECT_DOUBLE_EQ(saWindowENBW(true, kCategorySweepAnalyser), 4.31);
  EXPECT_DOUBLE_EQ(saWindowENBW(true, -1), -1.0);
}
