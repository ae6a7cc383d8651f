#pragma once
// How a finished SA sweep becomes one waterfall line: which level of each
// point is taken, how points fall into cells, the time hold over the update
// time, the row labels that travel with the lines and the texts read back
// from them (tool tip, time-axis labels). Pure rules on plain values; the
// feed (display/waterfallfeed.h) drives them and the widget draws.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "dsp/scanpoint.h"

namespace wfline {

// Maps A source values onto B cells. With more sources than cells every
// source is visited and each cell keeps the largest of its sources (narrow
// peaks survive); with fewer sources each cell takes the source under it.
// Walks max(A, B) steps. Nothing is written when A or B is not positive.
void resample(const double* src, int A, double* dst, int B);

// Which level of a point makes the line: the time hold of the threaded
// processor delivers the peak (maximum) or the mean (average) of the frames
// since the previous trace.
enum class LevelSource { Level, Peak, Average };
LevelSource levelSource(bool threadedRunning, bool holdOn, int process);
double levelOf(const ScanPoint& p, LevelSource s);

// The scope's view as the waterfall reads it (frequencies in MHz).
struct ScopeView {
  int dataWidth = 0;           // pixels of the waterfall's data area
  double fStartHz = 0;         // first frequency of the sweep
  double zoomMin = 0, zoomMax = 0;
  double tickMin = 0, tickMax = 0;
};

// The shown frequency window and the scan points inside it.
struct FreqWindow {
  double fmin = 0, fmax = 0;   // MHz
  double pointsPerPixel = 1;
  int first = 0, last = 0;
  int count() const { return last - first + 1; }
};

// 0; -1 without a data area or scan points; -2 no point inside the window.
int getWFparam(const ScopeView& v, std::span<const ScanPoint> pts, FreqWindow& w);

// Dynamic resolution: one cell per pixel of the shown range, each cell the
// largest of its points. levels holds the points first..last; the result is
// the line length.
int dynamicLine(std::span<const double> levels, double pointsPerPixel, std::vector<double>& line);

// The resolution adapter reduces a long trace first to about the pixels on
// screen (h) and then stretches it to the C cells, so that each cell on
// screen shows the maximum of the points under its pixel.
bool useAdapter(bool adapterOn, int h, int C, int N);
// Fixed resolution: the N levels onto C cells of line (reduce is scratch of
// at least h values when the adapter runs).
void fixedLine(const double* levels, int N, int C, int h, bool adapterOn, std::vector<double>& reduce,
               double* line);

// Unit kind of the values: 0 dB (averaged as powers), 1 and 2 linear.
int measureUnitKind(int deviceCategory, bool zeroSpanTimeView);

// The time hold: the lines of one update time folded into one, as the
// maximum (process 0) or the mean (process 1; power mean for dB values).
// The accumulator keeps its contents from one feed to the next.
class TimeHold {
 public:
  // Adds line L of n cells. True when a line is due (the update time has
  // passed): line() then holds it and the count starts over.
  bool feed(const double* L, int n, int process, int unitKind, bool updateDue);
  const double* line() const { return acc_.data(); }
  int count = 0;

 private:
  std::vector<double> acc_;
};

// Row label: "hh.nn.ss fmin fmax" (MHz, three decimals); blank set-up rows
// carry " ".
std::string rowLabel(int hour, int minute, int second, double fmin, double fmax);

// The row labels, newest first, never more than the waterfall has rows.
class RowLabels {
 public:
  // text as given; the oldest is dropped when the list is full.
  void add(const std::string& text, int rows);
  void clear() { labels_.clear(); }
  int size() const { return static_cast<int>(labels_.size()); }
  const std::string& at(int i) const { return labels_[static_cast<size_t>(i)]; }
  // The row at a history-axis position (rows - trunc(x)); nullptr outside.
  const std::string* atHistory(int rows, double x) const;

 private:
  std::deque<std::string> labels_;
};

// The data tool tip of a waterfall cell. hint is the component's
// "history:frequency:level"; x the history position and y the frequency
// position under the mouse. The frequency is read from the row's own range,
// so rows pushed before a span change still read correctly.
struct ToolTipAxes {
  int rows = 0;
  double tickMin = 0, tickMax = 0;  // frequency axis
  std::string freqUnit, levelUnit;
};
std::string toolTip(const std::string& hint, const RowLabels& labels, const ToolTipAxes& a, double x, double y);

// Information overlay modes 0..5 of the embedded waterfall.
struct InfoMode {
  bool frequencyAxis = false;
  bool timeMarkers = false;  // added every (WFMarkerFreq + 1)-th line
  bool timeLabels = false;   // time-axis labels painted
};
InfoMode infoMode(int mode);

// The frequency labels are worth showing only while the shown span exceeds a
// tenth of a millionth-part of the highest frequency (in Hz) and more than
// ten points lie in view.
bool frequencyLabelsShown(const FreqWindow& w);

// Colour-range knobs: one step of min or max within [lo, hi], keeping at
// least 1 between them. dir > 0 up, < 0 down. True when a value changed.
bool stepLevelRange(double& mn, double& mx, bool stepMin, int dir, double lo, double hi);
// A range read from anywhere (a loaded file) made drawable: max - min >= 1.
void orderLevelRange(double& mn, double& mx);


}  // namespace wfline
