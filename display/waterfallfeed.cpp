/*
 * Turns finished spectrum sweeps into waterfall lines for either the embedded or the external
 * view. Each sweep passes the restart and zero-span checks and then a time gate, is converted to
 * levels, reduced to the view's cells and pushed with a row label and perhaps a time marker. With
 * max hold on, sweeps are collected and the gate decides only when the held line goes out. The
 * init and setup functions prepare grid, axis and blank history, and a delayed re-initialisation
 * is carried out by a later sweep. Both views share the row labels and the marker countdown.
 */
#include "display/waterfallfeed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "base/tempo.h"
#include "engine/modecontrol.h"

WaterfallFeed::WaterfallFeed(MainSettings& s, ModeControl& modes) : s_(s), modes_(modes) {
  // The callback captures this object's address, so the object must stay in place while it is
  // subscribed.
  sweeps_ = modes_.events.sweepFinished.subscribe([this](const SweepResult& r) { feedWaterfall(r); });
}

WaterfallFeed::~WaterfallFeed() = default;

// A line is due once its time has come: at 20 ms sweeps and 100 ms, the
// fifth sweep after a line makes the next one.
bool WaterfallFeed::gateOpen(uint64_t deadline) const { return tempo::tickCountMs() >= deadline; }

// Reports the time since the previous feed. The tick is stored even without a rates receiver, so
// one attached later gets the interval since the last sweep, not since the start.
void WaterfallFeed::countFeed(bool window, uint64_t& last) {
  const uint64_t now = tempo::tickCountMs();
  if (rates) rates->waterfallFed(window, static_cast<double>(now - last));
  last = now;
}

void WaterfallFeed::feedWaterfall(const SweepResult& r) {
  if (!s_.sa().WFON || !r.displayed) return;
  if (s_.sa().WFSelected == 1)
    pushExtWaterfallLine(r);
  else if (s_.sa().WFIntDynRes)
    updateWF(r);
  else pushWaterfallLine(r);
}

int WaterfallFeed::getWFparam(std::span<const ScanPoint> pts, wfline::FreqWindow& w) {
  wfline::ScopeView v = scopeView ? scopeView() : wfline::ScopeView{};
  // The width comes from the embedded view's current geometry, so fitToScope has to run before
  // this whenever the scope's size may have changed.
  v.dataWidth = int_ ? int_->geometry().dataWidth : 0;
  return wfline::getWFparam(v, pts, w);
}

void WaterfallFeed::levels(const SweepResult& r, bool holdOn, int process, std::vector<double>& out) {
  // Either sign of the threaded reader is enough: the sweep's own mark or the optional hook.
  const bool threaded = r.reader == SweepReader::Threaded || (threadedRunning && threadedRunning());
  const wfline::LevelSource src = wfline::levelSource(threaded, holdOn, process);
  out.resize(r.trace.size());
  for (size_t i = 0; i < r.trace.size(); ++i) out[i] = wfline::levelOf(r.trace[i], src);
}

void WaterfallFeed::addRowLabel(WaterfallView& v, const std::string& text) {
  // An empty text asks for a time label. fillBlank passes a single space instead, so blank rows
  // carry no time.
  if (!text.empty()) {
    wfRowLabels.add(text, v.geometry().rows);
    return;
  }
  int h = 0, m = 0, sec = 0;
  if (localTime) localTime(h, m, sec);
  const WaterfallGeometry g = v.geometry();
  wfRowLabels.add(wfline::rowLabel(h, m, sec, g.tickMin, g.tickMax), g.rows);
}

void WaterfallFeed::finishLine(WaterfallView& v, const double* line, int n, const Line& l, bool markers) {
  const double* out = line;
  // Without hold the caller has already passed the gate and set the next deadline. With hold every
  // sweep must reach this point to be collected, so the gate is tested here and the deadline moves
  // only when a line goes out.
  if (l.holdOn) {
    const int kind = wfline::measureUnitKind(deviceCategory ? deviceCategory() : 0, false);
    if (!l.hold.feed(line, n, l.process, kind, gateOpen(l.deadline))) return;
    l.deadline = tempo::tickCountMs() + static_cast<uint64_t>(std::max(0, l.updateMs));
    out = l.hold.line();
  }
  addRowLabel(v, "");
  v.pushLine(out, n);
  // With WFMarkerFreq at 3, one line gets a marker, the next three count down to 0, and the line
  // after them gets the next: one marker in four lines. A cleared countdown gives the first line a
  // marker.
  if (wfMarkerCountdown > 0) {
    --wfMarkerCountdown;
  } else {
    wfMarkerCountdown = s_.sa().WFMarkerFreq;
    if (markers) {
      int h = 0, m = 0, sec = 0;
      if (localTime) localTime(h, m, sec);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, sec);
      v.addTimeMarker(buf);
    }
  }
  v.dropEmptyTimeMarkerGroup();
}

bool WaterfallFeed::embeddedLineDue(void (WaterfallFeed::*reinit)(), bool& holdOn) {
  if (wfReinitPending) {
    // Sweeps are dropped until the delay is over; the first one after it runs the
    // re-initialisation of the caller's mode and then goes on as a normal line.
    if (tempo::tickCountMs() < wfReinitDeadline) return false;
    wfReinitPending = false;
    (this->*reinit)();
  }
  // Counted before the gate, so the reported rate is that of the arriving sweeps, not of the lines
  // drawn.
  countFeed(false, wfLastFeedTick);
  holdOn = s_.sa().MaxHoldPlotTimerWFInt;
  if (!holdOn) {
    if (!gateOpen(wfNextLineDeadline)) return false;
    wfNextLineDeadline = tempo::tickCountMs() + static_cast<uint64_t>(std::max(0, s_.sa().minUpdateTimeFW));
  }
  return true;
}

void WaterfallFeed::updateWF(const SweepResult& r) {
  if (!int_ || modes_.saRestartDeadline || modes_.zeroSpanActive) return;
  bool holdOn = false;
  if (!embeddedLineDue(&WaterfallFeed::initWFintDynRes, holdOn)) return;
  wfline::FreqWindow w;
  // The window is computed only now because the re-initialisation above may have refitted the
  // view.
  const int rc = getWFparam(r.trace, w);
  if (rc != 0) {
    if (log) log("updateWF, getWFparam returns", std::to_string(rc), 20);
    return;
  }
  levels(r, holdOn, s_.sa().UpdatePlotTypeWFInt, levels_);
  // Cuts the visible part out of the levels: first 100 and count 50 take entries 100 to 149. The
  // indices fit because window and levels come from the same trace.
  const std::span<const double> shown(levels_.data() + w.first, static_cast<size_t>(w.count()));
  const int n = wfline::dynamicLine(shown, w.pointsPerPixel, wfLineBuffer);
  finishLine(*int_, wfLineBuffer.data(), n,
             Line{holdOn, s_.sa().UpdatePlotTypeWFInt, s_.sa().minUpdateTimeFW, holdInt, wfNextLineDeadline},
             wfline::infoMode(s_.sa().WFInfoView).timeMarkers);
}

void WaterfallFeed::pushWaterfallLine(const SweepResult& r) {
  if (!int_ || modes_.saRestartDeadline || r.trace.empty() || modes_.zeroSpanActive) return;
  const WaterfallGeometry g = int_->geometry();
  // Returning before embeddedLineDue leaves a pending re-initialisation and the line deadline
  // untouched until the view has cells and a frequency extent.
  if (g.cells <= 0 || !g.hasFrequencyExtent) return;
  bool holdOn = false;
  if (!embeddedLineDue(&WaterfallFeed::updateSLWaterfallZStartEnd, holdOn)) return;
  // The re-initialisation just run may have changed the cells.
  const WaterfallGeometry now = int_->geometry();
  const int N = static_cast<int>(r.trace.size());
  const int C = now.cells;
  const int h = now.dataWidth / 2;
  levels(r, holdOn, s_.sa().UpdatePlotTypeWFInt, levels_);
  // The buffer only grows here and holds one value more than the cells; after a shrink just the
  // first C values are pushed.
  if (static_cast<int>(wfLineBuffer.size()) < C + 1)
    wfLineBuffer.assign(static_cast<size_t>(C) + 1, s_.io().outOfScaledB);
  wfline::fixedLine(levels_.data(), N, C, h, s_.sa().WFResAdaptint, wfReduceBuffer, wfLineBuffer.data());
  finishLine(*int_, wfLineBuffer.data(), C,
             Line{holdOn, s_.sa().UpdatePlotTypeWFInt, s_.sa().minUpdateTimeFW, holdInt, wfNextLineDeadline},
             wfline::infoMode(s_.sa().WFInfoView).timeMarkers);
}

void WaterfallFeed::pushExtWaterfallLine(const SweepResult& r) {
  if (!ext_ || modes_.saRestartDeadline || r.trace.empty() || modes_.zeroSpanActive) return;
  const WaterfallGeometry g = ext_->geometry();
  if (g.cells <= 0 || !g.hasFrequencyExtent) return;
  countFeed(true, wfExtLastFeedTick);
  const bool holdOn = s_.sa().MaxHoldPlotTimerWFExt;
  if (!holdOn) {
    // A sweep that comes too early is discarded whole; its levels do not enter the next line.
    if (!gateOpen(wfExtNextLineDeadline)) return;
    wfExtNextLineDeadline = tempo::tickCountMs() + static_cast<uint64_t>(std::max(0, s_.sa().minUpdateTimeFWext));
  }
  const int N = static_cast<int>(r.trace.size());
  const int C = g.cells;
  const int h = g.dataWidth / 2;
  levels(r, holdOn, s_.sa().UpdatePlotTypeWFExt, levels_);
  if (static_cast<int>(wfExtLineBuffer.size()) < C + 1)
    wfExtLineBuffer.assign(static_cast<size_t>(C) + 1, s_.io().outOfScaledB);
  wfline::fixedLine(levels_.data(), N, C, h, s_.sa().WFResAdaptext, wfReduceBuffer, wfExtLineBuffer.data());
  finishLine(*ext_, wfExtLineBuffer.data(), C,
             Line{holdOn, s_.sa().UpdatePlotTypeWFExt, s_.sa().minUpdateTimeFWext, holdExt, wfExtNextLineDeadline},
             (s_.sa().WFInfoViewext & 8) != 0);
}

// Fills the whole history with lines at the out-of-scale level, one for each row, and leaves the
// line buffer sized for the present cells. The grid must be set beforehand, since rows and cells
// are read from it.
void WaterfallFeed::fillBlank(WaterfallView& v, std::vector<double>& line) {
  const WaterfallGeometry g = v.geometry();
  const int rows = g.rows;
  const int C = std::max(0, g.cells);
  line.assign(static_cast<size_t>(C) + 1, s_.io().outOfScaledB);
  for (int i = 0; i < rows; ++i) {
    addRowLabel(v, " ");
    v.pushLine(line.data(), C);
  }
}

void WaterfallFeed::frequencyLabels(WaterfallView& v, const wfline::FreqWindow& w) {
  v.setFrequencyLabels(wfline::frequencyLabelsShown(w), freqUnitMHz ? freqUnitMHz() : std::string("MHz"));
}

void WaterfallFeed::applyWFLevelRange() {
  if (!int_) return;
  const bool spm = deviceCategory && deviceCategory() == 4;
  double mn = spm ? s_.sa().minWFSPM : s_.sa().minWF, mx = spm ? s_.sa().maxWFSPM : s_.sa().maxWF;
  // The two limits are user settings and may be stored either way round, so they are ordered
  // before the view gets them.
  wfline::orderLevelRange(mn, mx);
  int_->setLevelRange(mn, mx);
}

void WaterfallFeed::applyExtWFLevelRange() {
  if (!ext_) return;
  const bool spm = deviceCategory && deviceCategory() == 4;
  double mn = spm ? s_.sa().minWFextSPM : s_.sa().minWFext, mx = spm ? s_.sa().maxWFextSPM : s_.sa().maxWFext;
  wfline::orderLevelRange(mn, mx);
  ext_->setLevelRange(mn, mx);
}

void WaterfallFeed::clearAll() {
  wfMarkerCountdown = 0;
  wfRowLabels.clear();
  if (int_) int_->clear();
  if (ext_) ext_->clear();
  // Resetting the counts makes both holds start afresh, so sweeps from before the clearing do not
  // show up in the next held line.
  holdInt.count = 0;
  holdExt.count = 0;
}

namespace {
// The points of the sweep on screen: the table may hold more than the count.
std::span<const ScanPoint> shownPoints(const ModeControl& m) {
  // With 1000 table entries and a count of 801, the first 801 are taken; a negative count gives an
  // empty span, and a count above the table size is cut to it.
  return {m.saPoints.data(), std::min(m.saPoints.size(), static_cast<size_t>(std::max(0, m.saPointCount)))};
}
}  // namespace

void WaterfallFeed::initWaterfallOnStart() {
  if (!s_.sa().WFON || !int_) return;
  if (s_.sa().WFIntDynRes)
    initWFintDynRes();
  else initWaterfallFixedRes(true);
  if (touchScopeZoom) touchScopeZoom();
}

void WaterfallFeed::initWFintDynRes() {
  if (!int_) return;
  // The fit comes first because getWFparam reads the view's width. Everything that clears comes
  // after the check, so a failure keeps the old picture.
  int_->fitToScope();
  wfline::FreqWindow w;
  const int rc = getWFparam(shownPoints(modes_), w);
  if (rc != 0) {
    if (log) log("initWFintDynRes, getWFparam returns", std::to_string(rc), 20);
    return;
  }
  int_->clear();
  wfMarkerCountdown = 0;
  wfRowLabels.clear();
  applyWFLevelRange();
  int_->setZoomPinned(false);
  // The rows are the history extent over the divisor: 600 and 4 give 150, and a divisor of 0
  // counts as 1. The columns follow the visible points: 1000 at 2 points per pixel give 500.
  int_->setGrid(std::max(1, int_->geometry().historyExtent / std::max(1, s_.sa().WFSamplesDivisor)),
                std::max(1, static_cast<int>(w.count() / w.pointsPerPixel)));
  int_->setTickRange(w.fmin, w.fmax);
  frequencyLabels(*int_, w);
  fillBlank(*int_, wfLineBuffer);
}

// With full set, the history is cleared and refilled with blank lines; otherwise only levels,
// grid, axis and labels are renewed, and the existing time markers are moved to the new lowest
// tick.
void WaterfallFeed::initWaterfallFixedRes(bool full) {
  if (!int_) return;
  if (full) {
    int_->clear();
    wfMarkerCountdown = 0;
    wfRowLabels.clear();
    int_->setZoomPinned(true);
    if (unzoomScopeX) unzoomScopeX();
  }
  applyWFLevelRange();
  int_->setGrid(std::max(1, s_.sa().WFSamplesext), std::max(1, s_.sa().WFResext));
  const SALayout& l = modes_.layout();
  // The layout holds hertz and the axis takes megahertz: 88000000 becomes 88.0.
  int_->setTickRange(static_cast<double>(l.fStartSA) / 1e6, static_cast<double>(l.fStopSA) / 1e6);
  updateSLWaterfallZStartEnd();
  if (!full) {
    int_->moveTimeMarkersToMinTick();
    return;
  }
  wfReduceBuffer.assign(static_cast<size_t>(int_->geometry().cells) + 1, 0.0);
  fillBlank(*int_, wfLineBuffer);
}

// The external counterpart of initWaterfallFixedRes. A full setup also resets the row labels and
// marker countdown that the embedded view uses.
void WaterfallFeed::setupExtWaterfall(bool full) {
  if (!ext_) return;
  if (full) {
    ext_->clear();
    wfMarkerCountdown = 0;
    wfRowLabels.clear();
  }
  applyExtWFLevelRange();
  ext_->setGrid(std::max(1, s_.sa().WFSamplesext), std::max(1, s_.sa().WFResext));
  const SALayout& l = modes_.layout();
  ext_->setTickRange(static_cast<double>(l.fStartSA) / 1e6, static_cast<double>(l.fStopSA) / 1e6);
  ext_->setFrequencyLabels(true, freqUnitMHz ? freqUnitMHz() : std::string("MHz"));
  if (!full) {
    ext_->moveTimeMarkersToMinTick();
    return;
  }
  wfReduceBuffer.assign(static_cast<size_t>(ext_->geometry().cells) + 1, 0.0);
  fillBlank(*ext_, wfExtLineBuffer);
}

// Moves only the axis and its labels to the visible window; the lines already drawn stay. If the
// window cannot be computed, the old axis is kept.
void WaterfallFeed::updateWFStartEnd() {
  if (!int_) return;
  wfline::FreqWindow w;
  const int rc = getWFparam(shownPoints(modes_), w);
  if (rc != 0) {
    if (log) log("updateWFStartEnd, getWFparam returns", std::to_string(rc), 20);
    return;
  }
  int_->setTickRange(w.fmin, w.fmax);
  frequencyLabels(*int_, w);
}

void WaterfallFeed::updateSLWaterfallZStartEnd() {
  if (!int_) return;
  int_->fitToScope();
  wfline::FreqWindow w;
  const int rc = getWFparam(shownPoints(modes_), w);
  if (rc != 0) {
    if (log) log("updateSLWaterfallZStartEnd, getWFparam returns", std::to_string(rc), 20);
    return;
  }
  frequencyLabels(*int_, w);
}

void WaterfallFeed::scheduleWaterfallReinit() {
  // Each call moves the deadline on: with a delay of 500 ms, calls at 0 and 300 ms lead to one
  // re-initialisation, by the first embedded sweep at 800 ms or later.
  wfReinitDeadline = tempo::tickCountMs() + static_cast<uint64_t>(std::max(0, s_.sa().ms_initWFdelayed));
  wfReinitPending = true;
}

void WaterfallFeed::resetWaterfallOnZoom() {
  if (!s_.sa().WFON) return;
  if (s_.sa().WFSelected == 1) {
    setupExtWaterfall(false);
    return;
  }
  // The dynamic grid depends on the visible points, so a zoom rebuilds it with a blank history.
  // The fixed grid takes the partial path, which does not clear the view.
  if (s_.sa().WFIntDynRes)
    initWFintDynRes();
  else initWaterfallFixedRes(false);
  if (touchScopeZoom) touchScopeZoom();
}

