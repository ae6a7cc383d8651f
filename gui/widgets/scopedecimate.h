#pragma once
#include <cstddef>
#include <vector>

// Reduces a trace to one vertical span per pixel column, so drawing costs
// follow the width of the plot and not the number of points.
struct ScopeColumn {
  float min = 0, max = 0;    // extremes of the points in the column
  float first = 0, last = 0; // first and last point, to join neighbours
  bool valid = false;        // the column holds at least one point
};

// Points y[0..n) sit at x = their index. The visible x range [x0, x1] is cut
// into `columns` equal columns; out receives one entry per column.
void decimateColumns(const double* y, size_t n, double x0, double x1, int columns, std::vector<ScopeColumn>& out);
