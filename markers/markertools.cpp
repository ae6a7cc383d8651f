// The marker tools of the SA: the peak finder and its threshold, moving the
// selection, signal tracking, the centre following the selected marker, the
// field-strength resets and framing, the hold-trace resets and the label mode.
#include <cmath>
#include <cstdio>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "markers/markerreadouts.h"
#include "markers/markers.h"

namespace {

std::optional<int64_t> optionalInt(const FieldValue& v) { return fieldAsInt64(v); }

bool isFieldStrengthMode(const RecordTable& t) {
  const int64_t mode = optionalInt(t.value(safld::CalcMode)).value_or(-1);
  return mode == 2 || mode == 3;
}

}  // namespace

bool Markers::saRunning() const { return modes_.isSARunning(); }
bool Markers::tsaRunning() const { return modes_.isTSARunning(); }

// ---------------------------------------------------------------- peak finder

bool Markers::addPeakMarkers(int mode) {
  const auto pts = saPoints();
  if (!rx_ || !modes_.isSARunning() || pts.empty() || modes_.saPointIndex == 0) return false;
  if (mode == 1) {
    const int k = findHighestSAPoint();
    if (k < 0) return false;
    addSAMarker(0, MarkerPeakH, pts[size_t(k)].frequency);
    return true;
  }
  // Six FFT bins, or six resolution bandwidths of a sweeping device; the
  // other kinds of device have no bins to space peaks by.
  const int64_t spacing = stepOrBandWidth(true);
  if (spacing < 0) return false;
  bool added = false;
  int64_t last = 0;
  int count = 0;
  for (const ScanPoint& p : pts) {
    // A level that is not a number fails the comparison and never qualifies.
    if (p.frequency > last + spacing && p.level >= peakThreshold) {
      addSAMarker(0, MarkerPeakA, p.frequency);
      added = true;
      last = p.frequency;
      if (++count == 10) break;
    }
  }
  return added;
}

bool Markers::peakFinderClick(int mode, bool down) {
  const bool sa = rx_ && modes_.isSARunning();
  if (down) return sa && addPeakMarkers(mode);
  RecordTable& t = *tables.markerTableSA;
  if (!sa || t.isEmpty() || t.busy()) return false;
  // The ids first, then the deletions: deleting while walking would skip
  // the row after each deleted one.
  const int64_t type = mode == 1 ? MarkerPeakH : MarkerPeakA;
  std::vector<int64_t> ids;
  RecordTable& c = *tables.markerTableSAClone;
  for (int i = 0; i < c.recordCount(); ++i) {
    c.moveTo(i);
    if (optionalInt(c.value(safld::markerType)) == type)
      if (auto id = optionalInt(c.value(safld::ID))) ids.push_back(*id);
  }
  for (int64_t id : ids)
    if (t.locate({{safld::ID, int32_t(id)}})) t.remove();
  return false;
}

std::optional<std::string> Markers::peakThresholdKnob(int position, const std::string& measureUnit) {
  // A jump of half the knob's range or more is the knob passing from one
  // end of its scale to the other, not a turn.
  constexpr int kHalfRange = 50;
  const int diff = position - peakKnobPosition;
  peakKnobPosition = position;
  if (diff == 0 || std::abs(diff) >= kHalfRange) return std::nullopt;
  const bool spm = deviceCategory() == kCategorySpectrometer;
  const double high = spm ? s_.sa().genericMaxValueSPM : s_.sa().genericMaxValuedBm;
  const double low = spm ? s_.sa().genericMinValueSPM : s_.sa().genericMinValuedBm;
  if (diff > 0 && high > peakThreshold) peakThreshold += 1;
  if (diff < 0 && low < peakThreshold) peakThreshold -= 1;
  return markertext::fixed(peakThreshold, 0, seps) + "\n" + measureUnit;
}

void Markers::resetPeakThreshold() {
  peakThreshold = deviceCategory() == kCategorySpectrometer ? s_.io().MarkerTHPFSPMDEF : s_.io().MarkerTHPFDEF;
}

// ---------------------------------------------------------------- navigation

namespace {

RecordTable* navigatedTable(MarkerTables& tables, ModeControl& modes, sdrdevice* rx) {
  if (!rx || !rx->isConnected()) return nullptr;
  RecordTable* t = modes.isSARunning()    ? tables.markerTableSA.get()
                   : modes.isTSARunning() ? tables.markerTableTSA.get()
                                          : nullptr;
  return t && !t->isEmpty() ? t : nullptr;
}

}  // namespace

void Markers::selectPreviousMarker() {
  if (RecordTable* t = navigatedTable(tables, modes_, rx_)) t->prior();
}

void Markers::selectNextMarker() {
  if (RecordTable* t = navigatedTable(tables, modes_, rx_)) t->next();
}

void Markers::toggleSignalTrack() {
  RecordTable& t = *tables.markerTableSA;
  if (!rx_ || !modes_.isSARunning() || t.isEmpty()) return;
  const int id = getCurSAMarkerID();
  if (id == -1) return;
  // Only markers of the live trace track, and band markers never do.
  if (getCurSAMarkerChannel() != 0) return;
  if (optionalInt(t.value(safld::Span)).value_or(0) > 0) return;
  const bool on = !fieldAsBool(t.value(safld::markerTrack)).value_or(false);
  if (!t.edit() || !t.setValue(safld::markerTrack, on) || !t.post()) {
    t.cancel();
    return;
  }
  if (const ChannelMarker* cm = mainScope.find(0, id))
    if (MarkerGroupLook* g = mainScope.group(cm->group)) {
      g->shape = on ? MarkerShape::Star : MarkerShape::Circle;
      mainScope.touch();
    }
  changed();
}

void Markers::cfFollowMarker() {
  const RecordTable& t = *tables.markerTableSA;
  if (!cfFollow || !rx_ || !modes_.isSARunning() || t.isEmpty()) return;
  const auto id = optionalInt(t.value(safld::markerID));
  const auto ch = optionalInt(t.value(safld::Channel));
  if (!id || !ch) return;
  const int64_t f = tables.getSAMarkerLockFrequency(int(*ch), int(*id));
  if (f <= 0) return;
  // The centre moves in jumps: only once the marker is more than six bins
  // (six resolution bandwidths of a sweeping device) away.
  const int64_t limit = stepOrBandWidth(true);
  if (limit < 0) return;
  const double d = std::fabs(double(f) - double(rx_->fSA));
  if (d > double(limit)) modes_.sa.setCentre(f);
}

// ---------------------------------------------------------------- field-strength resets

void Markers::resetBandField(int field) {
  RecordTable& c = *tables.markerTableSAClone;
  for (int i = 0; i < c.recordCount(); ++i) {
    c.moveTo(i);
    if (!isFieldStrengthMode(c)) continue;
    // Each branch hands its own literal to the table: a value picked between
    // two alternatives and then copied makes the optimiser warn of a text
    // read that never happens.
    const bool set = field == safld::PeakH ? c.edit() && c.setValue(field, -1.0)
                                           : c.edit() && c.setValue(field, int32_t(-1));
    if (!set || !c.post()) c.cancel();
  }
}

void Markers::resetMarkersAverage() { resetBandField(safld::CAvg); }
void Markers::resetMarkersPeak() { resetBandField(safld::CPeak); }
void Markers::resetMarkersPeakHold() { resetBandField(safld::PeakH); }

void Markers::resetAllMarkers() {
  resetMarkersAverage();
  resetMarkersPeak();
  resetMarkersPeakHold();
}

bool Markers::computeProperFrequencyAndSpan(int64_t& centre, int64_t& span) const {
  RecordTable& c = *tables.markerTableSAClone;
  if (c.isEmpty()) return false;
  bool found = false;
  int64_t fLow = 0, sLow = 0, fHigh = 0, sHigh = 0;
  for (int i = 0; i < c.recordCount(); ++i) {
    c.moveTo(i);
    if (!isFieldStrengthMode(c)) continue;
    const int64_t f = optionalInt(c.value(safld::ReqFrequency)).value_or(0);
    if (f <= 0) continue;
    const int64_t s = optionalInt(c.value(safld::Span)).value_or(0);
    if (!found || f < fLow) fLow = f, sLow = s;
    if (!found || f > fHigh) fHigh = f, sHigh = s;
    found = true;
  }
  if (!found) return false;
  const int64_t lower = fLow - sLow, upper = fHigh + sHigh;
  span = upper - lower;
  centre = lower + span / 2;
  return true;
}

// ---------------------------------------------------------------- hold traces

void Markers::resetHoldTrace(int channel, double value) {
  const int n = std::min<int>(modes_.saPointCount, static_cast<int>(modes_.saPoints.size()));
  for (int k = 0; k < n; ++k) (channel == 1 ? modes_.saPoints[size_t(k)].maxHold : modes_.saPoints[size_t(k)].minHold) = value;
  if (screen_) screen_->clearHoldChannel(channel, value);
  if (modes_.saProc && modes_.saProc->exists() && modes_.saProc->isRunning()) {
    if (channel == 1)
      modes_.saProc->requestResetMaxHold();
    else
      modes_.saProc->requestResetMinHold();
  }
}

void Markers::resetMaxHold() { resetHoldTrace(1, s_.io().outOfScaledB); }
// The minimum hold starts from the magnitude of the no-value level, so any reading replaces it.
void Markers::resetMinHold() { resetHoldTrace(2, std::trunc(std::fabs(s_.io().outOfScaledB))); }

// ---------------------------------------------------------------- display options

void Markers::setAllLabels(bool down) {
  markerLabelMode = down ? 0 : 1;
  if (down && screen_) screen_->hideMarkerCursors(-1);
  refreshMarkers();
}

void Markers::refreshMarkers() {
  if (modes_.isSARunning()) {
    evalSAMarkers(false);
  } else if (modes_.isTSARunning()) {
    evalTSAMarkers();
    evalVNAMarkers();
  }
}
