/*
 * Builds a histogram of trace levels over frequency and formats the texts shown around it.
 * Matrix::accumulate maps each point to a row through levelStep and rowOf, and periodsEnded turns
 * the clock into the count that decayStep hands to Matrix::decay. The methods of Matrix share one
 * rule: a row whose live_ flag is 0 holds only zeros, so clearing and fading may skip it. Whoever
 * writes a counter must therefore set that flag.
 */
#include "display/dpx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/numformat.h"
#include "base/parseargument.h"

namespace dpx {

// The negated comparison also catches a NaN width. With top 0, bottom -100 and 101 rows the step
// is 100 / 100 = 1, so the first and last rows lie exactly on the two limits.
double levelStep(double top, double bottom, int rows) {
  double width = top - bottom;
  if (!(width >= 1)) width = 1;
  return width / std::max(1, rows - 1);
}

// The NaN and range tests come before the cast, since converting such a value to int is undefined.
// With top 0, step 1 and 101 rows, level -30.5 gives trunc(-30.5) + 100 = row 70.
int rowOf(double L, double top, double bottom, double step, int rows) {
  if (rows <= 1) return 0;
  if (!(L >= bottom)) return 0;  // below the bottom, or not a number
  if (L > top) return rows - 1;
  if (!(step > 0)) return rows - 1;
  const double r = std::trunc((L - top) / step) + rows - 1;
  return static_cast<int>(std::clamp(r, 0.0, static_cast<double>(rows - 1)));
}

// The unwanted-components filter takes precedence: with nspan 3 the result is 5 when it is down,
// whatever the LO-image filter does, and 4 when only the latter is down.
int sweepSteps(int nspan, bool removeLOImageDown, bool unwantedFilterDown) {
  int steps = nspan;
  if (removeLOImageDown && !unwantedFilterDown) steps += 1;
  if (unwantedFilterDown) steps += 2;
  return steps;
}

bool dataReady(int nspan, bool removeLOImageDown, bool unwantedFilterDown, int maxSteps) {
  return sweepSteps(nspan, removeLOImageDown, unwantedFilterDown) <= maxSteps;
}

void Matrix::alloc(int rows, int cols) {
  rows_.clear();
  if (rows < 2 || cols <= 0) return;
  rows_.assign(static_cast<size_t>(rows), std::vector<int16_t>(static_cast<size_t>(cols), 0));
  live_.assign(static_cast<size_t>(rows), 0);
}

// Flags are dropped along with the counters, so a second call in a row touches no counter.
void Matrix::zero() {
  for (size_t k = 0; k < rows_.size(); ++k) {
    if (!live_[k]) continue;
    std::fill(rows_[k].begin(), rows_[k].end(), int16_t{0});
    live_[k] = 0;
  }
}

void Matrix::accumulate(const double* levels, int n, double top, double bottom, int depth) {
  const int R = rowCount();
  if (R < 2) return;
  // Points beyond the last column are dropped; a shorter trace leaves the remaining columns as
  // they are.
  n = std::min(n, colCount());
  // Held within int16_t, so the increment below cannot overflow.
  const auto sat = static_cast<int16_t>(std::clamp(depth, 1, 32767));
  const double step = levelStep(top, bottom, R);
  // Row pointers once per sweep: the strokes walk down one column.
  base_.resize(static_cast<size_t>(R));
  // Fetched anew for each sweep because alloc may have replaced the rows' storage.
  for (int k = 0; k < R; ++k) base_[static_cast<size_t>(k)] = rows_[static_cast<size_t>(k)].data();
  int16_t* const* rows = base_.data();
  // Each row is a stream of its own, too many for the hardware to follow:
  // the rows the last stretch of points crossed are where the next ones
  // cross, so their cache lines two stretches on are fetched ahead.
  constexpr int kStretch = 32;  // counters per 64-byte line
  // The first stretch has no predecessor, so it prefetches in every row.
  int seenLo = 0, seenHi = R - 1;
  int allLo = R, allHi = -1;
  // Starting from the first point's own row makes its run exactly one row long.
  int prev = n > 0 ? rowOf(levels[0], top, bottom, step, R) : 0;
  for (int i = 0; i < n; ++i) {
    if (i % kStretch == 0) {
      if (i + 2 * kStretch < n)
        for (int k = seenLo; k <= seenHi; ++k) __builtin_prefetch(rows[k] + i + 2 * kStretch, 1);
      // An empty range, lower bound above upper, which the first point of the stretch replaces.
      seenLo = R;
      seenHi = -1;
    }
    const int r = rowOf(levels[i], top, bottom, step, R);
    // The point's row and the stroke from the previous point's row (the
    // rows strictly between the two) make one run of rows in this column;
    // the first point has no stroke.
    const int lo = std::min(r, prev + 1), hi = std::max(r, prev - 1);
    // Going from row 10 up to row 14 counts rows 11 to 14; going from 14 down to 10 counts rows 10
    // to 13. With both points in one row only that row counts.
    for (int k = lo; k <= hi; ++k) {
      int16_t& c = rows[k][i];
      // A counter already above a depth that was lowered meanwhile is not cut back; it only stops
      // growing until it has faded.
      c = static_cast<int16_t>(c + (c < sat));
    }
    seenLo = std::min(seenLo, lo);
    seenHi = std::max(seenHi, hi);
    allLo = std::min(allLo, lo);
    allHi = std::max(allHi, hi);
    prev = r;
  }
  // The strokes leave no gap between the lowest and the highest row, so the whole range was hit.
  // Without points the range is empty.
  for (int k = allLo; k <= allHi; ++k) live_[static_cast<size_t>(k)] = 1;
}

void Matrix::decay(int by) {
  if (by <= 0) return;
  const auto k = static_cast<int16_t>(std::min(by, 32767));
  // Branch-free, so the loop runs on whole vectors; a row that fades out
  // is passed over from then on until a trace crosses it again.
  for (size_t j = 0; j < rows_.size(); ++j) {
    if (!live_[j]) continue;
    int16_t left = 0;
    for (int16_t& c : rows_[j]) {
      c = static_cast<int16_t>(std::max(0, c - k));
      // No counter is negative after the max, so the OR is 0 exactly when the whole row has faded.
      left |= c;
    }
    live_[j] = left != 0;
  }
}

// A clear wins over fading: the periods passed along with it are not applied. The request is reset
// here, so it acts once.
bool decayStep(Matrix& m, bool& clearRequest, int periodsEnded) {
  if (clearRequest) {
    clearRequest = false;
    m.zero();
    return true;
  }
  if (periodsEnded <= 0) return false;
  m.decay(periodsEnded);
  return true;
}

// With deadline 100, period 15 and now 137, 37 / 15 + 1 = 3 periods have ended and the deadline
// moves to 145, always past now. Moving by whole periods keeps the remainder, so late calls do not
// slow the fading.
int periodsEnded(uint64_t now, uint64_t& deadline, int periodMs) {
  if (now < deadline) return 0;
  const uint64_t period = static_cast<uint64_t>(std::max(1, periodMs));
  const uint64_t ended = (now - deadline) / period + 1;
  // A counter never exceeds 32767.
  if (ended > 32767) {
    deadline = now + period;
    return 32767;
  }
  deadline += ended * period;
  return static_cast<int>(ended);
}

// Results other than 0 and 1 neither draw nor change the memory of earlier data.
bool DrawGate::shouldDraw(int mapResult) {
  if (mapResult == 1) {
    hadData_ = true;
    return true;
  }
  if (mapResult == 0 && hadData_) {
    hadData_ = false;
    return true;
  }
  return false;
}

bool persistenceFlag(int deviceCategory, bool userChoice) {
  if (deviceCategory == 0) return userChoice;
  return deviceCategory == 1 || deviceCategory == 4;
}

// The result tells whether the display maximum was lowered, not whether the depth changed. The
// final clamp also repairs a depth that came in out of range, even with dir 0.
bool stepDepth(int& depth, int& displayMax, int dir, int accel) {
  accel = std::max(1, accel);
  if (dir > 0) depth = std::min(255, depth + accel);
  else if (dir < 0) depth = std::max(2, depth - accel);
  depth = std::clamp(depth, 2, 255);
  if (displayMax > depth) {
    displayMax = depth;
    return true;
  }
  return false;
}

void stepDisplayMax(int& displayMax, int depth, int dir) {
  if (dir > 0 && displayMax < depth) ++displayMax;
  else if (dir < 0 && displayMax > 2) --displayMax;
}

void stepPersistence(int& lifetimeMs, int dir, int step, int maxMs) {
  if (dir > 0) lifetimeMs = std::min(maxMs, lifetimeMs + step);
  else if (dir < 0) lifetimeMs = std::max(15, lifetimeMs - step);
}

// With m 20, d 15 and g 100 the step is 19 ms and the full fade 1900 ms, shown as 0.02/1.90.
std::string persistenceLabel(double m, int d, int g) {
  const double eff = d + m - 16;
  return numformat::printf("%.2f/%.2f\nsec", eff * 0.001, std::trunc(g * eff) * 0.001);
}

std::string hitsLabel(int hits) { return numformat::printf("%d\nHits", hits); }

std::string levelLabel(double v, const std::string& unit) { return numformat::printf("%.0f\n%s", v, unit.c_str()); }

std::string axisLabel(const std::string& unit, bool hasStep, double step) {
  if (!hasStep) return unit;
  return unit + " - " + numformat::printf("%.4g %s/div", step, unit.c_str());
}

namespace {

// Empty fields are kept, so "a::b" gives three parts and toolTip can rely on the count.
std::vector<std::string> splitKeep(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

std::string trimLeft(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b);
}

// Only blanks may follow the number. On failure v may already have been overwritten, so use it
// only after true.
bool toNumber(const std::string& text, double& v) {
  const std::string t = normalizeDecimalText(trimLeft(text));
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) return false;
  while (*end == ' ') ++end;
  return *end == '\0' && std::isfinite(v);
}

// The unit follows the magnitude: 99999 stays in Hz and 100000 turns to kHz. fmt1 acts only as a
// switch, its text is not read: when set, 2.5 MHz keeps one decimal, while 2.05 MHz gets none
// because its fraction is below 0.1.
std::string scaled(double v, const FreqUnits& u, const char* fmt1) {
  const double a = std::fabs(v);
  if (a >= 1e6) {
    const double x = v * 1e-6;
    const double frac = std::fabs(x - std::trunc(x));
    return numformat::formatN(x, fmt1 && frac >= 0.1 ? 1 : 0) + " " + u.mhz;
  }
  if (a >= 1e5) return numformat::formatN(v * 1e-3, 0) + " " + u.khz;
  return numformat::formatN(v, 0) + " " + u.hz;
}

}  // namespace

// A hint of any other shape comes back unchanged. "-42.5:100.2:7" with MHz and dBm becomes "7 hits
// / 100.2 MHz / -42.50 dBm"; the frequency passes through as text.
std::string toolTip(const std::string& hint, const std::string& freqUnit, const std::string& levelUnit) {
  const std::vector<std::string> f = splitKeep(hint, ':');
  if (f.size() != 3) return hint;
  double level = 0, hits = 0;
  if (!toNumber(f[0], level) || !toNumber(f[2], hits)) return hint;
  return numformat::printf("%d hits / %s %s / %.2f %s", static_cast<int>(std::trunc(hits)), trimLeft(f[1]).c_str(),
                       freqUnit.c_str(), level, levelUnit.c_str());
}

// The ready flag and the 20 ms floor on the update time count only in the unthreaded case.
std::string infoLine(const TitleInputs& t) {
  if (t.threaded) {
    if (t.zeroSpan)
      return numformat::printf("%s - %s - Update time: %.2f ms", t.xAxisBase.c_str(), t.division.c_str(), t.updateMs);
    return numformat::printf("%s - VSpan: %s - %s - Update time: %.2f ms", t.xAxisBase.c_str(), t.visibleSpan.c_str(),
                         t.division.c_str(), t.updateMs);
  }
  if (!t.ready) return "No Data";
  const double m = std::max(20.0, t.updateMs);
  const char* swept = t.nspan >= 2 ? "Swept-mode" : "";
  if (t.zeroSpan)
    return numformat::printf("%s - %s - Update time: %.2f ms %s", t.xAxisBase.c_str(), t.division.c_str(), m, swept);
  return numformat::printf("%s - VSpan: %s - %s - Update time: %.2f ms %s", t.xAxisBase.c_str(), t.visibleSpan.c_str(),
                       t.division.c_str(), m, swept);
}

std::string divisionText(bool saRunning, double visMin, double visMax, bool hasStep, double stepMHz,
                         const FreqUnits& u) {
  // Tested before hasStep, so a very narrow view gets this text even with a step: 100 to 100.0001
  // gives 10, which is not above 100.0001.
  if (saRunning && !((visMax - visMin) * 0.1 * 1e6 > visMax)) return "no div";
  if (!hasStep) return "";
  return scaled(stepMHz * 1e6, u, "1") + "/div";
}

// Axis units become Hz through spanHz / dataMax: 0 to 512 out of 1024 with a 2 MHz span is 1 MHz.
// A dataMax of 0 gives 0 instead of a division by zero.
std::string visibleSpanText(double axisMin, double axisMax, double spanHz, double dataMax, const FreqUnits& u) {
  const double v = dataMax != 0 ? (axisMax - axisMin) * (spanHz / dataMax) : 0.0;
  return scaled(v, u, nullptr);
}

}  // namespace dpx
