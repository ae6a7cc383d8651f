#pragma once
// The window's band-marker parts: the antenna, cable and power-density
// tables the band markers measure with, and the band markers themselves
// with the scope's cursors, lines and labels, the drawn groups and the
// menu item.
#include <memory>

#include "base/events.h"

class BandMarkerGroups;
class BandMarkerPeers;
class BandMarkers;
class BandMarkersUi;
class FieldStrengthCorrections;
class FieldStrengthTables;
class QAction;
class TfMIRAVOLT;

struct BandMarkerParts {
  BandMarkerParts();
  ~BandMarkerParts();

  // Antenna, cable and power-density tables of the band markers
  // (app/markers/mainwindow_fieldtables.cpp); loaded at every power-on.
  void createFieldStrengthTables(TfMIRAVOLT& w);
  std::unique_ptr<FieldStrengthTables> fieldTables;
  std::unique_ptr<FieldStrengthCorrections> fieldCorrections;
  Subscriptions fieldTableSubs;
  // The band markers (app/markers/mainwindow_bandmarkers.cpp): their core, the
  // scope's cursors, lines and labels, the drawn groups, the menu items.
  void createBandMarkers(TfMIRAVOLT& w);
  std::unique_ptr<BandMarkers> bandMarkers;
  std::unique_ptr<BandMarkersUi> bandMarkersUi;
  std::unique_ptr<BandMarkerGroups> bandGroups;
  std::unique_ptr<BandMarkerPeers> bandPeers;
  Subscriptions bandSubs;
  QAction* Loadmwm2CorrectionTable1 = nullptr;
};
