/*
 * Tests chart cells against the rim, the real axis and the grid circles with one ring test, and
 * turns the hits into cell lists and labels. drawSmithGrid derives the geometry from the size and
 * visits each cell once: smithGridHitTest picks its list, and smithGridLineIndex picks the code
 * that labelAt turns into a label. The arc and circle tests measure xr from the rim's rightmost
 * point, where all these curves meet.
 */
#include "netan/smithgrid.h"

#include <algorithm>
#include <cmath>

namespace smith {

namespace {

// The radius is 1 over the reactance: c = 0.2 carries code 10, which labelAt prints as j5. A
// positive c lies above the axis, since pixel y grows downwards.
struct Arc {
  double c;  // the arc is centred at (0, -c) with radius |c|, in units of R
  int code;
};
// Tested on the rim, in this order.
constexpr Arc kArcs[] = {{0.2, 10}, {-0.2, 15}, {0.5, 9}, {-0.5, 14}, {1, 8},
                         {-1, 13},  {2, 7},     {-2, 12}, {5, 6},     {-5, 11}};
// The radius is 1 / (1 + resistance): 1/6 carries code 5, labelled 5, and 0.5 carries code 3,
// labelled 1.
struct Circle {
  double rho;  // radius in units of R
  int code;
};
// Tested on the real axis, in this order.
constexpr Circle kCircles[] = {{1.0 / 6, 5}, {1.0 / 3, 4}, {2.0 / 3, 2}, {5.0 / 6, 1}, {0.5, 3}};

bool onArc(double xr, double y, double c) { return smithRingTest(xr, y + c, std::fabs(c)) == 0; }
bool onCircle(double xr, double y, double rho) { return smithRingTest(xr + rho, y, rho) == 0; }

}  // namespace

void smithPointToPixel(const Geometry& g, double a, double b, int& px, int& py, double scale) {
  const double R = g.radius;
  const double dx = std::clamp(std::trunc(a * R * scale), std::trunc(-R), std::trunc(R));
  const double dy = std::clamp(std::trunc(b * R * scale), std::trunc(-R), std::trunc(R));
  px = static_cast<int>(std::trunc(dx + g.centreX));
  // Pixel rows count downwards, so a positive b moves up. With radius 225, centre (225, 300) and
  // scale 1, 0.5 + j0.5 gives offsets of 112 and the pixel (337, 188).
  py = static_cast<int>(std::trunc(g.centreY - dy));
}

int smithRingTest(double x, double y, double r) {
  // The band is r wide each way in squared units, about half a cell in distance. For r = 225, a
  // distance of 225.5 gives 225 after truncation and still counts as on the circle, while 226
  // gives 451 and is outside.
  const double t = std::trunc(x * x + y * y - r * r);
  if (t < -r) return 1;
  if (t > r) return -1;
  return 0;
}

int smithGridHitTest(const Geometry& g, double px, double py) {
  const double R = g.radius, x = px - g.centreX, y = py - g.centreY;
  const int c = smithRingTest(x, y, R);
  if (c == -1) return -1;
  if (c == 0 || y == 0) return 1;
  const double xr = x - R;
  for (const Circle& k : kCircles)
    if (onCircle(xr, y, k.rho * R)) return 0;
  for (const Arc& k : kArcs)
    if (onArc(xr, y, k.c * R)) return 0;
  return -1;
}

int smithGridLineIndex(const Geometry& g, double px, double py) {
  const double R = g.radius, x = px - g.centreX, y = py - g.centreY;
  const int c1 = smithRingTest(x, y, R);
  const double xr = x - R;
  // Codes 6 to 15 come from the rim and 1 to 5 from the axis. Where the two meet, c1 and y are
  // both 0, so neither branch runs and the ends of the axis get no code.
  if (c1 == 0 && y != 0) {
    for (const Arc& k : kArcs)
      if (onArc(xr, y, k.c * R)) return k.code;
  } else if (y == 0 && c1 != 0) {
    for (const Circle& k : kCircles)
      if (onCircle(xr, y, k.rho * R)) return k.code;
  }
  return 0;
}

GridLabel labelAt(int code, int a, int b) {
  struct Place {
    const char* text;
    int dx, dy;  // added to b and to a
  };
  static const Place places[] = {
      {"0.2", -10, -10}, {"0.5", -10, -10},  {"1", -10, -10},     {"2", -10, -10},  {"5", -10, -10},
      {"j0.2", -10, -10}, {"j0.5", -10, -10}, {"j1", 0, -10},     {"j2", 10, -10},  {"j5", 10, -10},
      {"-j0.2", -10, 10}, {"-j0.5", -10, 10}, {"-j1", 0, 10},     {"-j2", 10, 10},  {"-j5", 10, 10},
  };
  if (code < 1 || code > 15) return {};
  const Place& p = places[code - 1];
  return {p.text, b + p.dx, a + p.dy};
}

Grid drawSmithGrid(const GridSize& size) {
  Grid g;
  g.geometry.radius = size.width * 0.5;
  g.geometry.centreY = size.height * 0.5;
  g.geometry.centreX = size.width * 0.5;
  for (int a = 0; a < size.width + size.extraWidth; ++a)
    for (int b = 0; b < size.height + size.extraHeight; ++b) {
      const int hit = smithGridHitTest(g.geometry, a, b);
      if (hit == 0) g.circles.emplace_back(a, b);
      if (hit == 1) g.rimAxis.emplace_back(a, b);
      if (const int code = smithGridLineIndex(g.geometry, a, b); code != 0) g.labels.push_back(labelAt(code, a, b));
    }
  return g;
}

Colours chartColours(bool lightScheme, const SchemeColours& p) {
  Colours c{};
  c.background = p.background;
  c.title = p.title;
  c.axis = p.axis;
  c.yCaption = p.chOldTSA;
  c.toolbarGlyphs = lightScheme ? 0x000000 : 0x00FFFF;
  c.toolbarHover = lightScheme ? 0xC0DCC0 : 0x008000;
  c.hitLabels = lightScheme ? 0x000000 : 0xFFFFFF;
  c.gridLines = lightScheme ? 0xC0DCC0 : 0x008000;
  c.rimAxis = lightScheme ? 0x515151 : 0xC0C0C0;
  c.circles = lightScheme ? 0xC0C0C0 : 0x515151;
  return c;
}

}  // namespace smith
