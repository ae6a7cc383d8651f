// The main window's side of the SA acquisition: the drivers TimerSA and
// VrSAThread, the fast-cycle and LO-feedthrough buttons, the resource
// monitor's menu items, and the scope as the SA step draws on it.
#include <QAction>
#include <QMenu>
#include <QTimer>

#include "app/engine/mainwindow_sa.h"

#include "settings/mainsettings_sa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_waterfall.h"
#include "settings/mainsettings.h"
#include "engine/housekeeping.h"
#include "devices/sdrdevice.h"
#include "gui/display/extscopefeed_ui.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "gui/widgets/qtticker.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"

namespace {

// The SA channels of the main scope.
class ScopeTraceView : public SATraceView {
 public:
  explicit ScopeTraceView(TfMIRAVOLT& w) : w_(w) {}
  // Points for a channel the scope lacks are dropped silently, so the SA step can feed its traces
  // without knowing how many channels are set up.
  void appendPoint(int channel, double value) override {
    if (has(channel)) w_.SLScope1->appendPoint(channel, value);
  }
  void setChannelData(int channel, const std::vector<double>& values) override {
    if (has(channel)) w_.SLScope1->setChannelData(channel, values.data(), values.size());
  }
  // The size test must come before the index: the fifth cursor exists only when the list holds at
  // least five, and a shorter list counts as not visible.
  bool cursor4Visible() override { return w_.SLScope1 && w_.SLScope1->cursors.size() > 4 && w_.SLScope1->cursors[4].visible; }
  void showCursor4(bool on) override {
    if (w_.SLScope1 && w_.SLScope1->cursors.size() > 4) w_.SLScope1->cursors[4].visible = on;
  }
  // Moves the cursor only; whether it shows is left to showCursor4.
  void setCursor4X(int64_t mhz) override {
    if (w_.SLScope1 && w_.SLScope1->cursors.size() > 4) w_.SLScope1->cursors[4].position = static_cast<double>(mhz);
  }

 private:
  // The scope pointer is tested first, so a missing scope ends the test before its channel count
  // is read. With three channels, 0 to 2 pass while -1 and 3 are refused.
  bool has(int channel) const { return w_.SLScope1 && channel >= 0 && channel < w_.SLScope1->channelCount(); }
  TfMIRAVOLT& w_;
};

// Lets the SA step draw without knowing the window's widgets. The scope pointer is looked up again
// on each call rather than kept, so calls made while there is no scope do nothing or report no
// data.
class WindowSAStep : public SAStepWindow {
 public:
  explicit WindowSAStep(TfMIRAVOLT& w) : w_(w), view_(w) {}

  // The pressed trigger button's caption turns red after a burst of box
  // bytes and back to the window text colour after a single one.
  void setTriggerButtonAlert(bool red) override {
    for (const char* name : {"SBTriggerLineSA", "SBTriggerEXTSA"}) {
      auto* sb = w_.findChild<SpeedButton*>(name);
      if (!sb || !sb->down()) continue;
      QPalette p = sb->palette();
      // The normal colour is read from the window's palette, not the button's own, because the
      // button's may still hold the red set earlier.
      p.setColor(QPalette::ButtonText, red ? QColor(Qt::red) : w_.palette().color(QPalette::WindowText));
      sb->setPalette(p);
    }
  }

  // The returned view is a member of this object: the caller must not delete it or keep it longer
  // than this object lives.
  SATraceView* traceView() override { return w_.SLScope1 ? &view_ : nullptr; }
  bool liveChannelHasData() override {
    return w_.SLScope1 && w_.SLScope1->channelCount() > 0 && !w_.SLScope1->channel(0).data.empty();
  }
  void clearSAChannels() override {
    if (!w_.SLScope1) return;
    // Stops at the smaller of three and the channel count: a scope with two channels has 0 and 1
    // cleared, and channels from 3 up keep their data.
    for (int c = 0; c < 3 && c < w_.SLScope1->channelCount(); ++c) w_.SLScope1->clearChannel(c);
  }
  void yAutoZoomStep(int) override { w_.scopeGroup->autoZoomYAfterStart(false); }
  void updateXAxisLabel() override { w_.scopeAxes->updateXAxisLabelThrottled(); }
  void refreshSADisplays() override { w_.scopeAxes->refreshSADisplays(); }
  // The feed is not tested for null. It is made at the end of createSAAcquisition, so no samples
  // may arrive here before that has run.
  void feedExtScopeIQ(const double* i, const double* q, int n) override { w_.waterfallParts->extScopeFeed->feedIQ(i, q, n); }
  void setScopeHold(bool hold) override {
    Scope* s = w_.SLScope1;
    // An unchanged state returns here, so repeated hold requests do not repaint the scope each
    // time.
    if (!s || s->hold() == hold) return;
    // A held scope shows its last picture: paint the finished sweep first.
    if (hold && s->isVisible()) s->repaint();
    s->setHold(hold);
  }

 private:
  TfMIRAVOLT& w_;
  ScopeTraceView view_;
};

}  // namespace

std::unique_ptr<SAStepWindow> makeWindowSAStep(TfMIRAVOLT& w) { return std::make_unique<WindowSAStep>(w); }

SAParts::SAParts() = default;
SAParts::~SAParts() = default;

// Must run after createModeControl, which makes TimerSA, and needs the window's saStep and
// waterfallParts in place.
void SAParts::createSAAcquisition(TfMIRAVOLT& w) {
  const MainSettings& settings = w.settings;
  // The worker: a zero-interval timer calls the step on the window thread
  // between window events for as long as it is enabled.
  VrSAThread = new QTimer(&w);
  VrSAThread->setObjectName("VrSAThread");
  VrSAThread->setInterval(0);
  SBBoostST = new SpeedButton(w.Panel3, "SBBoostST");
  SBBoostST->setToolTip("Fast-Cycle selector");
  SBBoostST->setAllowAllUp(true);
  // Set before the clicked signal is connected further down, so restoring the stored setting
  // cannot run the click handler.
  SBBoostST->setDownState(settings.sa().boostSA);
  SBRemoveLOImg = new SpeedButton(w.Panel3, "SBRemoveLOImg");
  SBRemoveLOImg->setToolTip("Local Oscillator feedthrough filter");
  SBRemoveLOImg->setAllowAllUp(true);
  SBRemoveLOImg->setDownState(settings.sa().RemoveSALOImage);
  SAresourcemonitorfeature1 = new QAction("SA resource monitor", &w);
  SAresourcemonitorfeature1->setObjectName("SAresourcemonitorfeature1");
  SAResourceMonitor1 = new QAction("SA Resource Monitor", &w);
  SAResourceMonitor1->setObjectName("SAResourceMonitor1");
  // Both items show one setting and share one handler, which keeps them in step whichever menu is
  // used.
  for (QAction* a : {SAresourcemonitorfeature1, SAResourceMonitor1}) {
    a->setCheckable(true);
    a->setChecked(settings.sa().SAResourceMonitor);
    QObject::connect(a, &QAction::triggered, &w, [this, &w] { SAresourcemonitorfeature1Click(w); });
  }
  if (w.Settings2) w.Settings2->addAction(SAresourcemonitorfeature1);
  if (w.PopupMenu1) w.PopupMenu1->addAction(SAResourceMonitor1);

  // The instrument built the step on the window's screen; the window's
  // timers drive it.
  SAStep* saStep = w.saStep;
  // These replace the tick flags that the instrument's constructor gave the step, so the step now
  // switches the window's timers instead of flags polled by Instrument::tick.
  saStep->timerTicker = new QtTicker(w.TimerSA);
  saStep->workerTicker = new QtTicker(VrSAThread);
  QObject::connect(w.TimerSA, &QTimer::timeout, &w, [saStep] { saStep->TimerSATimer(); });
  QObject::connect(VrSAThread, &QTimer::timeout, &w, [saStep] { saStep->VrSAThreadExecute(); });
  QObject::connect(SBBoostST, &QAbstractButton::clicked, &w, [saStep] { saStep->SBBoostSTClick(); });
  QObject::connect(SBRemoveLOImg, &QAbstractButton::clicked, &w, [saStep] { saStep->SBRemoveLOImgClick(); });
  w.waterfallParts->extScopeFeed = std::make_unique<ExtScopeFeed>(saStep);
}

// Both items are set from the stored setting after the step has handled the click, so the one not
// clicked follows too. In Qt setChecked does not emit triggered, so this does not call itself
// again.
void SAParts::SAresourcemonitorfeature1Click(TfMIRAVOLT& w) {
  w.saStep->SAresourcemonitorfeature1Click();
  SAresourcemonitorfeature1->setChecked(w.settings.sa().SAResourceMonitor);
  SAResourceMonitor1->setChecked(w.settings.sa().SAResourceMonitor);
}

void SAParts::onTXThreadTerminate(TfMIRAVOLT& w) {
  if (!w.txDevice || w.txDevice->isTXThreadDead()) return;
  mainLevelLog().traceLog("The TX thread unexpectedly stopped", "", -1);
  // Each mode is tested on its own, not as alternatives, so all those found running are stopped.
  // SA is not touched here.
  ModeControl& modes = *w.modes;
  if (modes.isTSARunning()) modes.tsa_stop(true);
  if (modes.isGENOn()) modes.gen_stop();
  if (modes.isSweeperRunning()) modes.sweeper_stop(true);
}
