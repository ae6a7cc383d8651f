/*
 * Keeps the marker tables and the markers drawn on the main scope and the Smith chart in step.
 * Adding a marker only posts a table row; the row's afterPost handler then draws it and stores the
 * drawn marker's id in markerID, and a null markerID means not drawn. Deleting a row removes its
 * drawing through beforeDelete, and moving the cursor updates shapes and readings. Points come
 * from the mode control, and the reference marker is held as id, channel and scope for shapes and
 * delta texts.
 */
#include "markers/markers.h"

#include <filesystem>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "base/avgcalc.h"
#include "base/tempo.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "engine/tsapoint.h"
#include "markers/bandcalc.h"
#include "markers/markerreadouts.h"

namespace {

std::optional<int64_t> optInt(const FieldValue& v) { return fieldAsInt64(v); }

}  // namespace

Markers::Markers(MainSettings& settings, ModeControl& modes, const ActiveDevices& devices, DisplayFormats& formats)
    : s_(settings), modes_(modes), rx_(rxRole(devices)), formats_(formats), clock_(std::make_unique<tempo>()) {
  // The handlers capture this object's address, so it must not be moved or destroyed while the
  // tables can still fire events.
  installTableEvents();
}

Markers::~Markers() = default;

std::span<const ScanPoint> Markers::saPoints() const {
  // The announced point count and the buffer size can differ; the smaller one bounds the span, so
  // no reader of saPoints runs past the buffer.
  const int n = std::min<int>(modes_.saPointCount, static_cast<int>(modes_.saPoints.size()));
  if (n <= 0) return {};
  return std::span<const ScanPoint>(modes_.saPoints.data(), size_t(n));
}

int Markers::deviceCategory() const { return rx_ ? rx_->getDeviceCategory() : -1; }

void Markers::changed() {
  if (screen_) screen_->markersChanged();
}

std::string Markers::unitText() const { return unitText_ ? *unitText_ : "Hz"; }
// Kept at 1 when no divisor is set, matching the "Hz" of unitText.
int64_t Markers::unitDivisor() const { return unitDivisor_ ? *unitDivisor_ : 1; }

void Markers::log(const std::string& text, int level) const {
  if (log_) log_(text, "", level);
}

std::string Markers::frequencyText(int64_t hz) const { return markertext::frequencyText(hz, unitDivisor(), seps); }

// ---------------------------------------------------------------- table events

void Markers::installTableEvents() {
  RecordTable& sa = *tables.markerTableSA;
  sa.onNewRecord = [](RecordTable& r) {
    r.setValue(safld::Channel, 0);
    r.setValue(safld::Trace, std::string("Spectrum"));
  };
  // Runs before the deletion because id and channel are still readable then. A row that was never
  // drawn has a null id and leaves nothing to remove.
  sa.beforeDelete = [this](RecordTable& r) {
    const auto id = optInt(r.value(safld::markerID));
    const auto ch = optInt(r.value(safld::Channel));
    if (!id || !ch) return;
    removeScopeMarker(int(*ch), int(*id));
    if (*ch == 0 && screen_) screen_->hideMarkerCursors(int(*id));
  };
  // The deleted row may have been the last one of type 1 or 2, so the peak finder buttons are
  // compared with the table again.
  sa.afterDelete = [this](RecordTable&) {
    tables.markersModifiedSA = true;
    if (screen_) screen_->syncPeakFinderButtons(tables.hasSAMarkerOfType(1), tables.hasSAMarkerOfType(2));
    changed();
  };
  // The posts made inside (the CalcMode sync, the attachment writing
  // markerID) come back here and return at once.
  sa.afterPost = [this](RecordTable& r) {
    if (saPostGuard_) return;
    saPostGuard_ = true;
    tables.markersToSaveSA = true;
    tables.markersModifiedSA = true;
    tables.syncCalcModeFields(r);
    // Draws just rows without a markerID. A row that is already drawn returns at once and is not
    // evaluated here, so code that moves a marker has to call evalSAMarkers itself, as
    // stepSAMarker does.
    attachSAMarkerToScope(r, true);
    if (screen_) screen_->syncPeakFinderButtons(tables.hasSAMarkerOfType(1), tables.hasSAMarkerOfType(2));
    saPostGuard_ = false;
  };
  // The shapes mark the current row, so each cursor move has to redraw them before the readings
  // are refreshed.
  sa.afterScroll = [this](RecordTable&) {
    refreshSAMarkerShapes();
    evalSAMarkers(false);
    events.currentSAMarkerMoved.emit(CurrentSAMarkerMoved{});
  };

  RecordTable& tsa = *tables.markerTableTSA;
  tsa.onNewRecord = [this](RecordTable& r) {
    // A fresh row describes the first trace slot of the current format. The add methods overwrite
    // these defaults with the slot of their own channel.
    const TraceSlot& slot = formats_.currentFormat(tsaSubMode()).traceSlots[0];
    r.setValue(tsafld::Channel, 0);
    r.setValue(tsafld::IUNIT, slot.quantity);
    r.setValue(tsafld::Unit, unitTextByCode(slot.quantity));
    r.setValue(tsafld::Trace, slot.label);
    r.setValue(tsafld::DestScope, 0);
  };
  tsa.beforeDelete = [this](RecordTable& r) {
    const auto id = optInt(r.value(tsafld::markerID));
    const auto ch = optInt(r.value(tsafld::Channel));
    const auto dest = optInt(r.value(tsafld::DestScope));
    if (!id || !ch || !dest) return;
    // Marker ids are looked up per scope, so DestScope picks the scope: 0 the main scope, 1 the
    // Smith chart. Using the wrong one could remove another marker with the same id.
    if (*dest == 0) removeScopeMarker(int(*ch), int(*id));
    if (*dest == 1) removeExtScopeMarker(int(*ch), int(*id));
  };
  tsa.afterDelete = [this](RecordTable&) {
    tables.markersModifiedTSA = true;
    if (screen_) screen_->syncPeakFinderButtons(tables.hasTSAMarkerOfType(1), tables.hasTSAMarkerOfType(2));
    changed();
  };
  // There is no guard as in the SA handler. The post made while attaching comes back here with
  // markerID set, so the attach methods just evaluate the row and do not draw it twice.
  tsa.afterPost = [this](RecordTable& r) {
    tables.markersToSaveTSA = true;
    tables.markersModifiedTSA = true;
    attachTSAMarkerToScope(r, true);
    attachTSAMarkerToExtScope(r, true);
    if (screen_) screen_->syncPeakFinderButtons(tables.hasTSAMarkerOfType(1), tables.hasTSAMarkerOfType(2));
  };
  tsa.afterScroll = [this](RecordTable&) {
    refreshTSAMarkerShapes();
    refreshExtScopeTSAMarkerShapes();
    evalTSAMarkers();
    evalVNAMarkers();
  };
}

// ---------------------------------------------------------------- loading

void Markers::loadMarkerTables() {
  namespace fs = std::filesystem;
  // Returns whether a file was there, not whether it was readable: a refused file is logged,
  // leaves an empty table and still gives true. The table is emptied before reading and again
  // after a failure, so no partly loaded rows remain.
  auto load = [this](RecordTable& t, const std::string& path, bool tsa) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) {
      t.emptyTable();
      return false;
    }
    t.emptyTable();
    std::string error;
    if (reader_ && !(tsa ? reader_->loadTSAMarkers(path, error) : reader_->loadSAMarkers(path, error))) {
      if (log_) {
        log_("Marker file refused: ", error, 0);
        log_("Unable to load ", path, 0);
      }
      t.emptyTable();
    }
    return true;
  };
  // Irradiance is switched off only after a file was found and its rows hold no irradiance marker.
  // Without a file the setting stays as it was.
  if (load(*tables.markerTableSA, tables.markerFileSAActive, false) && !tables.hasIrradianceMarkers())
    s_.io().irradianceActive = false;
  load(*tables.markerTableTSA, s_.markerTSAFile, true);
}

// ---------------------------------------------------------------- adding

int64_t Markers::stepOrBandWidth(bool wide) const {
  // The base is half of SampleSA for sweep analysers and spectrometers and the RBW for an SDR;
  // wide multiplies it by 6, so an RBW of 10000 gives 60000. Other categories give -1, which
  // addSAMarker takes as "leave the bandwidth unset" and stepSAMarker as a step of 0.
  const int cat = deviceCategory();
  int64_t base = 0;
  if (cat == kCategorySweepAnalyser || cat == kCategorySpectrometer) {
    base = modes_.layout().SampleSA / 2;
  } else if (cat == kCategorySDR) {
    base = modes_.getRBWSA();
  } else {
    return -1;
  }
  return wide ? base * 6 : base;
}

void Markers::addSAMarker(int channel, int markerType, int64_t frequency) {
  RecordTable& t = *tables.markerTableSA;
  if (!rx_ || t.busy()) return;
  // The same marker exists when one row has this frequency, channel and type and is drawn.
  const auto id = t.lookup({{safld::ReqFrequency, double(frequency)},
                            {safld::Channel, int32_t(channel)},
                            {safld::markerType, int32_t(markerType)}},
                           safld::markerID);
  if (id && !isNull(*id)) return;
  const double div = screen_ ? screen_->state().xAxisDivisionHz : -1;
  // Types other than 0 are always wide. Type 0 is wide when one axis division covers at least 100
  // kHz; without a screen the division is -1 and it stays narrow.
  const int64_t bw = stepOrBandWidth(markerType != 0 || div >= 100000);
  // append runs onNewRecord first, so the values set below replace its defaults. The marker is
  // drawn by afterPost, not here, which is why post comes after all fields are filled.
  t.append();
  t.setValue(safld::ReqFrequency, double(frequency));
  if (bw >= 0) t.setValue(safld::BandWidth, double(bw));
  t.setValue(safld::markerType, int32_t(markerType));
  t.setValue(safld::Channel, int32_t(channel));
  t.setValue(safld::Trace, traceTypeText(channel));
  t.setValue(safld::smarkerType, markerTypeText(markerType));
  if (!t.post()) t.cancel();
}

bool Markers::findSABandMarkerAt(int channel, int markerType, int64_t frequency) const {
  // The scan moves the clone's cursor. Moving the main table's cursor would change the user's
  // selection and run afterScroll for every row.
  RecordTable& c = *tables.markerTableSAClone;
  for (int i = 0; i < c.recordCount(); ++i) {
    c.moveTo(i);
    const int64_t ch = optInt(c.value(safld::Channel)).value_or(0);
    const int64_t type = optInt(c.value(safld::markerType)).value_or(-1);
    const int64_t mode = optInt(c.value(safld::CalcMode)).value_or(-1);
    const int64_t req = optInt(c.value(safld::ReqFrequency)).value_or(-1);
    const int64_t span = optInt(c.value(safld::Span)).value_or(0);
    // The substitute values make a row with a missing type, mode, frequency or span fail this
    // test, while a missing channel counts as channel 0.
    if (ch != channel || type != markerType || mode < 0 || mode > 6 || req <= 0 || span <= 0) continue;
    // Both edges belong to the band: frequency 1000 with span 200 covers 900 to 1100.
    if (req - span / 2 <= frequency && frequency <= req + span / 2) return true;
  }
  return false;
}

void Markers::addTSAMarker(int channel, int markerType, int64_t frequency) {
  RecordTable& t = *tables.markerTableTSA;
  if (t.busy()) return;
  auto drawn = [&](int field, double f) {
    const auto id = t.lookup({{field, f}, {tsafld::Channel, int32_t(channel)}, {tsafld::DestScope, int32_t(0)}},
                             tsafld::markerID);
    return id && !isNull(*id);
  };
  if (drawn(tsafld::ReqFrequency, double(frequency))) return;
  // Two different requests can fall on the same sweep point, so the nearest point's frequency is
  // also compared with the locked ones. The count is tested first because the index is 0 even
  // without points, and reading that point would go out of bounds.
  if (tsaCount() > 0 && drawn(tsafld::LockFrequency, double(tsaFrequency(findTSAPointIndex(frequency)))))
    return;
  const TraceSlot& slot = formats_.slotOfChannel(tsaSubMode(), channel);
  t.append();
  t.setValue(tsafld::ReqFrequency, double(frequency));
  t.setValue(tsafld::markerType, int32_t(markerType));
  t.setValue(tsafld::Channel, int32_t(channel));
  t.setValue(tsafld::IUNIT, slot.quantity);
  t.setValue(tsafld::Unit, unitTextByCode(slot.quantity));
  t.setValue(tsafld::Trace, slot.label);
  t.setValue(tsafld::DestScope, int32_t(0));
  if (!t.post()) t.cancel();
}

void Markers::addTSAMarkerExtScope(int channel, int markerType, int64_t frequency) {
  RecordTable& t = *tables.markerTableTSA;
  if (t.busy()) return;
  auto drawn = [&](double f) {
    const auto id = t.lookup(
        {{tsafld::ReqFrequency, f}, {tsafld::Channel, int32_t(channel)}, {tsafld::DestScope, int32_t(1)}},
        tsafld::markerID);
    return id && !isNull(*id);
  };
  if (drawn(double(frequency))) return;
  if (tsaCount() > 0 && drawn(double(tsaFrequency(findTSAPointIndex(frequency))))) return;
  // The quantity comes from the chart's current readout instead of a trace slot, and DestScope 1
  // below keeps the row off the main scope.
  const dformatsccfg& r = formats_.currentSmithReadout();
  t.append();
  t.setValue(tsafld::ReqFrequency, double(frequency));
  t.setValue(tsafld::markerType, int32_t(markerType));
  t.setValue(tsafld::Channel, int32_t(channel));
  t.setValue(tsafld::IUNIT, r.code);
  t.setValue(tsafld::Unit, unitTextByCode(r.code));
  t.setValue(tsafld::Trace, r.shortName);
  t.setValue(tsafld::DestScope, int32_t(1));
  if (!t.post()) t.cancel();
}

void Markers::addTSAMarkerAtExtScopeClick(int channel, int index1, int index2) {
  const int n = tsaCount();
  // Both indices go straight into the point vector, so they are checked against the present sweep,
  // which may be shorter than the one that was clicked.
  if (!tsaFirstSweepDone() || channel != 2 || index1 < 0 || index1 >= n || index2 < 0 || index2 >= n) return;
  const int64_t f1 = tsaFrequency(index1), f2 = tsaFrequency(index2);
  // Halving the difference avoids the overflow that adding both frequencies could cause. Points at
  // 100 and 105 give 102, which attaching then maps to the nearest point.
  addTSAMarkerExtScope(2, 0, f1 + (f2 - f1) / 2);
}

// ---------------------------------------------------------------- drawing

namespace {

void applyLabelLook(MarkerGroupLook& g, const MainSettings& s, int size) {
  g.size = size;
  g.labelFontSize = s.io().markersFontSize;
  g.labelColour = s.sa().ScopeclWhite ? 0x000000 : 0xFFFFFF;
  // The label distance follows the marker size: size 5 gives 10.
  g.labelOffset = 2 * size;
}

MarkerAnchor anchorFor(int i, int n) {
  // The cast relies on MarkerAnchor using the same numbers as LabelAnchor (0, 3 and 6). Changing
  // one enum means changing the other.
  return static_cast<MarkerAnchor>(static_cast<int>(markertext::labelAnchor(i, n)));
}

}  // namespace

void Markers::attachSAMarkerToScope(RecordTable& row, bool fromPost) {
  const auto pts = saPoints();
  // With no sweep yet the row stays undrawn with a null markerID, and a later rebuild can pick it
  // up.
  if (pts.empty() || !isNull(row.value(safld::markerID))) return;
  const int64_t f = optInt(row.value(safld::ReqFrequency)).value_or(0);
  const int64_t span = optInt(row.value(safld::Span)).value_or(0);
  int64_t unused = 0;
  // Width 0 skips the window search and gives the nearest point. The locked frequency is not taken
  // from here, so the output is dropped.
  int i = markerpoints::findMarkerPoint(pts, markerpoints::Level::Live, 0, unused, f, {});
  if (i == static_cast<int>(pts.size())) i = 0;
  const int g = mainScope.addGroup();
  MarkerGroupLook* look = mainScope.group(g);
  if (!look) return;
  // On a rebuild the shape is left alone, because refreshSAMarkerShapes sets it for all markers
  // afterwards.
  if (fromPost) look->shape = span > 0 ? MarkerShape::HorizontalLine : MarkerShape::TriangleDown;
  const int t = int(optInt(row.value(safld::markerType)).value_or(0));
  // Types 1 and 2 take the peak colour, and type 3 the time hint. On a white scope black replaces
  // both colours. Other types keep the colour and size that the group came with.
  if (t >= 0 && t <= 3) {
    const bool peak = t == 1 || t == 2;
    look->colour = s_.sa().ScopeclWhite ? 0x000000 : uint32_t(peak ? s_.sa().clPeakMarkerSA : s_.sa().clMarkerSA);
    look->hint = t == 3 ? MarkerHint::Time : MarkerHint::SA;
    applyLabelLook(*look, s_, 5);
  } else {
    applyLabelLook(*look, s_, look->size);
  }
  const int c = int(optInt(row.value(safld::Channel)).value_or(0));
  look->anchor = anchorFor(i, static_cast<int>(pts.size()));
  const int id = mainScope.addMarker(c, g, i);
  // A group without a marker would stay behind on the scope, so it is cleared again. The row's
  // markerID is still null, so the row counts as undrawn.
  if (id < 0) {
    mainScope.clearGroup(g);
    return;
  }
  // Storing the id needs a post of its own. When the main table's afterPost led here, saPostGuard_
  // makes that nested event return at once. A missing type or channel is treated as 0 here.
  row.edit();
  row.setValue(safld::markerType, int32_t(t));
  row.setValue(safld::markerID, int32_t(id));
  row.setValue(safld::Trace, traceTypeText(c));
  row.setValue(safld::smarkerType, markerTypeText(t));
  row.post();
  changed();
  // Rebuilds stop here, so restoring many rows neither asks for a page nor evaluates the whole
  // table once per row.
  if (!fromPost) return;
  const int mode = int(optInt(row.value(safld::CalcMode)).value_or(0));
  if (mode == kCalcNF || mode == kCalcDemod) events.pageWanted.emit({mode});
  evalSAMarkers(true);
}

void Markers::attachTSAMarkerToScope(RecordTable& row, bool fromPost) {
  if (tsaCount() == 0) return;
  // A drawn row that is posted again has just changed its values, so it is evaluated and keeps its
  // place in the scope's lists.
  if (!isNull(row.value(tsafld::markerID))) {
    if (fromPost) evalTSAMarkers();
    return;
  }
  // A row without DestScope reads as -1 and is drawn on neither scope.
  if (optInt(row.value(tsafld::DestScope)).value_or(-1) != 0) return;
  const int i = findTSAPointIndex(optInt(row.value(tsafld::ReqFrequency)).value_or(0));
  const int g = mainScope.addGroup();
  MarkerGroupLook* look = mainScope.group(g);
  if (!look) return;
  look->hint = MarkerHint::TSA;
  if (fromPost) look->shape = MarkerShape::TriangleDown;
  const int c = int(optInt(row.value(tsafld::Channel)).value_or(0));
  // Channels 0, 3 and 6 divide by 3 to the colour indices 0, 1 and 2. Other channels keep the
  // group's own colour.
  if (c == 0 || c == 3 || c == 6) {
    const int colours[3] = {s_.sa().clMarkerTSA, s_.sa().clCh2ndMarkerTSA, s_.sa().clCh3rdMarkerTSA};
    look->colour = s_.sa().ScopeclWhite ? 0x000000 : uint32_t(colours[c / 3]);
  }
  applyLabelLook(*look, s_, 5);
  look->anchor = anchorFor(i, tsaCount());
  const int id = mainScope.addMarker(c, g, i);
  if (id < 0) {
    mainScope.clearGroup(g);
    return;
  }
  row.edit();
  row.setValue(tsafld::markerID, int32_t(id));
  row.post();
  changed();
  if (fromPost) evalTSAMarkers();
}

void Markers::attachTSAMarkerToExtScope(RecordTable& row, bool fromPost) {
  if (!smithChartShowsVNA() || tsaCount() == 0) return;
  if (!isNull(row.value(tsafld::markerID))) {
    if (fromPost) evalVNAMarkers();
    return;
  }
  if (optInt(row.value(tsafld::DestScope)).value_or(-1) != 1) return;
  const int i = findTSAPointIndex(optInt(row.value(tsafld::ReqFrequency)).value_or(0));
  const int g = extScope.addGroup();
  MarkerGroupLook* look = extScope.group(g);
  if (!look) return;
  look->hint = MarkerHint::VNA;
  if (fromPost) look->shape = MarkerShape::TriangleDown;
  look->colour = s_.sa().ScopeclWhite ? 0x000000 : uint32_t(s_.sa().clMarkerTSA);
  applyLabelLook(*look, s_, 5);
  // The chart splits at the middle instead of at the quarters: with 400 points, index 201 and
  // above put the label to the left.
  if (i > tsaCount() / 2) look->anchor = MarkerAnchor::LeftTop;
  // A missing channel counts as 2, the one chart channel that refreshing and clearing go through.
  const int c = int(optInt(row.value(tsafld::Channel)).value_or(2));
  const int id = extScope.addMarker(c, g, i);
  if (id < 0) {
    extScope.clearGroup(g);
    return;
  }
  row.edit();
  row.setValue(tsafld::markerID, int32_t(id));
  row.post();
  changed();
  if (fromPost) evalVNAMarkers();
}

void Markers::removeScopeMarker(int channel, int markerID) {
  // Each attached marker has a group of its own, so clearing the group removes exactly this
  // marker.
  if (const ChannelMarker* m = mainScope.find(channel, markerID)) mainScope.clearGroup(m->group);
  changed();
}

void Markers::removeExtScopeMarker(int channel, int markerID) {
  if (!smithChartWindow) return;
  if (const ChannelMarker* m = extScope.find(channel, markerID)) extScope.clearGroup(m->group);
  changed();
}

void Markers::clearAllMarkerGroups() {
  // Each pass clears the group of the last marker, and the loop ends because that shortens the
  // list. The table rows keep their markerID, and the attach methods skip rows that have one, so
  // the ids must be reset before a rebuild can draw them again.
  for (int c = 0; c < mainScope.channelCount(); ++c) {
    while (!mainScope.markers(c).empty()) mainScope.clearGroup(mainScope.markers(c).back().group);
  }
  if (smithChartWindow) {
    while (!extScope.markers(2).empty()) extScope.clearGroup(extScope.markers(2).back().group);
  }
  changed();
}

// Works in two calls: true arms the rebuild, and the next false carries it out once. A false
// without a preceding true does nothing, so it can be called after every sweep.
void Markers::deferSAMarkerRebuild(bool arm) {
  if (arm) {
    saRebuildArmed_ = true;
    return;
  }
  if (!saRebuildArmed_) return;
  saRebuildArmed_ = false;
  RecordTable& c = *tables.markerTableSAClone;
  for (int i = 0; i < c.recordCount(); ++i) {
    c.moveTo(i);
    attachSAMarkerToScope(c, false);
  }
  // Runs after the loop because shapes depend on the ids that attaching has just written, and once
  // is enough for all rows.
  refreshSAMarkerShapes();
}

void Markers::rebuildTSAMarkerGroups() {
  RecordTable& c = *tables.markerTableTSAClone;
  for (int i = 0; i < c.recordCount(); ++i) {
    c.moveTo(i);
    attachTSAMarkerToScope(c, false);
  }
  refreshTSAMarkerShapes();
}

// All three must hold: the window exists, the VNA chart is on and the tracking sub mode is 2.
// Otherwise chart markers are neither drawn nor reshaped.
bool Markers::smithChartShowsVNA() const { return smithChartWindow && vnaSmithChartOn == 1 && tsaSubMode() == 2; }

const std::vector<TSAPoint>& Markers::tsaPoints() const { return modes_.tx.scan.tsaPoints; }

int Markers::tsaCount() const { return static_cast<int>(tsaPoints().size()); }

// There is no bounds check, so k must lie in 0 to tsaCount() - 1. The same holds for tsaValue and
// tsaGamma.
int64_t Markers::tsaFrequency(int k) const { return tsaPoints()[static_cast<size_t>(k)].frequency; }

double Markers::tsaValue(int channel, int k, bool held) const {
  const TSAPoint& p = tsaPoints()[static_cast<size_t>(k)];
  return held ? p.held[static_cast<size_t>(channel)] : p.level[static_cast<size_t>(channel)];
}

std::complex<double> Markers::tsaGamma(int k, bool held) const {
  const TSAPoint& p = tsaPoints()[static_cast<size_t>(k)];
  return held ? std::complex<double>(p.reCompletedHeld, p.imCompletedHeld)
              : std::complex<double>(p.reCompleted, p.imCompleted);
}

bool Markers::tsaFirstSweepDone() const { return modes_.tx.scan.tsaScanCompleted != 0; }

int Markers::tsaSubMode() const { return modes_.tx.tsaSubMode(); }

void Markers::rebuildExtScopeTSAMarkerGroups() {
  if (!smithChartShowsVNA()) return;
  RecordTable& c = *tables.markerTableTSAClone;
  for (int i = 0; i < c.recordCount(); ++i) {
    c.moveTo(i);
    attachTSAMarkerToExtScope(c, false);
  }
  refreshExtScopeTSAMarkerShapes();
}

void Markers::ensureExtScopeTSAMarker() {
  const RecordTable& t = *tables.markerTableTSA;
  if (t.busy()) return;
  // Any matching row is enough here, drawn or not, unlike in the add methods, which look for a
  // drawn one.
  if (tables.markerTableTSAClone->lookup({{tsafld::Channel, int32_t(2)}, {tsafld::DestScope, int32_t(1)}}, tsafld::ID))
    return;
  addTSAMarkerExtScope(2, 0, modes_.tx.scan.startFreqTSA);
}

// ---------------------------------------------------------------- position math

int Markers::findTSAPointIndex(int64_t f) const {
  // Gives 0 for an empty sweep as well, so a caller has to test tsaCount() before it uses the
  // index.
  return markerpoints::nearestPointIndex(tsaCount(), [&](int k) { return tsaFrequency(k); }, f);
}

int Markers::findSAMarkerPoint(int width, int64_t& out, int64_t f) const {
  return markerpoints::findMarkerPoint(saPoints(), markerpoints::Level::Live, width, out, f,
                                       {s_.io().outOfScaledB, s_.io().nbinsweightedmean});
}

int Markers::findSAMarkerPointMaxHold(int width, int64_t& out, int64_t f) const {
  return markerpoints::findMarkerPoint(saPoints(), markerpoints::Level::MaxHold, width, out, f,
                                       {s_.io().outOfScaledB, s_.io().nbinsweightedmean});
}

int Markers::findSAMinHoldMarkerPoint(int width, int64_t& out, int64_t f) const {
  return markerpoints::findMarkerPoint(saPoints(), markerpoints::Level::MinHold, width, out, f,
                                       {s_.io().outOfScaledB, s_.io().nbinsweightedmean});
}

int64_t Markers::weightedMarkerFrequency(int index, int level) const {
  // Levels 0, 1 and 2 mean live, max hold and min hold. Any other number reads the live level
  // through the default case of levelOf.
  return markerpoints::weightedMarkerFrequency(saPoints(), index, static_cast<markerpoints::Level>(level),
                                               s_.io().nbinsweightedmean);
}

int Markers::findHighestSAPoint() const {
  return markerpoints::findHighestPoint(saPoints(), peakThreshold, s_.io().outOfScaledB);
}

// ---------------------------------------------------------------- moving and clicking

int Markers::stepSAMarker(int direction) {
  RecordTable& t = *tables.markerTableSA;
  if (!rx_ || isNull(t.value(safld::markerType))) return -1;
  // A time marker is not moved in frequency; 0 reports the step as handled, where -1 means it
  // failed.
  if (optInt(t.value(safld::markerType)) == MarkerTime) return 0;
  const double div = screen_ ? screen_->state().xAxisDivisionHz : -1;
  // An unsupported device gives -1, which becomes a step of 0, so the marker cannot jump the wrong
  // way.
  const int64_t step = std::max<int64_t>(0, stepOrBandWidth(div >= 100000));
  const auto f = optInt(t.value(safld::ReqFrequency));
  if (!f) return -1;
  // Direction 1 goes down and 2 goes up; with a step of 1000, 100000000 becomes 99999000 or
  // 100001000. Any other direction posts the same frequency again.
  const int64_t nf = direction == 1 ? *f - step : direction == 2 ? *f + step : *f;
  if (!t.edit() || !t.setValue(safld::ReqFrequency, double(nf)) || !t.post()) {
    t.cancel();
    return -1;
  }
  // Needed because posting a row that is already drawn does not evaluate it.
  evalSAMarkers(true);
  return 0;
}

int Markers::stepTSAMarker(int direction, int64_t step, int destScope) {
  RecordTable& t = *tables.markerTableTSA;
  if (!rx_) return -1;
  // Directions 1 and 2 use the scan's own step. For any other direction the caller's step is added
  // with its sign, so a negative one moves down.
  if (direction == 1 || direction == 2) step = modes_.tx.scan.fStep;
  const auto dest = optInt(t.value(tsafld::DestScope));
  const auto f = optInt(t.value(tsafld::ReqFrequency));
  // The current row may belong to the other scope; the comparison keeps a step on one scope from
  // moving a marker on the other.
  if (t.isEmpty() || !dest || *dest != destScope || !f) return -1;
  int64_t nf = direction == 1 ? *f - step : *f + step;
  const TSAScan& sc = modes_.tx.scan;
  const int64_t h = s_.tsa().hFactor;
  // Holds the marker inside the sweep, both ends scaled by the same factor: with 100 to 200 MHz
  // and factor 1, a step to 99.9 MHz ends at 100. The inner max keeps the upper bound from falling
  // below the lower one, for which std::clamp is undefined.
  nf = std::clamp(nf, sc.startFreqTSA * h, std::max(sc.startFreqTSA * h, sc.stopFreqTSA * h));
  if (!t.edit() || !t.setValue(tsafld::ReqFrequency, double(nf)) || !t.post()) {
    t.cancel();
    return -1;
  }
  evalTSAMarkers();
  evalVNAMarkers();
  return 0;
}

bool Markers::markerGroupClick(int channel, int markerIndex) {
  const bool sa = modes_.isSARunning(), tsaRuns = modes_.isTSARunning();
  if (!sa && !tsaRuns) return false;
  const ChannelMarker* m = mainScope.at(channel, markerIndex);
  if (m) {
    // The id is copied because locating the row moves the table's cursor, and its handlers work on
    // the scope that m points into.
    const int id = m->id;
    if (sa) {
      if (tables.locateSAMarker(channel, id)) {
        evalSAMarkers(false);
        if (screen_) screen_->popupMarkerMenu();
      }
    } else if (tables.locateTSAMarker(channel, id, 0)) {
      evalTSAMarkers();
      if (screen_) screen_->popupMarkerMenu();
    }
  }
  // Set even when no marker was found at the index. While it is set, extScopeChannelClick adds no
  // marker, so one click does not both select and add.
  markerClickConsumed = true;
  return true;
}

bool Markers::extScopeMarkerClick(int channel, int markerID) {
  if (!smithChartWindow || !modes_.isTSARunning()) return false;
  if (tables.locateTSAMarker(channel, markerID, 1)) {
    evalVNAMarkers();
    if (screen_) screen_->popupMarkerMenu();
  }
  markerClickConsumed = true;
  return true;
}

void Markers::extScopeChannelClick(int channel, int begin, int end) {
  // A click on a marker may also arrive as a click on the channel; the flag keeps the second one
  // from adding a new marker.
  if (!modes_.isTSARunning() || markerClickConsumed) return;
  addTSAMarkerAtExtScopeClick(channel, begin, end);
}

// The selected SA marker counts only while the SA measures on a connected
// device: a table row left from an earlier run is not a selection.
int Markers::curSAMarkerField(int field) const {
  if (!rx_ || !rx_->isConnected() || !modes_.isSARunning() || tables.markerTableSA->isEmpty()) return -1;
  return int(optInt(tables.markerTableSA->value(field)).value_or(-1));
}

int Markers::getCurSAMarkerID() const { return curSAMarkerField(safld::markerID); }

int Markers::getCurSAMarkerChannel() const { return curSAMarkerField(safld::Channel); }

void Markers::setReferenceMarker() {
  if (!rx_ || !rx_->isConnected()) return;
  if (modes_.isSARunning()) {
    RecordTable& t = *tables.markerTableSA;
    if (t.isEmpty()) return;
    const auto id = optInt(t.value(safld::markerID));
    const auto ch = optInt(t.value(safld::Channel));
    // Id and channel are valid together or both -1. An undrawn row has no id, so choosing it
    // clears the reference.
    refMarkerID = id && ch ? int(*id) : -1;
    refMarkerChannel = id && ch ? int(*ch) : -1;
    refreshSAMarkerShapes();
    evalSAMarkers(false);
  } else if (modes_.isTSARunning()) {
    RecordTable& t = *tables.markerTableTSA;
    if (t.isEmpty()) return;
    const auto id = optInt(t.value(tsafld::markerID));
    const auto ch = optInt(t.value(tsafld::Channel));
    if (!id || !ch) {
      refMarkerID = refMarkerChannel = refMarkerDestScope = -1;
    } else {
      refMarkerID = int(*id);
      refMarkerChannel = int(*ch);
      // The TSA reference also stores its scope, since the main scope and the chart can use the
      // same id.
      refMarkerDestScope = int(optInt(t.value(tsafld::DestScope)).value_or(0));
    }
    refreshTSAMarkerShapes();
    refreshExtScopeTSAMarkerShapes();
  }
}

void Markers::deleteCurrentMarker() {
  if (!rx_ || !rx_->isConnected()) return;
  if (modes_.isSARunning()) {
    // Removing the row is enough: the delete handlers take the marker off the scope and mark the
    // table as modified.
    if (!tables.markerTableSA->isEmpty()) tables.markerTableSA->remove();
  } else if (modes_.isTSARunning()) {
    if (!tables.markerTableTSA->isEmpty()) tables.markerTableTSA->remove();
  }
}

void Markers::refreshSAMarkerShapes() {
  const int curId = getCurSAMarkerID(), curCh = getCurSAMarkerChannel();
  for (int c = 0; c < 3; ++c) {
    for (const ChannelMarker& m : mainScope.markers(c)) {
      MarkerGroupLook* g = mainScope.group(m.group);
      if (!g) continue;
      // The first match wins: band, reference, current, tracking, then circle. A band marker
      // therefore stays a line even when it is the reference or the current marker.
      if (tables.getSAMarkerSpan(c, m.id) > 0) {
        g->shape = MarkerShape::HorizontalLine;
      } else if (m.id == refMarkerID && c == refMarkerChannel) {
        g->shape = MarkerShape::TriangleUp;
      } else if (curId != -1 && curCh != -1 && m.id == curId && c == curCh) {
        g->shape = MarkerShape::TriangleDown;
      } else if (tables.getSAMarkerTrack(c, m.id)) {
        g->shape = MarkerShape::Star;
      } else {
        g->shape = MarkerShape::Circle;
      }
    }
  }
  mainScope.touch();
  changed();
}

void Markers::refreshTSAMarkerShapes() {
  const RecordTable& t = *tables.markerTableTSA;
  // An empty table has no current row, so both values become -1 and the test below lets no marker
  // pass as current.
  const int curId = t.isEmpty() ? -1 : int(optInt(t.value(tsafld::markerID)).value_or(-1));
  const int curCh = t.isEmpty() ? -1 : int(optInt(t.value(tsafld::Channel)).value_or(-1));
  // Main scope TSA markers sit on channels 0, 3 and 6, the same three that get their own colours
  // when attached.
  for (int c : {0, 3, 6}) {
    for (const ChannelMarker& m : mainScope.markers(c)) {
      MarkerGroupLook* g = mainScope.group(m.group);
      if (!g) continue;
      if (m.id == refMarkerID && c == refMarkerChannel && refMarkerDestScope == 0) {
        g->shape = MarkerShape::TriangleUp;
      } else if (curId != -1 && curCh != -1 && m.id == curId && c == curCh) {
        g->shape = MarkerShape::TriangleDown;
      } else {
        g->shape = MarkerShape::Circle;
      }
    }
  }
  mainScope.touch();
  changed();
}

void Markers::setExtScopeMarkerShape(int channel, int markerID, MarkerShape shape) {
  if (!modes_.isTSARunning()) return;
  ChannelMarker* m = extScope.find(channel, markerID);
  // A marker that is no longer on the chart gives a null group and is skipped without a redraw.
  MarkerGroupLook* g = m ? extScope.group(m->group) : nullptr;
  if (!g) return;
  g->shape = shape;
  extScope.touch();
  changed();
}

void Markers::updateExtScopeTSAMarkerShape(int channel, int markerID) {
  const RecordTable& t = *tables.markerTableTSA;
  const int curId = t.isEmpty() ? -1 : int(optInt(t.value(tsafld::markerID)).value_or(-1));
  const int curCh = t.isEmpty() ? -1 : int(optInt(t.value(tsafld::Channel)).value_or(-1));
  MarkerShape shape = MarkerShape::Circle;
  if (markerID == refMarkerID && channel == refMarkerChannel && refMarkerDestScope == 1)
    shape = MarkerShape::TriangleUp;
  else if (curId != -1 && curCh != -1 && markerID == curId && channel == curCh)
    shape = MarkerShape::TriangleDown;
  setExtScopeMarkerShape(channel, markerID, shape);
}

void Markers::refreshExtScopeTSAMarkerShapes() {
  if (!smithChartShowsVNA()) return;
  // The ids are copied first, so the loop holds no reference into the chart's marker list while
  // each update touches the chart and notifies the screen.
  std::vector<int> ids;
  for (const ChannelMarker& m : extScope.markers(2)) ids.push_back(m.id);
  for (int id : ids) updateExtScopeTSAMarkerShape(2, id);
}

// ---------------------------------------------------------------- readouts

std::string Markers::refMarkerDeltaText() const {
  using markertext::DeltaRow;
  if (modes_.isSARunning()) {
    if (refMarkerID == -1 || refMarkerChannel == -1) return "";
    const RecordTable& t = *tables.markerTableSA;
    if (t.isEmpty()) return "";
    DeltaRow ref, cur;
    // The reference is read by channel and id, which leaves the cursor on the current row. When
    // its row is gone, the value stays unset and the delta text comes out empty.
    if (auto v = tables.saField(refMarkerChannel, refMarkerID, safld::LockFrequency)) ref.lockFrequency = optInt(*v);
    if (auto v = tables.saField(refMarkerChannel, refMarkerID, safld::dBm)) ref.value = fieldAsDouble(*v);
    cur.lockFrequency = optInt(t.value(safld::LockFrequency));
    cur.value = fieldAsDouble(t.value(safld::dBm));
    const std::string mu = screen_ ? screen_->state().measureUnit : "dBm";
    return markertext::saDeltaText(cur, ref, unitDivisor(), unitText(), mu, seps);
  }
  if (modes_.isTSARunning()) {
    if (refMarkerID == -1) return "";
    const RecordTable& t = *tables.markerTableTSA;
    if (t.isEmpty()) return "";
    DeltaRow ref, cur;
    const int rc = refMarkerChannel, rd = refMarkerDestScope;
    if (auto v = tables.tsaField(rc, refMarkerID, rd, tsafld::LockFrequency)) ref.lockFrequency = optInt(*v);
    if (auto v = tables.tsaField(rc, refMarkerID, rd, tsafld::dBm)) ref.value = fieldAsDouble(*v);
    if (auto v = tables.tsaField(rc, refMarkerID, rd, tsafld::SecondValue)) ref.secondValue = fieldAsDouble(*v);
    // TSA channels can carry different quantities, so a difference is formed just within the
    // reference's own channel and scope.
    if (optInt(t.value(tsafld::Channel)) != std::optional<int64_t>(rc) ||
        optInt(t.value(tsafld::DestScope)) != std::optional<int64_t>(rd))
      return "";
    cur.lockFrequency = optInt(t.value(tsafld::LockFrequency));
    cur.value = fieldAsDouble(t.value(tsafld::dBm));
    cur.secondValue = fieldAsDouble(t.value(tsafld::SecondValue));
    const std::string unit = fieldAsText(t.value(tsafld::Unit)).value_or("unknown");
    std::optional<int> iunit;
    if (auto u = optInt(t.value(tsafld::IUNIT))) iunit = int(*u);
    return markertext::tsaDeltaText(cur, ref, iunit, unit, unitDivisor(), unitText(), seps);
  }
  return "";
}

std::string Markers::bandMarkerHint(int channel, int id) const {
  const int64_t span = tables.getSAMarkerSpan(channel, id);
  const int64_t req = tables.getSAMarkerReqFrequency(channel, id);
  const int mode = tables.getSAMarkerCalcMode(channel, id);
  // The name list has the entries 0 to 6, so a higher mode must not reach it. A negative mode
  // passes and gets an empty name. The empty result tells saMarkerHint that this is no band
  // marker.
  if (span <= 0 || req <= 0 || mode > 6) return "";
  static const char* names[] = {"Channel Power (dBm)", "Power Spectral Density (dBm/Hz)", "Irradiance (mW/m\u00b2)",
                                "Irradiance (mW/m\u00b2)", "Channel Power (mW)", "Noise (dBm)", "Demodulation"};
  const std::string name = mode >= 0 ? names[mode] : "";
  // The edges come from the requested frequency: 100 MHz with a span of 20 MHz reads as 90 to 110
  // MHz.
  return tables.getSAMarkerLabel(channel, id) + "\n" + frequencyText(req - span / 2) + " " + unitText() + " - " +
         frequencyText(req + span / 2) + " " + unitText() + "\n" + name + ": " +
         markertext::fixed(tables.getSAMarkerDBm(channel, id, s_.io().outOfScaledB), 3, seps);
}

std::string Markers::saMarkerHint(int channel, int id) const {
  std::string band = bandMarkerHint(channel, id);
  if (!band.empty()) return band;
  const std::string mu = screen_ ? screen_->state().measureUnit : "dBm";
  std::string h = frequencyText(tables.getSAMarkerLockFrequency(channel, id)) + " " + unitText() + " / " +
                  markertext::fixed(tables.getSAMarkerDBm(channel, id, s_.io().outOfScaledB), 2, seps) + " " + mu;
  // The delta text is always worked out for the current row, so it would be wrong in the hint of
  // any other marker.
  if (tables.isCurrentSAMarker(channel, id)) {
    const std::string d = refMarkerDeltaText();
    if (!d.empty()) h += "\n" + d + " from the reference";
  }
  return h;
}

std::string Markers::tsaMarkerHint(int channel, int id) const {
  const TraceSlot& slot = formats_.slotOfChannel(tsaSubMode(), channel);
  // The last argument 0 selects main scope rows; a chart marker with the same id must not supply
  // the value.
  std::string h = frequencyText(tables.getTSAMarkerLockFrequency(channel, id, 0)) + " " + unitText() + " / " +
                  slot.label + " " +
                  markertext::fixed(tables.getTSAMarkerDBm(channel, id, 0, s_.io().outOfScaledB), 2, seps) + " " +
                  unitTextByCode(slot.quantity);
  if (tables.isCurrentTSAMarker(channel, id, 0)) {
    const std::string d = refMarkerDeltaText();
    if (!d.empty()) h += "\n" + d + " from the reference";
  }
  return h;
}

std::string Markers::vnaMarkerHint(int id) const {
  // Chart markers are looked up on channel 2 with DestScope 1, as addTSAMarkerAtExtScopeClick and
  // ensureExtScopeTSAMarker create them. Both parts of the readout are shown, followed by the unit
  // stored in the row.
  std::string h = frequencyText(tables.getTSAMarkerLockFrequency(2, id, 1)) + " " + unitText() + " / " +
                  formats_.currentSmithReadout().shortName + " " +
                  markertext::fixed(tables.getTSAMarkerDBm(2, id, 1, s_.io().outOfScaledB), 2, seps) + " " +
                  markertext::fixed(tables.getTSAMarker2ndValue(2, id, 1, s_.io().outOfScaledB), 2, seps) + " (" +
                  tables.getTSAMarkerUnit(2, id, 1) + ")";
  if (tables.isCurrentTSAMarker(2, id, 1)) {
    const std::string d = refMarkerDeltaText();
    if (!d.empty()) h += "\n" + d + " from the reference";
  }
  return h;
}
