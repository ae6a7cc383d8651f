#pragma once
#include <QMainWindow>
#include <QPoint>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/avgcalc.h"
#include "app/commandline.h"
#include "base/levellog.h"
#include "base/parseargument.h"
#include "devices/deviceadapt.h"
#include "devices/deviceextras.h"
#include "devices/menustate.h"
#include "devices/powercontrol.h"
#include "display/mainscope_ui.h"
#include "platform/panelrules.h"
#include "display/imagefiles.h"
#include "display/scanfile.h"
#include "display/scopegrid.h"
#include "display/scopezoom.h"
#include "engine/displayformats.h"
#include "platform/sessionlock.h"

struct MainSettings;

class cfg;
class ModeControl;
class SAProcPort;
class SAStep;
class SAStepWindow;
class SAProcHost;
class SATrigger;
class SAFilters;
class SAFiltersUi;
class ZeroSpanUi;
class SidePanelUi;
class GpsPort;
class ValuePanelsUi;
class ToolsMenuUi;
class SmithWindow;
class ImageCommands;
class QTimer;
class tempo;
class trace;
class SpeedButton;
class Scope;
class TFExtPanel;
class Housekeeping;
class PowerMeter;
class PowerMeterUi;
class HousekeepingHost;
class NoiseSource;
class NFAnalyser;
class NFAUi;
class BandMarkerScreen;
class HFactorTab;
class FieldStrengthTables;
class FieldStrengthCorrections;
class BandMarkers;
class BandMarkersUi;
class BandMarkerGroups;
class BandMarkerPeers;
class DeviceLedsUi;
class SpectralSensorUi;
class Knob;
class QComboBox;
class NumEdit;
class SAPanelUi;
class TSAPanelUi;
class GENPanelUi;
class ModeStripUi;
class ScopeGroupUi;
class SAExports;
class SAExportsUi;
class CumulativeFolding;
class CumulativeFoldingUi;
class Markers;
class MarkersUi;
class MarkerFiles;
class MarkerLog;
class MarkerMonitor;
class MarkerMonitorUi;
class MarkerEditorsUi;
class CalKitEditorUi;
class MarkerBarUi;
class DisplayFormats;
class NetCalibration;
class TSACalPanelUi;
class TSASweep;
class TSASweepView;
class VNACalUi;
class VNAElaborator;
class ScanUnitUi;
namespace caldata {
class CalDataFiles;
}
class ScopeInputUi;
class ScopeMarkers;
class QWheelEvent;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QSplitter;
class WaterfallFeed;
class ScanFiles;
class ScopeAxes;
class CalDataDialogs;
class ChannelMenu;
class StatusLine;
class ToolPanelsUi;
class MainMenus;
class DPXFeed;
class WaterfallUi;
class ExtScopeFeed;
struct SettingsContext;

// The main window. It owns the settings (MainSettings, reached through
// `settings`) and lends them to the instrument, holds its start flags
// (StartOptions) and shows the log (LogView). Its methods live in the folder of the subsystem
// they belong to (mainwindow_*.cpp).
//
// Construction reads the command line, chooses the configuration, takes the
// session lock (the process may end there), loads the settings and then runs
// FormCreate. FormShow runs at the first showing, FormClose when the window
// closes, FormDestroy from the destructor.
class TfMIRAVOLT;
class Instrument;
// The window's hosts lent to the instrument: the power logic
// (devices/mainwindow_power.cpp), the SA step's (engine/mainwindow_sa.cpp).
std::unique_ptr<PowerHost> makeMainWindowPowerHost(TfMIRAVOLT& w);
std::unique_ptr<SAStepWindow> makeWindowSAStep(TfMIRAVOLT& w);

class TfMIRAVOLT : public QMainWindow, public StartOptions, public LogView {
  Q_OBJECT
 public:
  explicit TfMIRAVOLT(QWidget* parent = nullptr);
  ~TfMIRAVOLT() override;

 private:
  std::unique_ptr<MainSettings> settingsStore_;

 public:
  // The settings store's values: loaded by the start-up, lent to the
  // instrument and the panels, saved at the close.
  MainSettings& settings;

  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();

  // Reads the process's parameters into the start flags and numbers.
  void parseCommandLine();
  // Lines about ignored command-line parameters (shown on stderr, then logged).
  std::vector<std::string> commandLineNotes;

  // Once a second while powered on (housekeeping): when "lockPid" no longer
  // names this process, logs it and ends the process with code 0.
  void checkSessionLock();

  // Frame services.
  static bool isRunningUnderWine();
  void toggleMenuBar();
  void showToolbar();
  void hideToolbar();
  void showTraceWindow();
  void showLogOnError();
  // Shows the scope again in place of the main log.
  void returnToScope();

  // Ends the process at once (the session lock's No and a lost lock).
  // Tests replace it so that the test process survives.
  static std::function<void(int code)> endProcess;
  // The process's parameters without the program name (tests replace it).
  static std::function<std::vector<std::string>()> commandLineArguments;

  // Owned objects.
  // The instrument (app/instrument.h): power, modes, the SA step, markers,
  // network analysis, generator and remote control, built on the loaded
  // settings and lent the window's hosts. The window's panels work on its
  // parts; it goes after them.
  std::unique_ptr<Instrument> instrument;
  // The scope's title, axes, channel looks and colours, the tracking
  // analyzer's captions and the scans laid over the scope
  // (display/mainwindow_scopeaxes.h); the panels' ScopeCaptions. Declared
  // early: the panels and subscriptions below may redraw through it until
  // they are gone.
  std::unique_ptr<ScopeAxes> scopeAxes;
  std::unique_ptr<cfg> mainCfg;
  std::unique_ptr<tempo> mainTempo;
  std::unique_ptr<trace> mainTrace;
  std::unique_ptr<parseargument> argParser;
  std::unique_ptr<FieldBuffers<32, 256>> argFields;
  std::unique_ptr<prcmng> procMng;
  std::unique_ptr<SessionLock::Store> lockStore;
  std::unique_ptr<SessionLock> sessionLock;
  std::unique_ptr<SettingsContext> settingsCtx;
  std::unique_ptr<avgcalc> irradianceAverage, irradianceInstant, irradiancePeak;
  TFExtPanel* extPanelCal40dB = nullptr;
  TFExtPanel* extPanelHarmTSA = nullptr;
  TFExtPanel* extPanelHarmSWE = nullptr;
  TFExtPanel* extPanelRXBalance = nullptr;
  TFExtPanel* extPanelTXBalance = nullptr;

  // Frame state.
  std::string programFolder;  // PathPrgm, with a trailing separator
  std::string settingsFolder, documentsFolder;
  std::string altDefaultsFile, altDefaultsFileW;
  std::string dataFolder, lockFile;
  bool dockingFrozen = true;
  uint64_t lockCheckDeadline = 0;
  uint32_t startTick = 0;
  int32_t minFormHeight = 682;
  bool runningUnderWine = false;
  bool scopeHiddenForLog = false;
  // 1 while a math error waits for the housekeeping (shared with numeric code).
  std::atomic<int32_t>& mathErrorCode;

  // Controls of the frame.
  QMenu* File1 = nullptr;
  QMenu* Help1 = nullptr;  // "?"
  QMenu* Edit1 = nullptr;
  QMenu* View1 = nullptr;
  QMenu* Settings2 = nullptr;
  QMenu* Tools1 = nullptr;
  QMenu* Computation1 = nullptr;
  QMenu* Scan1 = nullptr;
  QMenu* Run1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* About1 = nullptr;
  QAction* Credit1 = nullptr;
  QAction* Usageinfo1 = nullptr;
  QAction* TraceWindow1 = nullptr;
  QAction* ReturntoScope1 = nullptr;
  QWidget* PToolbar = nullptr;
  QWidget* Panel3 = nullptr;
  QStackedWidget* scopeArea = nullptr;
  // The scope and, under it, the embedded waterfall.
  QSplitter* Splitter1 = nullptr;
  QWidget* scopePage = nullptr;
  // The main scope (display/mainscope_ui.h sets it up as the form does).
  Scope* SLScope1 = nullptr;
  QPlainTextEdit* Log1 = nullptr;
  // Shown when neither the scope nor the log is: after a power-off.
  QWidget* blankPage = nullptr;
  // The right-hand panel's splitter, its slide and the compact panel
  // (display/sidepanel_ui.h, display/mainwindow_sidepanel.cpp).
  std::unique_ptr<SidePanelUi> sidePanel;
  void createSidePanel();
  // Small handlers next to the modes (engine/mainwindow_handlers.cpp): the
  // GPS port, the power/local label, tool windows, the scope's return from
  // the log; the device LED's temperature hint.
  void createSmallHandlers();
  GpsPort* gpsPort = nullptr;  // the instrument's
  // The auxiliary windows' wiring: the GPS panel, the keyer's passes.
  Subscriptions auxSubs;
  // The auxiliary value panels (display/valuepanels_ui.h), set up at every power-on.
  std::unique_ptr<ValuePanelsUi> valuePanels;

  // ---- Tools toolbar, docking and touch zoom (display/mainwindow_toolsmenu.cpp) ----
  // The floating toolbar's pages mirrored on PToolbar (display/toolsmenu_ui.h).
  std::unique_ptr<ToolsMenuUi> toolsMenu;
  void createToolsMenu();
  // A pinch over the scope (flags: 1 begin, 4 end; distance grows as the
  // fingers part): true when handled.
  bool handleGesture(int gestureId, int flags, const QPoint& screenPos, uint64_t distance);
  bool gestureSupported = false;
  // The tool panels under the display, opened by SBITool (display/toolpanels_ui.h).
  std::unique_ptr<ToolPanelsUi> toolPanels;

  // ---- Smith chart window (netan/mainwindow_smith.h) ----
  std::unique_ptr<SmithWindow> smithWindow;
  // The log's return to the scope and its pop-up.
  void ReturntoScope1Click();
  void Log1DblClick();
  // Shadow the settings fields of the same name; those hold the stored state.
  SpeedButton* SBToolbar = nullptr;
  SpeedButton* SBITool = nullptr;

  // Mode control (engine/mainwindow_modes.cpp), working on the devices of
  // the power control below.
  void createModeControl();
  void bindModeState();
  // The display steps of the modes (engine/modescreens.h).
  Subscriptions modeScreenSubs;
  ModeControl* modes = nullptr;  // the instrument's
  std::unique_ptr<SAProcPort> modeSAProc;
  QTimer* TimerSA = nullptr;
  QTimer* TimerTSA = nullptr;
  QTimer* TimerSweeper = nullptr;
  // The mode buttons and the strip that shows them (display/modestrip_ui.h).
  std::unique_ptr<ModeStripUi> modeStrip;
  // Antenna, cable and power-density tables of the band markers
  // (markers/mainwindow_fieldtables.cpp); loaded at every power-on.
  void createFieldStrengthTables();
  std::unique_ptr<FieldStrengthTables> fieldTables;
  std::unique_ptr<FieldStrengthCorrections> fieldCorrections;
  Subscriptions fieldTableSubs;
  // The band markers (markers/mainwindow_bandmarkers.cpp): their core, the
  // scope's cursors, lines and labels, the drawn groups, the menu items.
  void createBandMarkers();
  std::unique_ptr<BandMarkers> bandMarkers;
  std::unique_ptr<BandMarkersUi> bandMarkersUi;
  std::unique_ptr<BandMarkerGroups> bandGroups;
  std::unique_ptr<BandMarkerPeers> bandPeers;
  Subscriptions bandSubs;
  // The noise-figure analyser (netan/mainwindow_nfa.cpp): the noise source,
  // the analyser, its panel and menu, and the band markers' NF panel.
  void createNFAnalyser();
  std::unique_ptr<NoiseSource> noiseSource;
  std::unique_ptr<NFAnalyser> nfa;
  std::unique_ptr<NFAUi> nfaPanel;
  std::unique_ptr<BandMarkerScreen> nfScreen;
  QAction* Loadmwm2CorrectionTable1 = nullptr;

  // ---- SA acquisition: step, drivers and sweep readers (engine/mainwindow_sa*.cpp) ----
  void createSAAcquisition();
  void SAresourcemonitorfeature1Click();
  void onTXThreadTerminate();
  std::unique_ptr<SAStepWindow> saStepWindow;
  SAStep* saStep = nullptr;  // the instrument's
  // The worker: a zero-interval timer that runs the step between window events.
  QTimer* VrSAThread = nullptr;
  SpeedButton* SBBoostST = nullptr;
  SpeedButton* SBRemoveLOImg = nullptr;
  QAction* SAresourcemonitorfeature1 = nullptr;
  QAction* SAResourceMonitor1 = nullptr;

  // ---- Markers (markers/mainwindow_markers.cpp) ----
  // Built by FormCreate after the scope: the display-format catalogues, the
  // marker core (following the SA's events) and its panel.
  void createMarkers();
  // The marker bar in the side panel, its menus and the marker hints.
  void createMarkerBar();
  DisplayFormats* displayFormats = nullptr;  // the instrument's
  Markers* markers = nullptr;                // the instrument's
  std::unique_ptr<MarkersUi> markersUi;
  std::unique_ptr<MarkerBarUi> markerBar;
  Subscriptions markerSubs;

  // ---- Marker files, table editors, logging and monitor (markers/mainwindow_markerfiles.cpp) ----
  void createMarkerFiles();
  std::unique_ptr<MarkerFiles> markerFiles;
  MarkerLog* markerLog = nullptr;  // the instrument's
  std::unique_ptr<MarkerMonitor> markerMonitor;
  std::unique_ptr<MarkerMonitorUi> markerMonitorUi;
  std::unique_ptr<MarkerEditorsUi> markerEditors;
  QAction* Editmarkers1 = nullptr;
  QAction* EditTSAmarkers1 = nullptr;
  Subscriptions markerFileSubs;

  // ---- Threaded spectrum processing control (engine/mainwindow_saproc.cpp) ----
  void createSAProcControl();
  // The video-filter type selector (CBVFType) changed.
  std::unique_ptr<SAProcHost> saProcHost;
  QComboBox* CBVFType = nullptr;

  // ---- SA trigger, video and cleaning filters, zero span (engine/mainwindow_safilters.cpp) ----
  void createSAFilterControls();
  std::unique_ptr<SATrigger> saTrigger;
  std::unique_ptr<SAFilters> saFilters;
  std::unique_ptr<SAFiltersUi> saFiltersPanel;
  std::unique_ptr<ZeroSpanUi> zeroSpanPanel;

  // ---- Scope display (display/mainwindow_scope*.cpp) ----
  // Built by FormCreate: the scope group with its handlers
  // (display/scopegroup_ui.h), the colour scheme, the
  // channels hidden and the grid as the settings have it.
  void createScopeDisplay();
  std::unique_ptr<ScopeGroupUi> scopeGroup;
  // The memory traces, the scan-file commands and the loading of saved scans
  // (display/mainwindow_scanfiles.h).
  std::unique_ptr<ScanFiles> scanFiles;

  // ---- Waterfall and persistence displays (display/mainwindow_waterfall.cpp) ----
  // The feeds follow the finished sweeps; the panel (display/waterfall_ui.h)
  // owns the controls, the embedded waterfall and the two windows' wiring.
  void createWaterfallDisplays();
  std::unique_ptr<WaterfallFeed> waterfallFeed;
  std::unique_ptr<DPXFeed> dpxFeed;
  std::unique_ptr<WaterfallUi> waterfallPanel;
  // The SA step's reads on the external scope (display/extscopefeed_ui.h).
  std::unique_ptr<ExtScopeFeed> extScopeFeed;
  // The form's resize and the scope's fonts.
  bool FormCanResize(int newWidth, int newHeight);
  void SLScope1Resize();
  void scaleScopeFonts();
  QAction* HarmonicSWEIQPhasesettings1 = nullptr;
  // The front-panel fields' fonts less mainWindowFontSizeR points.
  void applyPanelFontScale();
  // The scope channel's pop-up (display/mainwindow_channelmenu.h).
  std::unique_ptr<ChannelMenu> channelMenu;

  // ---- Front panel: SA panel, numeric fields and knobs (display/mainwindow_panel*.cpp) ----
  // Places the mode buttons, the SA drive switches and the temperature
  // indicators in a strip at the top of the right-hand panel.
  void layoutModeStrip();
  // Built by FormCreate after the scope display: the SA panel PSA with its
  // fields, knobs and read-outs and their handlers (display/sapanel_ui.h).
  void createFrontPanel();
  std::unique_ptr<SAPanelUi> saPanel;
  // Moves a knob one position (firing its change); a non-zero accel
  // becomes the shared acceleration.
  void stepKnobBy(Knob* knob, int dir, int accel);
  void stepKnob(Knob* knob, int dir) { stepKnobBy(knob, dir, 0); }
  // The knobs the wheel steps when they have the focus, in the wheel order.
  std::vector<Knob*> wheelKnobs();
  void FormMouseWheelDown();
  void FormMouseWheelUp();
  void wheelEvent(QWheelEvent* e) override;
  panelrules::WheelDivider wheelDownCounter, wheelUpCounter;

  // ---- TSA and generator panels (display/mainwindow_tsapanel.cpp) ----
  // Built by FormCreate after the SA panel, with their handlers
  // (display/tsapanel_ui.h, display/genpanel_ui.h).
  void createTSAGENPanels();
  std::unique_ptr<TSAPanelUi> tsaPanel;
  std::unique_ptr<GENPanelUi> genPanel;
  // The controls the devices can serve (display/mainwindow_controlenabling.cpp).
  void enableControlsOnPowerOn(bool local);
  void disableControlsOnPowerOff();

  // ---- The scope's mouse, keyboard, trace clicks, tool tips and cursors (display/mainwindow_scopeinput.cpp) ----
  // Built by FormCreate after the front panel, with the scope's handlers
  // (display/scopeinput_ui.h).
  void createScopeInput();
  // What the scope asks of the markers (display/scopemarkers.h).
  std::unique_ptr<ScopeMarkers> scopeMarkers;
  std::unique_ptr<ScopeInputUi> scopeInput;

  // ---- Display-format selection (display/mainwindow_formats.cpp) ----
  void createScanUnitPanel();
  std::unique_ptr<ScanUnitUi> scanUnit;

  // ---- Calibration data files (display/mainwindow_caldata.cpp) ----
  // The network analysis's calibrations (their states and buffers, the VNA
  // processor) and their files.
  void createCalDataFiles();
  NetCalibration* netCalibration = nullptr;  // the instrument's
  // The VNA calibration and meters pages and the Calibration Data menus.
  void createVNAPanels();
  std::unique_ptr<VNACalUi> vnaCalUi;
  std::unique_ptr<VNAElaborator> vnaElab;
  std::unique_ptr<caldata::CalDataFiles> calDataFiles;
  // Their save and open dialogs (display/mainwindow_caldata.h).
  std::unique_ptr<CalDataDialogs> calDataDialogs;

  // ---- Tracking sweep and its calibration buttons (netan/mainwindow_tsasweep.cpp) ----
  // Built by FormCreate after the calibration files: TimerTSA steps the sweep.
  void createTSASweep();
  std::unique_ptr<TSACalPanelUi> tsaCalPanel;
  std::unique_ptr<TSASweepView> tsaSweepView;
  TSASweep* tsaSweep = nullptr;  // the instrument's
  Subscriptions tsaSweepSubs;
  // "Lock compatible YAxis": View menu (2) and its pop-up twin (1); the
  // check mark is 1's, copied to 2.
  QAction* LockcompatibleYAxis1 = nullptr;
  QAction* LockcompatibleYAxis2 = nullptr;
  void LockcompatibleYAxis1Click();

  // ---- Calibration kits (netan/mainwindow_calkit.cpp, netan/calkit.h) ----
  // The kit editor, and the kit file read at power-on and saved at power-off.
  void createCalKit();
  std::unique_ptr<CalKitEditorUi> calKitEditorUi;
  Subscriptions calKitSubs;

  // ---- Pictures of the displays (display/mainwindow_images.h) ----
  std::unique_ptr<ImageCommands> images;

  // ---- Adaptation to the devices, housekeeping, menus (devices/mainwindow_adapt*.cpp) ----

  // Builds the status strip, the temperature LEDs, the menu items of the
  // adaptation and the housekeeping (after the mode control exists).
  void setupAdaptation();
  void setupHousekeeping();

  // Fits the front panel to the devices (power-on, after the capability import).
  void adaptUIToDevices();

  // The status strip's texts and hints (raised from the settings load on)
  // and the strip that shows them (devices/mainwindow_status.h).
  StatusStrip statusStrip;
  std::unique_ptr<StatusLine> statusLine;

  // The temperature and drift LEDs (devices/deviceleds_ui.h) and the
  // spectral sensor's page (devices/spectralsensor_ui.h).
  std::unique_ptr<DeviceLedsUi> deviceLeds;
  std::unique_ptr<SpectralSensorUi> spectralSensor;
  std::unique_ptr<HousekeepingHost> housekeepingHost;
  std::unique_ptr<Housekeeping> housekeeping;
  // The power meter of a log-detector RX device and its panel at the top of
  // the scope (it follows the housekeeping's passes).
  std::unique_ptr<PowerMeter> powerMeter;
  std::unique_ptr<PowerMeterUi> powerMeterUi;

  // Harmonic-order tables of external mixers, read at power-on.
  int loadHFactorExtTXMixerTab();
  int loadHFactorExtRXMixerTab();
  std::unique_ptr<HFactorTab> hFactorExtTXMixerTab, hFactorExtRXMixerTab;

  // Applying what the settings dialog changed.
  void applySettingsChanges();
  // Runs the settings dialog modally; true on OK (tests replace it).
  static std::function<bool(TfMIRAVOLT&)> runSettingsDialog;

  // The Settings, Run, View and Scan items and the menus' state before
  // they open (devices/mainwindow_menus.h).
  std::unique_ptr<MainMenus> menus;

  // The nine items of the menu bar, in the order of the bar.
  std::array<QMenu*, 9> mainMenuItems() const;

  // ---- Power and the connection state machine (devices/mainwindow_power.cpp) ----
  std::unique_ptr<PowerHost> powerHost{makeMainWindowPowerHost(*this)};
  // The window's subscriptions to power control's events.
  Subscriptions powerSubs;
  SpeedButton* SBPower = nullptr;
  QLabel* LPower = nullptr;
  QTimer* TimerCellula = nullptr;

  // ---- Exports, cumulative folding, pop-up menu and settings-file commands
  // (display/mainwindow_exports.cpp, app/mainwindow_popup.cpp) ----
  void createExportsAndFolding();
  std::unique_ptr<SAExportsUi> saExportsUi;
  std::unique_ptr<SAExports> saExports;
  std::unique_ptr<CumulativeFoldingUi> foldingUi;
  std::unique_ptr<CumulativeFolding> folding;
  // Display unit of the irradiance: 0 mW/m², 1 V/m.
  QAction* ChangeUnit1 = nullptr;
  QAction* Savesettings1 = nullptr;
  QAction* Restoresettingsfromafile1 = nullptr;
  QAction* Resettodefaults1 = nullptr;

 signals:
  // FormClose has run: the program leaves its event loop.
  void formClosed();

 protected:
  bool event(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void buildControls();
  // The start-up up to the loaded settings, then the instrument on them.
  PowerControl& startInstrument();
  void setupPower();
  void wirePower();
  void destroyPower();
  void buildMenus();
  void takeSessionLock();
  void loadMainSettings();
  // LogView
  LogScreen logScreen() override;
  // The log's lines reach the memos, the console and the screen's front.
  void followLog();
  Subscriptions logSubs;

  bool formShown_ = false;
  bool formClosed_ = false;
  bool destroyed_ = false;

 public:
  // The instrument's power control and what the window reads of it. Declared
  // last: binding power runs the start-up (startInstrument), which fills the
  // members above.
  PowerControl& power;
  int32_t& cellulaState = power.cellulaState;
  bool& powerOn = power.powerOn;
  // The knobs' shared acceleration, the instrument's.
  int& knobAccel;
  // The devices of this power-on, power control's.
  const ActiveDevices& devices = power.devices;
  DeviceRole rxDevice = rxRole(power.devices);
  DeviceRole txDevice = txRole(power.devices);
  std::unique_ptr<SAProc>& saProc = power.saProc;
};

extern TfMIRAVOLT* fMIRAVOLT;
// The same pointer under the name the first code used.
inline TfMIRAVOLT*& FMIRAVOLT = fMIRAVOLT;
