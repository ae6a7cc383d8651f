// The window's part of the marker files, table editors, value logging and
// monitor: assembling them, the readers of the power-on load, the save at
// power-off, the Edit menu's items and the "MKR Monitor" page.
#include <QKeySequence>
#include <QMenu>
#include <QVBoxLayout>

#include "app/instrument.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "app/mainwindow.h"
#include "app/markers/mainwindow_bandmarkers.h"
#include "app/markers/mainwindow_markers.h"
#include "gui/gen/radiotab_ui.h"
#include "markers/bandcalc.h"
#include "markers/bandmarkers.h"
#include "base/avgcalc.h"
#include "base/levellog.h"
#include "display/saexports.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/sidepanel_ui.h"
#include "engine/modecontrol.h"
#include "engine/saevents.h"
#include "gui/markers/markereditors_ui.h"
#include "markers/markerfiles.h"
#include "markers/markerlog.h"
#include "markers/markermonitor.h"
#include "gui/markers/markermonitor_ui.h"
#include "markers/markers.h"
#include "gui/markers/markers_ui.h"
#include "markers/sndmonitor.h"
#include "gui/widgets/namedwidgets.h"

namespace {

void markerLogSink(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

}  // namespace

void MarkerParts::createMarkerFiles(TfMIRAVOLT& w) {
  Markers& markers = *w.markers;
  ModeControl& modes = *w.modes;
  Instrument& instrument = *w.instrument;
  markerFiles = std::make_unique<MarkerFiles>(markers, modes);
  markerFiles->log = markerLogSink;
  // The power-on load: a refused file is logged with its reason, then
  // "Unable to load "; the table stays empty.
  markers.attachReader(markerFiles.get());

  // The instrument's marker log follows the markers; the window gives it its sink and the group averages.
  w.markerLog->log = markerLogSink;
  w.markerLog->groups = {w.irradianceAverage.get(), w.irradianceInstant.get(), w.irradiancePeak.get()};

  markerMonitor = std::make_unique<MarkerMonitor>(w.settings, markers.tables, modes, w.devices);
  markerMonitor->tone = &instrument.monitorTone;
  markerMonitorUi = std::make_unique<MarkerMonitorUi>(w.Panel3, *markerMonitor, w.knobAccel);
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout())) {
    side->insertWidget(side->count() - 1, markerMonitorUi->TabSheetMKRMonitor);
  }
  markerMonitor->follow(modes.events);

  // The "Radio" tab under the monitor, its metering items in the View and
  // pop-up menus; a new integration window clears the band meter's holds.
  auto* radioTab = new RadioTabUi(w.Panel3, instrument.demod, instrument.metering, instrument.receiver);
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout())) {
    side->insertWidget(side->count() - 1, radioTab->TabSheetDMD);
  }
  radioTab->addMenuItems(w.View1, w.PopupMenu1);
  // A radio marker just posted brings the radio's page forward.
  markerFileSubs += markers.events.pageWanted.subscribe([&w, radioTab](const MarkerPageWanted& p) {
    if (p.calcMode != kCalcDemod) return;
    w.sidePanel->bringForward(radioTab->TabSheetDMD);
  });
  markerFileSubs += instrument.metering.changed.subscribe([&w](const MeterWindowChange& c) {
    if (c.restart && w.bandParts->bandMarkers) w.bandParts->bandMarkers->resetDemodMeter();
  });

  markerEditors = std::make_unique<MarkerEditorsUi>(MarkerEditorsUi::Links{
      &w, markers, *markerFiles, modes,
      [&w](bool sameMarker) { return w.scopeGroup->restoreZoomAfterMarkerZoom(sameMarker) != 0; },
      [&w] { w.scopeGroup->zoomToSelectedSAMarker(); }, w.settings.gen().MMSent2SAMarkerDBGrid});
  markerEditors->buildSAMarkerEditor();
  markerEditors->buildTSAMarkerEditor();
  markerEditors->addMarkerMenuItem(markersUi->PMMarker, markersUi->Deletemarker1);
  QMenu* markersMenu = w.Edit1->addMenu("Markers");
  markersMenu->setObjectName("EditMarkersMenu");
  // The enabling rules switch the item by this name.
  markersMenu->menuAction()->setObjectName("Markers1");
  Editmarkers1 = namedAction(markersMenu, "Editmarkers1", "Edit SA markers");
  Editmarkers1->setShortcut(QKeySequence("Ctrl+M"));
  // The menu bar may be hidden: the window keeps the shortcut itself.
  w.addAction(Editmarkers1);
  EditTSAmarkers1 = namedAction(markersMenu, "EditTSAmarkers1", "Edit TSA markers");
  QObject::connect(Editmarkers1, &QAction::triggered, &w, [this] { markerEditors->Editmarkers1Click(); });
  QObject::connect(EditTSAmarkers1, &QAction::triggered, &w, [this] { markerEditors->EditTSAmarkers1Click(); });

  markerFileSubs += w.power.poweredOff.subscribe([this, &w](const PowerOffInfo& off) {
    if (markerMonitor->tone) markerMonitor->tone->stop();
    markerEditors->closeEditors();
    const std::string& sa = w.markers->tables.markerFileSAActive.empty() ? off.saMarkerFile
                                                                          : w.markers->tables.markerFileSAActive;
    markerFiles->saveOnPowerOff(sa, w.settings.markerTSAFile);
  });
}
