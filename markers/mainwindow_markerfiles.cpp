// The window's part of the marker files: the readers of the power-on load,
// the save at power-off.
#include "app/mainwindow.h"
#include "base/levellog.h"
#include "markers/markerfiles.h"
#include "markers/markers.h"

void TfMIRAVOLT::createMarkerFiles() {
  markerFiles = std::make_unique<MarkerFiles>(*markers, *modes);
  markerFiles->log = [](const std::string& text, const std::string& detail, int level) {
    mainLevelLog().traceLog(text, detail, level);
  };
  // The power-on load: a refused file is logged with its reason; the marker
  // core logs "Unable to load " and keeps the table empty.
  markers->hooks.loadSAMarkers = [this](RecordTable&, const std::string& path) {
    std::string error;
    if (markerFiles->loadSAMarkers(path, error)) return true;
    mainLevelLog().traceLog("Marker file refused", error, 0);
    return false;
  };
  markers->hooks.loadTSAMarkers = [this](RecordTable&, const std::string& path) {
    std::string error;
    if (markerFiles->loadTSAMarkers(path, error)) return true;
    mainLevelLog().traceLog("Marker file refused", error, 0);
    return false;
  };
  markerFileSubs += power.poweredOff.subscribe([this](const PowerOffInfo& off) {
    const std::string& sa = markers->tables.markerFileSAActive.empty() ? off.saMarkerFile
                                                                        : markers->tables.markerFileSAActive;
    markerFiles->saveOnPowerOff(sa, markerTSAFile);
  });
}
