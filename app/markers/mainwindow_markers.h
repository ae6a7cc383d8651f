#pragma once
// The window's marker parts: the marker panel and bar, the marker files,
// table editors and monitor, and the subscriptions that wire them. The
// marker core, its log and the display-format catalogues are the
// instrument's; these are the window's pieces around them.
#include <memory>

#include "base/events.h"

class MarkersUi;
class MarkerBarUi;
class MarkerFiles;
class MarkerMonitor;
class MarkerMonitorUi;
class MarkerEditorsUi;
class QAction;
class TfMIRAVOLT;

struct MarkerParts {
  MarkerParts();
  ~MarkerParts();

  // ---- Markers (app/markers/mainwindow_markers.cpp) ----
  // Built by FormCreate after the scope: the display-format catalogues, the
  // marker core (following the SA's events) and its panel.
  void createMarkers(TfMIRAVOLT& w);
  // The marker bar in the side panel, its menus and the marker hints.
  void createMarkerBar(TfMIRAVOLT& w);
  std::unique_ptr<MarkersUi> markersUi;
  std::unique_ptr<MarkerBarUi> markerBar;
  Subscriptions markerSubs;

  // ---- Marker files, table editors, logging and monitor (app/markers/mainwindow_markerfiles.cpp) ----
  void createMarkerFiles(TfMIRAVOLT& w);
  std::unique_ptr<MarkerFiles> markerFiles;
  std::unique_ptr<MarkerMonitor> markerMonitor;
  std::unique_ptr<MarkerMonitorUi> markerMonitorUi;
  std::unique_ptr<MarkerEditorsUi> markerEditors;
  QAction* Editmarkers1 = nullptr;
  QAction* EditTSAmarkers1 = nullptr;
  Subscriptions markerFileSubs;
};
