// The main window's side of mode control: the drivers, the start buttons
// and the engine object that works on them.
#include <QComboBox>
#include <QTimer>

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "display/mainwindow_scanfiles.h"
#include "display/modestrip_ui.h"
#include "display/sapanel_ui.h"
#include "display/scopegroup_ui.h"
#include "display/waterfall_ui.h"
#include "display/scopeinput_ui.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/saprocadapter.h"
#include "engine/sastep.h"
#include "engine/zerospan_ui.h"
#include "markers/markerbar_ui.h"
#include "markers/markers.h"
#include "netan/nfa_ui.h"
#include "netan/nfanalyser.h"
#include "platform/widgets/knob.h"
#include "platform/widgets/numedit.h"
#include "platform/widgets/qtticker.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/switchbinding.h"

namespace {

// The window as the engine sees it.
class WindowModeHost : public ModeHost {
 public:
  explicit WindowModeHost(TfMIRAVOLT& w) : w_(w) {}
  void tsaStartDisplay() override { w_.tsaStartDisplay(); }
  void showXAxisTSA(const TSAXAxis& axis) override { w_.setXAxisTSA(axis); }
  void showOffsetAxis(const OffsetAxis& axis) override { w_.updateOffsetAxis(axis); }
  void sweeperDisplay(bool running) override { w_.sweeperDisplay(running); }

  void prepareSAStartDisplay() override { w_.prepareSAStartDisplay(); }
  void setupSAScopeChannels() override { w_.setupSAScopeChannels(); }
  void showSAStartDisplay() override { w_.showSAStartDisplay(); }
  void updateYAxisTitles() override { w_.updateYAxisTitles(0); }
  void saveScopeZoom() override { w_.scopeGroup->saveScopeZoom(); }
  void saStopDisplay() override { w_.saStopDisplay(); }
  void freeSADisplayData() override { w_.freeSADisplayData(); }
  void refreshAfterSpanChange(bool sweepDevice) override {
    w_.refreshAfterSpanChange(sweepDevice);
    w_.saPanel->updateRBWLabel();  // the RBW follows the sweep layout
  }
  void updateScopeTitle() override { w_.updateScopeTitle(); }
  // The Y captions of the display format and the memory traces and their
  // buttons follow a TSA start and stop.
  void tsaInitDisplay() override {
    w_.updateYAxisTitles(1);
    w_.scanFiles->refreshScanMemoryTraces();
    w_.scanFiles->updateCopyScanButton();
  }
  void tsaStopDisplay(bool wasRunning) override { w_.tsaStopDisplay(wasRunning); }
  void refreshAfterCenterChange() override { w_.refreshAfterCenterChange(); }
  void zeroSpanDisplay(bool on) override {
    if (w_.modes->isSARunning()) {
      if (on) w_.scopeGroup->unzoomXAxis();
      w_.scopeGroup->autoZoomYAfterStart(true);
      w_.updateYAxisTitles(0);
      w_.updateScopeTitle();
      w_.setXaxisSA();
    }
    w_.fillMarkersUnitCombo();
    w_.applyMarkersUnit();
    if (w_.waterfallPanel) w_.waterfallPanel->zeroSpanChanged(on);
    // Readouts switch between frequency and time, and the threshold label its unit.
    if (w_.markers) w_.markers->refreshMarkers();
    if (w_.markerBar) w_.markerBar->updatePeakTHLabel();
  }
  void zeroSpanControls(bool on) override {
    if (!w_.zeroSpanPanel) return;
    w_.zeroSpanPanel->zeroSpanControls(on);
    if (!on) w_.saPanel->updateSpanCoupleColours();
  }
  void showZeroSpanTab() override {
    if (w_.zeroSpanPanel) w_.zeroSpanPanel->showZeroSpanTab();
  }
  void showTimeBase(const std::string& text) override {
    if (w_.zeroSpanPanel) w_.zeroSpanPanel->showTimeBase(text);
  }
  void enableZSDecimation(bool on) override {
    if (w_.zeroSpanPanel) w_.zeroSpanPanel->enableZSDecimation(on);
  }

 private:
  TfMIRAVOLT& w_;
};

QTimer* makeTimer(QObject* parent, const char* name, int ms) {
  auto* t = new QTimer(parent);
  t->setObjectName(name);
  t->setTimerType(Qt::PreciseTimer);
  t->setInterval(ms);
  return t;
}

}  // namespace

std::unique_ptr<ModeHost> makeWindowModeHost(TfMIRAVOLT& w) { return std::make_unique<WindowModeHost>(w); }

// The instrument built mode control on the window's host; the window adds
// the drivers, the mode strip and the threaded processor's adapter.
void TfMIRAVOLT::createModeControl() {
  // The drivers are off until a mode start switches them on.
  TimerSA = makeTimer(this, "TimerSA", 15);
  TimerTSA = makeTimer(this, "TimerTSA", 15);
  TimerSweeper = makeTimer(this, "TimerSweeper", 10);
  modes->tsaTicker = new QtTicker(TimerTSA);
  modes->sweeperTicker = new QtTicker(TimerSweeper);
  modeStrip = std::make_unique<ModeStripUi>(Panel3, *modes);
  auto proc = std::make_unique<SAProcAdapter>(saProc);
  // The processor's worker takes over from the SA's own worker.
  proc->onStart = [this] {
    if (saStep) saStep->onSAProcThreadStart();
  };
  proc->onTerminate = [this] {
    if (saStep) saStep->onSAProcThreadTerminate(saProc && saProc->isStopping());
  };
  modeSAProc = std::move(proc);
  modes->saProc = modeSAProc.get();
  createSAProcControl();
  modes->autoStartSA = startSA;
  modes->autoStartTSA = startTSA;
  modes->autoStartSweeper = startSweeper;
  modes->autoStartGEN = startGen;
  connect(TimerSweeper, &QTimer::timeout, this, [this] { modes->tx.gen().sweeperStep(); });
}

// Every button that shows a mode or an option follows the core value, and a
// click asks for it; the compact twins show the same value as their buttons.
void TfMIRAVOLT::bindModeState() {
  ModeState& st = modes->state;
  const auto bind = [this](const char* name, auto& switches, auto which) {
    bindSwitch(findChild<SpeedButton*>(name), switches, which);
  };
  static const std::pair<const char*, ModeSwitch> modeButtons[] = {
      {"SBSA", ModeSwitch::SA},           {"SBSA_P", ModeSwitch::SA},         {"SBTSA", ModeSwitch::TSA},
      {"SBTSA_P", ModeSwitch::TSA},       {"SBGEN", ModeSwitch::GEN},         {"SBSweeper", ModeSwitch::Sweeper},
      {"SBFullBand", ModeSwitch::FullBand}, {"SBZeroSpan", ModeSwitch::ZeroSpan}, {"SBNFStart", ModeSwitch::NFStart}};
  for (const auto& [name, m] : modeButtons) bind(name, st.modes, m);
  static const std::pair<const char*, SAOption> saButtons[] = {
      {"SBMaxHold", SAOption::MaxHold},         {"SBMinHold", SAOption::MinHold},
      {"SBSARectWindowing", SAOption::RectWindowing}, {"SBRemoveLOImg", SAOption::RemoveLOImg},
      {"SBELOF", SAOption::ELOF},               {"SBBoostST", SAOption::BoostST},
      {"SBTriggerVideoSA", SAOption::TriggerVideo}, {"SBTriggerLineSA", SAOption::TriggerLine},
      {"SBTriggerEXTSA", SAOption::TriggerExt}, {"SBHold", SAOption::Hold},
      {"SBZSTClear", SAOption::ZSTClear},       {"SBCursors", SAOption::Cursors}};
  for (const auto& [name, o] : saButtons) bind(name, st.sa, o);
  static const std::pair<const char*, TSAOption> tsaButtons[] = {
      {"SBTSACalib", TSAOption::Calib},         {"SBTSACalibM40", TSAOption::CalibM40},
      {"SBTSACalibAvg", TSAOption::CalibAvg},   {"SBTSATHRUCalib", TSAOption::THRUCalib},
      {"SBPause", TSAOption::Pause},            {"SBManualTrigger", TSAOption::ManualTrigger},
      {"SBTrigger", TSAOption::Trigger},        {"SBTXTSAOff", TSAOption::TXOff}};
  for (const auto& [name, o] : tsaButtons) bind(name, st.tsa, o);
  // The step button does not stay down: a press is kept until a tick takes it.
  if (auto* step = findChild<QAbstractButton*>("SBStep"))
    connect(step, &QAbstractButton::clicked, this, [&st] { st.tsa.set(TSAOption::Step, true); });
}
