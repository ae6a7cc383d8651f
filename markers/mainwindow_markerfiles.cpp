// The window's part of the marker files, table editors, value logging and
// monitor: assembling them, the readers of the power-on load, the save at
// power-off, the Edit menu's items and the "MKR Monitor" page.
#include <QKeySequence>
#include <QMenu>
#include <QVBoxLayout>

#include "app/instrument.h"
#include "app/mainsettings.h"
#include "app/mainsettings_gen.h"
#include "app/mainwindow.h"
#include "gen/radiotab_ui.h"
#include "markers/bandmarkers.h"
#include "base/avgcalc.h"
#include "base/levellog.h"
#include "display/saexports.h"
#include "display/scopegroup_ui.h"
#include "engine/modecontrol.h"
#include "engine/saevents.h"
#include "markers/markereditors_ui.h"
#include "markers/markerfiles.h"
#include "markers/markerlog.h"
#include "markers/markermonitor.h"
#include "markers/markermonitor_ui.h"
#include "markers/markers.h"
#include "markers/markers_ui.h"
#include "markers/sndmonitor.h"
#include "platform/widgets/namedwidgets.h"

namespace {

void markerLogSink(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

}  // namespace

void TfMIRAVOLT::createMarkerFiles() {
  markerFiles = std::make_unique<MarkerFiles>(*markers, *modes);
  markerFiles->log = markerLogSink;
  // The power-on load: a refused file is logged with its reason, then
  // "Unable to load "; the table stays empty.
  markers->attachReader(markerFiles.get());

  // The instrument's marker log follows the markers; the window gives it its sink and the group averages.
  markerLog->log = markerLogSink;
  markerLog->groups = {irradianceAverage.get(), irradianceInstant.get(), irradiancePeak.get()};

  markerMonitor = std::make_unique<MarkerMonitor>(settings, markers->tables, *modes, devices);
  markerMonitor->tone = &instrument->monitorTone;
  markerMonitorUi = std::make_unique<MarkerMonitorUi>(Panel3, *markerMonitor, knobAccel);
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) {
    side->insertWidget(side->count() - 1, markerMonitorUi->TabSheetMKRMonitor);
  }
  markerMonitor->follow(modes->events);

  // The "Radio" tab under the monitor, its metering items in the View and
  // pop-up menus; a new integration window clears the band meter's holds.
  auto* radioTab = new RadioTabUi(Panel3, instrument->demod, instrument->metering, instrument->receiver);
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) {
    side->insertWidget(side->count() - 1, radioTab->TabSheetDMD);
  }
  radioTab->addMenuItems(View1, PopupMenu1);
  markerFileSubs += instrument->metering.changed.subscribe([this](const MeterWindowChange& c) {
    if (c.restart && bandMarkers) bandMarkers->resetDemodMeter();
  });

  markerEditors = std::make_unique<MarkerEditorsUi>(MarkerEditorsUi::Links{
      this, *markers, *markerFiles, *modes,
      [this](bool sameMarker) { return scopeGroup->restoreZoomAfterMarkerZoom(sameMarker) != 0; },
      [this] { scopeGroup->zoomToSelectedSAMarker(); }, settings.gen().MMSent2SAMarkerDBGrid});
  markerEditors->buildSAMarkerEditor();
  markerEditors->buildTSAMarkerEditor();
  markerEditors->addMarkerMenuItem(markersUi->PMMarker, markersUi->Deletemarker1);
  QMenu* markersMenu = Edit1->addMenu("Markers");
  markersMenu->setObjectName("EditMarkersMenu");
  // The enabling rules switch the item by this name.
  markersMenu->menuAction()->setObjectName("Markers1");
  Editmarkers1 = namedAction(markersMenu, "Editmarkers1", "Edit SA markers");
  Editmarkers1->setShortcut(QKeySequence("Ctrl+M"));
  // The menu bar may be hidden: the window keeps the shortcut itself.
  addAction(Editmarkers1);
  EditTSAmarkers1 = namedAction(markersMenu, "EditTSAmarkers1", "Edit TSA markers");
  connect(Editmarkers1, &QAction::triggered, this, [this] { markerEditors->Editmarkers1Click(); });
  connect(EditTSAmarkers1, &QAction::triggered, this, [this] { markerEditors->EditTSAmarkers1Click(); });

  markerFileSubs += power.poweredOff.subscribe([this](const PowerOffInfo& off) {
    if (markerMonitor->tone) markerMonitor->tone->stop();
    markerEditors->closeEditors();
    const std::string& sa = markers->tables.markerFileSAActive.empty() ? off.saMarkerFile
                                                                        : markers->tables.markerFileSAActive;
    markerFiles->saveOnPowerOff(sa, settings.markerTSAFile);
  });
}

