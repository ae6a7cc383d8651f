// The main window's side of mode control: the drivers, the start buttons
// and the engine object that works on them.
#include <QComboBox>
#include <QTimer>

#include "app/mainwindow.h"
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
#include "platform/widgets/speedbutton.h"

namespace {

// The window as the engine sees it.
class WindowModeHost : public ModeHost {
 public:
  explicit WindowModeHost(TfMIRAVOLT& w) : w_(w) {}
  void tsaStartDisplay() override { w_.tsaStartDisplay(); }
  void showXAxisTSA(const TSAXAxis& axis) override { w_.setXAxisTSA(axis); }
  void showOffsetAxis(const OffsetAxis& axis) override { w_.updateOffsetAxis(axis); }
  void sweeperDisplay(bool running) override { w_.sweeperDisplay(running); }

  bool TimerTSAEnabled() override { return w_.TimerTSA->isActive(); }
  void setTimerTSAEnabled(bool on) override {
    if (on)
      w_.TimerTSA->start();
    else
      w_.TimerTSA->stop();
  }
  bool TimerSweeperEnabled() override { return w_.TimerSweeper->isActive(); }
  void setTimerSweeperEnabled(bool on) override {
    if (on)
      w_.TimerSweeper->start();
    else
      w_.TimerSweeper->stop();
  }
  bool buttonDown(ModeButton b) override {
    SpeedButton* sb = button(b);
    return sb && sb->down();
  }
  void setButtonDown(ModeButton b, bool down) override {
    if (SpeedButton* sb = button(b)) sb->setDownState(down);
  }
  void prepareSAStartDisplay() override { w_.prepareSAStartDisplay(); }
  void setupSAScopeChannels() override { w_.setupSAScopeChannels(); }
  void showSAStartDisplay() override { w_.showSAStartDisplay(); }
  void updateYAxisTitles() override { w_.updateYAxisTitles(0); }
  void saveScopeZoom() override { w_.scopeGroup->saveScopeZoom(); }
  void saStopDisplay() override { w_.saStopDisplay(); }
  void freeSADisplayData() override { w_.freeSADisplayData(); }
  void nfaStop() override {
    if (w_.nfa) w_.nfa->nfaStop();
  }
  void refreshAfterSpanChange(bool sweepDevice) override {
    w_.refreshAfterSpanChange(sweepDevice);
    w_.saPanel->updateRBWLabel();  // the RBW follows the sweep layout
  }
  void updateScopeTitle() override { w_.updateScopeTitle(); }
  // The Y captions of the display format and the memory traces and their
  // buttons follow a TSA start and stop.
  void tsaInitDisplay() override {
    w_.updateYAxisTitles(1);
    w_.refreshScanMemoryTraces();
    w_.updateCopyScanButton();
  }
  void tsaStopDisplay(bool wasRunning) override { w_.tsaStopDisplay(wasRunning); }
  void refreshAfterCenterChange() override { w_.refreshAfterCenterChange(); }
  void zeroSpanDisplay(bool on) override {
    if (on) w_.scopeGroup->unzoomXAxis();
    w_.autoZoomYAfterStart(true);
    w_.updateYAxisTitles(0);
    w_.updateScopeTitle();
    w_.fillMarkersUnitCombo();
    w_.applyMarkersUnit();
    w_.setXaxisSA();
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
  // nullptr until the panel that owns the button exists.
  SpeedButton* button(ModeButton b) {
    const ModeStripUi* m = w_.modeStrip.get();
    const SAPanelUi* p = w_.saPanel.get();
    switch (b) {
      case ModeButton::SBSA: return m ? m->SBSA : nullptr;
      case ModeButton::SBSA_P: return m ? m->SBSA_P : nullptr;
      case ModeButton::SBTSA: return m ? m->SBTSA : nullptr;
      case ModeButton::SBTSA_P: return m ? m->SBTSA_P : nullptr;
      case ModeButton::SBGEN: return m ? m->SBGEN : nullptr;
      case ModeButton::SBSweeper: return m ? m->SBSweeper : nullptr;
      case ModeButton::SBFullBand: return p ? p->SBFullBand : nullptr;
      case ModeButton::SBSARectWindowing: return p ? p->SBSARectWindowing : nullptr;
      case ModeButton::SBZeroSpan: return w_.zeroSpanPanel ? w_.zeroSpanPanel->SBZeroSpan : nullptr;
      case ModeButton::SBCursors: return w_.scopeInput ? w_.scopeInput->SBCursors : nullptr;
      case ModeButton::SBNFStart: return w_.nfaPanel ? w_.nfaPanel->SBNFStart : nullptr;
      case ModeButton::SBMaxHold: return w_.markerBar ? w_.markerBar->SBMaxHold : nullptr;
      case ModeButton::SBMinHold: return w_.markerBar ? w_.markerBar->SBMinHold : nullptr;
      default: return nullptr;
    }
  }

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

void TfMIRAVOLT::createModeControl() {
  // The drivers are off until a mode start switches them on.
  TimerSA = makeTimer(this, "TimerSA", 15);
  TimerTSA = makeTimer(this, "TimerTSA", 15);
  TimerSweeper = makeTimer(this, "TimerSweeper", 10);
  modeHost = std::make_unique<WindowModeHost>(*this);
  modes = std::make_unique<ModeControl>(*this, *modeHost, devices, knobAccel, power.fastCycleDisabled);
  modeStrip = std::make_unique<ModeStripUi>(Panel3, *modes);
  power.capsRecompute = &modes->scanMethod;
  auto proc = std::make_unique<SAProcAdapter>(saProc);
  // The processor's worker takes over from the SA's own worker.
  proc->onStart = [this] {
    if (saStep) saStep->onSAProcThreadStart();
  };
  proc->onTerminate = [this] {
    if (saStep) onSAProcThreadTerminate();
  };
  modeSAProc = std::move(proc);
  modes->saProc = modeSAProc.get();
  createSAProcControl();
  modes->autoStartSA = startSA;
  modes->autoStartTSA = startTSA;
  modes->autoStartSweeper = startSweeper;
  modes->autoStartGEN = startGen;
  modes->cellulaState = &power.cellulaState;
  modes->tsaRestartDeadline = &power.delayedStartDeadline;
  modes->tx.decidedSubMode = &power.tsaSubMode;
  connect(TimerSweeper, &QTimer::timeout, this, [this] { modes->tx.gen().sweeperStep(); });
}

