// The window's part of the band markers: assembling them with the marker
// core, the scope and the sweep, and their menu items.
#include <QAction>
#include <QMenu>

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "display/scopegroup_ui.h"
#include "engine/modecontrol.h"
#include "engine/saevents.h"
#include "engine/sastep.h"
#include "markers/bandmarkers.h"
#include "markers/bandmarkers_ui.h"
#include "markers/drawnbandgroups.h"
#include "markers/fieldtables.h"
#include "markers/markers.h"
#include "platform/widgets/speedbutton.h"

// Needs markers, fieldTables, modes and instrument to exist already, since they are dereferenced
// here.
void TfMIRAVOLT::createBandMarkers() {
  bandMarkers = std::make_unique<BandMarkers>(settings, markers->tables, *fieldTables);
  bandMarkersUi = std::make_unique<BandMarkersUi>(*SLScope1, *this, settings);
  bandGroups = std::make_unique<DrawnBandGroups>(markers->mainScope);
  bandPeers = std::make_unique<ReceiverBandPeers>(instrument->receiver, &instrument->metering);
  BandMarkers& b = *bandMarkers;
  // These are plain pointers; the window keeps ownership through its unique_ptr members, so the
  // helpers must live as long as bandMarkers uses them.
  b.groups = bandGroups.get();
  b.screen = bandMarkersUi.get();
  b.peers = bandPeers.get();
  b.attachGroupAverages(irradianceAverage.get(), irradianceInstant.get(), irradiancePeak.get());
  // Runs anew at each call, so the receiver's presence, the window's ENBW and the hold options are
  // those of that moment, not of start-up.
  b.sweepSource = [this] {
    BandSweep s;
    s.points = modes->saPoints;
    s.haveRXDevice = rxDevice != nullptr;
    s.enbw = saStep->getWindowENBW();
    s.holdDown = modes->state.sa.on(SAOption::Hold);
    s.maxHoldDown = modes->state.sa.on(SAOption::MaxHold);
    return s;
  };
  b.texts = markers;
  b.modes = modes;
  b.measurementLinesShown = true;  // the readouts of the current band marker show from the start

  // Attached and subscribed only after the links above are set, so that no event reaches a
  // half-assembled evaluation.
  markers->attachBandMarkers(bandMarkers.get());
  bandMarkers->follow(markers->events, modes->events);

  Loadmwm2CorrectionTable1 = View1->addAction("Load Correction Table");
  Loadmwm2CorrectionTable1->setObjectName("Loadmwm2CorrectionTable1");
  // The result is dropped: a refused file shows in the log, while a missing one just leaves the
  // curve empty.
  connect(Loadmwm2CorrectionTable1, &QAction::triggered, this, [this] { fieldTables->loaduWm2corr(); });
}

