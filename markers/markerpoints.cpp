/*
 * Searches a sweep for the point that a marker belongs to. findMarkerPoint looks for the highest
 * level in a window and passes the hit to weightedMarkerFrequency for a finer frequency, or falls
 * back to the nearest point. The functions keep no state and read the points they are given.
 */
#include "markers/markerpoints.h"

#include <algorithm>
#include <cmath>

namespace markerpoints {

int64_t weightedMarkerFrequency(std::span<const ScanPoint> pts, int index, Level level, int nbins) {
  const int n = static_cast<int>(pts.size());
  if (index < 0 || index >= n) return 0;
  const int lo = std::max(0, index - std::max(0, nbins));
  const int hi = std::min(n - 1, index + std::max(0, nbins));
  double m = 0;
  // The minimum starts at 0, so no weight is negative. Levels -80, -60, -70 at 100, 110, 120 weigh
  // 0, 20, 10 and give 113.
  for (int k = lo; k <= hi; ++k) m = std::min(m, levelOf(pts[size_t(k)], level));
  double num = 0, den = 0;
  for (int k = lo; k <= hi; ++k) {
    const double w = levelOf(pts[size_t(k)], level) - m;
    num += static_cast<double>(pts[size_t(k)].frequency) * w;
    den += w;
  }
  if (num != 0 && den != 0) {
    const double c = std::trunc(num / den);
    if (std::isfinite(c)) return static_cast<int64_t>(c);
  }
  return pts[size_t(index)].frequency;
}

int findMarkerPoint(std::span<const ScanPoint> pts, Level level, int width, int64_t& out, int64_t f,
                    const PointSearch& ps) {
  const int n = static_cast<int>(pts.size());
  if (width >= 1) {
    const int64_t h = width / 2;
    int found = -1;
    double best = ps.outOfScaledB;
    for (int k = 0; k < n; ++k) {
      const ScanPoint& p = pts[size_t(k)];
      // Width 10 around 100 takes 96 to 104. With width 1 the half width is 0, no point fits and
      // the nearest one is used.
      if (!(p.frequency - h < f && f < p.frequency + h)) continue;
      const double l = levelOf(p, level);
      if (l > best) {
        best = l;
        found = k;
      }
    }
    if (found >= 0) {
      out = weightedMarkerFrequency(pts, found, level, ps.nbinsweightedmean);
      return found;
    }
  }
  if (n == 0) return 0;
  const int k = nearestPointIndex(pts, f);
  out = pts[size_t(k)].frequency;
  return k;
}

int findHighestPoint(std::span<const ScanPoint> pts, double threshold, double outOfScaledB) {
  int found = -1;
  double best = outOfScaledB;
  for (size_t k = 0; k < pts.size(); ++k) {
    const double l = pts[k].level;
    if (l >= threshold && l > best) {
      best = l;
      found = static_cast<int>(k);
    }
  }
  return found;
}

}  // namespace markerpoints
