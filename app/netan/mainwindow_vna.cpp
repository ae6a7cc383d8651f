// The vector analyser's pages in the window: the calibration tab, the
// meters, the "Calibration Data" menus, wired to the network calibration.
#include <QMenu>
#include <QVBoxLayout>

#include "app/netan/mainwindow_netan.h"

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "devices/deviceadapt.h"
#include "display/caldata.h"
#include "app/display/mainwindow_caldata.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/netan/calkiteditor_ui.h"
#include "app/netan/mainwindow_smith.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "dsp/vnaproc.h"
#include "netan/calkit.h"
#include "netan/netcalibration.h"
#include "gui/netan/smithchart_ui.h"
#include "netan/tsasweep.h"
#include "gui/netan/vnacal_ui.h"
#include "gui/netan/tsacal_ui.h"
#include "netan/vnaelab.h"

NetAnParts::NetAnParts() = default;
NetAnParts::~NetAnParts() = default;

void NetAnParts::createVNAPanels(TfMIRAVOLT& w) {
  NetCalibration& cal = *w.netCalibration;
  cal.vnaSettings = &w.settings;
  cal.vnaModes = w.modes;
  cal.vnaFormats = w.displayFormats;

  vnaCalUi = std::make_unique<VNACalUi>(
      w.Panel3, VNACalUi::Links{cal,
                                [&w] { return w.modes->tx.tsaSubMode(); },
                                [&w] { return w.modes->isTSARunning(); },
                                [this] { return calDataDialogs->loadVNACalDataDialog(); },
                                [this] { return calDataDialogs->saveVNACalDataDialog(); },
                                [this] { return calDataDialogs->loadSNACalDataDialog(); },
                                [this] { return calDataDialogs->saveSNACalDataDialog(); },
                                [this] { calKitEditorUi->showEditor(); },
                                [&w] { w.scopeAxes->updateScopeTitle(); }});
  cal.vnaCalView = vnaCalUi.get();
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout())) {
    side->insertWidget(side->count() - 1, vnaCalUi->TabSheetVNACalibration);
    side->insertWidget(side->count() - 1, vnaCalUi->TabSheetVNAMeters);
  }
  vnaCalUi->buildMenus(w.File1, w.PopupMenu1);
  // The file menu's copy sits above Exit.
  if (vnaCalUi->CalData1) w.File1->insertAction(w.Exit1, vnaCalUi->CalData1->menuAction());
  if (cal.calKit) {
    vnaCalUi->follow(*cal.calKit);
  }
  cal.refreshVNACalButtons();

  // The instrument's elaborator, which the sweep driver's VNA tick measures
  // through, shows its meters on the page.
  vnaElab = &w.instrument->vnaElab;
  vnaElab->attachMeters(*vnaCalUi);
  // A single receiver collects each standard only on its own row; the box's
  // RF switch or a second receiver measures both directions of each point.
  w.powerSubs += w.power.boxPortChecked.subscribe([this, &w](const BoxPortChecked& c) {
    const bool both = (vnaElab && vnaElab->isVNASWByVELTA()) || ::isVNADualRXActive(w.settings, c.tsaSubMode) ||
                      ::isVNADualRXSyncedActive(w.settings, c.tsaSubMode);
    if (w.netCalibration) w.netCalibration->vnaProc->setSinglePath(!both);
  });
}
