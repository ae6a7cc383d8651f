/*
 * Turns the scan points of a sweep into the cell values of one waterfall line, and keeps the text
 * labels that belong to the rows. getWFparam picks the points in view and their number per pixel;
 * dynamicLine needs that ratio, while fixedLine works from a given cell count through resample.
 * TimeHold can then fold successive lines into one. The text made by rowLabel is stored in
 * RowLabels, and toolTip splits it again to recover a row's own frequency range, so the two must
 * agree on the format. Only TimeHold and RowLabels keep state between calls.
 */
#include "display/waterfallline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/parseargument.h"

namespace wfline {

void resample(const double* src, int A, double* dst, int B) {
  if (A <= 0 || B <= 0) return;
  // The positions advance by min(A/B, 1) and min(B/A, 1) per step; counted
  // in whole steps (a remainder carried as in a line drawing) they stay
  // exact however long the line, and no step divides.
  if (A >= B) {
    // Every source visited; a cell opens when the cell position passes a
    // whole number and keeps the largest of its sources.
    int ib = 0, rem = 0;
    double m = src[0];
    for (int ia = 1; ia < A; ++ia) {
      // With A = 5 and B = 2 the remainder runs 2, 4, 6: the third step closes cell 0 with the
      // maximum of sources 0 to 2, and sources 3 and 4 remain for cell 1.
      rem += B;
      if (rem >= A) {
        rem -= A;
        dst[ib++] = m;
        m = src[ia];
      } else if (src[ia] > m) {
        m = src[ia];
      }
    }
    // The remainder closes exactly B - 1 cells inside the loop, so the last one is always written
    // here.
    dst[ib] = m;
  } else {
    // Every cell visited, each taking the source under it.
    int ia = 0, rem = 0;
    for (int ib = 0; ib < B; ++ib) {
      dst[ib] = src[ia];
      // With A = 2 and B = 5 the cells take sources 0, 0, 0, 1, 1. The source index reaches A only
      // after the last cell, so it is never read out of range.
      rem += A;
      if (rem >= B) {
        rem -= B;
        ++ia;
      }
    }
  }
}

LevelSource levelSource(bool threadedRunning, bool holdOn, int process) {
  if (!threadedRunning || !holdOn) return LevelSource::Level;
  return process == 0 ? LevelSource::Peak : LevelSource::Average;
}

double levelOf(const ScanPoint& p, LevelSource s) {
  switch (s) {
    case LevelSource::Peak: return p.peak;
    case LevelSource::Average: return p.averageDb;
    case LevelSource::Level: break;
  }
  return p.level;
}

// The points must be in ascending frequency, because the search stops at the first one at or above
// the upper end.
int getWFparam(const ScopeView& v, std::span<const ScanPoint> pts, FreqWindow& w) {
  const int px = v.dataWidth;
  if (px <= 0 || pts.empty()) return -1;
  // A sweep that starts above the zoom's lower edge is described by the axis ticks instead of the
  // zoom limits.
  if (v.fStartHz > v.zoomMin * 1e6) {
    w.fmin = v.tickMin;
    w.fmax = v.tickMax;
  } else {
    w.fmin = v.zoomMin;
    w.fmax = v.zoomMax;
  }
  const int N = static_cast<int>(pts.size());
  bool firstSet = false;
  w.first = 0;
  w.last = N - 1;
  const double lo = w.fmin * 1e6, hi = w.fmax * 1e6;
  for (int i = 0; i < N; ++i) {
    const double f = static_cast<double>(pts[static_cast<size_t>(i)].frequency);
    if (!firstSet) {
      if (f >= lo) {
        // One point before the lower end is included. For points at 100, 101 ... 110 MHz and a
        // window of 103.5 to 106.5, first is the point at 103 and last the one at 106.
        w.first = i > 0 ? i - 1 : 0;
        firstSet = true;
      }
    } else if (f >= hi) {
      w.last = i > 0 ? i - 1 : 0;
      break;
    }
  }
  // Reached when the whole sweep lies below the window's lower end.
  if (!firstSet) return -2;
  const int n = w.count();
  // The ratio never falls below 1; with fewer points than pixels dynamicLine copies the levels one
  // to one.
  w.pointsPerPixel = n >= px ? static_cast<double>(n) / px : 1.0;
  return 0;
}

int dynamicLine(std::span<const double> levels, double pointsPerPixel, std::vector<double>& line) {
  const int n = static_cast<int>(levels.size());
  // The negated comparison also catches NaN. The line still gets one cell, so its data can be
  // read.
  if (n <= 0 || !(pointsPerPixel > 0)) {
    line.assign(1, 0.0);
    return 0;
  }
  const int count = static_cast<int>(n / pointsPerPixel);
  // One cell more than the whole pixels leaves room for a remainder of points.
  line.assign(static_cast<size_t>(count) + 1, 0.0);
  if (pointsPerPixel <= 1) {
    const int m = std::min(n, count + 1);
    std::copy(levels.begin(), levels.begin() + m, line.begin());
    return m;
  }
  const double step = 1.0 / pointsPerPixel;
  double f = 0;
  int i = 0;
  bool open = true;
  for (double v : levels) {
    if (open) {
      line[static_cast<size_t>(i)] = v;
      // The first level of a cell overwrites the zero fill; otherwise negative dB levels would
      // lose against 0.
      open = false;
    } else if (v > line[static_cast<size_t>(i)]) {
      line[static_cast<size_t>(i)] = v;
    }
    f += step;
    if (f >= 1) {
      f -= 1;
      ++i;
      if (i > count) break;
      open = true;
    }
  }
  // Counts the closed cells: 8 levels at 2 per pixel give 4.
  return std::min(i, count + 1);
}

bool useAdapter(bool adapterOn, int h, int C, int N) {
  if (!adapterOn || h <= 0 || N <= 0) return false;
  // The product is formed as a double because h * h can exceed an int, as with h = 50000.
  return h < C && static_cast<double>(h) * h / N < C;
}

void fixedLine(const double* levels, int N, int C, int h, bool adapterOn, std::vector<double>& reduce,
               double* line) {
  if (useAdapter(adapterOn, h, C, N)) {
    // The scratch only grows, so it may be longer than h; just its first h values are used.
    if (static_cast<int>(reduce.size()) < h) reduce.resize(static_cast<size_t>(h));
    resample(levels, N, reduce.data(), h);
    // With N = 10000, h = 500 and C = 2000, each reduced value is the maximum of 20 points and
    // fills 4 cells.
    resample(reduce.data(), h, line, C);
  } else {
    resample(levels, N, line, C);
  }
}

int measureUnitKind(int deviceCategory, bool zeroSpanTimeView) {
  if (deviceCategory == 4) return 2;
  return zeroSpanTimeView ? 1 : 0;
}

// After a due line the accumulator stays readable through line() until the next feed overwrites
// it.
bool TimeHold::feed(const double* L, int n, int process, int unitKind, bool updateDue) {
  if (n <= 0) return false;
  // A line of another length (the dynamic view changed) starts a new hold.
  if (static_cast<int>(acc_.size()) != n) {
    acc_.assign(static_cast<size_t>(n), 0.0);
    count = 0;
  }
  const bool power = process != 0 && unitKind == 0;
  for (int j = 0; j < n; ++j) {
    const double v = power ? std::pow(10.0, L[j] / 10.0) : L[j];
    double& h = acc_[static_cast<size_t>(j)];
    // The first line of a hold replaces the old contents, which is why finishing a hold only has
    // to reset count.
    if (count == 0) h = v;
    else if (process == 0) h = std::max(h, v);
    else h += v;
  }
  if (!updateDue) {
    ++count;
    return false;
  }
  if (process != 0) {
    // count leaves out the line just added, hence the extra 1.
    const double k = count + 1;
    // Powers are averaged before going back to dB: 0 dB and 10 dB give (1 + 10) / 2 = 5.5, or
    // about 7.4 dB, not 5.
    for (double& h : acc_) h = power ? 10.0 * std::log10(h / k) : h / k;
  }
  count = 0;
  return true;
}

std::string rowLabel(int hour, int minute, int second, double fmin, double fmax) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %.3f %.3f", hour, minute, second, fmin, fmax);
  return buf;
}

void RowLabels::add(const std::string& text, int rows) {
  if (rows <= 0) return;
  while (static_cast<int>(labels_.size()) >= rows) labels_.pop_back();
  labels_.push_front(text);
}

const std::string* RowLabels::atHistory(int rows, double x) const {
  if (!std::isfinite(x)) return nullptr;
  // The newest row sits at x = rows: with 100 rows, x = 100 gives label 0 and x = 97.6 gives label
  // 3.
  const double idx = static_cast<double>(rows) - std::trunc(x);
  if (idx < 0 || idx >= static_cast<double>(labels_.size())) return nullptr;
  return &labels_[static_cast<size_t>(idx)];
}

namespace {

// Empty fields are kept, so the number of parts is always the number of separators plus one.
std::vector<std::string> splitKeep(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

bool toNumber(std::string text, double& v) {
  text = normalizeDecimalText(text);
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  const char* b = text.c_str() + start;
  char* end = nullptr;
  v = std::strtod(b, &end);
  // Text without a leading number is refused; after the number only spaces may follow.
  if (end == b) return false;
  while (*end == ' ') ++end;
  return *end == '\0' && std::isfinite(v);
}

}  // namespace

std::string toolTip(const std::string& hint, const RowLabels& labels, const ToolTipAxes& a, double x, double y) {
  const std::vector<std::string> f = splitKeep(hint, ':');
  if (f.size() != 3) return hint;
  double level = 0;
  if (!toNumber(f[2], level)) return hint;
  const std::string* row = labels.atHistory(a.rows, x);
  const std::vector<std::string> parts = splitKeep(row ? *row : std::string("?"), ' ');
  // A missing row ("?") gives one part and a blank set-up row (" ") two, so both end in an empty
  // tip.
  if (parts.size() != 3) return "";
  double fmin = 0, fmax = 0;
  if (!toNumber(parts[1], fmin) || !toNumber(parts[2], fmax)) return "";
  const double width = a.tickMax - a.tickMin;
  // For a row of 100 to 200 MHz on ticks 0 to 50, y = 25 reads 150 MHz. An axis of no width falls
  // back to the row's lower end.
  const double freq = width != 0 ? fmin + (fmax - fmin) * (y - a.tickMin) / width : fmin;
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s / %.3f %s / %.2f %s", parts[0].c_str(), freq, a.freqUnit.c_str(), level,
                a.levelUnit.c_str());
  return buf;
}

InfoMode infoMode(int mode) {
  switch (mode) {
    case 1: return {true, false, false};
    case 2: return {false, true, false};
    case 3: return {true, true, false};
    case 4: return {true, false, true};
    case 5: return {false, false, true};
    default: return {false, false, false};
  }
}

bool frequencyLabelsShown(const FreqWindow& w) {
  return w.fmax < (w.fmax - w.fmin) * 0.1 * 1e6 && w.last - w.first > 9;
}

bool stepLevelRange(double& mn, double& mx, bool stepMin, int dir, double lo, double hi) {
  if (dir == 0) return false;
  if (stepMin) {
    // A gap of 2 before the step leaves at least 1 after it. Steps that widen the range need no
    // such test.
    if (dir > 0 && mx - mn >= 2 && mn < hi) {
      mn += 1;
      return true;
    }
    if (dir < 0 && mn > lo) {
      mn -= 1;
      return true;
    }
    return false;
  }
  if (dir > 0 && mx < hi) {
    mx += 1;
    return true;
  }
  if (dir < 0 && mx - mn >= 2 && mx > lo) {
    mx -= 1;
    return true;
  }
  return false;
}

void orderLevelRange(double& mn, double& mx) {
  if (!std::isfinite(mn)) mn = 0;
  // Written as a negation so that a NaN maximum is replaced too.
  if (!(mx - mn >= 1)) mx = mn + 1;
}


}  // namespace wfline
