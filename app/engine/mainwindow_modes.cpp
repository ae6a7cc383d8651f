// The main window's side of mode control: the drivers, the start buttons
// and the engine object that works on them.
#include <QComboBox>
#include <QTimer>

#include "app/engine/mainwindow_modes.h"

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_panel.h"
#include "app/engine/mainwindow_safilters.h"
#include "app/display/mainwindow_waterfall.h"
#include "app/markers/mainwindow_markers.h"
#include "app/display/mainwindow_scanfiles.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/waterfall_ui.h"
#include "gui/display/scopeinput_ui.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/saprocadapter.h"
#include "engine/sastep.h"
#include "gui/engine/zerospan_ui.h"
#include "gui/markers/markerbar_ui.h"
#include "markers/markers.h"
#include "gui/netan/nfa_ui.h"
#include "netan/nfanalyser.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/qtticker.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/switchbinding.h"

namespace {

// As long as a Reset follows the level: a few traces of any time base up to 1 s.
constexpr int kFollowIFLevelMs = 3000;

// The window draws the steps of the modes' screens.
void followModeScreens(TfMIRAVOLT& w, Subscriptions& subs) {
  ModeScreens& screens = w.modes->screens;
  subs += screens.sa.subscribe([&w](SAScreen step) {
    switch (step) {
      case SAScreen::PrepareStart: w.scopeAxes->prepareSAStartDisplay(); break;
      case SAScreen::SetupChannels: w.scopeAxes->setupSAScopeChannels(); break;
      case SAScreen::ShowStart: w.scopeAxes->showSAStartDisplay(); break;
      case SAScreen::YAxisTitles: w.scopeAxes->updateYAxisTitles(0); break;
      case SAScreen::SaveZoom: w.scopeGroup->saveScopeZoom(); break;
      case SAScreen::Stop: w.scopeAxes->saStopDisplay(); break;
      case SAScreen::FreeData: w.scopeAxes->freeSADisplayData(); break;
      case SAScreen::Title: w.scopeAxes->updateScopeTitle(); break;
      case SAScreen::CentreMoved: w.scopeAxes->refreshAfterCenterChange(); break;
    }
  });
  subs += screens.span.subscribe([&w](const SpanRefresh& r) {
    w.scopeAxes->refreshAfterSpanChange(r.sweepDevice);
    w.panelParts->saPanel->updateRBWLabel();  // the RBW follows the sweep layout
  });
  subs += screens.tsa.subscribe([&w](TSAScreen step) {
    switch (step) {
      case TSAScreen::Start: w.scopeAxes->tsaStartDisplay(); break;
      // The Y captions of the display format and the memory traces and
      // their buttons follow a TSA start.
      case TSAScreen::Init:
        w.scopeAxes->updateYAxisTitles(1);
        w.scanFiles->refreshScanMemoryTraces();
        w.scanFiles->updateCopyScanButton();
        break;
      case TSAScreen::Stop: w.scopeAxes->tsaStopDisplay(false); break;
      case TSAScreen::StopAfterRun: w.scopeAxes->tsaStopDisplay(true); break;
      case TSAScreen::SweeperOn: w.scopeAxes->sweeperDisplay(true); break;
      case TSAScreen::SweeperOff: w.scopeAxes->sweeperDisplay(false); break;
    }
  });
  subs += screens.tsaAxis.subscribe([&w](const TSAXAxis& axis) { w.scopeAxes->setXAxisTSA(axis); });
  subs += screens.offsetAxis.subscribe([&w](const OffsetAxis& axis) { w.scopeAxes->updateOffsetAxis(axis); });
  subs += screens.zeroSpan.subscribe([&w](const ZeroSpanScreen& z) {
    if (z.step == ZeroSpanScreen::Display) {
      if (w.modes->isSARunning()) {
        if (z.on) w.scopeGroup->unzoomXAxis();
        w.scopeGroup->autoZoomYAfterStart(true);
        w.scopeAxes->updateYAxisTitles(0);
        w.scopeAxes->updateScopeTitle();
        w.scopeAxes->setXaxisSA();
      }
      w.scopeAxes->fillMarkersUnitCombo();
      w.scopeAxes->applyMarkersUnit();
      if (w.waterfallParts->waterfallPanel) w.waterfallParts->waterfallPanel->zeroSpanChanged(z.on);
      // Readouts switch between frequency and time, and the threshold label its unit.
      if (w.markers) w.markers->refreshMarkers();
      if (w.markerParts->markerBar) w.markerParts->markerBar->updatePeakTHLabel();
      return;
    }
    ZeroSpanUi* panel = w.saFilterParts->zeroSpanPanel.get();
    if (!panel) return;
    switch (z.step) {
      case ZeroSpanScreen::Controls:
        panel->zeroSpanControls(z.on);
        if (!z.on) w.panelParts->saPanel->updateSpanCoupleColours();
        break;
      case ZeroSpanScreen::Tab: panel->showZeroSpanTab(); break;
      case ZeroSpanScreen::TimeBase: panel->showTimeBase(z.text); break;
      case ZeroSpanScreen::Decimation: panel->enableZSDecimation(z.on); break;
      case ZeroSpanScreen::FollowLevel: w.scopeGroup->followLevelY(kFollowIFLevelMs); break;
      case ZeroSpanScreen::Display: break;
    }
  });
}

QTimer* makeTimer(QObject* parent, const char* name, int ms) {
  auto* t = new QTimer(parent);
  t->setObjectName(name);
  t->setTimerType(Qt::PreciseTimer);
  t->setInterval(ms);
  return t;
}

}  // namespace

ModeParts::ModeParts() = default;
ModeParts::~ModeParts() = default;

// The instrument built mode control on the window's host; the window adds
// the drivers, the mode strip and the threaded processor's adapter.
void ModeParts::createModeControl(TfMIRAVOLT& w) {
  ModeControl& modes = *w.modes;
  // The drivers are off until a mode start switches them on.
  w.TimerSA = makeTimer(&w, "TimerSA", 15);
  w.TimerTSA = makeTimer(&w, "TimerTSA", 15);
  w.TimerSweeper = makeTimer(&w, "TimerSweeper", 10);
  followModeScreens(w, modeScreenSubs);
  modes.tsaTicker = new QtTicker(w.TimerTSA);
  modes.sweeperTicker = new QtTicker(w.TimerSweeper);
  modeStrip = std::make_unique<ModeStripUi>(w.Panel3, modes);
  auto proc = std::make_unique<SAProcAdapter>(w.saProc);
  // The processor's worker takes over from the SA's own worker.
  proc->onStart = [&w] {
    if (w.saStep) w.saStep->onSAProcThreadStart();
  };
  proc->onTerminate = [&w] {
    if (w.saStep) w.saStep->onSAProcThreadTerminate(w.saProc && w.saProc->isStopping());
  };
  modeSAProc = std::move(proc);
  modes.saProc = modeSAProc.get();
  w.saFilterParts->createSAProcControl(w);
  modes.autoStartSA = w.startSA;
  modes.autoStartTSA = w.startTSA;
  modes.autoStartSweeper = w.startSweeper;
  modes.autoStartGEN = w.startGen;
  QObject::connect(w.TimerSweeper, &QTimer::timeout, &w, [&w] { w.modes->tx.gen().sweeperStep(); });
}

// Every button that shows a mode or an option follows the core value, and a
// click asks for it; the compact twins show the same value as their buttons.
void ModeParts::bindModeState(TfMIRAVOLT& w) {
  ModeState& st = w.modes->state;
  const auto bind = [&w](const char* name, auto& switches, auto which) {
    bindSwitch(w.findChild<SpeedButton*>(name), switches, which);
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
  if (auto* step = w.findChild<QAbstractButton*>("SBStep"))
    QObject::connect(step, &QAbstractButton::clicked, &w, [&st] { st.tsa.set(TSAOption::Step, true); });
}
