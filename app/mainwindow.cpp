/*
 * Builds, shows, closes and frees the main window together with the instrument it drives.
 * Construction has two stages: startInstrument() runs inside the initializer list and goes from
 * the command line through the session lock and the settings to the instrument, then FormCreate()
 * adds the panels that work on it. The configuration number ties the stages together, as it
 * selects the folders, the settings key, the lock file and the log. The first show applies the
 * stored placement. Closing powers off, saves, releases the lock and emits formClosed, while
 * FormDestroy() later frees the objects in an order that follows their references to one another.
 */
#include "app/mainwindow.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "gui/devices/deviceleds_ui.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/devices/mainwindow_menus.h"
#include "app/devices/mainwindow_status.h"
#include "gui/devices/spectralsensor_ui.h"
#include "app/display/mainwindow_caldata.h"
#include "app/display/mainwindow_channelmenu.h"
#include "gui/display/extscopefeed_ui.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/toolpanels_ui.h"
#include "gui/display/waterfall_ui.h"
#include "display/waterfallfeed.h"
#include "gui/markers/markerbar_ui.h"
#include "app/display/mainwindow_scanfiles.h"
#include "app/display/mainwindow_images.h"
#include "app/display/mainwindow_exports.h"
#include "app/display/mainwindow_panel.h"
#include "app/display/mainwindow_scopeinput.h"
#include "app/display/mainwindow_toolsmenu.h"
#include "app/display/mainwindow_tsapanel.h"
#include "app/display/mainwindow_waterfall.h"
#include "app/netan/mainwindow_smith.h"
#include "app/engine/mainwindow_modes.h"
#include "app/engine/mainwindow_sa.h"
#include "app/engine/mainwindow_safilters.h"
#include "app/markers/mainwindow_bandmarkers.h"
#include "app/markers/mainwindow_markers.h"
#include "app/netan/mainwindow_netan.h"
#include "app/netan/mainwindow_nfa.h"
#include "gui/markers/bandmarkers_ui.h"
#include "markers/fieldcorrections.h"

#include "platform/nestedwait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QThread>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "settings/cfg.h"
#include "settings/cfglockstore.h"
#include "settings/framesvc.h"
#include "settings/producttexts.h"
#include "settings/settingsio.h"
#include "base/tempo.h"
#include "base/trace.h"
#include "engine/housekeeping.h"
#include "devices/gpsport.h"
#include "display/caldata.h"
#include "netan/netcalibration.h"
#include "gui/netan/tsacal_ui.h"
#include "netan/tsasweep.h"
#include "gui/display/scanunit_ui.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/sidepanel_ui.h"
#include "gui/display/toolsmenu_ui.h"
#include "gui/display/valuepanels_ui.h"
#include "gui/netan/smithchart_ui.h"
#include "display/saexports.h"
#include "gui/display/saexports_ui.h"
#include "engine/cumulativefolding.h"
#include "gui/engine/cumulativefolding_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/scopeinput_ui.h"
#include "display/scopemarkers.h"
#include "display/dpxfeed.h"
#include "gui/display/genpanel_ui.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "gui/display/waterfall_ui.h"
#include "gui/display/tfextdpx.h"
#include "gui/display/tfextwf.h"
#include "display/waterfallfeed.h"
#include "devices/hfactortab.h"
#include "engine/modecontrol.h"
#include "engine/powermeter.h"
#include "gui/engine/powermeter_ui.h"
#include "engine/safilters.h"
#include "gui/engine/safilters_ui.h"
#include "engine/satrigger.h"
#include "engine/sastep.h"
#include "gui/engine/zerospan_ui.h"
#include "markers/markers.h"
#include "gui/markers/markereditors_ui.h"
#include "markers/markerfiles.h"
#include "markers/markerlog.h"
#include "markers/markermonitor.h"
#include "gui/markers/markermonitor_ui.h"
#include "gui/markers/markerbar_ui.h"
#include "gui/markers/markers_ui.h"
#include "gui/netan/calkiteditor_ui.h"
#include "engine/displayformats.h"
#include "gui/netan/nfa_ui.h"
#include "netan/nfanalyser.h"
#include "netan/noisesource.h"
#include "gui/netan/vnacal_ui.h"
#include "platform/folders.h"
#include "app/remote/mainwindow_console.h"
#include "app/devices/mainwindow_consoles.h"
#include "app/remote/mainwindow_remote.h"
#include "app/instrument.h"
#include "platform/prompt.h"
#include "platform/registry.h"
#include "platform/sessionlock.h"
#include "gui/widgets/filedialog.h"
#include "gui/widgets/screenfit.h"
#include "gui/widgets/speedbutton.h"
#include "gui/forms/tfextpanel.h"

// Null whenever no window exists: FormDestroy() clears it, and the signal handling in main() tests
// it before use.
TfMIRAVOLT* fMIRAVOLT = nullptr;

// _exit() skips destructors and the flushing of C streams, so the streams are flushed by hand
// first. It is a variable holding a function, so a caller that must survive a refused start can
// put its own in place.
std::function<void(int)> TfMIRAVOLT::endProcess = [](int code) {
  std::fflush(nullptr);
  _exit(code);
};

// C++ initialises members in the order the class declares them, not in the order written here.
// startInstrument() already uses settings, saParts and powerHost, so these must stay declared
// before power. knobAccel refers into the instrument, which exists only after startInstrument()
// has returned, so it must stay declared after power.
TfMIRAVOLT::TfMIRAVOLT(QWidget* parent)
    : QMainWindow(parent),
      settingsStore_(std::make_unique<MainSettings>()),
      settings(*settingsStore_),
      mathErrorCode(pendingMathErrorCode()),
      toolsParts(std::make_unique<ToolsParts>()),
      modeParts(std::make_unique<ModeParts>()),
      bandParts(std::make_unique<BandMarkerParts>()),
      nfParts(std::make_unique<NFParts>()),
      saParts(std::make_unique<SAParts>()),
      markerParts(std::make_unique<MarkerParts>()),
      saFilterParts(std::make_unique<SAFilterParts>()),
      waterfallParts(std::make_unique<WaterfallParts>()),
      panelParts(std::make_unique<PanelParts>()),
      tsaGenParts(std::make_unique<TSAGENParts>()),
      scopeInputParts(std::make_unique<ScopeInputParts>()),
      netanParts(std::make_unique<NetAnParts>()),
      adaptParts(std::make_unique<AdaptParts>()),
      exportParts(std::make_unique<ExportParts>()),
      power(startInstrument()),
      knobAccel(instrument->knobAccel) {
  setupPower();

  lockCheckDeadline = mainTempo->deadlineMs(1000);
  startTick = static_cast<uint32_t>(tempo::tickCountMs());
  irradianceAverage = std::make_unique<avgcalc>(6, 1);
  irradianceInstant = std::make_unique<avgcalc>(6, 1);
  irradiancePeak = std::make_unique<avgcalc>(6, 1);

  // Last, because the panels built there work on the instrument and on the power control set up
  // above.
  FormCreate();
}

// Does all the start-up work that must precede the instrument and returns the instrument's power
// control, to which the member power is bound. The steps depend on one another: the command line
// gives the configuration number, the number gives the folders and the lock, the lock gives the
// right to use the stored settings, and the settings feed the instrument.
PowerControl& TfMIRAVOLT::startInstrument() {
  setObjectName("fMIRAVOLT");
  // A window that opens shows its boxes (an earlier one in this process may
  // have closed while one was open).
  setPromptsDismissed(false);
  // Non-zero defaults; closing and construction keep docking frozen.
  dockingFrozen = true;
  minFormHeight = 682;
  configNumber = 0;
  defaultTXCurve = 10;
  defaultRXCurve = 10;

  buildControls();
  runningUnderWine = isRunningUnderWine();

  mainTempo = std::make_unique<tempo>();
  argParser = std::make_unique<parseargument>();
  argFields = std::make_unique<FieldBuffers<32, 256>>();
  programFolder = folders::executableFolder();

  // Must follow the default configNumber = 0 above and precede every use of the number below: the
  // folders, the data folder, the lock file and the settings key are all derived from it.
  parseCommandLine();
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  const SettingsFolders sf = makeSettingsFolders(configNumber, programFolder);
  settingsFolder = sf.settingsFolder;
  documentsFolder = sf.documentsFolder;
  altDefaultsFile = sf.altDefaultsFile;
  altDefaultsFileW = sf.altDefaultsFileW;
  const ConfigSelection sel = selectConfiguration(configNumber, folders::localAppData());
  dataFolder = sel.dataFolder;
  lockFile = sel.lockFile;
  filedialog::setDataFolder(dataFolder);

  mainCfg = std::make_unique<cfg>(HKEY_CURRENT_USER, settingsBaseKey(configNumber));
  procMng = std::make_unique<prcmng>();
  // Taken before the settings are read and before temporary files are removed, so that a session
  // refused here ends without having touched either.
  takeSessionLock();

  mainTrace = std::make_unique<trace>();
  // The panels must exist before loadMainSettings(), whose context copies settings fields into
  // them and reads them back. An empty title keeps its position: the -40dB panel uses values 1, 3
  // and 4 and leaves 2 unused.
  extPanelCal40dB = new TFExtPanel(this, "-40dB calibration parameters",
                                   {"Threshold", "", "Max negative correction", "Max positive correction"}, {});
  extPanelHarmTSA = new TFExtPanel(this, "Harmonic TSA IQ Phase and Scale settings",
                                   {"H. TSA I Phase", "H. TSA Q Phase", "H. TSA I Scale", "H. TSA Q Scale"}, {});
  extPanelHarmSWE = new TFExtPanel(this, "Harmonic SWE IQ Phase and Scale settings",
                                   {"H. SWE I Phase", "H. SWE Q Phase", "H. SWE I Scale", "H. SWE Q Scale"}, {});
  extPanelRXBalance =
      new TFExtPanel(this, "RX Device Balance", {"I Offset", "Q Offset", "I High Offset", "Q High Offset"}, {});
  extPanelTXBalance = new TFExtPanel(this, "TX Device Balance", {"I Offset", "Q Offset", "Phase", "Gain"}, {});
  // Each panel gets the address of the setting and not its value, so the value loaded just below,
  // or changed later, reaches it without another call.
  for (TFExtPanel* p : {extPanelCal40dB, extPanelHarmTSA, extPanelHarmSWE, extPanelRXBalance, extPanelTXBalance})
    p->mouseWheelDem = &settings.gen().mouseWheelDem;

  loadMainSettings();
  // Needs both sources ready: the flags from the command line are already in this object, and the
  // stored ones have just been loaded.
  mergeStoredStartFlags({settings.frame().rfPOWERON, settings.frame().rfSSA, settings.frame().rfSTSA,
                         settings.frame().rfSSWE, settings.frame().rfSGEN, settings.frame().rfMinimized},
                        *this);
  followLog();
  mainLevelLog().traceLog("*** Starting Application ***", "", 0);
  for (const std::string& n : commandLineNotes) mainLevelLog().traceLog(n, "", 0);
  // A settings file that could not be read was left as it is; the user
  // learns it now that the log is open, not from defaults alone.
  for (const std::string& why : registry::takeRefusals()) {
    mainLevelLog().traceLog(why, "", -1);
    prompt(promptCaption::Warning, why, PromptIcon::Warning);
  }
  // This session holds the configuration's lock: no save of the data
  // folder's tables is at work, so what an interrupted one left goes.
  if (const int n = removeStaleTableTemporaries(settings) +
                    removeStaleSaveTemporaries(settings, {settingsFolder, dataFolder, documentsFolder});
      n > 0)
    mainLevelLog().traceLog("Temporary files of interrupted saves removed", std::to_string(n), 0);

  // The instrument receives plain pointers to its two hosts. The window keeps ownership, in
  // powerHost and saParts, so both must exist before the instrument is built and stay alive as
  // long as it uses them.
  saParts->saStepWindow = makeWindowSAStep(*this);
  InstrumentHosts hosts;
  hosts.power = powerHost.get();
  hosts.saStep = saParts->saStepWindow.get();
  // The remote server starts once its access is read (app/remote/mainwindow_remote.cpp).
  hosts.startRemote = false;
  instrument = std::make_unique<Instrument>(settings, dataFolder, hosts);
  // Shortcuts into the instrument's own members. They own nothing and must not be used once the
  // instrument is gone.
  modes = &instrument->modes;
  saStep = &instrument->saStep;
  displayFormats = &instrument->formats;
  markers = &instrument->markers;
  markerLog = &instrument->markerLog;
  gpsPort = &instrument->gps;
  netCalibration = &instrument->netCalibration;
  tsaSweep = &instrument->tsaSweep;
  return instrument->power;
}

TfMIRAVOLT::~TfMIRAVOLT() { FormDestroy(); }

std::function<std::vector<std::string>()> TfMIRAVOLT::commandLineArguments = [] {
  std::vector<std::string> args;
  if (QCoreApplication::instance()) {
    const QStringList a = QCoreApplication::arguments();
    // Starts at 1 because argument 0 is the program's own name. Without an application object the
    // list stays empty.
    for (qsizetype i = 1; i < a.size(); ++i) args.push_back(a[i].toStdString());
  }
  return args;
};

void TfMIRAVOLT::parseCommandLine() {
  // What was ignored goes to standard error now and to the log once it is open.
  commandLineNotes = ::parseCommandLine(commandLineArguments(), *this);
  for (const std::string& n : commandLineNotes) std::fprintf(stderr, "%s: %s\n", product::name, n.c_str());
  std::fflush(stderr);
}

// The lock keeps references to lockStore, which in turn was built on mainCfg, so these are created
// in that order and freed in the opposite one by FormDestroy().
void TfMIRAVOLT::takeSessionLock() {
  lockStore = std::make_unique<CfgLockStore>(*mainCfg);
  sessionLock = std::make_unique<SessionLock>(lockFile, *lockStore);
  sessionLock->configNumber = configNumber;
  // Lets the lock work out which configuration another argument list would select. The list is
  // parsed into a temporary StartOptions, so this window's own options stay as they are.
  sessionLock->configurationOf = [](const std::vector<std::string>& args) {
    StartOptions o;
    ::parseCommandLine(args, o);
    return static_cast<int>(o.configNumber);
  };
  // Only a refusal ends the process; with any other outcome the start goes on.
  if (sessionLock->take() == SessionLock::Outcome::Refused) endProcess(0);
}

// Does the check at most once a second however often it is called: with calls every 100 ms, about
// one in ten gets through. The next deadline counts from the call that passed, so a late call
// moves the later ones too. Until the housekeeping exists nothing is checked, and the null test
// must stay first in the condition.
void TfMIRAVOLT::checkSessionLock() {
  if (!adaptParts->housekeeping || !mainTempo->expiredMs(lockCheckDeadline)) return;
  lockCheckDeadline = mainTempo->deadlineMs(1000);
  adaptParts->housekeeping->checkSessionLock();
}

// Fills the settings and builds the context that connects the settings code to this window. The
// context is kept as a member because FormClose() saves through the same one. Its callbacks
// capture this window and it points to mainCfg, so it must not outlive either.
void TfMIRAVOLT::loadMainSettings() {
  settingsCtx = std::make_unique<SettingsContext>();
  SettingsContext& c = *settingsCtx;
  c.store = mainCfg.get();
  c.folders = makeSettingsFolders(configNumber, programFolder);
  c.ownerPid = [] { return static_cast<int>(getpid()); };
  // The hint's text names the file itself (without its folder).
  c.addStatusHint = [this](int n, const std::string&) { adaptParts->statusStrip.addStatusHint(n); };
  c.placement = [this]() -> std::optional<WindowPlacement> {
    WindowPlacement w;
    w.top = y();
    w.left = x();
    w.width = width();
    w.height = height();
    // State codes: 0 normal, 1 minimized, 2 maximized, as FormShow() reads them back. The
    // minimized test comes first, so a maximized window that is now minimized is stored as 1.
    w.state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    w.appIconic = isMinimized();
    w.waterfallHeight = settings.sa().rWFHeightint;
    // isHidden() tells whether the toolbar itself was hidden. isVisible() would also be false
    // while the whole window is not on the screen, and the toolbar's state would be stored
    // wrongly.
    w.toolbarVisible = PToolbar && !PToolbar->isHidden();
    return w;
  };
  // The counterpart of controlsToFields below. A control added to one needs its line in the other,
  // or its value is either not shown after a load or not kept by a save.
  c.fieldsToControls = [this](const MainSettings& s) {
    SBToolbar->setDownState(s.frame().SBToolbar);
    SBITool->setDownState(s.frame().SBITool);
    extPanelCal40dB->setV1(s.tsa().M40threshold);
    extPanelCal40dB->setV3(s.tsa().M40minApp);
    extPanelCal40dB->setV4(s.tsa().M40maxApp);
    extPanelHarmTSA->setV1(s.tsa().FPGACW1HTSA_I_phase);
    extPanelHarmTSA->setV2(s.tsa().FPGACW1HTSA_Q_phase);
    extPanelHarmTSA->setV3(s.tsa().FPGACW1HTSA_I_scale);
    extPanelHarmTSA->setV4(s.tsa().FPGACW1HTSA_Q_scale);
    extPanelHarmSWE->setV1(s.gen().FPGACW1HSWE_I_phase);
    extPanelHarmSWE->setV2(s.gen().FPGACW1HSWE_Q_phase);
    extPanelHarmSWE->setV3(s.gen().FPGACW1HSWE_I_scale);
    extPanelHarmSWE->setV4(s.gen().FPGACW1HSWE_Q_scale);
  };
  c.controlsToFields = [this](MainSettings& s) {
    s.frame().SBToolbar = SBToolbar->down();
    s.frame().SBITool = SBITool->down();
    s.tsa().M40threshold = extPanelCal40dB->getV(1);
    s.tsa().M40minApp = extPanelCal40dB->getV(3);
    s.tsa().M40maxApp = extPanelCal40dB->getV(4);
    s.tsa().FPGACW1HTSA_I_phase = extPanelHarmTSA->getV(1);
    s.tsa().FPGACW1HTSA_Q_phase = extPanelHarmTSA->getV(2);
    s.tsa().FPGACW1HTSA_I_scale = extPanelHarmTSA->getV(3);
    s.tsa().FPGACW1HTSA_Q_scale = extPanelHarmTSA->getV(4);
    s.gen().FPGACW1HSWE_I_phase = extPanelHarmSWE->getV(1);
    s.gen().FPGACW1HSWE_Q_phase = extPanelHarmSWE->getV(2);
    s.gen().FPGACW1HSWE_I_scale = extPanelHarmSWE->getV(3);
    s.gen().FPGACW1HSWE_Q_scale = extPanelHarmSWE->getV(4);
  };
  LevelLog& log = mainLevelLog();
  // The load logs the stored values it refuses; the log file is known already.
  log.setLogFilePath(selectConfiguration(configNumber, folders::localAppData()).logFile);
  ::loadSettings(settings, c, "", false);
  ::migrateSettingsPaths(settings, c.folders);
  // Replaces the provisional path set above, which only served the messages of the load itself, by
  // the one the settings now hold.
  log.setLogFilePath(settings.logFilePath);
  log.debuglevel = settings.io().debuglevel;
  log.MaxLinesTrace = settings.io().MaxLinesTrace;
  log.MaxDimLogTrace = settings.io().MaxDimLogTrace;
}

// Builds the panels in order of dependence, since many take references to earlier ones. Before
// moving a call, check what its successors dereference.
void TfMIRAVOLT::FormCreate() {
  dockingFrozen = false;
  // Every window of the program opens whole on the screen, whatever its
  // stored or designed place and size.
  screenfit::keepWindowsOnScreen(this);
  // The default size is used only when no placement is to be restored; otherwise FormShow() sets
  // place and size.
  if (!settings.frame().rWSPSRestore) resize(1032, 682);
  setWindowTitle(QString::fromStdString(mainCaption(product::name, MV_VERSION, configNumber)));
  // First: the modes' screens and every panel below redraw the scope's
  // title and axes through it.
  scopeAxes = std::make_unique<ScopeAxes>(*this);
  modeParts->createModeControl(*this);
  bandParts->createFieldStrengthTables(*this);
  saParts->createSAAcquisition(*this);
  createScopeDisplay();
  markerParts->createMarkers(*this);
  bandParts->createBandMarkers(*this);
  markerParts->createMarkerFiles(*this);
  panelParts->createFrontPanel(*this);
  tsaGenParts->createTSAGENPanels(*this);
  saFilterParts->createSAFilterControls(*this);
  nfParts->createNFAnalyser(*this);
  scopeInputParts->createScopeInput(*this);
  markerParts->createMarkerBar(*this);
  setupAdaptation();
  waterfallParts->createWaterfallDisplays(*this);
  // From here on adaptParts->housekeeping is used: the scope group keeps its plain pointer and the
  // scan files subscribe to its once-a-second event. setupAdaptation() therefore has to come
  // before these lines.
  scopeGroup->housekeeping = adaptParts->housekeeping.get();
  exportParts->createExportsAndFolding(*this);
  scanFiles = std::make_unique<ScanFiles>(*this);
  scanFiles->follow(adaptParts->housekeeping->second);
  scopeInputParts->createScanUnitPanel(*this);
  netanParts->createCalDataFiles(*this);
  netanParts->createTSASweep(*this);
  netanParts->createCalKit(*this);
  smithWindow = std::make_unique<SmithWindow>(*this);
  netanParts->createVNAPanels(*this);
  images = std::make_unique<ImageCommands>(*this);
  modeParts->layoutModeStrip(*this);
  createSidePanel();
  createSmallHandlers();
  toolsParts->createToolsMenu(*this);
  // The links dereference the scope group, the marker bar, the waterfall panel and its feed, so
  // all four must have been created by now.
  toolsParts->toolPanels = std::make_unique<ToolPanelsUi>(ToolPanelsUi::Links{
      scopePage, Panel3, SBITool, *scopeGroup, markerParts->markerBar->GBMarkers, *waterfallParts->waterfallPanel, *waterfallParts->waterfallFeed});
  toolsParts->toolPanels->addMenuItem(View1);
  modeParts->bindModeState(*this);
  // FormDestroy() takes these three down in the opposite order, before the power side goes.
  createRemoteControl(*this);
  createConsole(*this);
  createConsoleTerminals(*this);
  // Nothing is connected yet: the controls start as a powered-off window shows them.
  disableControlsOnPowerOff();
}

void TfMIRAVOLT::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored, and do not count as the first show. The flag is set before the call so that a show
  // event raised from within FormShow() cannot run it a second time.
  if (!formShown_ && !e->spontaneous()) {
    formShown_ = true;
    FormShow();
  }
}

void TfMIRAVOLT::FormShow() {
  if (waterfallParts->waterfallPanel) waterfallParts->waterfallPanel->attachWindows(FExtWF, FExtDPX);
  if (settings.frame().rWSPSRestore) {
    // A placement saved on a larger screen (or edited by hand) stays on this one.
    WindowRect r{settings.frame().rWLeft, settings.frame().rWTop, settings.frame().rWWidth, settings.frame().rWHeight};
    if (const QScreen* sc = QGuiApplication::primaryScreen()) {
      const QRect a = sc->availableGeometry();
      r = fitWindowToScreen(r, {a.x(), a.y(), a.width(), a.height()});
    }
    // Place and size are set before the state, so that they describe the normal window. A stored
    // state of 2 passes through the normal state and then maximizes, 1 minimizes, and 0 changes
    // nothing.
    move(r.left, r.top);
    resize(r.width, r.height);
    if (settings.frame().rWState == 2) setWindowState(Qt::WindowNoState);
    if (settings.frame().rWState == 1) setWindowState(Qt::WindowMinimized);
    if (settings.frame().rWState == 2) setWindowState(Qt::WindowMaximized);
    // The window's least size may still exceed a small screen.
    screenfit::keepOnScreen(this);
  }
  // The load has put the stored states into these two buttons; here the toolbar and both tool
  // panels are brought into line with them.
  if (SBToolbar->down()) showToolbar();
  if (SBITool->down()) {
    toolsParts->toolPanels->setToolPanelVisible(true, 1);
    toolsParts->toolPanels->setToolPanelVisible(true, 2);
  }
  toggleMenuBar();
}

namespace {

// A box, a modal dialog or another nested event loop is open.
bool insideNestedWait() { return nestedWaits() > 0 || QThread::currentThread()->loopLevel() > 1; }

// Closing now would power off and free the devices under the sequence that
// opened the box (a power-on asking about a file), which goes on once the
// box returns. The box is closed with its default answer, the boxes still to
// come answer theirs at once, and the window closes when the sequence has
// returned to the event loop.
void closeAfterNestedWaits(QWidget& window) {
  // Stays in force after this window has closed; startInstrument() lifts it when another window is
  // built.
  setPromptsDismissed(true);
  // The timer is looked up by name among the window's children, so a repeated close request reuses
  // it and neither logs again nor connects a second handler.
  auto* timer = window.findChild<QTimer*>("deferredClose", Qt::FindDirectChildrenOnly);
  if (!timer) {
    mainLevelLog().traceLog("Close asked while the program waits: it closes when the wait ends", "", 0);
    timer = new QTimer(&window);
    timer->setObjectName("deferredClose");
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, &window, [&window, timer] {
      // Each round closes at most one popup and one modal widget, so stacked dialogs go one after
      // another, the active one first. A dialog is rejected, so its caller sees a cancel.
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* d = qobject_cast<QDialog*>(modal))
          d->reject();
        else
          modal->close();
      }
      // This handler usually runs inside the loop of the dialog it has just rejected, and that
      // loop ends only after the handler returns. With one dialog open the loop level is still 2
      // here, so the round ends; a later round from the main loop finds level 1 and goes on to
      // close the window.
      if (insideNestedWait()) return;
      // Stopped before the close, which may itself run for some time or wait, so that no further
      // round starts during it.
      timer->stop();
      window.close();
    });
  }
  timer->start();
}

}  // namespace

// Has three outcomes: put off while a nested wait is open, refused when the power control's query
// says no, or carried out through FormClose(). Once formClosed_ is set all of this is skipped, so
// a second close event is simply accepted and FormClose() runs once.
void TfMIRAVOLT::closeEvent(QCloseEvent* e) {
  if (!formClosed_ && insideNestedWait()) {
    e->ignore();
    closeAfterNestedWaits(*this);
    return;
  }
  if (!formClosed_ && !power.FormCloseQuery()) {
    e->ignore();
    return;
  }
  if (!formClosed_) FormClose();
  e->accept();
}

// The order matters. The devices are powered off while the settings and the lock are still held,
// and the settings are saved before the lock is released, so another session cannot take the
// configuration during the write.
void TfMIRAVOLT::FormClose() {
  formClosed_ = true;
  dockingFrozen = true;
  power.PowerOFF();
  // A session that lost its lock leaves the stored settings alone.
  if (settingsCtx) ::saveSettingsToRegistry(settings, *settingsCtx);
  if (sessionLock) sessionLock->release();
  // This blocks the window's thread. The lock is already free by then, so another session may
  // start during the wait; zero or a negative value skips it.
  if (settings.frame().SleepBeforeClose > 0) tempo::sleepMs(settings.frame().SleepBeforeClose);
  emit formClosed();
}

void TfMIRAVOLT::FormDestroy() {
  // The destructor calls this too, so the guard makes an earlier explicit call harmless.
  if (destroyed_) return;
  destroyed_ = true;
  destroyConsoleTerminals(*this);
  destroyConsole(*this);
  destroyRemoteControl(*this);
  destroyPower();
  // The log is not owned by the window and lives on after it, so its view and the subscriptions to
  // it are dropped here; a later message would otherwise reach destroyed controls.
  mainLevelLog().setView(nullptr);
  logSubs.clear();
  irradianceAverage.reset();
  irradianceInstant.reset();
  irradiancePeak.reset();
  mainTempo.reset();
  mainTrace.reset();
  // The lock refers to lockStore, and both lockStore and settingsCtx refer to mainCfg, so each
  // user goes before the object it uses and mainCfg goes after all three.
  sessionLock.reset();  // drops the flock of a session that did not close
  lockStore.reset();
  procMng.reset();
  settingsCtx.reset();
  mainCfg.reset();
  argFields.reset();
  argParser.reset();
  // The global may already point to another window, which must then keep it.
  if (fMIRAVOLT == this) fMIRAVOLT = nullptr;
}

