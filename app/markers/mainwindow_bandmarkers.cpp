// The window's part of the band markers: assembling them with the marker
// core, the scope and the sweep, and their menu items.
#include <QAction>
#include <QMenu>

#include "app/instrument.h"
#include "app/markers/mainwindow_bandmarkers.h"

#include "app/mainwindow.h"
#include "gui/display/scopegroup_ui.h"
#include "engine/modecontrol.h"
#include "engine/saevents.h"
#include "engine/sastep.h"
#include "markers/bandmarkers.h"
#include "gui/markers/bandmarkers_ui.h"
#include "markers/drawnbandgroups.h"
#include "markers/fieldcorrections.h"
#include "markers/fieldtables.h"
#include "markers/markers.h"
#include "gui/widgets/speedbutton.h"

// Builds the band markers and ties them to the window. The core receives plain pointers to its
// groups, screen and peers, which this struct owns, and fetches sweep data through a callback.
// Last, it is attached to the marker core and follows the marker and mode events.
BandMarkerParts::BandMarkerParts() = default;
BandMarkerParts::~BandMarkerParts() = default;

void BandMarkerParts::createBandMarkers(TfMIRAVOLT& w) {
  Markers& markers = *w.markers;
  // Dereferences fieldTables, so createFieldStrengthTables has to run first.
  bandMarkers = std::make_unique<BandMarkers>(w.settings, markers.tables, *fieldTables);
  bandMarkersUi = std::make_unique<BandMarkersUi>(*w.SLScope1, w, w.settings);
  bandGroups = std::make_unique<DrawnBandGroups>(markers.mainScope);
  bandPeers = std::make_unique<ReceiverBandPeers>(w.instrument->receiver, &w.instrument->metering);
  BandMarkers& b = *bandMarkers;
  b.groups = bandGroups.get();
  // Neither screen nor peers is final: createNFAnalyser later wraps both and points the core at
  // the wrappers.
  b.screen = bandMarkersUi.get();
  b.peers = bandPeers.get();
  b.attachGroupAverages(w.irradianceAverage.get(), w.irradianceInstant.get(), w.irradiancePeak.get());
  // The window is captured by reference and read at each call, so a device or option changed later
  // shows up in the next BandSweep.
  b.sweepSource = [&w] {
    BandSweep s;
    s.points = w.modes->saPoints;
    s.haveRXDevice = w.rxDevice != nullptr;
    s.enbw = w.saStep->getWindowENBW();
    s.holdDown = w.modes->state.sa.on(SAOption::Hold);
    s.maxHoldDown = w.modes->state.sa.on(SAOption::MaxHold);
    return s;
  };
  b.texts = &markers;
  b.modes = w.modes;
  b.measurementLinesShown = true;  // the readouts of the current band marker show from the start

  markers.attachBandMarkers(bandMarkers.get());
  bandMarkers->follow(markers.events, w.modes->events);

  Loadmwm2CorrectionTable1 = w.View1->addAction("Load Correction Table");
  Loadmwm2CorrectionTable1->setObjectName("Loadmwm2CorrectionTable1");
  QObject::connect(Loadmwm2CorrectionTable1, &QAction::triggered, &w, [this] { fieldTables->loaduWm2corr(); });
}
