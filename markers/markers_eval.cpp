// The evaluation of the markers after every sweep: locate each marker on the
// new trace, write its values back into its row, and label and place its
// drawn marker.
#include <exception>
#include <stdexcept>
#include <vector>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "base/avgcalc.h"
#include "base/tempo.h"
#include "devices/adaptui.h"
#include "devices/devicecategory.h"
#include "engine/housekeeping.h"
#include "devices/sdrdevice.h"
#include "engine/powercontrol.h"
#include "dsp/vnaproc.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "engine/saevents.h"
#include "markers/markerreadouts.h"
#include "markers/markers.h"

namespace {

// The cast goes by number, so the enum returned by labelAnchor and MarkerAnchor must keep the same
// numeric values.
MarkerAnchor anchorOf(int t, int n) { return static_cast<MarkerAnchor>(static_cast<int>(markertext::labelAnchor(t, n))); }

// Touches the scope only when a visible group is really switched off, so a marker that stays out
// of range for many sweeps causes no further change. Its last position is kept.
void hide(DrawnMarkers& scope, const ChannelMarker& m) {
  if (MarkerGroupLook* g = scope.group(m.group); g && g->visible) {
    g->visible = false;
    scope.touch();
  }
}

// Shows the group and puts the marker (and so its drawn twin) on point t.
void place(DrawnMarkers& scope, int channel, int id, int t) {
  // Looked up afresh by channel and id, because the callers walk copies of the marker list.
  // Writing the position into such a copy would leave the drawn marker where it was.
  ChannelMarker* m = scope.find(channel, id);
  if (!m) return;
  m->position = t;
  if (MarkerGroupLook* g = scope.group(m->group)) g->visible = true;
  scope.touch();
}

}  // namespace

// ---------------------------------------------------------------- engine events

void Markers::follow(SAEvents& events) {
  // The handlers capture this, so the subscriptions held in engineSubs_ must not outlive the
  // object.
  engineSubs_ += events.sweepFinished.subscribe([this](const SweepResult& r) { onSweepFinished(r); });
  engineSubs_ += events.modeRun.subscribe([this](const ModeRunChange& c) { onModeRun(c); });
  engineSubs_ += events.tsaSweepFinished.subscribe([this](const TSASweepEnd& e) { onTSASweepEnd(e); });
}

void Markers::follow(Event<HousekeepingSecond>& second) {
  engineSubs_ += second.subscribe([this](const HousekeepingSecond&) { cfFollowMarker(); });
}

void Markers::follow(PowerControl& power) {
  engineSubs_ += power.poweredOn.subscribe([this](const PowerOnInfo& on) {
    // The device's own marker file is taken only if capabilities are present and name one,
    // otherwise the file from the settings. Only the name is chosen here; the tables are loaded
    // later, in the powerOnSettled handler.
    const bool own = on.caps && !on.caps->activeSAMarkerFile.empty();
    tables.markerFileSAActive = own ? on.caps->activeSAMarkerFile : s_.markerSAFile;
  });
  // A spectrometer's markers are placed by wavelength.
  engineSubs_ += power.capabilitiesAdapted.subscribe([this](const DevicesAdapted& a) {
    // Without a receiver this is false and the titles fall back to frequency.
    const bool light = a.rx && a.rx->getDeviceCategory() == kCategorySpectrometer;
    tables.reqFrequencyTitle = light ? "ReqWaveLength" : "ReqFrequency";
    tables.lockFrequencyTitle = light ? "LockWaveLength" : "LockFrequency";
  });
  engineSubs_ += power.powerOnSettled.subscribe([this](const PowerOnSettled&) {
    loadMarkerTables();
    resetPeakThreshold();
  });
}

void Markers::onTSASweepEnd(const TSASweepEnd& e) {
  // Groups are rebuilt before the evaluation, which looks up the group of each marker and gives up
  // on the label if there is none. The rebuild also comes before the held test, so a held first
  // sweep still gets its groups while rows and labels stay as they are.
  if (e.firstSweep) {
    rebuildTSAMarkerGroups();
    // The Smith chart's markers are drawn once the VNA has points for them.
    if (e.vna) rebuildExtScopeTSAMarkerGroups();
  }
  if (e.held) return;
  evalTSAMarkers();
  if (e.vna) evalVNAMarkers();
}

void Markers::onSweepFinished(const SweepResult& r) {
  // A sweep that did not reach the scope leaves rows and labels at their previous values.
  // Otherwise the true passed below restarts the stepwise pass, dropping whatever was left of one
  // still under way.
  if (!r.scopeUpdated) return;
  evalSAMarkers(true);
  deferSAMarkerRebuild(false);
}

void Markers::onModeRun(const ModeRunChange& c) {
  if (c.mode == EngineMode::SA) {
    if (c.running) {
      // -1 in both parts means that no reference is set; timeDeltaText() then returns an empty
      // text. The reference has to be chosen again after each start.
      refMarkerID = refMarkerChannel = -1;
      deferSAMarkerRebuild(true);
      for (avgcalc* a : groupAvg_)
        if (a) a->clearValues();
    } else {
      if (screen_) screen_->hideMarkerCursors(-1);
      clearAllMarkerGroups();
      // The rows stay in the table and lose only their marker ids. Look-ups by id then find no row
      // until new ids are given.
      tables.clearSAMarkerIDs();
    }
  } else if (c.mode == EngineMode::TSA) {
    if (c.running) {
      refMarkerID = refMarkerDestScope = -1;
    } else {
      clearAllMarkerGroups();
      tables.clearTSAMarkerIDs();
    }
  }
}

// ---------------------------------------------------------------- SA

void Markers::setSALabel(MarkerGroupLook& g, int channel, int id, const std::string& full) {
  // Mode 0 gives each marker its full text. Mode 1 gives it only to the marker on the table's
  // current row, the others show their row number, such as "3" for the row with ID 3. Any other
  // mode leaves the label as it was.
  if (markerLabelMode == 0) {
    g.label = full;
  } else if (markerLabelMode == 1) {
    g.label = tables.isCurrentSAMarker(channel, id) ? full : std::to_string(tables.getSAMarkerRowID(channel, id));
  }
}

// Evaluates one marker of the live trace, channel 0. Time and frequency markers share the table,
// so the kind that does not fit the present mode is hidden first. What remains gets a frequency,
// then a trace point, then its row values, and last its label and place.
void Markers::evalSpectrumMarker(const ChannelMarker& cm) {
  const int id = cm.id;
  const auto pts = saPoints();
  const int type = tables.getSAMarkerType(0, id);
  if (modes_.zeroSpanActive) {
    if (type == MarkerTime) {
      evalTimeMarker(0, id);
    } else {
      hide(mainScope, cm);
    }
    return;
  }
  if (type == MarkerTime) {
    hide(mainScope, cm);
    return;
  }
  // A positive span makes this a band marker, which has its own evaluation. The getter's -1 for no
  // value and -2 for a busy table are not positive, so such markers go on as ordinary ones.
  if (tables.getSAMarkerSpan(0, id) > 0) {
    if (bandMarkers_) bandMarkers_->evalSABandMarker(0, id);
    return;
  }
  int64_t f = -1;
  // A tracking PeakH marker moves to the highest point on each pass and stores that frequency as
  // its new request. If no highest point is found, f stays -1 and the next test catches it.
  if (type == MarkerPeakH && tables.getSAMarkerTrack(0, id)) {
    const int k = findHighestSAPoint();
    if (k >= 0) {
      f = pts[size_t(k)].frequency;
      tables.setSAMarkerReqFrequency(0, id, double(f));
    }
  } else {
    f = tables.getSAMarkerReqFrequency(0, id);
  }
  // Covers a peak search without result as well as the getter's -1 and -2. The row gets the
  // out-of-scale value, while the drawn group is left alone.
  if (f < 0) {
    tables.setSAMarkerValue(0, id, s_.io().outOfScaledB, 1);
    tables.setSAMarkerIValue(0, id, s_.io().outOfScaledB);
    return;
  }
  if (tables.getSAMarkerRowID(0, id) < 0) return;
  // Takes the first point as the lowest frequency and the last as the highest. front() and back()
  // need at least one point, which evalSAMarkers() and evalSAMarkersStep() check before coming
  // here.
  if (f < pts.front().frequency || f > pts.back().frequency) {
    hide(mainScope, cm);
    tables.setSAMarkerValue(0, id, s_.io().outOfScaledB, 1);
    tables.setSAMarkerIValue(0, id, s_.io().outOfScaledB);
    return;
  }
  // fL starts as the requested frequency and is handed to the search; what it holds afterwards is
  // stored as the lock frequency. An index equal to n means that no point was found, so it must be
  // ruled out before pts is indexed.
  int64_t fL = f;
  const int t = findSAMarkerPoint(tables.getSAMarkerBandWidth(0, id), fL, f);
  const int n = static_cast<int>(pts.size());
  if (t == n) {
    hide(mainScope, cm);
    return;
  }
  const ScanPoint& p = pts[size_t(t)];
  // For a tracking marker the result becomes the next request, so it can wander from sweep to
  // sweep. Without tracking the request stays fixed and only LockFrequency follows the trace.
  if (tables.getSAMarkerTrack(0, id)) tables.setSAMarkerReqFrequency(0, id, double(fL));
  tables.setSAMarkerLockFrequency(0, id, double(fL));
  tables.setSAMarkerIValue(0, id, p.level);
  tables.setSAMarkerValue(0, id, p.level, 1);
  tables.setSAMarkerUpdateTime(0, id, double(clock_->nowSeconds()));
  try {
    // Hold changes only the level in the label; the row has already received the live level.
    const double shown = modes_.state.sa.on(SAOption::Hold) ? p.held : p.level;
    const std::string delta = tables.isCurrentSAMarker(0, id) ? refMarkerDeltaText() : "";
    const std::string mu = screen_ ? screen_->state().measureUnit : "dBm";
    const std::string full = markertext::saMarkerLabel(tables.getSAMarkerLabel(0, id), frequencyText(fL), unitText(),
                                                       shown, mu, delta, seps);
    MarkerGroupLook* g = mainScope.group(cm.group);
    // The exception leads to the log entry below. The row values are written before the try block,
    // so they stay up to date even if labelling fails.
    if (!g) throw std::runtime_error("no group");
    setSALabel(*g, 0, id, full);
    g->anchor = anchorOf(t, n);
    place(mainScope, 0, id, t);
  } catch (const std::exception&) {
    log("error marker position", 10);
  }
}

// Serves channel 1 with the max hold trace and channel 2 with the min hold trace. It follows
// evalSpectrumMarker(), but has no tracking or band markers and writes neither IValue nor the
// update time.
void Markers::evalHoldChannel(int channel) {
  const auto pts = saPoints();
  const int n = static_cast<int>(pts.size());
  const auto list = mainScope.markers(channel);  // a copy: the walk changes groups
  for (const ChannelMarker& cm : list) {
    const int id = cm.id;
    if (tables.getSAMarkerType(channel, id) == MarkerTime) {
      hide(mainScope, cm);
      continue;
    }
    const int64_t f = tables.getSAMarkerReqFrequency(channel, id);
    // -2 means the main table is being edited; the marker keeps its values until a later pass.
    if (f == -2) continue;
    if (tables.getSAMarkerRowID(channel, id) < 0) continue;
    if (f < pts.front().frequency || f > pts.back().frequency) {
      hide(mainScope, cm);
      tables.setSAMarkerValue(channel, id, s_.io().outOfScaledB, 1);
      continue;
    }
    int64_t fL = f;
    const int width = tables.getSAMarkerBandWidth(channel, id);
    // Each hold trace has its own search, and the level is then read from the same trace at the
    // point found.
    const int t = channel == 1 ? findSAMarkerPointMaxHold(width, fL, f) : findSAMinHoldMarkerPoint(width, fL, f);
    if (t == n) {
      hide(mainScope, cm);
      continue;
    }
    const double level = channel == 1 ? pts[size_t(t)].maxHold : pts[size_t(t)].minHold;
    tables.setSAMarkerLockFrequency(channel, id, double(fL));
    tables.setSAMarkerValue(channel, id, level, 1);
    try {
      const std::string delta = tables.isCurrentSAMarker(channel, id) ? refMarkerDeltaText() : "";
      const std::string mu = screen_ ? screen_->state().measureUnit : "dBm";
      const std::string full = markertext::saMarkerLabel(tables.getSAMarkerLabel(channel, id), frequencyText(fL),
                                                         unitText(), level, mu, delta, seps);
      MarkerGroupLook* g = mainScope.group(cm.group);
      if (!g) throw std::runtime_error("no group");
      setSALabel(*g, channel, id, full);
      place(mainScope, channel, id, t);
    } catch (const std::exception&) {
      log("error marker position", 10);
    }
  }
}

void Markers::evalSAMaxHoldMarkers() { evalHoldChannel(1); }
void Markers::evalSAMinHoldMarkers() { evalHoldChannel(2); }

// Both the synchronous and the stepwise pass end here, so the averages are computed and listeners
// told once per complete pass, not once per marker.
void Markers::finishSAPass() {
  for (avgcalc* a : groupAvg_)
    if (a) a->avgcalcCompute();
  events.evaluated.emit(MarkersEvaluated{MarkerPass::SA});
}

// The hold traces are evaluated in full on every call; only the live trace can be spread over
// several calls. With stepwise updating and restartStepwise false, a pass under way simply carries
// on from its present marker.
void Markers::evalSAMarkers(bool restartStepwise) {
  if (!saPointsExist()) return;
  if (modes_.zeroSpanActive) {
    evalMaxHoldTimeMarkers();
    evalMinHoldTimeMarkers();
  } else {
    evalSAMaxHoldMarkers();
    evalSAMinHoldMarkers();
  }
  if (s_.sa().fupdateMarkerSASync) {
    for (const ChannelMarker& m : std::vector<ChannelMarker>(mainScope.markers(0))) evalSpectrumMarker(m);
    finishSAPass();
  } else if (restartStepwise) {
    evalSAMarkersStep(true);
  }
  changed();
}

// Evaluates at most one marker per call. With three markers, the restart sets the index to 0 and
// returns 1, the next three calls each do one marker and return 0, and the fifth sets the index to
// -1, finishes the pass and returns 1. Later calls return 1 at once until the next restart.
int Markers::evalSAMarkersStep(bool restart) {
  if (!saPointsExist()) return 0;
  const auto& list = mainScope.markers(0);
  if (s_.sa().fupdateMarkerSASync || list.empty()) return 1;
  if (restart) {
    stepMarkerIndex = 0;
    // The averages start over together with the index, since a pass that was cut short never
    // reached finishSAPass().
    for (avgcalc* a : groupAvg_)
      if (a) a->clearSums();
    return 1;
  }
  if (stepMarkerIndex == -1) return 1;
  if (stepMarkerIndex < static_cast<int>(list.size())) {
    // Copied, because list refers to the scope's own markers and the evaluation changes the scope.
    const ChannelMarker m = list[size_t(stepMarkerIndex)];
    evalSpectrumMarker(m);
    ++stepMarkerIndex;
    changed();
    return 0;
  }
  stepMarkerIndex = -1;
  finishSAPass();
  return 1;
}

// ---------------------------------------------------------------- TSA and VNA

void Markers::evalTSAMarkers() {
  const int n = tsaCount();
  if (n == 0) return;
  const bool held = modes_.state.sa.on(SAOption::Hold);
  // These channels belong to the main scope, so their rows carry DestScope 0, the last key
  // argument in the calls below. Rows of the Smith chart use 1.
  for (int c : {0, 3, 6}) {
    const TraceSlot& slot = formats_.slotOfChannel(tsaSubMode(), c);
    for (const ChannelMarker& cm : std::vector<ChannelMarker>(mainScope.markers(c))) {
      const int id = cm.id;
      const int64_t f = tables.getTSAMarkerReqFrequency(c, id, 0);
      if (f == -2) continue;
      if (tables.getTSAMarkerRowID(c, id, 0) < 0) continue;
      if (f < tsaFrequency(0) || f > tsaFrequency(n - 1)) {
        hide(mainScope, cm);
        tables.setTSAMarkerValue(c, id, 0, s_.io().outOfScaledB);
        continue;
      }
      const int i = findTSAPointIndex(f);
      const int64_t fp = tsaFrequency(i);
      const double v = tsaValue(c, i, false);
      tables.setTSAMarkerLockFrequency(c, id, 0, double(fp));
      tables.setTSAMarkerValue(c, id, 0, v);
      // The unit text depends on the quantity code, so both are written together and only when the
      // code changes. This spares two row edits per marker on most sweeps.
      if (tables.getTSAMarkerIUNIT(c, id, 0) != slot.quantity) {
        tables.setTSAMarkerIUNIT(c, id, 0, slot.quantity);
        tables.setTSAMarkerUnit(c, id, 0, unitTextByCode(slot.quantity));
      }
      if (tables.getTSAMarkerTrace(c, id, 0) != slot.label) tables.setTSAMarkerTrace(c, id, 0, slot.label);
      try {
        std::string ft = frequencyText(fp);
        // With a multiplier of 3, a point at 1 GHz is labelled with 1 GHz and, in brackets, 3 GHz.
        // A multiplier of 1 adds nothing.
        if (const int m = modes_.tx.harmonicMixerMult; m != 1) ft += " (" + frequencyText(fp * m) + ")";
        const double shown = held ? tsaValue(c, i, true) : v;
        const std::string delta = tables.isCurrentTSAMarker(c, id, 0) ? refMarkerDeltaText() : "";
        const std::string full = markertext::tsaMarkerLabel(tables.getTSAMarkerLabel(c, id, 0), ft, unitText(),
                                                            slot.label, shown, unitTextByCode(slot.quantity), delta,
                                                            seps);
        MarkerGroupLook* g = mainScope.group(cm.group);
        if (!g) throw std::runtime_error("no group");
        if (markerLabelMode == 0) {
          g->label = full;
        } else if (markerLabelMode == 1) {
          g->label = tables.isCurrentTSAMarker(c, id, 0) ? full : std::to_string(tables.getTSAMarkerRowID(c, id, 0));
        }
        g->anchor = anchorOf(i, n);
        place(mainScope, c, id, i);
      } catch (const std::exception&) {
        log("error marker position", 10);
      }
    }
  }
  events.evaluated.emit(MarkersEvaluated{MarkerPass::TSA});
  changed();
}

void Markers::evalVNAMarkers() {
  const int n = tsaCount();
  if (!smithChartShowsVNA() || n == 0) return;
  const dformatsccfg& fmt = formats_.currentSmithReadout();
  // Blanked first, so that the readout of an earlier marker does not stay when none is current in
  // this pass.
  if (screen_) screen_->setSmithXAxisLabel(" ");
  const bool held = screen_ && screen_->state().smithHoldShown;
  for (const ChannelMarker& cm : std::vector<ChannelMarker>(extScope.markers(2))) {
    const int id = cm.id;
    const int64_t f = tables.getTSAMarkerReqFrequency(2, id, 1);
    if (f == -2) continue;
    if (tables.getTSAMarkerRowID(2, id, 1) < 0) continue;
    if (f < tsaFrequency(0) || f > tsaFrequency(n - 1)) {
      hide(extScope, cm);
      // Both parts of the reading become 0 here, not the out-of-scale level used for the SA and
      // TSA traces.
      tables.setTSAMarkerValue(2, id, 1, 0);
      tables.setTSAMarker2ndValue(2, id, 1, 0);
      continue;
    }
    const int i = findTSAPointIndex(f);
    // Held or live is decided here for the row values and the readout alike, whereas the other
    // traces use the held value only in the label.
    const std::complex<double> g = tsaGamma(i, held);
    // Without a VNA processor resistance and reactance are both 0.
    const double r = vnaProc_ ? vnaProc_->calcR(g) : 0, x = vnaProc_ ? vnaProc_->calcX(g) : 0;
    const markertext::VNAReadout ro = markertext::vnaReadout(fmt.code, g.real(), g.imag(), r, x, double(f), seps);
    tables.setTSAMarkerLockFrequency(2, id, 1, double(tsaFrequency(i)));
    tables.setTSAMarkerValue(2, id, 1, ro.first);
    tables.setTSAMarker2ndValue(2, id, 1, ro.second);
    if (tables.getTSAMarkerIUNIT(2, id, 1) != fmt.code) tables.setTSAMarkerIUNIT(2, id, 1, fmt.code);
    tables.setTSAMarkerUnit(2, id, 1, ro.unitText);
    if (tables.getTSAMarkerTrace(2, id, 1) != fmt.shortName) tables.setTSAMarkerTrace(2, id, 1, fmt.shortName);
    try {
      const bool current = tables.isCurrentTSAMarker(2, id, 1);
      const std::string delta = current ? refMarkerDeltaText() : "";
      const std::string text = markertext::vnaMarkerText(tables.getTSAMarkerLabel(2, id, 1),
                                                         frequencyText(tsaFrequency(i)), unitText(),
                                                         fmt.shortName, ro.readout, delta);
      // The readout goes to the axis label of the chart, and there is only one, so just the
      // current marker writes it. The other markers are still placed on their points.
      if (current && screen_)
        screen_->setSmithXAxisLabel("MRK:" + std::to_string(tables.getTSAMarkerRowID(2, id, 1)) + " " + text);
      place(extScope, 2, id, i);
    } catch (const std::exception&) {
      log("error marker position", 10);
    }
  }
  changed();
}
