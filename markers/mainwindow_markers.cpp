// The window's part of the markers: assembling the marker core and its
// panel, and the specified handler names as one-line calls.
#include <QVBoxLayout>

#include "app/mainsettings_io.h"
#include "app/mainwindow.h"
#include "app/mainsettings.h"
#include "devices/housekeeping.h"
#include "display/mainwindow_scopeaxes.h"
#include "markers/bandmarkers.h"
#include "markers/markerbar_ui.h"
#include "display/sapanel_ui.h"
#include "display/scopeinput_ui.h"
#include "display/scopegroup_ui.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "markers/markermonitor.h"
#include "markers/markers.h"
#include "markers/markers_ui.h"
#include "engine/displayformats.h"
#include "platform/widgets/scope.h"

void TfMIRAVOLT::createMarkers() {
  // The instrument built the markers on the sweeps and power; the window
  // adds the group averages, the unit, the log and the panel.
  markers->attachGroupAverages(irradianceAverage.get(), irradianceInstant.get(), irradiancePeak.get());
  markers->attachUnit(&scopeAxes->markerUnitDivisor, &scopeAxes->markerUnitText);
  markers->attachLog([](const std::string& text, const std::string& detail, int level) {
    mainLevelLog().traceLog(text, detail, level);
  });
  markersUi = std::make_unique<MarkersUi>(
      this, *SLScope1, *markers, scopeGroup->SBHold, [this] { return scopeAxes->currentMeasureUnitText(); },
      [this] { return scopeAxes->getXAxisDivisionValue(); });
  SLScope1->onMarkerGroupClick = [this](int group, int marker) { markersUi->SLScope1MarkerGroupsClick(group, marker); };
}

void TfMIRAVOLT::createMarkerBar() {
  MarkerBarUi::Links links;
  links.unitChanged = [this](int index) {
    settings.io().markersUnit = index;
    scopeAxes->applyMarkersUnit();
  };
  links.holdChanged = [this](int channel) {
    if (channel < SLScope1->channelCount()) SLScope1->clearChannel(channel);
    scopeAxes->updateScopeTitle();
    modes->proc.SAProcPushParams();
    markers->evalSAMarkers(true);
  };
  links.setFrequencyAndSpan = [this](int64_t span, int64_t centre) { return saPanel->setSAFrequencyAndSpan(span, centre); };
  links.toggleMarkerZoom = [this] { scopeGroup->toggleMarkerZoom(); };
  links.measureUnit = [this] { return scopeAxes->currentMeasureUnitText(); };
  links.peakLabelShown = [this] {
    if (housekeeping) housekeeping->peakThresholdLabelDeadline = housekeeping->mainTempo.deadlineMs(10'000);
  };
  markerBar = std::make_unique<MarkerBarUi>(Panel3, *markers, std::move(links), Computation1, View1, PopupMenu1,
                                            markersUi->PMMarker);
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) side->addWidget(markerBar->GBMarkers);
  markersUi->bar = markerBar.get();
  markersUi->hideCursors = [this](int id) {
    if (bandMarkers) bandMarkers->hideMarkerCursors(0, id);
  };
  if (scopeInput) {
    scopeInput->SBPeakFinder = markerBar->SBPeakFinder;
    scopeInput->SBPeakFinderH = markerBar->SBPeakFinderH;
  }
  SLScope1->onMarkerGroupHover = [this](int group) { markersUi->markerHover(group); };
  // Every connection starts from the device kind's default threshold (the markers reset it first).
  markerSubs += power.powerOnSettled.subscribe([this](const PowerOnSettled&) { markerBar->updatePeakTHLabel(); });
}

