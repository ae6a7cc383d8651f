// The window's part of the marker files, table editors, value logging and
// monitor: assembling them, the readers of the power-on load, the save at
// power-off, the Edit menu's items and the "MKR Monitor" page.
#include <QKeySequence>
#include <QMenu>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "base/avgcalc.h"
#include "base/levellog.h"
#include "display/saexports.h"
#include "display/scopegroup_ui.h"
#include "engine/modecontrol.h"
#include "engine/saevents.h"
#include "gen/sndmonitor.h"
#include "markers/markereditors_ui.h"
#include "markers/markerfiles.h"
#include "markers/markerlog.h"
#include "markers/markermonitor.h"
#include "markers/markermonitor_ui.h"
#include "markers/markers.h"
#include "markers/markers_ui.h"
#include "platform/widgets/namedwidgets.h"

namespace {

void markerLogSink(const std::string& text, const std::string& detail, int level) {
  mainLevelLog().traceLog(text, detail, level);
}

}  // namespace

void TfMIRAVOLT::createMarkerFiles() {
  markerFiles = std::make_unique<MarkerFiles>(*markers, *modes);
  markerFiles->log = markerLogSink;
  // The power-on load: a refused file is logged with its reason; the marker
  // core logs "Unable to load " and keeps the table empty.
  auto reader = [this](bool tsa) {
    return [this, tsa](RecordTable&, const std::string& path) {
      std::string error;
      if (tsa ? markerFiles->loadTSAMarkers(path, error) : markerFiles->loadSAMarkers(path, error)) return true;
      markerLogSink("Marker file refused: ", error, 0);
      return false;
    };
  };
  markers->hooks.loadSAMarkers = reader(false);
  markers->hooks.loadTSAMarkers = reader(true);

  markerLog = std::make_unique<MarkerLog>(*this, markers->tables, *modes);
  markerLog->log = markerLogSink;
  markerLog->groups = {irradianceAverage.get(), irradianceInstant.get(), irradiancePeak.get()};
  markers->hooks.logSAMarkerValues = [this] { markerLog->logSAMarkerValues(); };
  markers->hooks.logSAMarkersCompGroup = [this] { markerLog->logSAMarkersCompGroup(); };
  markers->hooks.logTSAMarkerValues = [this] { markerLog->logTSAMarkerValues(); };

  markerMonitor = std::make_unique<MarkerMonitor>(*this, markers->tables, *modes, rxDevice);
  markerMonitor->autoExportTick = [this] {
    if (saExports) saExports->autoExportTick();
  };
  markerMonitorUi = std::make_unique<MarkerMonitorUi>(Panel3, *markerMonitor, knobAccel);
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) {
    side->insertWidget(side->count() - 1, markerMonitorUi->TabSheetMKRMonitor);
  }
  markerFileSubs += modes->events.sweepFinished.subscribe([this](const SweepResult& r) {
    if (!r.scopeUpdated) return;
    markerMonitor->measuredSARefreshMs = r.sweepIntervalMs;
    markerMonitor->updateMarkerMonitor();
  });
  markerFileSubs += modes->events.modeRun.subscribe([this](const ModeRunChange& c) {
    if (!c.running && markerMonitor->tone) markerMonitor->tone->stop();
  });

  markerEditors = std::make_unique<MarkerEditorsUi>(MarkerEditorsUi::Links{
      this, *markers, *markerFiles, *modes,
      [this](bool sameMarker) { return scopeGroup->restoreZoomAfterMarkerZoom(sameMarker) != 0; },
      [this] { scopeGroup->zoomToSelectedSAMarker(); }, MMSent2SAMarkerDBGrid});
  markerEditors->buildSAMarkerEditor();
  markerEditors->buildTSAMarkerEditor();
  markerEditors->addMarkerMenuItem(markersUi->PMMarker, markersUi->Deletemarker1);
  QMenu* markersMenu = Edit1->addMenu("Markers");
  markersMenu->setObjectName("EditMarkersMenu");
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
    markerFiles->saveOnPowerOff(sa, markerTSAFile);
  });
}

