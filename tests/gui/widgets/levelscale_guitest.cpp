// The colour-coded history display's two scales: the colour of a value on
// the level range (the range's maximum takes the top colour, also where the
// floating-point scale lands just below it), and the history axis ticked at
// round values when its rows stand for levels.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cmath>
#include <vector>

#include "gui/widgets/waterfall.h"
#include "gui/widgets/wincolour.h"

namespace {

// A table whose every entry is told apart by its value.
std::array<uint32_t, 256> rampTable() {
  std::array<uint32_t, 256> lut{};
  for (uint32_t i = 0; i < 256; ++i) lut[i] = i | ((255 - i) << 8) | (((i * 7) & 255) << 16);
  return lut;
}

}  // namespace

TEST(WaterfallLevelScale, RangeEndsTakeTheEndColoursWhereverTheScaleRounds) {
  const auto lut = rampTable();
  // Ranges for which the scale in double or single precision puts the
  // maximum just below index 255.
  struct Case {
    double mn, mx;
  } cases[] = {{0, 7}, {0, 29}, {-120, -20}, {-90, 0}, {0, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mn << ".." << c.mx);
    Waterfall w;
    w.setColourTable(lut);
    w.setLevelRange(c.mn, c.mx);
    EXPECT_EQ(w.colourOf(c.mx), lut[255]);
    EXPECT_EQ(w.colourOf(c.mx + 1), lut[255]);
    EXPECT_EQ(w.colourOf(c.mn), lut[0]);
    EXPECT_EQ(w.colourOf(c.mn - 1), lut[0]);
    EXPECT_EQ(w.colourOf(NAN), lut[0]);
    EXPECT_EQ(w.colourOf((c.mn + c.mx) / 2), lut[127]);

    // Drawn: one row of three cells, minimum, middle and maximum.
    w.resize(400, 200);
    w.setRows(1);
    w.setCells(3);
    const double line[] = {c.mn, (c.mn + c.mx) / 2, c.mx};
    w.pushLine(line, 3);
    const QImage img = w.picture();
    const QRect plot = w.plotRect();
    auto at = [&](int cell) {
      return img.pixel(plot.left() + plot.width() * (2 * cell + 1) / 6, plot.center().y());
    };
    EXPECT_EQ(at(0), winColour(lut[0]).rgb());
    EXPECT_EQ(at(1), winColour(lut[127]).rgb());
    EXPECT_EQ(at(2), winColour(lut[255]).rgb());
  }
}

TEST(WaterfallLevelScale, LevelRowsAreTickedAtRoundLevels) {
  // Rows for bottom..top; the step is 1, 2 or 5 times a power of ten, at
  // most ten divisions and never closer than about 40 pixels.
  struct Case {
    int rows, height;
    double bottom, top;
    double step;
  } cases[] = {
      {64, 700, -90, 0, 10},      // 64 rows: -17.14 and -35.71 would sit on rows
      {64, 260, -90, 0, 20},      // a small window: fewer ticks
      {128, 700, -120, -20, 10},
      {256, 700, -97, 3, 10},     // ticks at round levels, not at the range's ends
      {64, 700, 0, 100, 10},
      {64, 700, -31, -30, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.bottom << ".." << c.top);
    Waterfall w;
    w.historyTicksByValue = true;
    w.setRows(c.rows);
    w.setHistoryRange(c.bottom, c.top);
    w.resize(600, c.height);
    EXPECT_NEAR(w.historyTickStep(), c.step, c.step * 1e-9);
    const std::vector<double> ticks = w.historyTickValues();
    ASSERT_GE(ticks.size(), 2u);
    for (size_t i = 0; i < ticks.size(); ++i) {
      // A whole number of steps, inside the range, from the bottom up.
      EXPECT_NEAR(ticks[i] / c.step, std::round(ticks[i] / c.step), 1e-6) << ticks[i];
      EXPECT_GE(ticks[i], c.bottom - 1e-9);
      EXPECT_LE(ticks[i], c.top + 1e-9);
      if (i > 0) EXPECT_NEAR(ticks[i] - ticks[i - 1], c.step, c.step * 1e-6);
    }
    EXPECT_LT(ticks.front(), c.bottom + c.step);
    EXPECT_GT(ticks.back(), c.top - c.step);
  }
  // Off (a history of time), the ticks stay at evenly spaced rows.
  Waterfall w;
  w.setRows(64);
  w.setHistoryRange(-90, 0);
  w.resize(600, 700);
  EXPECT_EQ(w.historyTickStep(), 0);
  EXPECT_EQ(w.historyTickValues().front(), 0);
  EXPECT_EQ(w.historyTickValues().back(), -90);
}
