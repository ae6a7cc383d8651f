// The main window's side of the idle housekeeping: what the periodic duties
// read and change in the window, the engine and the devices, and the
// temperature LEDs.
#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

#include "app/cfg.h"
#include "app/mainwindow.h"
#include "devices/mainwindow_status.h"
#include "devices/consoleports.h"
#include "devices/deviceleds_ui.h"
#include "devices/gpsport.h"
#include "ui/tfgpspanel.h"
#include "display/sapanel_ui.h"
#include "display/scopegroup_ui.h"
#include "display/scopeinput_ui.h"
#include "display/tfextdpx.h"
#include "display/tfextwf.h"
#include "display/waterfall_ui.h"
#include "devices/housekeeping.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "engine/powermeter.h"
#include "engine/powermeter_ui.h"
#include "engine/sastep.h"
#include "markers/markers.h"
#include "platform/widgets/led.h"
#include "netan/nfanalyser.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/waterfall.h"

namespace {

// Answers the questions and carries out the orders of the periodic housekeeping on behalf of the
// main window. Calls come in through the HousekeepingHost interface and are forwarded to the
// window's scope, panels, status line and devices, so the duties themselves need no widgets. Parts
// that may be absent are tested first, and a missing one gives false or no action. GPS readings
// take a longer way: the poll starts a reading and the result comes back through a callback into
// the GPS panel. At the end, the window's setup builds this host, the housekeeping and the power
// meter in the order of their dependencies.
class WindowHousekeepingHost : public HousekeepingHost {
 public:
  explicit WindowHousekeepingHost(TfMIRAVOLT& w) : w_(w) {}

  bool yZoomLimitsSet() override {
    // A -1 at either end means that end is not set, so a minimum of -1 with a maximum of 20 gives
    // false.
    return w_.SLScope1->zoomMin(ScopeAxisId::Y) != -1 && w_.SLScope1->zoomMax(ScopeAxisId::Y) != -1;
  }
  double liveTraceMean() override { return w_.scopeGroup->liveTraceMean(); }
  // readGPSIfUblox: every 300 ms, the u-blox model only.
  void pollGPS() override {
    if (w_.GPSModel != 1) return;
    // The mock position is handed over again before each reading, so a change in the window takes
    // effect at the next poll. The result is not returned here: it arrives through the callback
    // given to gps_.
    gps_.mockGPS = w_.mockGPSPosition;
    gps_.readGPS(w_.gpsPort->receiver.get(), w_.gpsPort->ApdComPortGPS->isOpen());
  }
  // With limits of -100 and 20 the span is 120. While both limits are unset at -1 it comes out as
  // 0, so yZoomLimitsSet() has to be asked first.
  double yZoomSpan() override { return w_.SLScope1->zoomMax(ScopeAxisId::Y) - w_.SLScope1->zoomMin(ScopeAxisId::Y); }
  void zoomY(double low, double high) override { w_.scopeGroup->zoomYWindow(low, high); }

  void showDeviceCenter() override {
    // Without a receiver the edit keeps the value it had.
    if (w_.rxDevice) w_.saPanel->setFSAEdit(w_.rxDevice->fSA);
  }
  void showDeviceSpan() override {
    if (w_.rxDevice) w_.saPanel->setSpanSAEdit(w_.rxDevice->SpanSA);
  }

  // The session lock.
  int32_t ownPid() override { return static_cast<int32_t>(getpid()); }
  void disableTimerCellula() override { w_.TimerCellula->stop(); }
  void endProcess(int code) override { TfMIRAVOLT::endProcess(code); }

  void evalStatusHint() override { w_.statusLine->evalStatusHint(); }
  void setTempLed(int device, TempLed led) override { w_.deviceLeds->setTempLed(device, led); }
  void updateChannelPowerReadout() override {
    // The cursor readout is worked out again only while its button is down.
    if (w_.scopeInput && w_.scopeInput->SBCPPSD->down()) w_.scopeInput->cursorCPPSD();
  }
  void clearMarkerClickPending() override {
    // The two flags belong to separate objects that may be absent independently, so each has its
    // own test.
    if (w_.scopeInput) w_.scopeInput->markerClickPending = false;
    if (w_.markers) w_.markers->markerClickConsumed = false;
  }
  void updateStatusDisplay(bool force) override { w_.statusLine->updateStatusDisplay(force); }
  bool SBPowerDown() override { return w_.SBPower && w_.SBPower->down(); }
  bool hFactorLabelVisible() override {
    auto* l = w_.findChild<QLabel*>("LhFactor");
    // Qt reports a label as visible only if its parents are shown too, so a label on a hidden page
    // gives false.
    return l && l->isVisible();
  }
  bool tsaTitleHarmonic() override {
    auto* l = w_.findChild<QLabel*>("LTSATitle");
    // The caption itself serves as the state here. The match is case-sensitive, so rewording the
    // title elsewhere would change the answer.
    return l && l->text().contains("Harmonic");
  }
  // Scope channels beyond the fixed nine come from shown scan files.
  int scopeChannelCount() override { return w_.SLScope1->channelCount(); }
  // The index is passed on without a range check, so it has to be valid for the scope at the
  // moment of the call.
  bool scopeChannelEmpty(int i) override { return w_.SLScope1->channel(i).data.empty(); }
  void deleteScopeChannel(int i) override { w_.SLScope1->deleteChannel(i); }
  bool scopeXZoomed() override { return w_.SLScope1->isZoomed(ScopeAxisId::X); }
  bool scopeHoldOn() override { return w_.SLScope1->hold(); }
  void releaseScopeHold() override { w_.SLScope1->setHold(false); }
  // Axes and titles.
  bool scanFilesShown() override { return w_.loadedScanShown(); }
  void refreshAxisLabels() override {
    w_.updateXAxisLabel();
    w_.updateXAxis2Label();
    w_.updateYAxisLabels();
    w_.scopeGroup->updateZoomLabels();
  }
  void refreshTriggerLabels() override {
    // Narrower than refreshAxisLabels(): just the first X axis label and the DPX title are
    // renewed.
    w_.updateXAxisLabel();
    if (w_.waterfallPanel) w_.waterfallPanel->refreshDPXTitle();
  }
  void clearScopeTitleAndAxes() override {
    w_.SLScope1->title.clear();
    w_.resetScopeAxisLabels();
  }
  void hidePeakThresholdLabel() override {
    if (auto* l = w_.findChild<QLabel*>("LPeakTH")) l->hide();
  }
  void syncHoldButtons() override {
    // The scope's hold state drives the button, not the other way round. The main button is left
    // alone while the scope is hidden or TSA is not running.
    if (w_.SLScope1->isVisible() && w_.modes->isTSARunning()) w_.scopeGroup->SBHold->setDownState(w_.SLScope1->hold());
    // A hold set by a detached display itself shows on its button.
    if (w_.modes->isSARunning())
      for (TFExtDisplay* d : {static_cast<TFExtDisplay*>(FExtWF), static_cast<TFExtDisplay*>(FExtDPX)})
        if (d) d->SBWFHoldExt->setDownState(d->display->hold());
  }
  bool extWFYZoomed() override { return w_.waterfallPanel && w_.waterfallPanel->isExtWFYZoomed(); }
  void refreshDPXPersistenceLabel() override {
    if (w_.waterfallPanel) w_.waterfallPanel->updateDPXPersistenceLabel();
  }

  // The indicator block: labels found by their names.
  void showRateLabel(Indicator which, double periodMs, bool measured) override {
    if (which == Indicator::LMRtimeSA) {
      // The period is stored before the label is refreshed, because the update method gets only
      // the measured flag as an argument. The stand-alone waterfall takes the period directly
      // instead. An indicator without a rate label falls through and does nothing.
      w_.scopeGroup->measuredSAUpdate = periodMs;
      w_.scopeGroup->updateSARefreshTimeLabel(measured);
    } else if (which == Indicator::LMRtimeWF) {
      w_.scopeGroup->measuredWFUpdate = periodMs;
      w_.scopeGroup->updateWFRefreshTimeLabel(measured);
    } else if (which == Indicator::LMRtimeWFExt && w_.waterfallPanel) {
      w_.waterfallPanel->updateExtWFRefreshTimeLabel(periodMs, measured);
    }
  }
  void showIndicator(Indicator which, IndicatorLook look) override {
    QLabel* l = indicatorLabel(which);
    if (l == nullptr) return;
    // Qt hands out fonts and palettes as read-only references, so each is copied, changed and set
    // back.
    QFont f = l->font();
    f.setBold(look.bold);
    l->setFont(f);
    QPalette p = l->palette();
    if (which == Indicator::LFCenterdBGEN) {
      // This label raises its alert through the background. Qt paints a label's Window colour only
      // with auto-fill on, so the red would not show without this line.
      l->setAutoFillBackground(true);
      p.setColor(QPalette::Window, look.alert ? QColor(Qt::red) : w_.palette().color(QPalette::Button));
    } else {
      // The other labels turn their text red. The normal colour is taken from the window's
      // palette, so a cleared alert returns to the current theme and not to a fixed colour.
      p.setColor(QPalette::WindowText, look.alert ? QColor(Qt::red) : w_.palette().color(QPalette::WindowText));
    }
    l->setPalette(p);
  }
  void showLZReset(IndicatorLook look) override { showIndicator(Indicator::LZReset, look); }
  bool indicatorBold(Indicator which) override {
    QLabel* l = indicatorLabel(which);
    // Reads back the weight that showIndicator() set, so the label is the only store of this state
    // here. A missing label counts as not bold.
    return l && l->font().bold();
  }
  bool fftSizeCaptionHasParen() override {
    auto* l = w_.findChild<QLabel*>("LFFTSize");
    return l && l->text().contains('(');
  }

 private:
  QLabel* indicatorLabel(Indicator which) {
    // Built once, at the first call. An indicator that is not in this table and not handled below
    // gives a null label, which showIndicator() and indicatorBold() accept.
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
    // The window pointer is tested at each call, so a waterfall that is opened or closed later is
    // followed.
    if (which == Indicator::LWFExtResAdapt) return FExtWF ? FExtWF->LWFExtResAdapt : nullptr;
    for (const auto& [id, name] : names)
      if (id == which) return w_.findChild<QLabel*>(name);
    return nullptr;
  }
  // showGPSData: the GPS panel, while it shows, takes the reading.
  void showGPSData(bool valid, const GpsData& d) {
    // A hidden panel is not filled; it gets its values with the next reading after it is shown.
    if (!FGPSpanel || !FGPSpanel->isVisible()) return;
    if (!valid) {
      FGPSpanel->showNoData();
      return;
    }
    // The zeros are what the panel shows without a receiver object: "N.Sat. 0" and "DateTime 0/0/0
    // 00:00:00". The position can still be real, as it comes from the reading and not from the
    // receiver.
    int sats = 0, drift = 0, dop = 0, y = 0, mo = 0, day = 0, h = 0, mi = 0, sec = 0;
    // The pointer is borrowed for this block; the port keeps ownership.
    if (const UbloxReceiver* rx = w_.gpsPort->receiver.get()) {
      sats = rx->getSatelliteCount();
      drift = rx->getClockDrift();
      dop = rx->getTimeDop();
      rx->getUtcDateTime(y, mo, day, h, mi, sec);
    }
    // Only the clock is padded to two digits: 7 May 2024 at 9:03:00 reads "DateTime 2024/5/7
    // 09:03:00".
    FGPSpanel->showData({QString::asprintf("Latitude %.4f", d.latitude), QString::asprintf("Longitude %.4f", d.longitude),
                         QString::asprintf("AMSL %.4f", d.amsl), QString::asprintf("N.Sat. %d", sats),
                         QString::asprintf("Clock Drift %dns", drift), QString::asprintf("DOP %d", dop),
                         QString::asprintf("DateTime %d/%d/%d %02d:%02d:%02d", y, mo, day, h, mi, sec)});
  }

  // Held by reference, so the window has to outlive this host.
  TfMIRAVOLT& w_;
  // The callback captures this object's address. Copying or moving the host would leave the
  // callback pointing at the old one, so it has to stay where it was created.
  GpsReadout gps_{[this](bool valid, const GpsData& d) { showGPSData(valid, d); }};
};

}  // namespace

// Needs modes, markers and scopePage in place, since they are used here without a test; saStep and
// nfa may be absent. The host is created before the housekeeping because the latter is given a
// reference to it.
void TfMIRAVOLT::setupHousekeeping() {
  housekeepingHost = std::make_unique<WindowHousekeepingHost>(*this);
  // The same modes object fills two of the links, and its state is passed by address, so the
  // housekeeping works on the live values.
  housekeeping =
      std::make_unique<Housekeeping>(*this, power.devices, HousekeepingLinks{*modes, *modes, power, &modes->state}, *housekeepingHost);
  // This and the lock store are shared by address and stay owned by the window, which must keep
  // them alive as long as the housekeeping uses them.
  housekeeping->mathErrorCode = &mathErrorCode;
  housekeeping->lockStore = lockStore.get();
  if (saStep) saStep->rates = housekeeping.get();
  // Once a second the centre follows its marker and the NF panel shows its saved calibration.
  markers->follow(housekeeping->second);
  if (nfa) nfa->follow(housekeeping->second);
  // The power meter reads on the housekeeping's passes; its panel heads the scope.
  powerMeter = std::make_unique<PowerMeter>(*this, power.devices, knobAccel);
  // Points into modes, so modes has to outlive the meter's use of it.
  powerMeter->correction = &modes->tx;
  // The meter follows the tick signal, while the markers and the NF panel above follow the
  // once-a-second one.
  powerMeter->follow(housekeeping->tick);
  powerMeterUi = std::make_unique<PowerMeterUi>(scopePage, *powerMeter);
  // Index 0 puts the panel above the page's other widgets. If the page has no vertical box layout,
  // the panel is not inserted.
  if (auto* l = qobject_cast<QVBoxLayout*>(scopePage->layout())) l->insertWidget(0, powerMeterUi->PanelTop);
  // Both menu twins of the item lead to the same handler, and a name that is not found is skipped.
  for (const char* name : {"PowerMeterPanel1", "PowerMeterPanel2"})
    if (auto* a = findChild<QAction*>(name))
      connect(a, &QAction::triggered, this, [this] { powerMeterUi->PowerMeterPanel1Click(); });
  powerMeterUi->showLDTCalFrequency();
}
