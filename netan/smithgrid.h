#pragma once
// The Smith chart's grid: which cells of the chart lie on the outer circle,
// the real axis and the resistance and reactance circles, where the grid's
// labels go, and the colours of the chart window. Free of the window system.
#include <cstdint>
#include <string>
#include <vector>


namespace smith {

// The chart's radius and centre in grid units (pixels of the chart).
struct Geometry {
  double radius = 225, centreX = 225, centreY = 300;
};

// 1 inside the circle of radius r round the origin, -1 outside, 0 on it (a
// band about one cell wide).
int smithRingTest(double x, double y, double r);
// The pixel of the reflection coefficient a + jb at scale: each offset is
// truncated and held within the radius, so a point outside the unit circle
// stays in the square round the chart.
void smithPointToPixel(const Geometry& g, double a, double b, int& px, int& py, double scale);
// -1 outside the chart, 1 on the rim or the real axis, 0 on a grid circle.
int smithGridHitTest(const Geometry& g, double px, double py);
// The label code 1..15 of the grid-circle crossing at a cell, or 0.
int smithGridLineIndex(const Geometry& g, double px, double py);

struct GridLabel {
  std::string text;
  int x = 0, y = 0;
};
// The label of code 1..15 found at cell (a, b); its X comes from b and its Y from a.
GridLabel labelAt(int code, int a, int b);

struct GridSize {
  double width = 450.0, height = 600.0;
  double extraWidth = 1.0, extraHeight = 0.0;
};
// The cells and labels of the whole grid: every cell a < width + extraWidth,
// b < height + extraHeight, each tested once.
struct Grid {
  Geometry geometry;
  std::vector<std::pair<int, int>> circles;   // channel 0: the grid circles
  std::vector<std::pair<int, int>> rimAxis;   // channel 1: rim and real axis
  std::vector<GridLabel> labels;
};
Grid drawSmithGrid(const GridSize& size);

// Colours of the chart window (0x00BBGGRR) for the light or dark scheme.
struct Colours {
  uint32_t background, title, axis, yCaption;
  uint32_t toolbarGlyphs, toolbarHover, hitLabels, gridLines;
  uint32_t rimAxis;   // channel 1
  uint32_t circles;   // channel 0
};
// The scheme's own colours the chart takes (0x00BBGGRR).
struct SchemeColours {
  uint32_t background = 0, title = 0, axis = 0, chOldTSA = 0;
};
Colours chartColours(bool lightScheme, const SchemeColours& p);

}  // namespace smith
