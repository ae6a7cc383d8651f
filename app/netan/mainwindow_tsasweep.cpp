// The window's side of the tracking sweep: the calibration buttons under
// the TSA panel, the sweep driver on TimerTSA, and what the sweep shows on
// the main scope.
#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "app/display/mainwindow_tsapanel.h"
#include "app/devices/mainwindow_adapt.h"
#include "app/netan/mainwindow_netan.h"
#include "settings/mainsettings.h"
#include "app/display/mainwindow_scanfiles.h"
#include "app/display/mainwindow_scopeaxes.h"
#include "app/netan/mainwindow_smith.h"
#include "gui/devices/deviceleds_ui.h"
#include "gui/display/mainscope_ui.h"
#include "display/saexport.h"
#include "display/scopechannels.h"
#include "display/extraaxis.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "display/unittexts.h"
#include "engine/displayformats.h"
#include "engine/modecontrol.h"
#include "netan/netcalibration.h"
#include "gui/netan/smithchart_ui.h"
#include "gui/netan/tsacal_ui.h"
#include "netan/tsasweep.h"
#include "platform/exportfile.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"

namespace {

class WindowTSASweepView : public TSASweepView {
 public:
  explicit WindowTSASweepView(TfMIRAVOLT& w) : w_(w) {}

  void setProgress(int position) override {
    if (auto* p = w_.findChild<QProgressBar*>("ProgressBarSweeper")) {
      p->setMaximum(std::max(1, w_.settings.tsa().fNStep));
      p->setValue(position);
    }
  }
  void clearChannel(int ch) override {
    if (ch < w_.SLScope1->channelCount()) w_.SLScope1->clearChannel(ch);
  }
  void showChannel(int ch, const std::vector<double>& values) override {
    if (ch < w_.SLScope1->channelCount()) w_.SLScope1->setChannelData(ch, values.data(), values.size());
  }
  void appendPoint(int ch, double value) override {
    if (ch < w_.SLScope1->channelCount()) w_.SLScope1->appendPoint(ch, value);
  }
  void nameChannel(int ch, const std::string& name) override {
    if (ch >= w_.SLScope1->channelCount()) return;
    w_.SLScope1->channel(ch).name = QString::fromStdString(name);
    w_.SLScope1->requestRepaint();
  }
  void reapplyChannelColours() override {
    scopechannels::TSAChannelInputs in;
    for (int t = 0; t < 3; ++t) {
      in.slotNames[static_cast<size_t>(t)] = w_.tsaSweep->traceName(t);
      in.slotShown[static_cast<size_t>(t)] = w_.tsaSweep->traceUsed(t);
    }
    in.completed = w_.modes->tx.scan.tsaScanCompleted != 0;
    mainscope::applyChannelLooks(*w_.SLScope1, scopechannels::tsaChannels(w_.scopeAxes->activePalette, in));
  }
  std::string scanTextHeader() override {
    saexport::ScanTextHeaderInput in;
    const TSAScan& sc = w_.modes->tx.scan;
    in.subMode = w_.modes->tx.tsaSubMode();
    in.offsetMode = w_.settings.tsa().FTXRXOffset;
    in.dateTime = exportfile::exportDateTime();
    in.calibState = w_.netCalibration ? w_.netCalibration->calibState : 0;
    in.startFreqTSA = sc.startFreqTSA;
    in.stopFreqTSA = sc.stopFreqTSA;
    in.TSAfFact = w_.settings.tsa().TSAfFact;
    in.hFactor = w_.settings.tsa().hFactor;
    in.rxHasGain = w_.rxDevice && w_.rxDevice->hasRXGain();
    in.rxGain = w_.settings.tsa().rxGain;
    // The TX level as the title shows it: the attenuation where the device
    // has one, raised by its output reference and the user's offset.
    in.txHasAttenuator = w_.txDevice && w_.txDevice->hasTXAtt();
    in.txAtt = w_.settings.tsa().txAtt;
    in.txLevelOffset = w_.txDevice ? w_.txDevice->TXLevelAt0dB : 0.0;
    in.TXLevOffset = w_.settings.tsa().TXLevOffset;
    in.fNStep = w_.settings.tsa().fNStep;
    in.traceTitles = w_.displayFormats ? w_.displayFormats->currentFormat(w_.modes->tx.tsaSubMode()).traceNames : "";
    for (int t = 0; t < 3; ++t)
      if (w_.tsaSweep->traceUsed(t)) in.unitTexts.push_back(w_.tsaSweep->traceUnit(t));
    in.fTXOffset = w_.settings.tsa().fTXOffset;
    in.fRXOffset = w_.settings.tsa().fRXOffset;
    in.fOffset = w_.settings.tsa().fOffset;
    in.freqUnit = unittexts::freqUnitText(0, w_.settings.tsa().TSAfFact);
    return saexport::scanTextHeader(in);
  }
  bool refreshAdditionalYAxes(const std::vector<int>& compatible) override {
    const bool running = w_.modes->isTSARunning();
    for (int t : {1, 2}) {
      ScopeAxis& a = extraAxis(t);
      a.lockedToMain = false;
      fitted_[t - 1] = false;
      // A stopped scan keeps them hidden: the SA has no second scale.
      if (running) a.visible = w_.tsaSweep->traceUsed(t);
    }
    w_.scopeAxes->updateYAxisLabels();
    if (!w_.netanParts->LockcompatibleYAxis1 || !w_.netanParts->LockcompatibleYAxis1->isChecked()) return false;
    for (int trace : compatible) {
      extraAxis(trace).lockedToMain = true;
      w_.scopeAxes->updateYAxisLabels();
    }
    return !compatible.empty();
  }
  // An additional axis of its own scale covers its trace's values; one the
  // user zoomed keeps his view.
  void fitUnlockedAxes() {
    for (int t : {1, 2}) {
      ScopeAxis& a = extraAxis(t);
      const ScopeAxisId id = t == 1 ? ScopeAxisId::Y1 : ScopeAxisId::Y2;
      if (!a.visible || a.lockedToMain || w_.SLScope1->isZoomed(id)) continue;
      std::vector<double> values;
      for (int ch : {3 * t, 3 * t + 1})
        if (ch < w_.SLScope1->channelCount()) {
          const std::vector<double>& d = w_.SLScope1->channel(ch).data;
          values.insert(values.end(), d.begin(), d.end());
        }
      const auto r = extraaxis::unlockedRange(values, {a.dataMin, a.dataMax}, fitted_[t - 1]);
      if (!r) continue;
      a.setRange(r->min, r->max);
      fitted_[t - 1] = true;
    }
    w_.scopeAxes->updateYAxisLabels();
    w_.SLScope1->requestRepaint();
  }
  bool smithChartShown() override {
    const auto& chart = w_.smithWindow->smithChart;
    return chart && chart->smithChartWindow && chart->smithChartWindow->isVisible();
  }

 private:
  ScopeAxis& extraAxis(int trace) { return w_.SLScope1->axis(trace == 1 ? ScopeAxisId::Y1 : ScopeAxisId::Y2); }

  TfMIRAVOLT& w_;
  bool fitted_[2] = {false, false};
};

}  // namespace

void NetAnParts::createTSASweep(TfMIRAVOLT& w) {
  NetCalibration& cal = *w.netCalibration;
  TSASweep& sweep = *w.tsaSweep;
  tsaCalPanel = std::make_unique<TSACalPanelUi>(w.Panel3, w.settings, cal);
  if (auto* side = qobject_cast<QVBoxLayout*>(w.Panel3->layout())) {
    const int at = w.tsaGenParts->tsaPanel ? side->indexOf(w.tsaGenParts->tsaPanel->PTSA) + 1 : 0;
    side->insertWidget(at, tsaCalPanel->TabSheetCalibration);
  }
  cal.attachView(*tsaCalPanel);
  if (w.tsaGenParts->tsaPanel) w.tsaGenParts->tsaPanel->attachCalibration(cal);
  // The instrument's sweep, with its calibration and formats; the window shows it.
  auto view = std::make_unique<WindowTSASweepView>(w);
  WindowTSASweepView* shown = view.get();
  tsaSweepView = std::move(view);
  sweep.attachView(*tsaSweepView);
  tsaSweepSubs += sweep.sweepShown.subscribe([&w, shown](const TSASweepShown& s) {
    shown->fitUnlockedAxes();
    w.scopeAxes->updateScopeTitle();
    if (!s.vna) return;
    w.smithWindow->updateVNAChannelTitle();
    w.smithWindow->plotSweep();
  });
  // The chart's trace follows the VNA sweep point by point.
  tsaSweepSubs += sweep.pointStored.subscribe([&w](const TSAPointStored& p) { w.smithWindow->plotPoint(p); });
  tsaSweepSubs += sweep.sweepStarting.subscribe([&w](const TSASweepStarting&) {
    w.scanFiles->updateCopyScanButton();
    w.adaptParts->deviceLeds->setRXDriftStatus(0, "CX Starting");
  });
  // The drift LED follows the tone of a two-device sweep, and the
  // discipline pulls the TX crystal after it.
  tsaSweepSubs += w.modes->tsaElab.xoToneSearch.subscribe([&w](const XOToneSearch& x) {
    DeviceLedsUi* leds = w.adaptParts->deviceLeds.get();
    if (!leds) return;
    if (x.init) {
      leds->xoRXRate = x.rxSampleRate;
      leds->xoRXBufferSize = x.rxBufferSize;
      leds->xoToneWindow[0] = x.windowStart;
      leds->xoToneWindow[1] = x.windowEnd;
    }
    leds->xoTrackingFreq = x.sweepFreq;
    leds->disciplineXOStep(x.init, x.peakBin, x.levelRight, x.levelLeft, x.peakLevel);
  });
  QObject::connect(w.TimerTSA, &QTimer::timeout, &w, [&w] { w.tsaSweep->TimerTSATimer(); });
  w.scopeGroup->onTSAHold = [&w] {
    w.tsaSweep->copyTSAPointsToHeld();
    w.tsaSweep->copyTSAExtPointsToHeld();
  };
  // A new connection may boost again.
  tsaSweepSubs += w.power.powerOnSettled.subscribe([&w](const PowerOnSettled&) { w.tsaSweep->tsaBoostTimedOut = false; });

  LockcompatibleYAxis2 = namedAction(w.View1, "LockcompatibleYAxis2", "Lock compatible YAxis", true);
  LockcompatibleYAxis1 = namedAction(w.PopupMenu1, "LockcompatibleYAxis1", "Lock compatible YAxis", true);
  // The handler inverts the check mark itself, so the action's own toggle
  // is undone first.
  for (QAction* a : {LockcompatibleYAxis1, LockcompatibleYAxis2})
    QObject::connect(a, &QAction::triggered, &w, [this, &w, a] {
      a->setChecked(!a->isChecked());
      LockcompatibleYAxis1Click(w);
    });
}

void NetAnParts::LockcompatibleYAxis1Click(TfMIRAVOLT& w) {
  LockcompatibleYAxis1->setChecked(!LockcompatibleYAxis1->isChecked());
  LockcompatibleYAxis2->setChecked(LockcompatibleYAxis1->isChecked());
  const bool locked = w.tsaSweep->lockCompatibleYAxes();
  // The shared scale starts from the whole range, stepped once out and in
  // so that the division texts and zoom labels follow it; a locked zoom stays.
  if (locked && LockcompatibleYAxis1->isChecked() && !w.scopeGroup->SBZLock->down()) {
    w.scopeGroup->unzoomY();
    w.scopeGroup->zoomOutY();
    w.scopeGroup->zoomInY();
  }
}
