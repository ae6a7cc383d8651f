// The main window's power button, connection timer and closing deferral.
// The power logic itself is PowerControl's; this file gives it the window's
// controls.
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/instrument.h"
#include "app/mainwindow.h"
#include "devices/deviceadapt.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/engine/mainwindow_sa.h"
#include "app/display/mainwindow_scanfiles.h"
#include "app/devices/mainwindow_status.h"
#include "gui/devices/deviceleds_ui.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/sidepanel_ui.h"
#include "engine/satrigger.h"
#include "gui/widgets/scope.h"
#include "settings/settingsio.h"
#include "engine/housekeeping.h"
#include "engine/powercontrol.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "netan/netcalibration.h"
#include "dsp/vnaproc.h"
#include "platform/serialport.h"
#include "gui/forms/tfpopmsg.h"
#include "gui/widgets/speedbutton.h"

namespace {

// What the power logic asks this window's user.
class MainWindowPowerHost : public PowerHost {
 public:
  explicit MainWindowPowerHost(TfMIRAVOLT& w) : w_(w) {}
  // The settings dialog of the state machine.
  bool runSettingsDialog() override { return TfMIRAVOLT::runSettingsDialog(w_); }
  bool askConfirm(const std::string& question) override {
    return QMessageBox::question(&w_, "Confirm", QString::fromStdString(question)) == QMessageBox::Yes;
  }

 private:
  TfMIRAVOLT& w_;
};

// The screen's part of the power sequences.
void showPowerStep(TfMIRAVOLT& w, const PowerScreen& p) {
  switch (p.step) {
    case PowerScreen::ShowLog:
      w.scopeHiddenForLog = false;
      if (w.SLScope1) w.SLScope1->title.clear();
      if (w.scopeArea && w.Log1) w.scopeArea->setCurrentWidget(w.Log1);
      break;
    case PowerScreen::ClearLog:
      if (w.Log1) w.Log1->clear();
      // With the scope hidden as well (the power-off hides it) nothing shows:
      // a scope left from the last run would show a title and traces of
      // devices no longer there.
      if (w.scopeArea && w.scopeArea->currentWidget() == w.Log1 && w.blankPage)
        w.scopeArea->setCurrentWidget(w.blankPage);
      break;
    case PowerScreen::ShowScope: w.returnToScope(); break;
    case PowerScreen::ResetScopeChannels:
      w.scanFiles->removeExtraScopeChannels();
      w.scopeAxes->clearScopeChannelNames();
      break;
    case PowerScreen::Minimize: w.showMinimized(); break;
    case PowerScreen::MinimizeIfRequested:
      if (w.startMinimizedFlag) w.showMinimized();
      break;
    case PowerScreen::Close: w.close(); break;
    case PowerScreen::SlideSidePanel: w.sidePanel->slideSidePanel(); break;
    case PowerScreen::LoadHarmonicTables:
      w.adaptParts->loadHFactorExtTXMixerTab(w);
      w.adaptParts->loadHFactorExtRXMixerTab(w);
      break;
    case PowerScreen::UpdateStatus: w.adaptParts->statusLine->updateStatusDisplay(p.flag); break;
    case PowerScreen::HideStatusStrip: w.adaptParts->statusLine->StatusDisplay->hide(); break;
    case PowerScreen::EnableControls: w.enableControlsOnPowerOn(p.flag); break;
    case PowerScreen::DisableControls: w.disableControlsOnPowerOff(); break;
  }
}

}  // namespace

std::unique_ptr<PowerHost> makeMainWindowPowerHost(TfMIRAVOLT& w) { return std::make_unique<MainWindowPowerHost>(w); }

void TfMIRAVOLT::setupPower() {
  power.configNumber = configNumber;
  power.runningUnderWine = runningUnderWine;
  power.autoPowerOnFlag = autoPowerOnFlag ? 1 : 0;
  power.startMinimizedFlag = startMinimizedFlag ? 1 : 0;
  powerSubs += power.screen.subscribe([this](const PowerScreen& p) { showPowerStep(*this, p); });
  // The streaming worker ends on its own thread; an end the device asked for
  // needs nothing, any other is handled on the window's thread.
  powerSubs += power.txWorkerEnded.subscribe([this](const TXWorkerEnded& e) {
    if (e.requested) return;
    QMetaObject::invokeMethod(this, [this] { saParts->onTXThreadTerminate(*this); }, Qt::QueuedConnection);
  });
  power.initDeviceLibraries(true);

  SBPower = new SpeedButton(Panel3, "SBPower");
  SBPower->setText("Power");
  LPower = new QLabel("Power", Panel3);
  LPower->setObjectName("LPower");
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout())) {
    side->insertWidget(0, LPower);
    side->insertWidget(0, SBPower);
  }
  connect(SBPower, &QToolButton::clicked, this, [this] { power.SBPowerClick(SBPower->down()); });
  powerSubs += power.powerButton.subscribe([this](const PowerButtonShown& b) {
    SBPower->setDownState(b.down);
    LPower->setText(b.local ? "Local" : "Power");
  });

  TimerCellula = new QTimer(this);
  TimerCellula->setObjectName("TimerCellula");
  TimerCellula->setTimerType(Qt::PreciseTimer);
  TimerCellula->setInterval(15);
  connect(TimerCellula, &QTimer::timeout, this, [this] { power.TimerCellulaTimer(); });
  TimerCellula->start();
}

void TfMIRAVOLT::destroyPower() {
  if (TimerCellula) TimerCellula->stop();
  power.saProc.reset();
  if (devices.sdrDevice1 || devices.sdrDevice2 || devices.sdrDevice3) power.disconnectDevices();
  power.initDeviceLibraries(false);
}

// Power control meets mode control, the housekeeping and the window's
// adaptation; called once they all exist.
void TfMIRAVOLT::wirePower() {
  power.idle = adaptParts->housekeeping.get();
  powerSubs += power.poweredOn.subscribe([this](const PowerOnInfo& on) {
    adaptUIToDevices();
    adaptParts->deviceLeds->placeTemperatureLeds(on.multdevices);
    adaptParts->housekeeping->restartTemperatureWatch(on.multdevices);
  });
  powerSubs += power.poweredOff.subscribe([this](const PowerOffInfo&) { adaptParts->housekeeping->setTemperaturesUnread(); });
  powerSubs += power.settingsConfirmed.subscribe([this](const SettingsConfirmed&) {
    applySettingsChanges();
    ::saveSettingsToRegistry(settings, *settingsCtx);
    modes->proc.SAProcPushParams();
  });
  // A long buffer of the generator shows the wait message while it is built.
  powerSubs += instrument->generator.buffers.bufferWait.subscribe([](const TXBufferWait& w) {
    if (!FPopMsg) return;
    if (w.busy)
      FPopMsg->showMessage(QString::fromStdString(w.text));
    else
      FPopMsg->hide();
  });
  // The deferred modulation re-apply runs on the housekeeping's pass.
  instrument->generator.follow(*adaptParts->housekeeping);
}

