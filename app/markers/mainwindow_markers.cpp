// The window's part of the markers: assembling the marker core and its
// panel, and the specified handler names as one-line calls.
#include <QVBoxLayout>

#include "app/markers/mainwindow_markers.h"

#include "settings/mainsettings_io.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/display/mainwindow_scopeinput.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/markers/mainwindow_bandmarkers.h"
#include "settings/mainsettings.h"
#include "engine/housekeeping.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "markers/bandmarkers.h"
#include "gui/markers/markerbar_ui.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scopeinput_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "gui/markers/markereditors_ui.h"
#include "markers/markerfiles.h"
#include "markers/markermonitor.h"
#include "gui/markers/markermonitor_ui.h"
#include "markers/markers.h"
#include "gui/markers/markers_ui.h"
#include "engine/displayformats.h"
#include "gui/widgets/scope.h"

// Joins the marker core to the window in two steps. The first attaches averages, unit and log to
// the core and builds the marker panel; the second builds the marker bar on top of that panel, so
// it must come later. Clicks and choices travel back through callbacks that look up the window's
// parts when they run.
MarkerParts::MarkerParts() = default;
MarkerParts::~MarkerParts() = default;

void MarkerParts::createMarkers(TfMIRAVOLT& w) {
  // The instrument built the markers on the sweeps and power; the window
  // adds the group averages, the unit, the log and the panel.
  Markers& markers = *w.markers;
  ScopeAxes& axes = *w.scopeAxes;
  markers.attachGroupAverages(w.irradianceAverage.get(), w.irradianceInstant.get(), w.irradiancePeak.get());
  // Passes addresses instead of values, so the axes object must stay in place for as long as the
  // markers use them.
  markers.attachUnit(&axes.markerUnitDivisor, &axes.markerUnitText);
  markers.attachLog([](const std::string& text, const std::string& detail, int level) {
    mainLevelLog().traceLog(text, detail, level);
  });
  markersUi = std::make_unique<MarkersUi>(
      &w, *w.SLScope1, markers, w.scopeGroup->SBHold, [&w] { return w.scopeAxes->currentMeasureUnitText(); },
      [&w] { return w.scopeAxes->getXAxisDivisionValue(); });
  // The handler captures this, so the parts must stay at the same address while the scope can
  // report clicks.
  w.SLScope1->onMarkerGroupClick = [this](int group, int marker) { markersUi->SLScope1MarkerGroupsClick(group, marker); };
}

void MarkerParts::createMarkerBar(TfMIRAVOLT& w) {
  MarkerBarUi::Links links;
  links.unitChanged = [&w](int index) {
    // The setting is stored first because applyMarkersUnit is given no index.
    w.settings.io().markersUnit = index;
    w.scopeAxes->applyMarkersUnit();
  };
  links.holdChanged = [&w](int channel) {
    // Only the clearing depends on the range: with 4 channels, 0 to 3 are cleared and 4 is not,
    // yet the title, the parameters and the markers are still refreshed.
    if (channel < w.SLScope1->channelCount()) w.SLScope1->clearChannel(channel);
    w.scopeAxes->updateScopeTitle();
    w.modes->proc.SAProcPushParams();
    w.markers->evalSAMarkers(true);
  };
  links.setFrequencyAndSpan = [&w](int64_t span, int64_t centre) { return w.panelParts->saPanel->setSAFrequencyAndSpan(span, centre); };
  links.toggleMarkerZoom = [&w] { w.scopeGroup->toggleMarkerZoom(); };
  links.measureUnit = [&w] { return w.scopeAxes->currentMeasureUnitText(); };
  links.peakLabelShown = [&w] {
    // Moves the label's deadline to 10000 ms, or ten seconds, ahead; without housekeeping there is
    // no deadline to set.
    if (w.adaptParts->housekeeping) w.adaptParts->housekeeping->peakThresholdLabelDeadline = w.adaptParts->housekeeping->mainTempo.deadlineMs(10'000);
  };
  // The links are moved into the bar, so every callback has to be set above this point. PMMarker
  // comes from markersUi, which createMarkers made.
  markerBar = std::make_unique<MarkerBarUi>(w.Panel3, *w.markers, std::move(links), w.Computation1, w.View1,
                                            w.PopupMenu1, markersUi->PMMarker);
  // The cast gives null if the panel has another kind of layout, and the bar is then not added to
  // it.
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout())) side->addWidget(markerBar->GBMarkers);
  markersUi->bar = markerBar.get();
  markersUi->hideCursors = [&w](int id) {
    // Tested on each call, so this callback may be installed before the band markers exist.
    if (w.bandParts->bandMarkers) w.bandParts->bandMarkers->hideMarkerCursors(0, id);
  };
  // The peak finder buttons are handed over only if the scope input is already there; nothing here
  // repeats this later.
  if (w.scopeInputParts->scopeInput) {
    w.scopeInputParts->scopeInput->SBPeakFinder = markerBar->SBPeakFinder;
    w.scopeInputParts->scopeInput->SBPeakFinderH = markerBar->SBPeakFinderH;
  }
  w.SLScope1->onMarkerGroupHover = [this](int group) { markersUi->markerHover(group); };
  // Every connection starts from the device kind's default threshold (the markers reset it first).
  markerSubs += w.power.powerOnSettled.subscribe([this](const PowerOnSettled&) { markerBar->updatePeakTHLabel(); });
}
