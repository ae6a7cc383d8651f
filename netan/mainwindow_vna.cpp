// The vector analyser's pages in the window: the calibration tab, the
// meters, the "Calibration Data" menus, wired to the network calibration.
#include <QMenu>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "display/mainwindow_caldata.h"
#include "display/mainwindow_scopeaxes.h"
#include "netan/calkiteditor_ui.h"
#include "netan/mainwindow_smith.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "dsp/vnaproc.h"
#include "netan/calkit.h"
#include "netan/netcalibration.h"
#include "netan/smithchart_ui.h"
#include "netan/tsasweep.h"
#include "netan/vnacal_ui.h"
#include "netan/vnaelab.h"

void TfMIRAVOLT::createVNAPanels() {
  NetCalibration& cal = *netCalibration;
  cal.vnaSettings = &settings;
  cal.vnaModes = modes;
  cal.vnaFormats = displayFormats;

  vnaCalUi = std::make_unique<VNACalUi>(
      Panel3, VNACalUi::Links{cal,
                              [this] { return modes->tx.tsaSubMode(); },
                              [this] { return modes->isTSARunning(); },
                              [this] { return calDataDialogs->loadVNACalDataDialog(); },
                              [this] { return calDataDialogs->saveVNACalDataDialog(); },
                              [this] { return calDataDialogs->loadSNACalDataDialog(); },
                              [this] { return calDataDialogs->saveSNACalDataDialog(); },
                              [this] { calKitEditorUi->showEditor(); },
                              [this] { scopeAxes->updateScopeTitle(); }});
  cal.vnaCalView = vnaCalUi.get();
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) {
    side->insertWidget(side->count() - 1, vnaCalUi->TabSheetVNACalibration);
    side->insertWidget(side->count() - 1, vnaCalUi->TabSheetVNAMeters);
  }
  vnaCalUi->buildMenus(File1, PopupMenu1);
  // The file menu's copy sits above Exit.
  if (vnaCalUi->CalData1) File1->insertAction(Exit1, vnaCalUi->CalData1->menuAction());
  if (cal.calKit) {
    vnaCalUi->follow(*cal.calKit);
  }
  cal.refreshVNACalButtons();

  // The sweep driver's VNA tick measures through this elaborator.
  vnaElab = std::make_unique<VNAElaborator>(settings, *modes, modes->tsaElab, *displayFormats, *cal.vnaProc, devices);
  vnaElab->attachMeters(*vnaCalUi);
  vnaElab->box = &power.box;
  // A single receiver collects each standard only on its own row; the box's
  // RF switch or a second receiver measures both directions of each point.
  powerSubs += power.boxPortChecked.subscribe([this](const BoxPortChecked& c) {
    const bool both = (vnaElab && vnaElab->isVNASWByVELTA()) || ::isVNADualRXActive(settings, c.tsaSubMode) ||
                      ::isVNADualRXSyncedActive(settings, c.tsaSubMode);
    if (netCalibration) netCalibration->vnaProc->setSinglePath(!both);
  });
  if (smithWindow->smithChart) vnaElab->smithGeometry = &smithWindow->smithChart->geometry;
  if (tsaSweep) tsaSweep->attachVNA(*vnaElab);
}
