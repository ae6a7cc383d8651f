#include "devices/curvecorr.h"

#include <cstdio>

void curvecorr::clear(int32_t set) {
  points.clear();
  minCordB = maxCordB = 0;
  setIndex = set;
  fileName.clear();
}

void curvecorr::noteStatistics(const CorrPoint& p) {
  if (p.type != 0) return;
  if (points.size() == 1) {
    minCordB = maxCordB = p.cordB;
  } else {
    if (p.cordB < minCordB) minCordB = p.cordB;
    if (p.cordB > maxCordB) maxCordB = p.cordB;
  }
}

void curvecorr::addPoint(int64_t freq, double cordB) { addPointFull(0, 0, freq, cordB, -1000, 1000); }

int curvecorr::addPointFull(int32_t type, int32_t port, int64_t freq, double cordB, double min_GAdB,
                            double max_GAdB) {
  points.push_back(CorrPoint{freq, cordB, min_GAdB, max_GAdB, type, port});
  noteStatistics(points.back());
  return int(points.size()) - 1;
}

std::string curvecorr::sectionName(int32_t set, int number) {
  char buf[48];
  if (set == 0)
    std::snprintf(buf, sizeof buf, "curve_%d", number);
  else
    std::snprintf(buf, sizeof buf, "curve_%d_%d", set, number);
  return buf;
}

double curvecorr::getCorrection(int32_t type, int32_t port, int64_t freq, double gain) const {
  auto matches = [&](const CorrPoint& p) {
    return p.type == type && p.min_GAdB <= gain && gain <= p.max_GAdB && (p.port == 0 || p.port == port);
  };
  // Runs of consecutive matching points: the first run whose span holds freq
  // is taken; a run still open at the end of the list is taken as it is.
  const size_t n = points.size();
  size_t runBegin = n, runEnd = n;
  size_t i = 0;
  while (i < n) {
    if (!matches(points[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && matches(points[j])) ++j;
    if (j == n || (freq >= points[i].freq && freq <= points[j - 1].freq)) {
      runBegin = i;
      runEnd = j;
      break;
    }
    i = j;
  }
  if (runBegin == n) return 0;
  if (freq < points[runBegin].freq || freq > points[runEnd - 1].freq) return 0;

  const CorrPoint* lower = nullptr;
  for (size_t k = runBegin; k < runEnd; ++k) {
    const CorrPoint& p = points[k];
    if (lower && lower->freq >= p.freq) lower = nullptr;
    if (p.freq == freq) return p.cordB;
    if (p.freq < freq) {
      lower = &p;
      continue;
    }
    if (lower) {
      // lower->freq < freq < p.freq: the distances are positive and fit an
      // unsigned 64-bit number even when the points span the whole range.
      const uint64_t span = uint64_t(p.freq) - uint64_t(lower->freq);
      const uint64_t offset = uint64_t(freq) - uint64_t(lower->freq);
      return lower->cordB + (p.cordB - lower->cordB) * double(offset) / double(span);
    }
  }
  return 0;
}

void curvecorr::getMinMaxOverRange(int32_t steps, int32_t port, int64_t fStart, int64_t fStop, double gain) {
  minCordB = maxCordB = 0;
  if (fStart >= fStop) return;
  // The span and the distances below are unsigned: fStart and fStop may lie
  // further apart than a signed 64-bit number reaches.
  const uint64_t span = uint64_t(fStop) - uint64_t(fStart);
  const uint64_t step = steps > 0 ? span / uint64_t(steps) : 0;
  auto note = [&](int64_t f) {
    const double c = getCorrection(0, port, f, gain) + getCorrection(1, port, f, gain);
    if (c < minCordB) minCordB = c;
    if (c > maxCordB) maxCordB = c;
  };
  // Without a usable step (no steps, or a span narrower than the step count)
  // only the start frequency is evaluated.
  if (step == 0) {
    note(fStart);
    return;
  }
  for (int64_t f = fStart;; f = int64_t(uint64_t(f) + step)) {
    note(f);
    if (uint64_t(fStop) - uint64_t(f) <= step) break;
  }
}

int curvecorr::countPointsForGain(int32_t type, int32_t port, double minGain, double maxGain) const {
  int n = 0;
  for (const CorrPoint& p : points)
    if (p.type == type && p.min_GAdB >= minGain && p.max_GAdB <= maxGain && (port == 0 || p.port == port))
      ++n;
  return n;
}
