// Time markers of zero span: rows of the SA table whose position is DTime,
// the nanoseconds from the first point of the trace. The time keeps its
// meaning across sweeps; a new rate or decimation lands it on another point.
#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "base/tempo.h"
#include "engine/modecontrol.h"
#include "markers/markerreadouts.h"
#include "markers/markers.h"

namespace {

void hideGroup(DrawnMarkers& scope, const ChannelMarker& m) {
  if (MarkerGroupLook* g = scope.group(m.group); g && g->visible) {
    g->visible = false;
    scope.touch();
  }
}

}  // namespace

// Adds a row for a time marker and makes no drawn marker itself. markerID is not set here, so
// look-ups by id find the row only once an id has been given.
void Markers::addTimeMarker(int channel, int begin, int end, double timeNs) {
  const int n = static_cast<int>(saPoints().size());
  RecordTable& t = *tables.markerTableSA;
  // begin and end are only checked as valid point indexes; the position itself comes from timeNs.
  // A busy table is refused, so that an edit under way is not mixed with the new row.
  if (n == 0 || begin < 0 || begin >= n || end < 0 || end >= n || !rx_ || t.busy()) return;
  // The same marker is the one with this time on this channel (one look-up,
  // so a time used on another channel does not refuse it).
  if (t.lookup({{safld::DTime, timeNs}, {safld::Channel, int32_t(channel)}}, safld::ID)) return;
  // In zero span the position lies in DTime, so both frequency fields just take the start
  // frequency.
  const double start = double(modes_.layout().fStartSA);
  t.append();
  t.setValue(safld::ReqFrequency, start);
  t.setValue(safld::LockFrequency, start);
  t.setValue(safld::DTime, timeNs);
  t.setValue(safld::markerType, int32_t(MarkerTime));
  t.setValue(safld::Channel, int32_t(channel));
  t.setValue(safld::Trace, traceTypeText(channel));
  t.setValue(safld::smarkerType, markerTypeText(MarkerTime));
  // A refused row is cancelled, so the table does not stay in edit state and block the readers.
  if (!t.post()) t.cancel();
}

// Returns the first point that is not earlier than timeNs, or n if there is none. With points at
// 0, 10 and 20 ns, 12 gives index 2, 20 also gives 2, and 21 gives 3, which is n. An empty trace
// gives 0, so callers must check for points first.
int Markers::findTimePoint(double timeNs) const {
  const auto pts = saPoints();
  const int n = static_cast<int>(pts.size());
  if (n == 0 || timeNs <= pts.front().timeNs) return 0;
  // A time equal to the last point's is that point; only a later one has none.
  if (timeNs > pts.back().timeNs) return n;
  for (int k = 0; k < n; ++k)
    if (pts[size_t(k)].timeNs >= timeNs) return k;
  return n;
}

// -2 means the table is being edited, -1 that there is no row or no usable time. Both lie before a
// trace starting at 0, so evalTimeMarker() treats them as out of range.
double Markers::getSAMarkerDTime(int channel, int id) const {
  if (tables.markerTableSA->busy()) return -2;
  const auto v = tables.saField(channel, id, safld::DTime);
  if (!v) return -1;
  return fieldAsDouble(*v).value_or(-1);
}

std::string Markers::timeText(double timeNs) const {
  // At least 1, so the division below cannot be by zero. With a divisor of 1000, 1500000 ns
  // becomes 1500 before grouping.
  const int64_t div = std::max<int64_t>(1, unitDivisor());
  return markertext::groupedInt(std::llround(timeNs / double(div)), seps);
}

void Markers::evalTimeMarker(int channel, int id) {
  const ChannelMarker* found = mainScope.find(channel, id);
  if (!found) return;
  // A copy keeps the group number at hand whatever happens to the scope's list; the marker itself
  // is looked up again when its position is set.
  const ChannelMarker cm = *found;
  if (tables.getSAMarkerRowID(channel, id) < 0) return;
  const auto pts = saPoints();
  const int n = static_cast<int>(pts.size());
  if (n == 0) return;
  const double t = getSAMarkerDTime(channel, id);
  if (t < pts.front().timeNs || t > pts.back().timeNs) {
    hideGroup(mainScope, cm);
    tables.setSAMarkerValue(channel, id, s_.io().outOfScaledB, 1);
    tables.setSAMarkerIValue(channel, id, s_.io().outOfScaledB);
    return;
  }
  const int c = findTimePoint(t);
  if (c >= n) {
    hideGroup(mainScope, cm);
    return;
  }
  const ScanPoint& p = pts[size_t(c)];
  // Channel 1 reads max hold, channel 2 min hold, and any other the live level.
  const double level = channel == 1 ? p.maxHold : channel == 2 ? p.minHold : p.level;
  tables.setSAMarkerIValue(channel, id, level);
  tables.setSAMarkerValue(channel, id, level, 1);
  tables.setSAMarkerUpdateTime(channel, id, double(clock_->nowSeconds()));
  try {
    // Only the live trace has a held alternative; the hold traces show their own level.
    const double shown = channel == 0 && modes_.state.sa.on(SAOption::Hold) ? p.held : level;
    const std::string delta = tables.isCurrentSAMarker(channel, id) ? timeDeltaText() : "";
    const std::string mu = screen_ ? screen_->state().measureUnit : "dBm";
    const std::string full =
        markertext::saMarkerLabel(tables.getSAMarkerLabel(channel, id), timeText(t), unitText(), shown, mu, delta, seps);
    MarkerGroupLook* g = mainScope.group(cm.group);
    if (!g) throw std::runtime_error("no group");
    setSALabel(*g, channel, id, full);
    if (ChannelMarker* m = mainScope.find(channel, id)) m->position = c;
    g->visible = true;
    mainScope.touch();
  } catch (const std::exception&) {
    log("error marker position", 10);
  }
}

// The zero span counterpart of evalHoldChannel(): here time markers are evaluated and all others
// hidden.
void Markers::evalHoldTimeMarkers(int channel) {
  for (const ChannelMarker& cm : std::vector<ChannelMarker>(mainScope.markers(channel))) {
    if (tables.getSAMarkerType(channel, cm.id) != MarkerTime) {
      hideGroup(mainScope, cm);
      continue;
    }
    evalTimeMarker(channel, cm.id);
  }
}

void Markers::evalMaxHoldTimeMarkers() { evalHoldTimeMarkers(1); }
void Markers::evalMinHoldTimeMarkers() { evalHoldTimeMarkers(2); }

// Works on the current row of the main table. It returns 0 after a step, and also when the row's
// type number is below MarkerTime and nothing is done; -1 means a missing value or a refused edit.
int Markers::stepTimeMarker(int direction) {
  RecordTable& t = *tables.markerTableSA;
  const auto type = fieldAsInt64(t.value(safld::markerType));
  if (!type) return -1;
  if (*type < MarkerTime) return 0;
  const auto dt = fieldAsDouble(t.value(safld::DTime));
  if (!dt) return -1;
  const int64_t d = static_cast<int64_t>(std::trunc(*dt));
  double step = 0;
  if (direction == 1 || direction == 2) {
    const bool fine = screen_ && screen_->state().ctrlHeld;
    // A step is a hundredth of the trace time, or a thousandth with Ctrl held. A frame time of
    // 0.001 s and 500 points make 500000000 ns, so the step is 5000000 ns or 500000 ns.
    step = modes_.getFrameTimeSA() * double(saPoints().size()) * 1e9 / (fine ? 1000.0 : 100.0);
  }
  // Direction 2 moves later and 1 earlier; other values keep the time, cut to whole nanoseconds.
  // The result is not limited to the trace, and beyond its ends evalTimeMarker() hides the marker.
  const int64_t nd = direction == 2 ? d + int64_t(std::trunc(step)) : direction == 1 ? d + int64_t(std::trunc(-step)) : d;
  if (!t.edit() || !t.setValue(safld::DTime, double(nd)) || !t.post()) {
    t.cancel();
    return -1;
  }
  evalSAMarkers(true);
  return 0;
}

// Compares the current row with the reference marker, which is read by its key. A missing
// reference, a busy table or a null on either side gives an empty text, which callers take as no
// delta.
std::string Markers::timeDeltaText() const {
  if (!modes_.isSARunning() || refMarkerID == -1 || refMarkerChannel == -1) return "";
  const RecordTable& t = *tables.markerTableSA;
  if (t.isEmpty()) return "";
  const auto rt = tables.saField(refMarkerChannel, refMarkerID, safld::DTime);
  const auto rl = tables.saField(refMarkerChannel, refMarkerID, safld::dBm);
  const auto ct = fieldAsDouble(t.value(safld::DTime));
  const auto cl = fieldAsDouble(t.value(safld::dBm));
  if (!rt || !rl || !ct || !cl) return "";
  const auto rtv = fieldAsDouble(*rt), rlv = fieldAsDouble(*rl);
  if (!rtv || !rlv) return "";
  const std::string mu = screen_ ? screen_->state().measureUnit : "dBm";
  // Current minus reference: -40 dBm against a reference of -55.5 dBm shows 15.50, and a negative
  // time means the marker lies before the reference.
  return timeText(std::trunc(*ct) - *rtv) + " " + unitText() + " / " + markertext::fixed(*cl - *rlv, 2, seps) + " " + mu;
}

std::string Markers::timeMarkerHint(int channel, int id) const {
  // A band marker's hint replaces the time hint altogether; only an empty one lets the time text
  // be built.
  std::string band = bandMarkerHint(channel, id);
  if (!band.empty()) return band;
  const std::string mu = screen_ ? screen_->state().measureUnit : "dBm";
  std::string h = timeText(getSAMarkerDTime(channel, id)) + " " + unitText() + " / " +
                  markertext::fixed(tables.getSAMarkerDBm(channel, id, s_.io().outOfScaledB), 2, seps) + " " + mu;
  if (tables.isCurrentSAMarker(channel, id)) {
    const std::string d = timeDeltaText();
    if (!d.empty()) h += "\n" + d + " from the reference";
  }
  return h;
}
