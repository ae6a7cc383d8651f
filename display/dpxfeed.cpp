/*
 * Feeds finished sweeps into the hit matrix and paints it through the attached view. onSweep is
 * the entry: it either has the processor fill dpxMatrix or counts the trace itself, then draws and
 * fades. Both ways need a matrix from allocDPXMatrix; until one exists nothing is counted or
 * drawn. levelRange supplies the same limits to the counting and to the view's axis. Counting goes
 * on without a view, drawing does not.
 */
#include "display/dpxfeed.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "base/tempo.h"
#include "display/waterfallline.h"
#include "engine/modecontrol.h"

DPXFeed::DPXFeed(MainSettings& s, ModeControl& modes) : s_(s), modes_(modes) {
  // sweeps_ is the last member and so is destroyed first, before the matrix and buffers the
  // handler works on.
  sweeps_ = modes_.events.sweepFinished.subscribe([this](const SweepResult& r) { onSweep(r); });
}

DPXFeed::~DPXFeed() = default;

// Without a deviceCategory callback the ordinary pair applies. Note that orderLevelRange takes the
// bottom first, the reverse of this method.
void DPXFeed::levelRange(double& top, double& bottom) {
  const bool spm = deviceCategory && deviceCategory() == 4;
  top = spm ? s_.sa().maxdpxwdBSPM : s_.sa().maxdpxwdB;
  bottom = spm ? s_.sa().mindpxwdBSPM : s_.sa().mindpxwdB;
  wfline::orderLevelRange(bottom, top);
}

bool DPXFeed::isDPXDataReady() {
  const bool loImage = modes_.state.sa.on(SAOption::RemoveLOImg);
  const bool unwanted = modes_.state.sa.on(SAOption::ELOF);
  return dpx::dataReady(modes_.layout().nspan, loImage, unwanted, s_.sa().maxDeviceSweepTime4DPX);
}

// Freeing first means that a failed condition leaves no matrix, which switches off counting and
// drawing. The width is taken from saPointCount at this moment, so a new point count needs another
// call.
void DPXFeed::allocDPXMatrix() {
  dpxMatrix.free();
  if (s_.sa().DPXDisplay && s_.sa().ndpxcamp >= 2 && isDPXDataReady())
    dpxMatrix.alloc(s_.sa().ndpxcamp, modes_.saPointCount);
}

// Matrix::accumulate works out its own step; the value kept here does not steer the counting.
void DPXFeed::calcDPXLevelStep() {
  double top = 0, bottom = 0;
  levelRange(top, bottom);
  dpxLevelStep = dpx::levelStep(top, bottom, s_.sa().ndpxcamp);
}

// The limits are read for each sweep, so a changed range applies from the next one on, while hits
// already counted stay in their rows.
void DPXFeed::accumulateDPXSweep(std::span<const ScanPoint> trace) {
  if (!dpxMatrix.exists()) return;
  double top = 0, bottom = 0;
  levelRange(top, bottom);
  levels_.resize(trace.size());
  for (size_t i = 0; i < trace.size(); ++i) levels_[i] = trace[i].level;
  dpxMatrix.accumulate(levels_.data(), static_cast<int>(levels_.size()), top, bottom, s_.sa().dpxphogrd);
}

void DPXFeed::decayDPXMatrix() {
  // A clear does not read the clock or move the deadline; periods that end meanwhile are counted
  // by the next call.
  if (dpxClearRequest) {
    dpx::decayStep(dpxMatrix, dpxClearRequest, 0);
    return;
  }
  const uint64_t now = tempo::tickCountMs();
  // The first decay (or one after a long pause) starts the periods at now.
  if (dpxDecayDeadline == 0) dpxDecayDeadline = now;
  // With the deadline just set to now, periodsEnded returns 1, so the first call already fades by
  // one.
  dpx::decayStep(dpxMatrix, dpxClearRequest, dpx::periodsEnded(now, dpxDecayDeadline, s_.sa().dpxpholifetime));
}

void DPXFeed::onSweep(const SweepResult& r) {
  if (!s_.sa().DPXDisplay) return;
  if (r.reader == SweepReader::Threaded) {
    if (!dpxMatrix.exists() || !modes_.saProc) return;
    // The processor keeps counting hits and fades them by age however
    // seldom its map is read: the map is taken and drawn at most every
    // 20 ms, as in the unthreaded display, not after every one of the
    // hundreds of traces a second a fast stream gives.
    const uint64_t now = tempo::tickCountMs();
    if (now < dpxDrawDeadline) {
      updateTitleThrottled();
      return;
    }
    // Set before the map is fetched, so a failing call is also repeated only after 20 ms.
    dpxDrawDeadline = now + 20;
    // The non-const rows() marks all rows as live, which is needed because the processor writes
    // the counters directly.
    lastMapResult = modes_.saProc->getPersistenceMap(dpxMatrix.rows(), dpxMatrix.rowCount(), s_.sa().dpxpholifetime,
                                                     dpxClearRequest);
    // An error leaves the draw gate as it was, so the last picture stays.
    if (lastMapResult < 0) {
      if (log) log("getPersistenceMap returns", std::to_string(lastMapResult), -1);
      return;
    }
    if (gate_.shouldDraw(lastMapResult)) drawDPX();
  } else if (dpxMatrix.exists() && isDPXDataReady()) {
    // A sweep that is not displayed adds no hits, yet drawing and fading go on.
    if (r.displayed) accumulateDPXSweep(r.trace);
    const uint64_t now = tempo::tickCountMs();
    if (now >= dpxDrawDeadline) {
      dpxDrawDeadline = now + 20;
      drawDPX();
    }
    // Fading comes after drawing: the other way round, a fresh single hit could be back at 0
    // before it was ever painted.
    decayDPXMatrix();
  }
  updateTitleThrottled();
}

void DPXFeed::updateTitleThrottled() {
  if (!view_ || !view_->showing() || !modes_.isSARunning()) return;
  const uint64_t now = tempo::tickCountMs();
  if (now < dpxTitleDeadline) return;
  dpxTitleDeadline = now + 1000;
  view_->refreshTitle();
}

void DPXFeed::drawDPX() {
  // A pending SA restart also holds back drawing.
  if (!view_ || !dpxMatrix.exists() || !view_->showing() || view_->held() || modes_.saRestartDeadline) return;
  const int C = view_->cells();
  const int N = dpxMatrix.colCount();
  if (C <= 0 || !view_->hasFrequencyExtent() || N <= 0 || modes_.saPointCount <= 0) return;
  const int h = view_->dataWidth() / 2;
  // Reducing first to half the pixel width pays off only for many cells. With h 500, N 1000 and C
  // 800 both limits, 500 and 250, are exceeded; with N 200 the second is 1250 and the row is
  // resampled directly. The cast keeps h * h from overflowing int.
  const bool adapt = s_.sa().DPXResAdaptext && C > h && h > 0 && C > static_cast<double>(h) * h / N;
  if (static_cast<int>(dpxLineBuffer.size()) < C + 1) dpxLineBuffer.assign(static_cast<size_t>(C) + 1, 0.0);
  row_.resize(static_cast<size_t>(N));
  // An empty row is an empty line whatever the resampling.
  emptyLine_.assign(static_cast<size_t>(C), 0.0);
  // as_const picks the const rows(); the other overload would mark every row live and defeat the
  // skip below.
  const dpx::Rows& rows = std::as_const(dpxMatrix).rows();
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    if (!dpxMatrix.mayHoldHits(r)) {
      // Empty rows are pushed too: the view gets one line per level row, bottom first, and a
      // missing line would shift those after it.
      view_->pushLine(emptyLine_.data(), C);
      continue;
    }
    const auto& counters = rows[static_cast<size_t>(r)];
    for (int i = 0; i < N; ++i) row_[static_cast<size_t>(i)] = counters[static_cast<size_t>(i)];
    if (!s_.sa().DPXResAdaptext && N == C) {
      view_->pushLine(row_.data(), C);
      continue;
    }
    if (adapt) {
      if (static_cast<int>(dpxReduceBuffer.size()) < h) dpxReduceBuffer.resize(static_cast<size_t>(h));
      wfline::resample(row_.data(), N, dpxReduceBuffer.data(), h);
      wfline::resample(dpxReduceBuffer.data(), h, dpxLineBuffer.data(), C);
    } else {
      wfline::resample(row_.data(), N, dpxLineBuffer.data(), C);
    }
    view_->pushLine(dpxLineBuffer.data(), C);
  }
}

// View axis, stored step and processor are updated together so that they do not work with
// different ranges.
void DPXFeed::applyDPXLevelRange() {
  double top = 0, bottom = 0;
  levelRange(top, bottom);
  if (view_) view_->setLevelRange(bottom, top);
  calcDPXLevelStep();
  modes_.proc.SAProcPushPersistenceRange();
}

void DPXFeed::applyDPXColorScale() {
  if (view_) view_->setColourMax(std::max(2, static_cast<int>(s_.sa().maxdpxHits)));
}

// Only the view is cleared here; the matrix keeps its counters.
void DPXFeed::setupDPXDisplay() {
  if (!view_) return;
  view_->clear();
  dpxClearRequest = false;
  applyDPXLevelRange();
  applyDPXColorScale();
  view_->setRows(std::max(2, s_.sa().ndpxcamp));
  const int N = std::max(0, modes_.saPointCount);
  // There are never more cells than points, and at least one: a setting of 2048 with 501 points
  // gives 501.
  const int C = std::max(1, std::min(s_.sa().DPXResext, N));
  view_->setCells(C);
  const SALayout& l = modes_.layout();
  if (modes_.zeroSpanActive) {
    const double ft = frameTime ? frameTime() : 0.0;
    // Seconds per point times points times 1000 gives milliseconds: 0.001 s and 500 points make
    // 500.
    view_->setTickRange(0, ft * N * 1000);
  } else {
    view_->setTickRange(static_cast<double>(l.fStartSA) / 1e6, static_cast<double>(l.fStopSA) / 1e6);
  }
  dpxLineBuffer.assign(static_cast<size_t>(C) + 1, 0.0);
  dpxReduceBuffer.assign(static_cast<size_t>(C) + 1, 0.0);
}

void DPXFeed::clearDPX() {
  if (s_.sa().DPXDisplay && isDPXDataReady())
    setupDPXDisplay();
  else if (view_) view_->clear();
}

void DPXFeed::showDPXWindow(bool showing) {
  if (!view_ || view_->showing() == showing) return;
  if (showing && !modes_.isSARunning()) return;
  if (showing) {
    // The axes and cells are set up before the window becomes visible.
    clearDPX();
    view_->setShown(true);
    // Lets the next sweep refresh the title without waiting out the second.
    dpxTitleDeadline = 0;
    view_->refreshTitle();
  } else {
    view_->setShown(false);
  }
}

void DPXFeed::togglePersistence() {
  // Flipped first, because clearDPX and allocDPXMatrix read the setting; switching off thus frees
  // the matrix.
  s_.sa().DPXDisplay = !s_.sa().DPXDisplay;
  showDPXWindow(s_.sa().DPXDisplay);
  allocDPXMatrix();
  modes_.checkErrFunc(146, modes_.SAProcCheck(146));
}

// While the SA is stopped the old matrix is still dropped and only the setting is kept.
void DPXFeed::CBDPXSamplesextChange(int rows) {
  dpxMatrix.free();
  s_.sa().ndpxcamp = std::clamp(rows, 2, 1024);
  if (!modes_.isSARunning()) return;
  allocDPXMatrix();
  clearDPX();
  modes_.checkErrFunc(146, modes_.SAProcCheck(146));
}

// The matrix stays, since the cells only affect how its rows are resampled for drawing.
void DPXFeed::CBDPXResextChange(int cells) {
  s_.sa().DPXResext = std::clamp(cells, 64, 16384);
  if (modes_.isSARunning()) clearDPX();
}

void DPXFeed::updatePersistenceFlag(bool hasRXDevice) {
  if (!hasRXDevice) return;
  modes_.persistentDisplay = dpx::persistenceFlag(deviceCategory ? deviceCategory() : 0, s_.sa().rscopePersistent);
}
