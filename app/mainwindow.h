#pragma once
#include <QMainWindow>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/avgcalc.h"
#include "settings/commandline.h"
#include "base/levellog.h"
#include "base/parseargument.h"
#include "engine/powercontrol.h"
#include "platform/sessionlock.h"

struct MainSettings;

class cfg;
class ModeControl;
class SAStep;
class SidePanelUi;
class GpsPort;
class ValuePanelsUi;
class SmithWindow;
class ImageCommands;
class QTimer;
class tempo;
class trace;
class SpeedButton;
class Scope;
class TFExtPanel;
class ScopeGroupUi;
class Markers;
class MarkerLog;
struct SAParts;
struct MarkerParts;
struct SAFilterParts;
struct BandMarkerParts;
struct NFParts;
struct NetAnParts;
struct WaterfallParts;
struct ExportParts;
struct AdaptParts;
struct PanelParts;
struct ModeParts;
struct ToolsParts;
struct TSAGENParts;
struct ScopeInputParts;
class DisplayFormats;
class NetCalibration;
class TSASweep;
class QWheelEvent;
class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QSplitter;
class ScanFiles;
class ScopeAxes;
class ChannelMenu;
class MainMenus;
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
// The window's power logic lent to the instrument (app/devices/mainwindow_power.cpp);
// the SA step's side is app/engine/mainwindow_sa.h's.
std::unique_ptr<PowerHost> makeMainWindowPowerHost(TfMIRAVOLT& w);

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
  // (app/display/mainwindow_scopeaxes.h); the panels' ScopeCaptions. Declared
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
  // The main scope (gui/display/mainscope_ui.h sets it up as the form does).
  Scope* SLScope1 = nullptr;
  QPlainTextEdit* Log1 = nullptr;
  // Shown when neither the scope nor the log is: after a power-off.
  QWidget* blankPage = nullptr;
  // The right-hand panel's splitter, its slide and the compact panel
  // (gui/display/sidepanel_ui.h, app/display/mainwindow_sidepanel.cpp).
  std::unique_ptr<SidePanelUi> sidePanel;
  void createSidePanel();
  // Small handlers next to the modes (app/engine/mainwindow_handlers.cpp): the
  // GPS port, the power/local label, tool windows, the scope's return from
  // the log; the device LED's temperature hint.
  void createSmallHandlers();
  GpsPort* gpsPort = nullptr;  // the instrument's
  // The auxiliary windows' wiring: the GPS panel, the keyer's passes.
  Subscriptions auxSubs;
  // The auxiliary value panels (gui/display/valuepanels_ui.h), set up at every power-on.
  std::unique_ptr<ValuePanelsUi> valuePanels;

  // ---- Tools toolbar, docking, touch zoom and the tool panels
  // (app/display/mainwindow_toolsmenu.h) ----
  std::unique_ptr<ToolsParts> toolsParts;

  // ---- Smith chart window (app/netan/mainwindow_smith.h) ----
  std::unique_ptr<SmithWindow> smithWindow;
  // The log's return to the scope and its pop-up.
  void ReturntoScope1Click();
  void Log1DblClick();
  // Shadow the settings fields of the same name; those hold the stored state.
  SpeedButton* SBToolbar = nullptr;
  SpeedButton* SBITool = nullptr;

  // Mode control (app/engine/mainwindow_modes.h): the instrument's, its drivers
  // and the window's parts around it.
  ModeControl* modes = nullptr;
  QTimer* TimerSA = nullptr;
  QTimer* TimerTSA = nullptr;
  QTimer* TimerSweeper = nullptr;
  std::unique_ptr<ModeParts> modeParts;
  // The field-strength tables and the band markers (app/markers/mainwindow_bandmarkers.h).
  std::unique_ptr<BandMarkerParts> bandParts;
  // The noise-figure analyser (app/netan/mainwindow_nfa.h).
  std::unique_ptr<NFParts> nfParts;

  // ---- SA acquisition: step, drivers and sweep readers (app/engine/mainwindow_sa.h) ----
  SAStep* saStep = nullptr;  // the instrument's
  std::unique_ptr<SAParts> saParts;

  // The marker core, its log and the display-format catalogues (the instrument's).
  DisplayFormats* displayFormats = nullptr;
  Markers* markers = nullptr;
  MarkerLog* markerLog = nullptr;
  // The marker panel, bar, files, table editors and monitor (app/markers/mainwindow_markers.h).
  std::unique_ptr<MarkerParts> markerParts;

  // ---- Threaded spectrum processing, SA trigger, video and cleaning filters
  // and zero span (app/engine/mainwindow_safilters.h) ----
  std::unique_ptr<SAFilterParts> saFilterParts;

  // ---- Scope display (display/mainwindow_scope*.cpp) ----
  // Built by FormCreate: the scope group with its handlers
  // (gui/display/scopegroup_ui.h), the colour scheme, the
  // channels hidden and the grid as the settings have it.
  void createScopeDisplay();
  std::unique_ptr<ScopeGroupUi> scopeGroup;
  // The memory traces, the scan-file commands and the loading of saved scans
  // (app/display/mainwindow_scanfiles.h).
  std::unique_ptr<ScanFiles> scanFiles;

  // ---- Waterfall and persistence displays and the external scope's
  // feed (app/display/mainwindow_waterfall.h) ----
  std::unique_ptr<WaterfallParts> waterfallParts;
  // The form's resize and the scope's fonts.
  bool FormCanResize(int newWidth, int newHeight);
  void SLScope1Resize();
  void scaleScopeFonts();
  QAction* HarmonicSWEIQPhasesettings1 = nullptr;
  // The front-panel fields' fonts less mainWindowFontSizeR points.
  void applyPanelFontScale();
  // The scope channel's pop-up (app/display/mainwindow_channelmenu.h).
  std::unique_ptr<ChannelMenu> channelMenu;

  // ---- Front panel: SA panel, numeric fields and knobs (app/display/mainwindow_panel.h) ----
  std::unique_ptr<PanelParts> panelParts;
  // The mouse wheel steps the focused knob (app/display/mainwindow_panel_knobs.cpp).
  void wheelEvent(QWheelEvent* e) override;

  // ---- TSA and generator panels (app/display/mainwindow_tsapanel.h) ----
  std::unique_ptr<TSAGENParts> tsaGenParts;
  // The controls the devices can serve (app/display/mainwindow_controlenabling.cpp).
  void enableControlsOnPowerOn(bool local);
  void disableControlsOnPowerOff();

  // ---- The scope's mouse, keyboard, trace clicks, tool tips and cursors, and
  // the display-format selection (app/display/mainwindow_scopeinput.h) ----
  std::unique_ptr<ScopeInputParts> scopeInputParts;

  // The calibrations and the tracking sweep (the instrument's).
  NetCalibration* netCalibration = nullptr;
  TSASweep* tsaSweep = nullptr;
  // Their files, the VNA pages, the sweep's view and buttons and the
  // calibration kit editor (app/netan/mainwindow_netan.h).
  std::unique_ptr<NetAnParts> netanParts;

  // ---- Pictures of the displays (app/display/mainwindow_images.h) ----
  std::unique_ptr<ImageCommands> images;

  // ---- Adaptation to the devices, housekeeping, menus (devices/mainwindow_adapt*.cpp) ----

  // Builds the status strip, the temperature LEDs, the menu items of the
  // adaptation and the housekeeping (after the mode control exists).
  void setupAdaptation();

  // Fits the front panel to the devices (power-on, after the capability import).
  void adaptUIToDevices();

  // The status strip, the LEDs, the spectral sensor, the housekeeping, the
  // power meter and the mixers' harmonic tables (app/devices/mainwindow_adapt.h).
  std::unique_ptr<AdaptParts> adaptParts;

  // Applying what the settings dialog changed.
  void applySettingsChanges();
  // Runs the settings dialog modally; true on OK (tests replace it).
  static std::function<bool(TfMIRAVOLT&)> runSettingsDialog;

  // The Settings, Run, View and Scan items and the menus' state before
  // they open (app/devices/mainwindow_menus.h).
  std::unique_ptr<MainMenus> menus;

  // The nine items of the menu bar, in the order of the bar.
  std::array<QMenu*, 9> mainMenuItems() const;

  // ---- Power and the connection state machine (app/devices/mainwindow_power.cpp) ----
  std::unique_ptr<PowerHost> powerHost{makeMainWindowPowerHost(*this)};
  // The window's subscriptions to power control's events.
  Subscriptions powerSubs;
  SpeedButton* SBPower = nullptr;
  QLabel* LPower = nullptr;
  QTimer* TimerCellula = nullptr;

  // ---- Exports and cumulative folding (app/display/mainwindow_exports.h), the
  // pop-up menu and the settings-file commands (app/mainwindow_popup.cpp) ----
  std::unique_ptr<ExportParts> exportParts;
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
