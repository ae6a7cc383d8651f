// The main window's side of the idle housekeeping: what the periodic duties
// read and change in the window, the engine and the devices, and the
// temperature LEDs.
#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

#include "settings/cfg.h"
#include "app/instrument.h"
#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "app/mainwindow.h"
#include "devices/deviceextras.h"
#include "app/display/mainwindow_panel.h"
#include "app/display/mainwindow_scopeinput.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/display/mainwindow_waterfall.h"
#include "app/netan/mainwindow_nfa.h"
#include "app/markers/mainwindow_markers.h"
#include "app/devices/mainwindow_status.h"
#include "gui/devices/deviceleds_ui.h"
#include "gui/devices/spectralsensor_ui.h"
#include "devices/hfactortab.h"
#include "devices/gpsport.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/scopeinput_ui.h"
#include "gui/display/tfextdpx.h"
#include "gui/display/tfextwf.h"
#include "gui/display/waterfall_ui.h"
#include "engine/housekeeping.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/powermeter.h"
#include "gui/engine/powermeter_ui.h"
#include "engine/sastep.h"
#include "markers/markermonitor.h"
#include "markers/markers.h"
#include "gui/widgets/led.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/forms/tfmorsekp.h"
#include "netan/nfanalyser.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/waterfall.h"

namespace {

// Links the periodic housekeeping to the window in both directions: indicatorScreen() answers what
// the screen shows at the moment, and follow() subscribes handlers that bring the events onto the
// widgets. The handlers capture this host, so it has to live as long as events can arrive.
// AdaptParts declares the host before the housekeeping, which means the housekeeping, holding a
// reference to it, is destroyed first.
class WindowHousekeepingHost : public HousekeepingHost {
 public:
  explicit WindowHousekeepingHost(TfMIRAVOLT& w) : w_(w) {}

  // The state is read back from the widgets themselves, with no copy kept beside them. A label
  // that does not exist counts as false.
  IndicatorScreen indicatorScreen() override {
    IndicatorScreen f;
    auto* title = w_.findChild<QLabel*>("LTSATitle");
    // The flag comes from the wording, so a title without "Harmonic" reads as no harmonic. The FFT
    // size caption below is tested for its parenthesis in the same manner; a change of either text
    // changes what the housekeeping is told.
    f.tsaTitleHarmonic = title && title->text().contains("Harmonic");
    auto* factor = w_.findChild<QLabel*>("LhFactor");
    f.hFactorLabelVisible = factor && factor->isVisible();
    f.scopeXZoomed = w_.SLScope1->isZoomed(ScopeAxisId::X);
    f.extWFYZoomed = w_.waterfallParts->waterfallPanel && w_.waterfallParts->waterfallPanel->isExtWFYZoomed();
    auto* fft = w_.findChild<QLabel*>("LFFTSize");
    f.fftSizeCaptionHasParen = fft && fft->text().contains('(');
    // The order fixes the meaning of the calibrationBold slots: slot 0 is LShort, slot 3 is
    // LCalibReq and slot 4 is LRXDrift. The loop's 5 must match the length of this list.
    const Indicator cal[] = {Indicator::LShort, Indicator::LOpen, Indicator::LLoad, Indicator::LCalibReq,
                             Indicator::LRXDrift};
    for (int i = 0; i < 5; ++i) {
      // showIndicator() writes the same bold flag, so a look shown earlier comes back to the
      // housekeeping here.
      QLabel* l = indicatorLabel(cal[i]);
      f.calibrationBold[i] = l && l->font().bold();
    }
    return f;
  }

  // What the housekeeping shows, each from the value its event carries.
  void follow(Housekeeping& hk) {
    subs_ += hk.autoZoomY.subscribe([this](const AutoZoomY&) { zoomYToLiveMean(); });
    subs_ += hk.tick.subscribe([this](const HousekeepingTick& t) { onPass(t); });
    subs_ += hk.second.subscribe([this](const HousekeepingSecond& s) { onSecond(s); });
    subs_ += hk.indicators.subscribe([this](const IndicatorBlock& b) { showIndicators(b); });
    // The event tells which of the two settings was applied, the centre or the span; the value
    // itself is read from the device. The device may be gone by the time the event arrives, hence
    // the test.
    subs_ += hk.deferredSAApplied.subscribe([this](const DeferredSAApplied& a) {
      if (!w_.rxDevice) return;
      if (a.centre)
        w_.panelParts->saPanel->setFSAEdit(w_.rxDevice->fSA);
      else
        w_.panelParts->saPanel->setSpanSAEdit(w_.rxDevice->SpanSA);
    });
    subs_ += hk.tempLed.subscribe([this](const TempLedChange& c) { w_.adaptParts->deviceLeds->setTempLed(c.device, c.led); });
    // The timer is stopped first, so that it starts no further work while the process is being
    // ended.
    subs_ += hk.sessionLost.subscribe([this](const SessionLost&) {
      w_.TimerCellula->stop();
      TfMIRAVOLT::endProcess(0);
    });
  }

 private:
  void zoomYToLiveMean() {
    Scope& scope = *w_.SLScope1;
    // A limit of -1 stands for no zoom on the Y axis, and then the view is left alone.
    if (scope.zoomMin(ScopeAxisId::Y) == -1 || scope.zoomMax(ScopeAxisId::Y) == -1) return;
    const double mean = w_.scopeGroup->liveTraceMean();
    // Keeps the height of the zoom window and moves its middle to the mean. A zoom from -80 to -40
    // with a mean of -50 has a half height of 20 and becomes -70 to -30.
    const double half = (scope.zoomMax(ScopeAxisId::Y) - scope.zoomMin(ScopeAxisId::Y)) / 2;
    w_.scopeGroup->zoomYWindow(mean - half, mean + half);
  }

  void onPass(const HousekeepingTick& t) {
    if (t.refreshStatus) w_.adaptParts->statusLine->updateStatusDisplay(false);
  }

  void onSecond(const HousekeepingSecond& s) {
    // The look in lzReset is used only when its flag is set; otherwise the label stays as it was.
    if (s.showLZReset) showIndicator(Indicator::LZReset, s.lzReset);
    w_.adaptParts->statusLine->evalStatusHint();
    if (s.refreshDPXPersistence && w_.waterfallParts->waterfallPanel) w_.waterfallParts->waterfallPanel->updateDPXPersistenceLabel();
    if (s.refreshTriggerLabels) {
      w_.scopeAxes->updateXAxisLabel();
      if (w_.waterfallParts->waterfallPanel) w_.waterfallParts->waterfallPanel->refreshDPXTitle();
    }
    // A loaded scan on show needs its labels kept up to date too, although no scan is running
    // then.
    if (s.tsaRunning || w_.scopeAxes->loadedScanShown()) {
      w_.scopeAxes->updateXAxisLabel();
      w_.scopeAxes->updateXAxis2Label();
      w_.scopeAxes->updateYAxisLabels();
      w_.scopeGroup->updateZoomLabels();
    }
    if (s.hidePeakThreshold)
      if (auto* l = w_.findChild<QLabel*>("LPeakTH")) l->hide();
    // The channel-power/PSD readout of the scope's cursors, while they show it.
    if (w_.scopeInputParts->scopeInput && w_.scopeInputParts->scopeInput->SBCPPSD->down()) w_.scopeInputParts->scopeInput->cursorCPPSD();
    // A click on a scope marker holds off trace clicks until the next second.
    if (w_.scopeInputParts->scopeInput) w_.scopeInputParts->scopeInput->markerClickPending = false;
    // Cleared together with markerClickPending above, so the hold-off lasts for what remains of
    // the current second: after a click 0.3 s into it, about 0.7 s.
    if (w_.markers) w_.markers->markerClickConsumed = false;
    // The button follows the scope's own hold state, not the other way round, so a hold set
    // elsewhere shows here within a second.
    if (w_.SLScope1->isVisible() && s.tsaRunning) w_.scopeGroup->SBHold->setDownState(w_.SLScope1->hold());
    // A hold set by a detached display itself shows on its button.
    if (s.saRunning)
      for (TFExtDisplay* d : {static_cast<TFExtDisplay*>(FExtWF), static_cast<TFExtDisplay*>(FExtDPX)})
        if (d) d->SBWFHoldExt->setDownState(d->display->hold());
  }

  // The indicator block: labels found by their names.
  void showIndicators(const IndicatorBlock& b) {
    // Slot 0 is the window's waterfall, slot 1 the stand-alone waterfall and slot 2 the spectrum.
    // For slots 0 and 2 the measured period is stored before the label call, which is handed only
    // the slow flag.
    w_.scopeGroup->measuredWFUpdate = b.ratePeriodMs[0];
    w_.scopeGroup->updateWFRefreshTimeLabel(b.rateSlow[0]);
    if (w_.waterfallParts->waterfallPanel) w_.waterfallParts->waterfallPanel->updateExtWFRefreshTimeLabel(b.ratePeriodMs[1], b.rateSlow[1]);
    w_.scopeGroup->measuredSAUpdate = b.ratePeriodMs[2];
    w_.scopeGroup->updateSARefreshTimeLabel(b.rateSlow[2]);
    // The loop index is cast to Indicator, so the enum values must run from 0 in the same order as
    // the shown and look arrays. An entry not marked as shown keeps its present look.
    for (int i = 0; i < IndicatorBlock::kCount; ++i)
      if (b.shown[i]) showIndicator(static_cast<Indicator>(i), b.look[i]);
  }

  // Sets both the bold and the colour each time, so an indicator going back to normal loses the
  // red as well. The normal colours are read from the window's palette at that moment and are not
  // remembered from before the alert.
  void showIndicator(Indicator which, IndicatorLook look) {
    QLabel* l = indicatorLabel(which);
    if (l == nullptr) return;
    QFont f = l->font();
    f.setBold(look.bold);
    l->setFont(f);
    QPalette p = l->palette();
    if (which == Indicator::LFCenterdBGEN) {
      // This label signals with its background instead of its text. Without the auto fill Qt would
      // not paint the Window colour behind it.
      l->setAutoFillBackground(true);
      p.setColor(QPalette::Window, look.alert ? QColor(Qt::red) : w_.palette().color(QPalette::Button));
    } else {
      p.setColor(QPalette::WindowText, look.alert ? QColor(Qt::red) : w_.palette().color(QPalette::WindowText));
    }
    l->setPalette(p);
  }

  // Null means that the label is not built, that its window is absent, or that the indicator has
  // no row in the table; callers must test for it.
  QLabel* indicatorLabel(Indicator which) {
    // The table is built once, but the labels are searched for at each call, so one created later
    // is still found. A new indicator in the main window needs a row here to be shown.
    static const std::pair<Indicator, const char*> names[] = {
        {Indicator::LMRtimeWF, "LMRtimeWF"},         {Indicator::LMRtimeSA, "LMRtimeSA"},
        {Indicator::LTSATitle, "LTSATitle"},         {Indicator::LhFactor, "LhFactor"},
        {Indicator::LVFType, "LVFType"},             {Indicator::LZReset, "LZReset"},
        {Indicator::LWFIntResAdapt, "LWFIntResAdapt"}, {Indicator::LFCenterdBGEN, "LFCenterdBGEN"},
        {Indicator::LSBBoostST, "LSBBoostST"},       {Indicator::LFFTSize, "LFFTSize"},
        {Indicator::LSBMODEXT, "LSBMODEXT"},         {Indicator::LShort, "LShort"},
        {Indicator::LOpen, "LOpen"},                 {Indicator::LLoad, "LLoad"},
        {Indicator::LCalibReq, "LCalibReq"},         {Indicator::LRXDrift, "LRXDrift"},
    };
    // The stand-alone waterfall's labels belong to its own window.
    if (which == Indicator::LMRtimeWFExt) return FExtWF ? FExtWF->LMRtimeWF : nullptr;
    if (which == Indicator::LWFExtResAdapt) return FExtWF ? FExtWF->LWFExtResAdapt : nullptr;
    for (const auto& [id, name] : names)
      if (id == which) return w_.findChild<QLabel*>(name);
    return nullptr;
  }
  TfMIRAVOLT& w_;
  Subscriptions subs_;
};

}  // namespace

AdaptParts::AdaptParts() = default;
// Both are defaulted here and not in the header, because the header only forward-declares the
// types held by the unique_ptr members, and deleting them needs the full types.
AdaptParts::~AdaptParts() = default;

// Needs the mode control, the GPS port, the markers and the scope page, which are used without a
// test. The SA step, the noise figure analyser and the marker monitor may be absent; they are then
// not connected, and nothing here connects them later.
void AdaptParts::setupHousekeeping(TfMIRAVOLT& w) {
  PowerControl& power = w.power;
  ModeControl& modes = *w.modes;
  auto host = std::make_unique<WindowHousekeepingHost>(w);
  housekeeping =
      std::make_unique<Housekeeping>(w.settings, power.devices, HousekeepingLinks{modes, modes, power, &modes.state}, *host);
  // Called before the move, while the pointer still has the window's own type; the member holds it
  // as the base class. Moving the pointer leaves the object where it is, so the reference given to
  // the housekeeping stays good.
  host->follow(*housekeeping);
  housekeepingHost = std::move(host);
  // The housekeeping works on the window's own error code through this pointer. The session lock
  // is lent as well; the window still owns it.
  housekeeping->mathErrorCode = &w.mathErrorCode;
  housekeeping->sessionLock = w.sessionLock.get();
  w.gpsPort->follow(housekeeping->gpsPoll);
  if (w.saStep) w.saStep->rates = housekeeping.get();
  // Once a second the centre follows its marker and the NF panel shows its saved calibration.
  w.markers->follow(housekeeping->second);
  if (w.nfParts->nfa) w.nfParts->nfa->follow(housekeeping->second);
  // Once a second the fine-tuning repeat count relaxes.
  w.markerParts->markerFileSubs +=
      housekeeping->second.subscribe([&w](const HousekeepingSecond&) { w.instrument->demod.relaxUpDown(); });
  // The power meter reads on the housekeeping's passes; its panel heads the scope.
  powerMeter = std::make_unique<PowerMeter>(w.settings, power.devices, w.knobAccel);
  powerMeter->correction = &modes.tx;
  // Sets up a chain: a tick makes the meter read, and its reading event feeds the marker monitor
  // subscribed below.
  powerMeter->follow(housekeeping->tick);
  // A log detector's readings sound through the marker monitor's tone.
  if (w.markerParts->markerMonitor) w.markerParts->markerMonitor->follow(powerMeter->reading);
  powerMeterUi = std::make_unique<PowerMeterUi>(w.scopePage, *powerMeter);
  // Index 0 puts the panel above everything already in the page. With a layout of another kind the
  // cast gives null and nothing is inserted.
  if (auto* l = qobject_cast<QVBoxLayout*>(w.scopePage->layout())) l->insertWidget(0, powerMeterUi->PanelTop);
  // "Power Meter Panel" in the Tools and View menus: both show the panel.
  for (auto [menu, name] : {std::pair{w.Tools1, "PowerMeterPanel1"}, std::pair{w.View1, "PowerMeterPanel2"}}) {
    // An action that already carries the name is reused, which avoids a second item. One is
    // created only if the menu exists; failing both, the entry is skipped.
    QAction* a = w.findChild<QAction*>(name);
    if (!a && menu) a = namedAction(menu, name, "Power Meter Panel");
    if (a) QObject::connect(a, &QAction::triggered, &w, [this] { powerMeterUi->PowerMeterPanel1Click(); });
  }
  // While the keying panel shows, each pass keys; its answer switches the
  // output with the soft ramps.
  w.auxSubs += housekeeping->tick.subscribe([&w](const HousekeepingTick&) {
    // No keying is done while the keying window is missing or hidden, and the output is then left
    // as it stands.
    if (!FMorseKP || !FMorseKP->isVisible()) return;
    ModeControl& modes = *w.modes;
    // The generator must be on and typeomod must differ from 5. With the generator on and typeomod
    // at 5 the answer is 0, but keyingTick() is still called and told so.
    const int txAvailable = modes.isGENOn() && w.settings.gen().typeomod != 5 ? 1 : 0;
    // An answer of 1 ramps the output up and 0 ramps it down; any other value changes nothing.
    const int rc = FMorseKP->keyingTick(txAvailable, modes.isSARunning() ? 1 : 0);
    if (rc == 1) modes.tx.rampTXOn();
    else if (rc == 0) modes.tx.rampTXOff();
  });
  powerMeterUi->showLDTCalFrequency();
}
