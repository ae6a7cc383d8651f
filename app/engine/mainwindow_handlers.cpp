// Small handlers of the window next to the modes: the GPS port's events, the
// power/local label, the tool windows of the menus and the scope's return
// from the log memo.
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>

#include "app/mainwindow.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/devices/mainwindow_menus.h"
#include "engine/modecontrol.h"
#include "app/netan/mainwindow_smith.h"
#include "devices/gpsport.h"
#include "engine/housekeeping.h"
#include "gui/display/valuepanels_ui.h"
#include "gui/display/labelclick_ui.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"
#include "gui/forms/tfextpanel.h"
#include "gui/forms/tfextmod.h"
#include "gui/forms/tfgpspanel.h"
#include "gui/forms/tfmorsekp.h"
#include "gui/forms/tfharmoniccalc.h"

void TfMIRAVOLT::createSmallHandlers() {
  // The GPS panel, while it shows, takes each reading of the instrument's receiver.
  gpsPort->mockGPS = mockGPSPosition;
  auxSubs += gpsPort->read.subscribe([](const GpsReading& r) {
    if (FGPSpanel && FGPSpanel->isVisible()) FGPSpanel->showReading(r);
  });
  // Power-off closes the keying panel (its tone stops) and the GPS panel.
  auxSubs += power.poweredOff.subscribe([](const PowerOffInfo&) {
    if (FMorseKP && FMorseKP->isVisible()) FMorseKP->close();
    if (FGPSpanel && FGPSpanel->isVisible()) FGPSpanel->close();
  });
  valuePanels = std::make_unique<ValuePanelsUi>(ValuePanelsUi::Links{
      extPanelCal40dB, extPanelHarmTSA, extPanelHarmSWE, extPanelRXBalance, extPanelTXBalance, settings, *modes, rxDevice,
      txDevice, devices.sdrDevice1, [this] { return adaptParts->housekeeping ? adaptParts->housekeeping->extModThread.get() : nullptr; }});
  powerSubs += power.poweredOn.subscribe([this](const PowerOnInfo&) {
    smithWindow->smithChartOn = modes->tx.tsaSubMode() == 2 ? 1 : 0;
    valuePanels->setupM40dBCalPanel();
    valuePanels->setupHarmonicTSAIQPanel();
    valuePanels->setupHarmonicSWEIQPanel();
    valuePanels->setupDeviceBalancePanels();
  });

  if (LPower) {
    LPower->setToolTip("Click to change to Local or Connected (Power) modality");
    new LabelClick(LPower, [this] { power.LPowerClick(); });
  }
  auto* PMLog = new QMenu(Log1);
  PMLog->setObjectName("PMLog");
  PMLog->addAction(ReturntoScope1);
  // Before it opens, "Return to Scope" is offered exactly while the log hides the scope.
  connect(PMLog, &QMenu::aboutToShow, this, [this] { ReturntoScope1->setEnabled(scopeHiddenForLog); });
  Log1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Log1, &QWidget::customContextMenuRequested, this,
          [this, PMLog](const QPoint& p) { PMLog->popup(Log1->viewport()->mapToGlobal(p)); });

  auto* gps = namedAction(Tools1, "GPSPanel1", "GPS Panel");
  connect(gps, &QAction::triggered, this, [this] { menus->GPSPanel1Click(); });
  auto* calc = namedAction(Tools1, "HarmonicCalculator1", "Harmonic Calculator");
  connect(calc, &QAction::triggered, this, [this] { menus->HarmonicCalculator1Click(); });
  auto* harm = namedAction(Tools1, "HarmonicTSAIQPhasesettings1", "Harmonic TSA IQ Phase settings");
  connect(harm, &QAction::triggered, this, [this] { menus->HarmonicTSAIQPhasesettings1Click(); });
  auto* m40 = namedAction(Tools1, "SetLimit40dBcalibration1", "-40dB calibration parameters");
  connect(m40, &QAction::triggered, this, [this] { valuePanels->SetLimit40dBcalibration1Click(); });
  auto* extMod = namedAction(Tools1, "EXTmodulationpanel1", "EXT modulation panel");
  connect(extMod, &QAction::triggered, this, [] {
    if (FExtMod) FExtMod->show();
  });
  auto* open = namedAction(View1, "OpenTraceLog1", "Open Trace Log");
  connect(open, &QAction::triggered, this, [this] { menus->ApriTrace1Click(); });
}


void TfMIRAVOLT::ReturntoScope1Click() {
  if (scopeHiddenForLog) returnToScope();
}

void TfMIRAVOLT::Log1DblClick() { ReturntoScope1Click(); }
