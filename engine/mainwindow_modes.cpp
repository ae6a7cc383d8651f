// The main window's side of mode control: the drivers, the start buttons
// and the engine object that works on them.
#include <QComboBox>
#include <QTimer>

#include "app/mainwindow.h"
#include "display/sapanel.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "platform/widgets/knob.h"
#include "platform/widgets/numedit.h"
#include "platform/widgets/speedbutton.h"

namespace {

// The window as the engine sees it.
class WindowModeHost : public ModeHost {
 public:
  explicit WindowModeHost(TfMIRAVOLT& w) : w_(w) {}

  bool saDriveEnabled() override { return w_.saDriveEnabled(); }
  void enableSADrive(bool on) override { w_.enableSADrive(on); }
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
  void saveScopeZoom() override { w_.saveScopeZoom(); }
  void saStopDisplay() override { w_.saStopDisplay(); }
  void freeSADisplayData() override { w_.freeSADisplayData(); }
  void adaptFreqKnobStepToSpan() override { w_.adaptFreqKnobStepToSpan(); }
  void refreshAfterSpanChange(bool sweepDevice) override {
    w_.refreshAfterSpanChange(sweepDevice);
    w_.updateRBWLabel();  // the RBW follows the sweep layout
  }
  void setFSAEdit(int64_t hz) override { w_.saPanel->setFSAEdit(hz); }
  void setSpanSAEdit(int64_t span) override { w_.saPanel->setSpanSAEdit(span); }
  void updateScopeTitle() override { w_.updateScopeTitle(); }
  void refreshAfterCenterChange() override { w_.refreshAfterCenterChange(); }
  void enableSAFreqControls(bool on) override { w_.enableSAFreqControls(on); }
  void updateRBWLabel() override { w_.updateRBWLabel(); }
  void updateFSampLimitReadout() override { w_.updateFSampLimitReadout(); }
  void updateFFTSizeReadout() override { w_.updateFFTSizeReadout(); }
  void updateSampleSAOffsetControls() override { w_.updateSampleSAOffsetControls(); }
  int rxGainModeSelection() override {
    return w_.CBRXGainModeSA->isEnabled() ? w_.CBRXGainModeSA->currentIndex() : -1;
  }
  void enableSARXGainControls(bool on) override {
    w_.VrNumEditSARXGain->setEnabled(on);
    w_.mKnobRXGain->setEnabled(on);
  }
  void setTimerSAFast() override { w_.setTimerSAFast(); }
  void restartSAChainInputs() override { w_.saStep->startChains(); }
  void stopSAChainInputs() override { w_.saStep->stopChains(); }
  void setSAFFTOrder(int order, int) override { w_.saStep->setFFTOrder(order); }
  void resetSAVideoFilter() override { w_.saStep->resetVFState(); }
  bool waitSAThreadIdle() override { return w_.waitSAThreadIdle(); }
  void afterSAStart() override { w_.saStep->resetRunStatistics(); }

 private:
  SpeedButton* button(ModeButton b) {
    switch (b) {
      case ModeButton::SBSA: return w_.SBSA;
      case ModeButton::SBSA_P: return w_.SBSA_P;
      case ModeButton::SBTSA: return w_.SBTSA;
      case ModeButton::SBTSA_P: return w_.SBTSA_P;
      case ModeButton::SBGEN: return w_.SBGEN;
      case ModeButton::SBSweeper: return w_.SBSweeper;
      case ModeButton::SBFullBand: return w_.SBFullBand;
      case ModeButton::SBSARectWindowing: return w_.SBSARectWindowing;
      default: return nullptr;
    }
  }

  TfMIRAVOLT& w_;
};

// The window's spectrum processor, which exists only while powered on.
class WindowSAProc : public SAProcPort {
 public:
  explicit WindowSAProc(TfMIRAVOLT& w) : w_(w) {}
  bool isRunning() override { return w_.saProc && w_.saProc->isRunning(); }
  bool stop(bool waitForever) override { return !w_.saProc || w_.saProc->stop(waitForever); }
  void setCorrectionTables(const ScanPoint* records, int count, double offset) override {
    if (w_.saProc) w_.saProc->setCorrectionTables(records, count, offset);
  }
  bool exists() override { return w_.saProc != nullptr; }
  void requestReset() override {
    if (w_.saProc) w_.saProc->requestReset();
  }
  int start(const SAProcStartArgs& a) override {
    if (!w_.saProc) return -1;
    // The demodulator's values: type, volume, AF gain, AF bandwidth, the
    // reference gain, squelch, SSB processing and FM discriminator.
    DemodValues demod{};
    demod[0] = a.DMDType;
    demod[1] = a.DMDVolume;
    demod[2] = a.afGain;
    demod[3] = a.DMDAFBw;
    demod[4] = a.refGainSA;
    demod[5] = a.DMDFMSquelch;
    demod[6] = a.DMDSSBProcessType;
    demod[7] = a.DMDFMDemodType;
    const int r = w_.saProc->start(a.pointCount, a.persistenceRows, a.fftSize, a.zeroSpan, a.FoldingBlocks, demod,
                                   a.rbw, a.ZeroSpanMode, static_cast<int>(a.ZSIFBwZS), a.fDecimIFZS,
                                   a.boxFirmwareVersion, a.cumulativeFolding, a.waterfallMaxHold);
    // The worker's start event: it takes over from the SA's own worker.
    if (r == 0 && w_.saStep) w_.onSAProcThreadStart();
    return r;
  }
  void postSettings(const SAProcSettings& s) override {
    if (w_.saProc) w_.saProc->postSettings(s);
  }
  void setPersistenceRange(double top, double bottom, uint8_t depth) override {
    if (w_.saProc) w_.saProc->setPersistenceRange(top, bottom, depth);
  }
  int getTrace(ScanPoint* records, int count) override { return w_.saProc ? w_.saProc->getTrace(records, count) : 0; }
  int getPersistenceMap(std::vector<std::vector<int16_t>>& rows, int rowCount, int lifetimeMs,
                        bool& clearFlag) override {
    return w_.saProc ? w_.saProc->getPersistenceMap(rows, rowCount, lifetimeMs, clearFlag) : -1;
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

SpeedButton* makeButton(QWidget* parent, const char* name) { return new SpeedButton(parent, name); }

}  // namespace

void TfMIRAVOLT::createModeControl() {
  // The drivers are off until a mode start switches them on.
  TimerSA = makeTimer(this, "TimerSA", 15);
  TimerTSA = makeTimer(this, "TimerTSA", 15);
  TimerSweeper = makeTimer(this, "TimerSweeper", 10);
  SBSA = makeButton(Panel3, "SBSA");
  SBSA_P = makeButton(Panel3, "SBSA_P");
  SBTSA = makeButton(Panel3, "SBTSA");
  SBTSA_P = makeButton(Panel3, "SBTSA_P");
  SBGEN = makeButton(Panel3, "SBGEN");
  SBSweeper = makeButton(Panel3, "SBSweeper");
  modeHost = std::make_unique<WindowModeHost>(*this);
  modes = std::make_unique<ModeControl>(*this, *modeHost, rxDevice, txDevice, &knobAccel);
  modeSAProc = std::make_unique<WindowSAProc>(*this);
  modes->saProc = modeSAProc.get();
  createSAProcControl();
  modes->autoStartSA = startSA;
  modes->autoStartTSA = startTSA;
  modes->autoStartSweeper = startSweeper;
  modes->autoStartGEN = startGen;
  connect(SBSA, &QAbstractButton::clicked, this, [this] { modes->SBSAClick(); });
  connect(SBSA_P, &QAbstractButton::clicked, this, [this] {
    SBSA->setDownState(SBSA_P->down());
    modes->SBSAClick();
  });
  connect(SBTSA, &QAbstractButton::clicked, this, [this] { modes->SBTSAClick(); });
  connect(SBGEN, &QAbstractButton::clicked, this, [this] { modes->SBGENClick(); });
}

int TfMIRAVOLT::autoStartModes() { return modes->autoStartModes(); }
