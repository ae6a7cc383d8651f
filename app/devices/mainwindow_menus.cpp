// The main menu and its pop-up twin (app/devices/mainwindow_menus.h); beside it
// the window's application of changed settings and the harmonic-order tables
// of external mixers.
//
// The pop-up menu holds the same menus, so each item is one action serving
// both twins.
#include <QActionGroup>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <cstdio>

#include "settings/cfg.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/devices/mainwindow_menus.h"

#include "app/mainwindow.h"
#include "devices/menustate.h"
#include "app/display/mainwindow_panel.h"
#include "app/engine/mainwindow_modes.h"
#include "app/display/mainwindow_tsapanel.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/display/mainwindow_exports.h"
#include "app/netan/mainwindow_nfa.h"
#include "app/markers/mainwindow_bandmarkers.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/sidepanel_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "markers/bandmarkers.h"
#include "gui/display/modestrip_ui.h"
#include "engine/settingschanges.h"
#include "app/instrument.h"
#include "settings/settingsio.h"
#include "engine/settingsopen.h"
#include "devices/hfactortab.h"
#include "dsp/nfcompensation.h"
#include "netan/nfanalyser.h"
#include "gui/engine/cumulativefolding_ui.h"
#include "engine/modecontrol.h"
#include "gen/genbuttons.h"
#include "platform/nestedwait.h"
#include "platform/prompt.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/forms/tfextpanel.h"
#include "app/instrument.h"
#include "gui/settings/settingsconsolebuttons.h"
#include "gui/settings/tfsettings.h"
#include "gui/widgets/namedwidgets.h"
#include "devices/offsetmode.h"

namespace {

// A QActionGroup is exclusive by default: checking one item unchecks its siblings.
// updateScanMethodChecks() relies on this and never unchecks an item itself.
QAction* radioItem(QMenu* m, QActionGroup* g, const char* name, const char* text) {
  QAction* a = namedAction(m, name, text, true);
  g->addAction(a);
  return a;
}

constexpr const char* kBiasWarning =
    "Enabling DC bias delivers a voltage to the RX connector that can cause damage to the connected devices. Make "
    "sure you do not have any devices connected that are sensitive to DC components, such as attenuators or other "
    "receivers/SDRs. Use DC block if necessary. Do you want to continue anyway?";

// The window's side of applying changed settings: the colour schemes of the
// main and cumulative-folding scopes and the grid-division check each time,
// the FFT size readout, the fonts and the menu bar when their keys changed.
void showAppliedSettings(TfMIRAVOLT& w, const SettingsDiff& diff) {
  w.scopeAxes->applyColourScheme();
  if (w.exportParts->foldingUi)
    w.exportParts->foldingUi->applyColoursCFScope(w.scopeAxes->activePalette, w.settings.sa().ScopeclWhite);
  w.scopeGroup->syncGridDivisionsMenu();
  // The three tests go by the settings' key names. A key renamed elsewhere but not here would
  // raise no error; its refresh would simply no longer happen.
  if (diff.changed("FFTSizeSA")) w.panelParts->saPanel->updateFFTSizeReadout();
  if (diff.changed("mainWindowFontSizeR")) w.applyPanelFontScale();
  if (diff.changed("MainMenuEnabled")) w.toggleMenuBar();
}

}  // namespace

// Shows the settings dialog and returns true only when it was accepted. No dialog, a program that
// is closing and a cancelled dialog all give false. Being a std::function, it can be replaced by
// another way of asking.
std::function<bool(TfMIRAVOLT&)> TfMIRAVOLT::runSettingsDialog = [](TfMIRAVOLT& w) {
  if (fSettings == nullptr) return false;
  // The wiring is done once, at the first opening. Repeating it each time would connect the
  // signals again, and one request would then run its action several times.
  if (!fSettings->attached()) {
    fSettings->attach(w.settings, w.power.libraries, w.settingsCtx->folders.settingsFolder);
    // The credential and LED buttons reach the instrument's console ports.
    if (w.instrument) fSettings->consoleButtons->attach(&w.instrument->consoles);
    // The dialog's immediate actions on the window.
    QObject::connect(fSettings, &TfSettings::toolbarHideRequested, &w, [&w] { w.hideToolbar(); });
    QObject::connect(fSettings, &TfSettings::rxCorrectionsReloadRequested, &w,
                     [&w] { w.modes->points.reloadSACorrections(); });
    fSettings->attachSession(
        {&w.power.devices, &w.power, &w.power, w.power.configNumber, sdrdevice::mainLogSink()});
    QObject::connect(fSettings, &TfSettings::rampOutLoadRequested, &w,
                     [&w] { w.instrument->generator.loadCurveCorrRampOut(); });
    // The number of entries is ignored here. The table is refilled in place, so whoever holds a
    // pointer to it sees the new contents.
    QObject::connect(fSettings, &TfSettings::hFactorTabLoadRequested, &w, [&w](bool tx) {
      if (tx)
        w.adaptParts->loadHFactorExtTXMixerTab(w);
      else
        w.adaptParts->loadHFactorExtRXMixerTab(w);
    });
    QObject::connect(fSettings, &TfSettings::enrLoadRequested, &w, [&w] {
      // Tested when the request comes, not when it is connected, since the analyser may be absent.
      if (w.nfParts->nfa)
        loadENRTab(w.nfParts->nfa->enrTab, w.settings.tsa().PathNameENRTAB,
                   [](const std::string& text) { prompt(promptCaption::Warning, text, PromptIcon::Warning); });
    });
  }
  // A close of the program while the dialog is open waits for it to return.
  if (promptsDismissed()) return false;
  // Marks the wait until exec() has returned, whatever the answer, and ends with the scope. It has
  // to be a named object, as an unnamed one would end at the semicolon. It stands after the early
  // return, so a dismissed dialog registers no wait.
  const NestedWait waiting;
  return fSettings->exec() == QDialog::Accepted;
};

// The mode control must exist already: buildScanMethodItems() ends in menuInputs(), which reads
// modes->tx without a test. The object names given here matter as much as the texts, because
// applyMenuState() finds the items by them.
MainMenus::MainMenus(TfMIRAVOLT& w) : QObject(&w), w_(w) {
  // The handler captures the window and not this object, and the subscription is kept with the
  // window's other power subscriptions.
  w_.powerSubs += w_.power.settingsApplied.subscribe([&w](const SettingsApplied& a) { showAppliedSettings(w, a.diff); });
  Settings1 = namedAction(w_.Settings2, "Settings1", "More Settings...");
  Settings1->setShortcut(QKeySequence("Ctrl+S"));
  connect(Settings1, &QAction::triggered, this, [this] { Settings1Click(); });
  EnableDCbiasAntenna1 = namedAction(w_.Settings2, "EnableDCbiasAntenna1", "Enable DC bias Antenna", true);
  connect(EnableDCbiasAntenna1, &QAction::triggered, this, [this] { EnableDCbiasAntenna1Click(); });
  DeviceIQBalance1 = namedAction(w_.Settings2, "DeviceIQBalance1", "RX Device Balance settings");
  connect(DeviceIQBalance1, &QAction::triggered, this, [this] { DeviceIQBalance1Click(); });
  TXDeviceIQBalanceSettings1 = namedAction(w_.Settings2, "TXDeviceIQBalanceSettings1", "TX Device Balance Settings");
  connect(TXDeviceIQBalanceSettings1, &QAction::triggered, this, [this] { TXDeviceIQBalanceSettings1Click(); });
  // SavetheGeneratorstatetothedevice1Click.
  auto* saveGEN =
      namedAction(w_.Settings2, "SavetheGeneratorstatetothedevice1", "Save the Generator state to the device");
  connect(saveGEN, &QAction::triggered, this, [this] {
    // Without a TX device the click does nothing and shows no message; any code other than 0 from
    // the saving is reported as a failure.
    if (w_.txDevice && saveGeneratorState(*w_.modes, w_.txDevice) != 0)
      prompt(promptCaption::Error, kSaveGENStateFailed, PromptIcon::Warning);
  });

  RightPanel1 = namedAction(w_.View1, "RightPanel1", "Right Panel", true);
  connect(RightPanel1, &QAction::triggered, this, [this] { RightPanel1Click(); });

  PowerONConnecttodevices1 = namedAction(w_.Run1, "PowerONConnecttodevices1", "Power ON/Connect to devices", true);
  SpectrumAnalyzer1 = namedAction(w_.Run1, "SpectrumAnalyzer1", "Spectrum Analyzer", true);
  TSA1 = namedAction(w_.Run1, "TSA1", "TSA", true);
  Sweeper1 = namedAction(w_.Run1, "Sweeper1", "Sweeper", true);
  Generator1 = namedAction(w_.Run1, "Generator1", "Generator", true);
  w_.Run1->addSeparator();
  // A click inverts the item's check (Qt does it before the handler runs).
  const std::pair<QAction*, void (MainMenus::*)()> run[] = {
      {PowerONConnecttodevices1, &MainMenus::PowerONConnecttodevices1Click},
      {SpectrumAnalyzer1, &MainMenus::SpectrumAnalyzer1Click},
      {TSA1, &MainMenus::TSA1Click},
      {Sweeper1, &MainMenus::Sweeper1Click},
      {Generator1, &MainMenus::Generator1Click},
  };
  // The member pointer is captured as a copy with an initialiser, because C++17 does not let a
  // lambda capture a structured binding by its plain name.
  for (const auto& [item, click] : run)
    connect(item, &QAction::triggered, this, [this, click = click] { (this->*click)(); });

  buildScanMethodItems();

  // The item states are worked out when a menu opens, so nothing has to tell the menus about a
  // change of device or mode. View and Run refresh their check marks as well, and the Scan menu is
  // connected in buildScanMethodItems().
  for (QMenu* m : {w_.File1, w_.Edit1, w_.Settings2, w_.Tools1, w_.Computation1})
    connect(m, &QMenu::aboutToShow, this, [this] { updateMenuState(); });
  connect(w_.View1, &QMenu::aboutToShow, this, [this] {
    updateMenuState();
    updateRightPanelCheck();
  });
  connect(w_.Run1, &QMenu::aboutToShow, this, [this] {
    updateMenuState();
    updateRunChecks();
  });
}

// ---------------------------------------------------------------- menu state

MenuInputs MainMenus::menuInputs() {
  // Gathers a snapshot of the window, so that the rules for the items can be worked out by a
  // function that knows no widgets. Parts that may be absent give 0 or false.
  MenuInputs in;
  in.rx = w_.rxDevice;
  in.tx = w_.txDevice;
  in.tsaSubMode = w_.modes->tx.tsaSubMode();
  in.irradianceActive = w_.settings.io().irradianceActive;
  in.fieldStrengthUnit = w_.bandParts->bandMarkers ? w_.bandParts->bandMarkers->irradianceUnit : 0;
  in.DMDType = w_.settings.gen().DMDType;
  in.scopeVisible = w_.SLScope1 && w_.SLScope1->isVisible();
  in.saRunning = w_.modes && w_.modes->isSARunning();
  in.tsaRunning = w_.modes && w_.modes->isTSARunning();
  // The last completed scan outlives a stop: its lines are what the exports write.
  in.tsaScanComplete = w_.modes && w_.modes->tx.scan.tsaScanCompleted != 0;
  in.lastTSAScanLines = w_.modes ? w_.modes->tx.scan.text.tsaScanLines.size() : 0;
  return in;
}

// The leading :: picks the free function that works out the states. Without it the name would find
// this member, which takes no arguments, and the call would not compile.
void MainMenus::updateMenuState() { applyMenuState(::updateMenuState(menuInputs())); }

void MainMenus::applyMenuState(const MenuState& m) {
  // Items are found by name: those of features not built yet are skipped.
  auto item = [this](const char* name) { return w_.findChild<QAction*>(name); };
  // One flag serves a whole list of names, so an item and its siblings under other names change
  // together.
  auto enable = [&](std::initializer_list<const char*> names, bool on) {
    for (const char* n : names)
      if (QAction* a = item(n)) a->setEnabled(on);
  };
  // An empty text means no change: the item keeps the caption it has.
  auto caption = [&](const char* name, const std::string& text) {
    if (QAction* a = item(name); a && !text.empty()) a->setText(QString::fromStdString(text));
  };
  enable({"LockcompatibleYAxis2"}, m.lockCompatibleYAxis);
  enable({"EXTmodulationpanel1"}, m.extModulationPanel);
  enable({"GPSPanel2", "SAgrid2", "SAresourcemonitorfeature1", "SAResourceMonitor1", "WaterfallWindow1",
          "StandaloneWaterfallWindow1"},
         m.saWindows);
  enable({"SAcumulativefolding", "SAcumulativefolding1", "LoadCumulativeFoldingData1", "LoadCumulativeFoldingData2",
          "SACumulativefoldingdisplay", "CumulativeFoldingDisplay1"},
         m.cumulativeFolding);
  enable({"SmithChart2"}, m.smithChart);
  caption("ChangeUnit2", m.changeUnitCaption);
  enable({"CopyImagetoClipboard2"}, m.copyImage);
  if (QAction* a = item("Active1")) a->setChecked(m.irradianceChecked);
  enable({"ExportMaxHoldtable1", "ExportMinHoldtable2", "ExportSpectrumdata2"}, m.saExports);
  caption("ExportlastcompletedTSAscan1", m.exportTSACaption);
  enable({"ExportlastcompletedTSAscan1"}, m.exportTSA);
  enable({"ExportlastcompletedTSAscantoRXCorrectionTable1"}, m.exportTSAToRXTable);
  enable({"ExportlastcompletedTSAscantoTXCorrectionTable1"}, m.exportTSAToTXTable);
  enable({"SaveTSAscan2"}, m.saveTSAScan);
  enable({"SaveImage2"}, m.saveImage);
  enable({"Fundamental1", "Harmonic3rd1", "Harmonic5th1", "RXOffset1", "TXOffset1", "Multiplier1"},
         m.scanMethodItems);
  enable({"Devicestoredsettings1", "Devicestoredsettings2"}, m.deviceStoredSettings);
  enable({"SavetheGeneratorstatetothedevice1", "SavetheGeneratorstatetothedevice2"}, m.saveGeneratorState);
  enable({"Devicesessionsettings1", "Devicesessionsettings2"}, m.deviceSessionSettings);
  enable({"EnableDCbiasAntenna1", "EnableDCbiasAntenna2"}, m.biasEnabled);
  // Three cases: a negative value leaves the check marks alone, 0 clears them and 1 sets them.
  // setChecked() does not emit triggered, so the bias handler, with its warning, does not run from
  // here.
  if (m.biasChecked >= 0)
    for (const char* n : {"EnableDCbiasAntenna1", "EnableDCbiasAntenna2"})
      if (QAction* a = item(n)) a->setChecked(m.biasChecked == 1);
  enable({"FMDMDMetCalStart1"}, m.fmMeterCal);
  enable({"FMDMDAMMetCalStart1"}, m.amMeterCal);
  enable({"ZoomtotheselectedSAmarker1", "ZoomUnzoomtotheselectedSAmarker1"}, m.zoomToMarker);
  enable({"PowerMeterPanel1", "PowerMeterPanel2"}, m.powerMeterPanel);
}

// ------------------------------------------------------------------ Scan menu

void MainMenus::buildScanMethodItems() {
  // Harmonic and offset are two separate groups, so one item of each can be checked at the same
  // time, for instance Harmonic 3rd with TX Offset.
  auto* harmonic = new QActionGroup(this);
  Fundamental1 = radioItem(w_.Scan1, harmonic, "Fundamental1", "Fundamental");
  Harmonic3rd1 = radioItem(w_.Scan1, harmonic, "Harmonic3rd1", "Harmonic 3rd");
  Harmonic5th1 = radioItem(w_.Scan1, harmonic, "Harmonic5th1", "Harmonic 5th");
  w_.Scan1->addSeparator();
  auto* offset = new QActionGroup(this);
  RXOffset1 = radioItem(w_.Scan1, offset, "RXOffset1", "RX Offset");
  TXOffset1 = radioItem(w_.Scan1, offset, "TXOffset1", "TX Offset");
  Multiplier1 = radioItem(w_.Scan1, offset, "Multiplier1", "Multiplier Offset");
  const std::pair<QAction*, ScanCommand> handlers[] = {
      {Fundamental1, ScanCommand::Fundamental}, {Harmonic3rd1, ScanCommand::Harmonic3rd},
      {Harmonic5th1, ScanCommand::Harmonic5th}, {RXOffset1, ScanCommand::RXOffset},
      {TXOffset1, ScanCommand::TXOffset},       {Multiplier1, ScanCommand::Multiplier},
  };
  for (const auto& [item, change] : handlers) {
    connect(item, &QAction::triggered, this, [this, change = change] {
      // The click has already moved the mark. After the command the marks are taken from the
      // settings again, so they show what is stored and not merely what was clicked.
      w_.tsaGenParts->tsaPanel->runScanCommand(change);
      updateScanMethodChecks();
    });
  }
  connect(w_.Scan1, &QMenu::aboutToShow, this, [this] { ScanMethod1Click(); });
  // Run once now, so that marks and states are right before the menu is first opened. It needs all
  // six items, so it has to stay after their creation.
  ScanMethod1Click();
}

void MainMenus::ScanMethod1Click() {
  updateMenuState();
  updateScanMethodChecks();
}

void MainMenus::updateScanMethodChecks() {
  // The free function turns the two settings into codes: 1, 3 or 5 for the harmonic and 1, 2 or 3
  // for the offset. With a harmonic code of 3, Harmonic3rd1 is checked and its group unchecks the
  // other two. A code outside these values leaves that group's mark where it was.
  const ScanMethodChecks c = ::updateScanMethodChecks(w_.settings.tsa().hFactor, w_.settings.tsa().FTXRXOffset);
  if (c.harmonic == 1) Fundamental1->setChecked(true);
  else if (c.harmonic == 3) Harmonic3rd1->setChecked(true);
  else if (c.harmonic == 5) Harmonic5th1->setChecked(true);
  if (c.offset == 1) RXOffset1->setChecked(true);
  else if (c.offset == 2) TXOffset1->setChecked(true);
  else if (c.offset == 3) Multiplier1->setChecked(true);
}

// ------------------------------------------------------------ Run and View

void MainMenus::updateRunChecks() {
  const std::pair<QAction*, bool> checks[] = {
      {PowerONConnecttodevices1, w_.power.powerButtonDown()}, {SpectrumAnalyzer1, w_.modes->isSARunning()},
      {TSA1, w_.modes->isTSARunning()},               {Sweeper1, w_.modes->isSweeperRunning()},
      {Generator1, w_.modes->isGENOn()},
  };
  // Sets each mark from the actual state, not from the last click. setChecked() emits toggled but
  // not triggered, so the click handlers do not run again.
  for (const auto& [item, on] : checks) item->setChecked(on);
}

// The setting says that the panel is closed while the item says that it is shown, hence the
// negation.
void MainMenus::updateRightPanelCheck() { RightPanel1->setChecked(!w_.settings.frame().rPanel3Close); }

void MainMenus::PowerONConnecttodevices1Click() {
  // The item's new check is the wanted power state. The refresh that follows shows the state
  // reached, so the mark goes back if the power did not switch.
  w_.power.SBPowerClick(PowerONConnecttodevices1->isChecked());
  updateRunChecks();
}

void MainMenus::SpectrumAnalyzer1Click() {
  // The wanted state is taken before anything else runs, since updateRunChecks() rewrites the
  // item's check at the end.
  const bool on = SpectrumAnalyzer1->isChecked();
  // Both buttons of the strip are set before applySwitch(), which is given no state as an
  // argument. Swapping the order would run the switch with the buttons still in their old
  // position.
  w_.modeParts->modeStrip->SBSA->setDownState(on);
  w_.modeParts->modeStrip->SBSA_P->setDownState(on);
  w_.modes->sa.applySwitch();
  updateRunChecks();
}

void MainMenus::TSA1Click() {
  const bool on = TSA1->isChecked();
  // The same sequence as for the spectrum analyser: the two buttons, the switch, and then the
  // marks from the mode that is really running.
  w_.modeParts->modeStrip->SBTSA->setDownState(on);
  w_.modeParts->modeStrip->SBTSA_P->setDownState(on);
  w_.modes->tsa.applySwitch();
  updateRunChecks();
}

void MainMenus::Sweeper1Click() {
  w_.modeParts->modeStrip->SBSweeper->setDownState(Sweeper1->isChecked());
  w_.modes->tsa.applySweeperSwitch();
  updateRunChecks();
  // Evaluated after the switch, so a sweeper that did not start makes no request. The panel slide
  // is asked for only while the panel is closed and the spectrum analyser is not running.
  if (w_.settings.frame().rPanel3Close && w_.modes->isSweeperRunning() && !w_.modes->isSARunning())
    w_.sidePanel->slide.panelSlideRequest = 2;
}

void MainMenus::Generator1Click() {
  w_.modeParts->modeStrip->SBGEN->setDownState(Generator1->isChecked());
  w_.modes->gen.applySwitch();
  updateRunChecks();
  // The same condition as for the sweeper, here with the generator's state as it is after the
  // switch.
  if (w_.settings.frame().rPanel3Close && w_.modes->isGENOn() && !w_.modes->isSARunning())
    w_.sidePanel->slide.panelSlideRequest = 2;
}

void MainMenus::RightPanel1Click() {
  // The request the panel splitter makes; the frame slides the panel.
  w_.sidePanel->LSplitter2Click();
  // The click has toggled the item's own check; this sets it again from the stored panel state.
  updateRightPanelCheck();
}

// ----------------------------------------------------------------- devices

void MainMenus::EnableDCbiasAntenna1Click() {
  if (w_.rxDevice == nullptr) return;
  // The action has already toggled its check; the device decides it.
  const bool wasOn = !EnableDCbiasAntenna1->isChecked();
  // Puts the old mark back first, so that each exit below leaves it matching the device. Starting
  // from off, the click checks the item, wasOn is false and the mark is cleared; only a Yes
  // followed by a 0 from the device sets it again.
  EnableDCbiasAntenna1->setChecked(wasOn);
  if (wasOn) {
    // Switching off needs no question. If the device returns anything but 0, the item stays
    // checked, since the bias was not confirmed as off.
    if (w_.rxDevice->biasAntenna(false) == 0) EnableDCbiasAntenna1->setChecked(false);
    return;
  }
  // Asked each time the bias is to be switched on; any answer other than Yes ends here with the
  // item unchecked and the device not called.
  if (prompt(promptCaption::Warning, kBiasWarning, PromptIcon::Warning, PromptButtons::YesNo) != PromptAnswer::Yes)
    return;
  if (w_.rxDevice->biasAntenna(true) == 0) EnableDCbiasAntenna1->setChecked(true);
}

void MainMenus::DeviceIQBalance1Click() {
  // The balance panel opens only for a device that is present and connected; otherwise the click
  // has no effect.
  if (w_.rxDevice && w_.rxDevice->isConnected()) w_.extPanelRXBalance->show();
}

void MainMenus::TXDeviceIQBalanceSettings1Click() {
  if (w_.txDevice && w_.txDevice->isConnected()) w_.extPanelTXBalance->show();
}

namespace {
// Loads an external mixer's harmonic-order table; the number of its entries.
int loadHFactorTab(HFactorTab& tab, const std::string& path, const char* name) {
  // No path means no table is wanted: 0 is returned without a message, and whatever the table
  // already holds stays in it.
  if (path.empty()) return 0;
  // An error does not end the function. The user is warned, the refused entries and the limits are
  // still logged, and the result is the number of entries the table then holds.
  if (const int r = tab.loadIni(path); r != 0) {
    // Room enough: the fixed text has about 40 characters, the number at most 11 and the names
    // passed in 20, together well below 128.
    char b[128];
    std::snprintf(b, sizeof b, "An error %d has occurred reading the %s file.", r, name);
    prompt(promptCaption::Warning, b, PromptIcon::Warning);
  }
  // Each refused entry gives its own log line with the reason and the path, so a table shorter
  // than expected can be traced to its file.
  for (const std::string& why : tab.refused) mainLevelLog().traceLog(why, path, 0);
  mainLevelLog().traceLog(std::string("min ") + name, std::to_string(tab.minOrder), 10);
  mainLevelLog().traceLog(std::string("max ") + name, std::to_string(tab.maxOrder), 10);
  return tab.count();
}
}  // namespace

int AdaptParts::loadHFactorExtTXMixerTab(TfMIRAVOLT& w) {
  return loadHFactorTab(*hFactorExtTXMixerTab, w.settings.frame().PathNameHFACTOREXTTXMIXERTAB, "HFACTOREXTTXMIXERTAB");
}

int AdaptParts::loadHFactorExtRXMixerTab(TfMIRAVOLT& w) {
  return loadHFactorTab(*hFactorExtRXMixerTab, w.settings.frame().PathNameHFACTOREXTRXMIXERTAB, "HFACTOREXTRXMIXERTAB");
}

// ----------------------------------------------------------------- settings

void MainMenus::Settings1Click() { ::Settings1Click(w_.power); }

void TfMIRAVOLT::applySettingsChanges() {
  // The three device slots are passed on as plain pointers, null for an empty slot. The
  // settingsApplied event handed over with them is the one the MainMenus constructor subscribes to
  // for refreshing the window.
  const mvkey::DefaultFolders folders{settingsCtx->folders.settingsFolder, settingsCtx->folders.documentsFolder};
  ::applySettingsChanges(*mainCfg, settings, folders, {devices.sdrDevice1.get(), devices.sdrDevice2.get(), devices.sdrDevice3.get()}, *this,
                         power, power.settingsApplied);
  // The copies of the start flags that this run's automatic start reads.
  modes->autoStartSA = startSA;
  // Copied after the changes have been applied, so that the mode control gets the new flags and
  // not those from before the call.
  modes->autoStartTSA = startTSA;
  modes->autoStartSweeper = startSweeper;
  modes->autoStartGEN = startGen;
}
