#pragma once
// Where a marker sits on a sweep: the nearest point, the highest point
// inside a search window with its level-weighted centre frequency, and the
// highest point of the trace. Points are in increasing frequency.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dsp/scanpoint.h"

namespace markerpoints {

// Which level of an SA point a search reads.
enum class Level { Live = 0, MaxHold = 1, MinHold = 2 };

inline double levelOf(const ScanPoint& p, Level l) {
  switch (l) {
    case Level::MaxHold: return p.maxHold;
    case Level::MinHold: return p.minHold;
    default: return p.level;
  }
}

// The nearest of `count` points to f, frequencies given by freqAt(k). The
// walk stops at the first point that is not nearer than the best so far; a
// frequency midway between two points takes the higher one. 0 without points.
template <class FreqAt>
int nearestPointIndex(int count, FreqAt freqAt, int64_t f) {
  if (count <= 0) return 0;
  int best = 0;
  int64_t bestDist = std::llabs(f - freqAt(0));
  for (int k = 1; k < count; ++k) {
    const int64_t d = std::llabs(f - freqAt(k));
    if (d >= bestDist) return d == bestDist ? k : best;  // a tie takes the higher point
    best = k;
    bestDist = d;
  }
  return best;
}

inline int nearestPointIndex(std::span<const ScanPoint> pts, int64_t f) {
  return nearestPointIndex(static_cast<int>(pts.size()), [&](int k) { return pts[size_t(k)].frequency; }, f);
}

// Level-weighted centre frequency of the points index-n .. index+n that
// exist: weights are the levels less the lowest of 0 and the window's
// levels. The point's own frequency when all weights are zero.
int64_t weightedMarkerFrequency(std::span<const ScanPoint> pts, int index, Level level, int nbins);

struct PointSearch {
  double outOfScaledB = -1000.0;  // levels at or below it never count
  int nbinsweightedmean = 3;
};

// The marker's point: with width >= 1 the highest point strictly inside
// f ± width/2 (ties keep the lower index) and the weighted centre in out;
// otherwise, or with no point in the window, the nearest point and its own
// frequency. With no points: 0 (the count) and out unchanged.
int findMarkerPoint(std::span<const ScanPoint> pts, Level level, int width, int64_t& out, int64_t f,
                    const PointSearch& ps);

// The first highest live point at or above threshold (and above
// outOfScaledB); -1 when none.
int findHighestPoint(std::span<const ScanPoint> pts, double threshold, double outOfScaledB);

}  // namespace markerpoints
