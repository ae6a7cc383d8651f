// The Smith chart's grid on the default 451 x 600 cells: classification of
// known points, the one cell of every label and where its text goes, and
// the colours of the two schemes.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "netan/smithgrid.h"

using namespace smith;

TEST(SmithGrid, HitTestOfKnownPoints) {
  const Geometry g;  // radius 225 round (225, 300)
  struct Case {
    const char* what;
    double px, py;
    int hit;
  } cases[] = {
      {"centre, on the real axis", 225, 300, 1},
      {"left end of the rim", 0, 300, 1},
      {"top of the rim", 225, 75, 1},
      {"corner, outside", 0, 0, -1},
      {"top of the r = 1 circle", 337.5, 187.5, 0},
      {"inside, off every circle", 200, 250, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(smithGridHitTest(g, c.px, c.py), c.hit) << c.what;
}

TEST(SmithGrid, EveryLabelHasOneCellAndItsPlace) {
  const Grid grid = drawSmithGrid({});
  EXPECT_EQ(grid.geometry.radius, 225);
  EXPECT_EQ(grid.geometry.centreX, 225);
  EXPECT_EQ(grid.geometry.centreY, 300);
  // code: cell (a, b) where the grid test finds it, label text and place.
  struct Case {
    int code, a, b;
    const char* text;
    int x, y;
  } cases[] = {
      {1, 75, 300, "0.2", 290, 65},     {2, 150, 300, "0.5", 290, 140}, {3, 225, 300, "1", 290, 215},
      {4, 300, 300, "2", 290, 290},     {5, 375, 300, "5", 290, 365},   {6, 17, 213, "j0.2", 203, 7},
      {7, 90, 120, "j0.5", 110, 80},    {8, 225, 75, "j1", 75, 215},    {9, 360, 120, "j2", 130, 350},
      {10, 433, 213, "j5", 223, 423},   {11, 17, 387, "-j0.2", 377, 27}, {12, 90, 480, "-j0.5", 470, 100},
      {13, 225, 525, "-j1", 525, 235},  {14, 360, 480, "-j2", 490, 370}, {15, 433, 387, "-j5", 397, 443},
  };
  ASSERT_EQ(grid.labels.size(), std::size(cases));
  std::map<std::tuple<std::string, int, int>, int> found;
  for (const GridLabel& l : grid.labels) ++found[{l.text, l.x, l.y}];
  for (const Case& c : cases) {
    EXPECT_EQ(smithGridLineIndex(grid.geometry, c.a, c.b), c.code) << c.text;
    const GridLabel l = labelAt(c.code, c.a, c.b);
    EXPECT_EQ(l.text, c.text);
    EXPECT_EQ(l.x, c.x) << c.text;
    EXPECT_EQ(l.y, c.y) << c.text;
    EXPECT_EQ((found[{c.text, c.x, c.y}]), 1) << c.text;
  }
  // Rim and real axis on channel 1, circles on channel 0, nothing outside.
  for (const auto& [a, b] : grid.rimAxis) EXPECT_EQ(smithGridHitTest(grid.geometry, a, b), 1);
  for (const auto& [a, b] : grid.circles) ASSERT_EQ(smithGridHitTest(grid.geometry, a, b), 0);
}

TEST(SmithGrid, SchemesSwapTheGridGreys) {
  SchemeColours p{};
  p.background = 1;
  p.chOldTSA = 2;
  const Colours dark = chartColours(false, p), light = chartColours(true, p);
  EXPECT_EQ(dark.rimAxis, 0xC0C0C0u);
  EXPECT_EQ(dark.circles, 0x515151u);
  EXPECT_EQ(light.rimAxis, 0x515151u);
  EXPECT_EQ(light.circles, 0xC0C0C0u);
  EXPECT_EQ(dark.toolbarGlyphs, 0x00FFFFu);
  EXPECT_EQ(light.gridLines, 0xC0DCC0u);
  EXPECT_EQ(dark.background, 1u);
  EXPECT_EQ(light.yCaption, 2u);
}

TEST(SmithGrid, ReflectionToPixelTruncatesAndStaysWithinTheChart) {
  Geometry g;
  g.radius = 225;
  g.centreX = 300;
  g.centreY = 225;
  struct Case {
    double re, im, scale;
    int px, py;
  } cases[] = {
      {0.5, 0.5, 1, 412, 113},    // 112.5 -> 112 each way; positive imaginary up
      {0, 0, 1, 300, 225},        // the centre
      {1, 0, 1, 525, 225},        // the right end of the real axis
      {2, 0, 1, 525, 225},        // beyond the rim: held at one radius
      {-3, -3, 1, 75, 450},
      {-0.5, -0.5, 1, 188, 337},  // truncated toward zero, not down
      {0.5, 0.5, 2, 525, 0},      // the sweep's scale 1 aside, a scale multiplies
  };
  for (const Case& c : cases) {
    int px = -1, py = -1;
    smithPointToPixel(g, c.re, c.im, px, py, c.scale);
    EXPECT_EQ(px, c.px) << c.re << " " << c.im;
    EXPECT_EQ(py, c.py) << c.re << " " << c.im;
  }
  // The chart's centre pixel lies on the real axis, on the circle r = 1; a
  // rim pixel on the real axis is rim but no label's place.
  const Geometry chart;  // radius 225 round (225, 300)
  EXPECT_EQ(smithGridHitTest(chart, 225, 300), 1);
  EXPECT_EQ(smithGridLineIndex(chart, 225, 300), 3);
  EXPECT_EQ(smithGridHitTest(chart, 450, 300), 1);
  EXPECT_EQ(smithGridLineIndex(chart, 450, 300), 0);
}
