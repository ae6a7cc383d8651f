/*
 * Turns each column's x bounds into an index range, clips it to the data and scans it once for the
 * extremes and end points.
 */
#include "gui/widgets/scopedecimate.h"

#include <cmath>

void decimateColumns(const double* y, size_t n, double x0, double x1, int columns, std::vector<ScopeColumn>& out) {
  out.assign(static_cast<size_t>(columns > 0 ? columns : 0), ScopeColumn{});
  // The negated test also rejects NaN bounds; the entries stay invalid.
  if (columns <= 0 || n == 0 || !(x1 > x0)) return;
  const double w = (x1 - x0) / columns;
  const long last = static_cast<long>(n) - 1;
  for (int c = 0; c < columns; ++c) {
    // Points with x in [x0 + c w, x0 + (c + 1) w); the last column also
    // takes the point at x1.
    long b = static_cast<long>(std::ceil(x0 + c * w));
    const double endX = x0 + (c + 1) * w;
    // With x0 = 0, x1 = 10 and 4 columns, column 1 takes points 3 to 4; point 5, on the edge, goes
    // to column 2.
    long e = (c == columns - 1) ? static_cast<long>(std::floor(endX)) : static_cast<long>(std::ceil(endX)) - 1;
    if (b < 0) b = 0;
    if (e > last) e = last;
    // Zoomed in, a column may fall between two points and stays invalid.
    if (b > e) continue;
    const double* p = y + b;
    double mn = *p, mx = *p;
    for (long i = b + 1; i <= e; ++i) {
      const double v = y[i];
      if (v < mn) mn = v;
      if (v > mx) mx = v;
    }
    ScopeColumn& col = out[static_cast<size_t>(c)];
    col.min = static_cast<float>(mn);
    col.max = static_cast<float>(mx);
    col.first = static_cast<float>(y[b]);
    col.last = static_cast<float>(y[e]);
    col.valid = true;
  }
}
