#pragma once
// The persistence display's hit matrix and its texts: how often the SA trace
// passed through each level at each frequency, a two-dimensional histogram
// that saturates at the depth and fades by one count per decay period. Pure
// rules on plain values; the feed (display/dpxfeed.h) drives them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace dpx {

// Rows of the matrix are level bins, row 0 the bottom. The step of one row;
// a range narrower than 1 or fewer than 2 rows is made safe first
// (the caller's settings are clamped, this keeps a bad pair from dividing
// by zero all the same).
double levelStep(double top, double bottom, int rows);
// The row of level L: below the bottom 0, above the top rows - 1, else
// counted down from the top row; always within 0..rows-1.
int rowOf(double L, double top, double bottom, double step, int rows);

// Tuning steps of one sweep against the limit with which the display runs:
// the chunks, one more with the LO-image filter down and the unwanted-
// components filter up, two more with the unwanted-components filter down.
int sweepSteps(int nspan, bool removeLOImageDown, bool unwantedFilterDown);
bool dataReady(int nspan, bool removeLOImageDown, bool unwantedFilterDown, int maxSteps);

using Rows = std::vector<std::vector<int16_t>>;

class Matrix {
 public:
  // rows level bins of cols counters, all 0 (rows below 2 give no matrix).
  void alloc(int rows, int cols);
  void free() {
    rows_.clear();
    live_.clear();
  }
  bool exists() const { return !rows_.empty(); }
  int rowCount() const { return static_cast<int>(rows_.size()); }
  int colCount() const { return rows_.empty() ? 0 : static_cast<int>(rows_[0].size()); }
  void zero();
  // One sweep: each point's row +1, and from the second point on every row
  // strictly between the previous point's row and this one +1 (a vertical
  // stroke joins consecutive points). A counter at depth stays there.
  void accumulate(const double* levels, int n, double top, double bottom, int depth);
  // Every counter loses by (one per decay period that has ended), down to 0.
  void decay(int by = 1);
  // Counters written from outside (the processor's map) may be anywhere.
  Rows& rows() {
    std::fill(live_.begin(), live_.end(), uint8_t{1});
    return rows_;
  }
  const Rows& rows() const { return rows_; }
  // False only when every counter of the row is 0.
  bool mayHoldHits(int row) const { return live_[static_cast<size_t>(row)] != 0; }

 private:
  Rows rows_;
  // Rows that may hold a non-zero counter. Most rows of a picture are
  // empty: the fade and the clear pass over only these.
  std::vector<uint8_t> live_;
  std::vector<int16_t*> base_;
};

// Unthreaded decay: a clear request zeroes the matrix (and is taken);
// otherwise every counter fades by one for each decay period that has ended
// since the last step. True when the matrix changed.
bool decayStep(Matrix& m, bool& clearRequest, int periodsEnded);
// Decay periods ended at now with the next one due at deadline (ms); the
// deadline moves on by as many periods. 0 before the deadline; past the
// largest count every counter has faded and the periods start afresh.
int periodsEnded(uint64_t now, uint64_t& deadline, int periodMs);

// Threaded hand-over: draw on 1, and once more on the first 0 after a 1 so
// that an emptied map is shown once.
class DrawGate {
 public:
  bool shouldDraw(int mapResult);

 private:
  bool hadData_ = false;
};

// The scope's persistent mode in effect: the user's choice for SDRs, always
// for sweep analysers (category 1) and spectrometers (4), never otherwise.
bool persistenceFlag(int deviceCategory, bool userChoice);

// Knobs. Depth 2..255; lowering it below the display maximum lowers that
// too (returns true then). Display maximum 2..depth. Persistence 15..maxMs.
bool stepDepth(int& depth, int& displayMax, int dir, int accel);
void stepDisplayMax(int& displayMax, int depth, int dir);
void stepPersistence(int& lifetimeMs, int dir, int step, int maxMs);

// Labels of the window.
// "%.2f/%.2f\nsec": the effective decay step and the time a saturated cell
// needs to fade, from the measured update time m, the period d and depth g.
std::string persistenceLabel(double m, int d, int g);
std::string hitsLabel(int hits);         // "%d\nHits"
std::string levelLabel(double v, const std::string& unit);  // "%.0f\n%s"
std::string axisLabel(const std::string& unit, bool hasStep, double step);
// "%d hits / %s %s / %.2f %s" from the component's "level:frequency:hits".
std::string toolTip(const std::string& hint, const std::string& freqUnit, const std::string& levelUnit);

// The info line under the display.
struct TitleInputs {
  bool threaded = false;
  bool ready = true;
  bool zeroSpan = false;
  std::string xAxisBase, visibleSpan, division;
  double updateMs = 0;
  int nspan = 1;
};
std::string infoLine(const TitleInputs& t);

// Division and visible-span texts (Hz in, unit texts of the three factors).
struct FreqUnits {
  std::string hz, khz, mhz;
};
std::string divisionText(bool saRunning, double visMin, double visMax, bool hasStep, double stepMHz,
                         const FreqUnits& u);
std::string visibleSpanText(double axisMin, double axisMax, double spanHz, double dataMax, const FreqUnits& u);

}  // namespace dpx
