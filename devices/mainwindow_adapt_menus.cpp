// The main menu and its pop-up twin: the state before a menu opens, the Run,
// Scan and View items, the device items (antenna bias, IQ balance panels),
// "More Settings..." with the application of changed settings, and the
// harmonic-order tables of external mixers.
//
// The pop-up menu holds the same menus, so each item is one action serving
// both twins.
#include <QActionGroup>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <cstdio>

#include "app/cfg.h"
#include "app/mainwindow.h"
#include "display/sapanel_ui.h"
#include "display/scopegroup_ui.h"
#include "display/sidepanel_ui.h"
#include "display/tsapanel_ui.h"
#include "markers/bandmarkers.h"
#include "display/modestrip_ui.h"
#include "app/settingschanges.h"
#include "app/settingsio.h"
#include "devices/settingsopen.h"
#include "dsp/hfactortab.h"
#include "dsp/nfcompensation.h"
#include "netan/nfanalyser.h"
#include "engine/cumulativefolding_ui.h"
#include "engine/modecontrol.h"
#include "gen/genbuttons.h"
#include "platform/prompt.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"
#include "ui/tfextpanel.h"
#include "ui/tfsettings.h"
#include "platform/widgets/namedwidgets.h"
#include "devices/offsetmode.h"

namespace {

// Builds the items of the Settings, View, Run and Scan menus and carries out their clicks. A click
// sets the matching button or calls the device, runs the mode's switch and then reads the real
// state back into the checks, so an item shows what happened and not what was asked for. Before a
// menu opens, the window's state is collected into plain inputs, turned into a set of decisions by
// a free function and applied to the actions by name. Changed settings come back through a
// subscription made while the menus are built. The harmonic-order tables of external mixers are
// also loaded here.
QAction* radioItem(QMenu* m, QActionGroup* g, const char* name, const char* text) {
  QAction* a = namedAction(m, name, text, true);
  // Qt's action groups are exclusive by default, so checking one item unchecks the others of its
  // group. The check updates rely on this and never uncheck a radio item themselves.
  g->addAction(a);
  return a;
}

// Asked only when bias is about to be switched on; switching it off needs no confirmation.
constexpr const char* kBiasWarning =
    "Enabling DC bias delivers a voltage to the RX connector that can cause damage to the connected devices. Make "
    "sure you do not have any devices connected that are sensitive to DC components, such as attenuators or other "
    "receivers/SDRs. Use DC block if necessary. Do you want to continue anyway?";

// The window's side of applying changed settings: the colour schemes of the
// main and cumulative-folding scopes and the grid-division check each time,
// the FFT size readout, the fonts and the menu bar when their keys changed.
void showAppliedSettings(TfMIRAVOLT& w, const SettingsDiff& diff) {
  w.applyColourScheme();
  if (w.foldingUi) w.foldingUi->applyColoursCFScope(w.activePalette, w.ScopeclWhite);
  w.scopeGroup->syncGridDivisionsMenu();
  // The following steps run only if their own key is in the diff. The keys are matched as text, so
  // they have to be spelled as the settings spell them.
  if (diff.changed("FFTSizeSA")) w.saPanel->updateFFTSizeReadout();
  if (diff.changed("mainWindowFontSizeR")) w.applyPanelFontScale();
  if (diff.changed("MainMenuEnabled")) w.toggleMenuBar();
}

}  // namespace

// Kept in a replaceable function object, so the step that shows the dialog can be exchanged
// without touching the code that calls it. It returns true only if the user accepted; a missing
// dialog counts like a cancelled one.
std::function<bool(TfMIRAVOLT&)> TfMIRAVOLT::runSettingsDialog = [](TfMIRAVOLT& w) {
  if (fSettings == nullptr) return false;
  // The dialog object is reused between openings. Attaching and connecting happen only the first
  // time; connecting at each opening would make one click run its handler several times.
  if (!fSettings->attached()) {
    fSettings->attach(w, w.power.libraries, w.settingsCtx->folders.settingsFolder);
    // The dialog's immediate actions on the window.
    QObject::connect(fSettings, &TfSettings::toolbarHideRequested, &w, [&w] { w.hideToolbar(); });
    QObject::connect(fSettings, &TfSettings::rxCorrectionsReloadRequested, &w,
                     [&w] { w.modes->points.reloadSACorrections(); });
    QObject::connect(fSettings, &TfSettings::enrLoadRequested, &w, [&w] {
      // Tested when the signal arrives and not when it is connected, so an analyser created or
      // removed in between is handled.
      if (w.nfa)
        loadENRTab(w.nfa->enrTab, w.PathNameENRTAB,
                   [](const std::string& text) { prompt(promptCaption::Warning, text, PromptIcon::Warning); });
    });
  }
  return fSettings->exec() == QDialog::Accepted;
};

// Creates the actions and connects them; their states are filled in later, when a menu is about to
// show. The parent menus and modes must already exist, because building the Scan items runs a
// first state update.
void TfMIRAVOLT::buildAdaptMenus() {
  // The subscription is kept in powerSubs together with the window's others. Each time settings
  // are applied, the handler gets the diff and refreshes the parts of the window concerned.
  powerSubs += power.settingsApplied.subscribe([this](const SettingsApplied& a) { showAppliedSettings(*this, a.diff); });
  Settings1 = namedAction(Settings2, "Settings1", "More Settings...");
  Settings1->setShortcut(QKeySequence("Ctrl+S"));
  connect(Settings1, &QAction::triggered, this, [this] { Settings1Click(); });
  // The last argument makes the item checkable. The balance items that follow only open panels, so
  // they have no check.
  EnableDCbiasAntenna1 = namedAction(Settings2, "EnableDCbiasAntenna1", "Enable DC bias Antenna", true);
  connect(EnableDCbiasAntenna1, &QAction::triggered, this, [this] { EnableDCbiasAntenna1Click(); });
  DeviceIQBalance1 = namedAction(Settings2, "DeviceIQBalance1", "RX Device Balance settings");
  connect(DeviceIQBalance1, &QAction::triggered, this, [this] { DeviceIQBalance1Click(); });
  TXDeviceIQBalanceSettings1 = namedAction(Settings2, "TXDeviceIQBalanceSettings1", "TX Device Balance Settings");
  connect(TXDeviceIQBalanceSettings1, &QAction::triggered, this, [this] { TXDeviceIQBalanceSettings1Click(); });
  // SavetheGeneratorstatetothedevice1Click.
  auto* saveGEN =
      namedAction(Settings2, "SavetheGeneratorstatetothedevice1", "Save the Generator state to the device");
  connect(saveGEN, &QAction::triggered, this, [this] {
    // Without a generator device the click does nothing; a result other than 0 brings up the error
    // message.
    if (txDevice && saveGeneratorState(*modes, txDevice) != 0)
      prompt(promptCaption::Error, kSaveGENStateFailed, PromptIcon::Warning);
  });

  StatusDisplay1 = namedAction(View1, "StatusDisplay1", "Status Display", true);
  // Only the starting state is set here. setChecked() does not emit triggered, so the click
  // handler does not run.
  StatusDisplay1->setChecked(SDON);
  connect(StatusDisplay1, &QAction::triggered, this, [this] { StatusDisplay1Click(); });
  RightPanel1 = namedAction(View1, "RightPanel1", "Right Panel", true);
  connect(RightPanel1, &QAction::triggered, this, [this] { RightPanel1Click(); });

  // These items are created without a check. It is read from the running modes when the Run menu
  // opens and after each click.
  PowerONConnecttodevices1 = namedAction(Run1, "PowerONConnecttodevices1", "Power ON/Connect to devices", true);
  SpectrumAnalyzer1 = namedAction(Run1, "SpectrumAnalyzer1", "Spectrum Analyzer", true);
  TSA1 = namedAction(Run1, "TSA1", "TSA", true);
  Sweeper1 = namedAction(Run1, "Sweeper1", "Sweeper", true);
  Generator1 = namedAction(Run1, "Generator1", "Generator", true);
  Run1->addSeparator();
  // A click inverts the item's check (Qt does it before the handler runs).
  const std::pair<QAction*, void (TfMIRAVOLT::*)()> run[] = {
      {PowerONConnecttodevices1, &TfMIRAVOLT::PowerONConnecttodevices1Click},
      {SpectrumAnalyzer1, &TfMIRAVOLT::SpectrumAnalyzer1Click},
      {TSA1, &TfMIRAVOLT::TSA1Click},
      {Sweeper1, &TfMIRAVOLT::Sweeper1Click},
      {Generator1, &TfMIRAVOLT::Generator1Click},
  };
  for (const auto& [item, click] : run)
    connect(item, &QAction::triggered, this, [this, click = click] { (this->*click)(); });

  // This also runs one full menu update, which skips names whose actions have not been created
  // yet.
  buildScanMethodItems();

  // The state is worked out at the moment of opening, so nothing has to track changes of devices
  // or modes while the menu is closed.
  for (QMenu* m : {File1, Edit1, Settings2, Tools1, Computation1})
    connect(m, &QMenu::aboutToShow, this, [this] { updateMenuState(); });
  // View and Run need checks that the common update does not cover, so each adds its own step
  // after it.
  connect(View1, &QMenu::aboutToShow, this, [this] {
    updateMenuState();
    updateRightPanelCheck();
  });
  connect(Run1, &QMenu::aboutToShow, this, [this] {
    updateMenuState();
    updateRunChecks();
  });
}

// ---------------------------------------------------------------- menu state

MenuInputs TfMIRAVOLT::menuInputs() {
  // A snapshot of what the menu rules depend on. The rules work on these values and not on the
  // window, which keeps them apart from the widgets.
  MenuInputs in;
  in.rx = rxDevice;
  in.tx = txDevice;
  in.tsaSubMode = modes->tx.tsaSubMode();
  in.irradianceActive = irradianceActive;
  // Without band markers the unit falls back to 0.
  in.fieldStrengthUnit = bandMarkers ? bandMarkers->irradianceUnit : 0;
  in.DMDType = DMDType;
  in.scopeVisible = SLScope1 && SLScope1->isVisible();
  in.saRunning = modes && modes->isSARunning();
  in.tsaRunning = modes && modes->isTSARunning();
  return in;
}

// The leading colons pick the free function. Without them the name would find this member, which
// takes no arguments. The free function decides and applyMenuState() carries it out.
void TfMIRAVOLT::updateMenuState() { applyMenuState(::updateMenuState(menuInputs())); }

void TfMIRAVOLT::applyMenuState(const MenuState& m) {
  // Items are found by name: those of features not built yet are skipped.
  auto item = [this](const char* name) { return findChild<QAction*>(name); };
  // One decision can cover several names, because a feature may be reached from more than one
  // item. Names that are not found are skipped without a message.
  auto enable = [&](std::initializer_list<const char*> names, bool on) {
    for (const char* n : names)
      if (QAction* a = item(n)) a->setEnabled(on);
  };
  auto caption = [&](const char* name, const std::string& text) {
    // An empty text means "leave the caption as it is", so an item is not blanked by a decision
    // that says nothing about it.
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
  // This is the irradiance item of the View menu, created in buildSPMControls() under this object
  // name.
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
  // Three-valued: a negative value leaves both checks alone, 1 sets them and any other value
  // clears them.
  if (m.biasChecked >= 0)
    for (const char* n : {"EnableDCbiasAntenna1", "EnableDCbiasAntenna2"})
      if (QAction* a = item(n)) a->setChecked(m.biasChecked == 1);
  enable({"FMDMDMetCalStart1"}, m.fmMeterCal);
  enable({"FMDMDAMMetCalStart1"}, m.amMeterCal);
  enable({"ZoomtotheselectedSAmarker1", "ZoomUnzoomtotheselectedSAmarker1"}, m.zoomToMarker);
  enable({"PowerMeterPanel1", "PowerMeterPanel2"}, m.powerMeterPanel);
}

// ------------------------------------------------------------------ Scan menu

void TfMIRAVOLT::buildScanMethodItems() {
  // The harmonic and the offset sit in separate groups, so one of each can be checked at the same
  // time, for example Harmonic 3rd with RX Offset.
  auto* harmonic = new QActionGroup(this);
  Fundamental1 = radioItem(Scan1, harmonic, "Fundamental1", "Fundamental");
  Harmonic3rd1 = radioItem(Scan1, harmonic, "Harmonic3rd1", "Harmonic 3rd");
  Harmonic5th1 = radioItem(Scan1, harmonic, "Harmonic5th1", "Harmonic 5th");
  Scan1->addSeparator();
  auto* offset = new QActionGroup(this);
  RXOffset1 = radioItem(Scan1, offset, "RXOffset1", "RX Offset");
  TXOffset1 = radioItem(Scan1, offset, "TXOffset1", "TX Offset");
  Multiplier1 = radioItem(Scan1, offset, "Multiplier1", "Multiplier Offset");
  const std::pair<QAction*, ScanCommand> handlers[] = {
      {Fundamental1, ScanCommand::Fundamental}, {Harmonic3rd1, ScanCommand::Harmonic3rd},
      {Harmonic5th1, ScanCommand::Harmonic5th}, {RXOffset1, ScanCommand::RXOffset},
      {TXOffset1, ScanCommand::TXOffset},       {Multiplier1, ScanCommand::Multiplier},
  };
  for (const auto& [item, change] : handlers) {
    connect(item, &QAction::triggered, this, [this, change = change] {
      // The command runs first and the checks are then set from the window's values. If the change
      // does not take effect, the check moves back from the clicked item to the one that still
      // applies.
      tsaPanel->runScanCommand(change);
      updateScanMethodChecks();
    });
  }
  connect(Scan1, &QMenu::aboutToShow, this, [this] { ScanMethod1Click(); });
  // Run once now, so the checks are right even before the menu is opened for the first time.
  ScanMethod1Click();
}

void TfMIRAVOLT::ScanMethod1Click() {
  updateMenuState();
  updateScanMethodChecks();
}

void TfMIRAVOLT::updateScanMethodChecks() {
  // The checks come from hFactor and FTXRXOffset and not from the last click, so changes made
  // elsewhere show up too.
  const ScanMethodChecks c = ::updateScanMethodChecks(hFactor, FTXRXOffset);
  // A harmonic of 3 checks Harmonic 3rd, and its group clears the other two. A value other than 1,
  // 3 or 5 leaves the group as it was.
  if (c.harmonic == 1) Fundamental1->setChecked(true);
  else if (c.harmonic == 3) Harmonic3rd1->setChecked(true);
  else if (c.harmonic == 5) Harmonic5th1->setChecked(true);
  // 1, 2 and 3 stand for the RX, TX and multiplier offsets; with any other value the current check
  // stays.
  if (c.offset == 1) RXOffset1->setChecked(true);
  else if (c.offset == 2) TXOffset1->setChecked(true);
  else if (c.offset == 3) Multiplier1->setChecked(true);
}

// ------------------------------------------------------------ Run and View

void TfMIRAVOLT::updateRunChecks() {
  const std::pair<QAction*, bool> checks[] = {
      {PowerONConnecttodevices1, SBPower->down()}, {SpectrumAnalyzer1, modes->isSARunning()},
      {TSA1, modes->isTSARunning()},               {Sweeper1, modes->isSweeperRunning()},
      {Generator1, modes->isGENOn()},
  };
  // setChecked() does not emit triggered, so correcting a check here does not start or stop a
  // mode.
  for (const auto& [item, on] : checks) item->setChecked(on);
}

void TfMIRAVOLT::updateRightPanelCheck() {
  // The flag says the panel is closed while the check says it is open, hence the inversion.
  RightPanel1->setChecked(!rPanel3Close);
}

void TfMIRAVOLT::PowerONConnecttodevices1Click() {
  // Qt has already flipped the item, so its check is the wanted state. The button is brought to it
  // before the power handler runs, and the checks are read back afterwards in case the button
  // ended up elsewhere.
  SBPower->setDownState(PowerONConnecttodevices1->isChecked());
  power.SBPowerClick();
  updateRunChecks();
}

void TfMIRAVOLT::SpectrumAnalyzer1Click() {
  const bool on = SpectrumAnalyzer1->isChecked();
  // Both buttons of the mode are set before the switch is applied. applySwitch() gets no argument,
  // so the wanted state has to be in place by then.
  modeStrip->SBSA->setDownState(on);
  modeStrip->SBSA_P->setDownState(on);
  modes->sa.applySwitch();
  updateRunChecks();
}

void TfMIRAVOLT::TSA1Click() {
  const bool on = TSA1->isChecked();
  // Same order as for the spectrum analyser: both buttons, then the switch, then the checks.
  modeStrip->SBTSA->setDownState(on);
  modeStrip->SBTSA_P->setDownState(on);
  modes->tsa.applySwitch();
  updateRunChecks();
}

void TfMIRAVOLT::Sweeper1Click() {
  modeStrip->SBSweeper->setDownState(Sweeper1->isChecked());
  // The sweeper has no switch object of its own; it goes through the one of the TSA.
  modes->tsa.applySweeperSwitch();
  updateRunChecks();
  // Asks for a slide only if the panel is closed, the sweeper really runs and the spectrum
  // analyser does not. The test comes after the switch, so a start that failed leaves the panel
  // alone.
  if (rPanel3Close && modes->isSweeperRunning() && !modes->isSARunning()) sidePanel->slide.panelSlideRequest = 2;
}

void TfMIRAVOLT::Generator1Click() {
  modeStrip->SBGEN->setDownState(Generator1->isChecked());
  modes->gen.applySwitch();
  updateRunChecks();
  // Same rule as for the sweeper, tested on the generator's real state after the switch.
  if (rPanel3Close && modes->isGENOn() && !modes->isSARunning()) sidePanel->slide.panelSlideRequest = 2;
}

void TfMIRAVOLT::RightPanel1Click() {
  // The request the panel splitter makes; the frame slides the panel.
  sidePanel->LSplitter2Click();
  updateRightPanelCheck();
}

// ----------------------------------------------------------------- devices

void TfMIRAVOLT::EnableDCbiasAntenna1Click() {
  if (rxDevice == nullptr) return;
  // The action has already toggled its check; the device decides it.
  const bool wasOn = !EnableDCbiasAntenna1->isChecked();
  // Puts the check back to its state before the click. Starting from off, Qt has checked the item,
  // wasOn is false and the check is cleared again; answering No then leaves it off.
  EnableDCbiasAntenna1->setChecked(wasOn);
  if (wasOn) {
    // A result of 0 is success. On failure the check stays on, matching a bias that was not
    // switched off.
    if (rxDevice->biasAntenna(false) == 0) EnableDCbiasAntenna1->setChecked(false);
    return;
  }
  if (prompt(promptCaption::Warning, kBiasWarning, PromptIcon::Warning, PromptButtons::YesNo) != PromptAnswer::Yes)
    return;
  // The check is set only after the user said Yes and the device reported success.
  if (rxDevice->biasAntenna(true) == 0) EnableDCbiasAntenna1->setChecked(true);
}

void TfMIRAVOLT::DeviceIQBalance1Click() {
  // The panel opens only for a connected receiver; otherwise the click has no effect.
  if (rxDevice && rxDevice->isConnected()) extPanelRXBalance->show();
}

void TfMIRAVOLT::TXDeviceIQBalanceSettings1Click() {
  // The transmitter's counterpart, with the same condition.
  if (txDevice && txDevice->isConnected()) extPanelTXBalance->show();
}

namespace {
// Loads an external mixer's harmonic-order table; the number of its entries.
int loadHFactorTab(HFactorTab& tab, const std::string& path, const char* name, TfMIRAVOLT& w) {
  // An empty path means that no table is configured. That is no error: there is no warning and no
  // log entry, and the count is 0.
  if (path.empty()) return 0;
  // A failed load is reported to the user but does not end the function. The log lines and the
  // returned count then describe what the table holds after the attempt.
  if (const int r = tab.loadIni(path); r != 0) {
    char b[128];
    std::snprintf(b, sizeof b, "An error %d has occurred reading the %s file.", r, name);
    prompt(promptCaption::Warning, b, PromptIcon::Warning);
  }
  // The reasons for refused entries go to the log only, each with the path of the file, so they
  // can be traced without a prompt for each.
  for (const std::string& why : tab.refused) mainLevelLog().traceLog(why, path, 0);
  mainLevelLog().traceLog(std::string("min ") + name, std::to_string(tab.minOrder), 10);
  mainLevelLog().traceLog(std::string("max ") + name, std::to_string(tab.maxOrder), 10);
  return tab.count();
}
}  // namespace

int TfMIRAVOLT::loadHFactorExtTXMixerTab() {
  // The name given here appears only in the warning and the log; the file is found by the path.
  return loadHFactorTab(*hFactorExtTXMixerTab, PathNameHFACTOREXTTXMIXERTAB, "HFACTOREXTTXMIXERTAB", *this);
}

int TfMIRAVOLT::loadHFactorExtRXMixerTab() {
  return loadHFactorTab(*hFactorExtRXMixerTab, PathNameHFACTOREXTRXMIXERTAB, "HFACTOREXTRXMIXERTAB", *this);
}

// ----------------------------------------------------------------- settings

void TfMIRAVOLT::Settings1Click() { ::Settings1Click(power); }

void TfMIRAVOLT::applySettingsChanges() {
  // Both folders come from the settings context, so default paths are resolved against the folders
  // of this run. The device pointers passed below are borrowed, and ownership stays with devices.
  // The start flags are copied into modes only after the changes have been applied; copied
  // earlier, they would miss new values.
  const mvkey::DefaultFolders folders{settingsCtx->folders.settingsFolder, settingsCtx->folders.documentsFolder};
  ::applySettingsChanges(*mainCfg, *this, folders, {devices.sdrDevice1.get(), devices.sdrDevice2.get(), devices.sdrDevice3.get()}, *this,
                         power, power.settingsApplied);
  // The copies of the start flags that this run's automatic start reads.
  modes->autoStartSA = startSA;
  modes->autoStartTSA = startTSA;
  modes->autoStartSweeper = startSweeper;
  modes->autoStartGEN = startGen;
}
