// The main window's scope: its display controls, the colour scheme, the
// channels of the SA, the title and the axis titles.
#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainwindow.h"
#include "app/mainsettings.h"
#include "display/mainwindow_channelmenu.h"
#include "display/mainwindow_scanfiles.h"
#include "devices/mainwindow_menus.h"
#include "display/dpxfeed.h"
#include "display/waterfallfeed.h"
#include "netan/netcalibration.h"
#include "devices/housekeeping.h"
#include "devices/sdrdevice.h"
#include "display/labelclick_ui.h"
#include "display/formatselection.h"
#include "display/scopegroup_ui.h"
#include "display/scopetitle.h"
#include "display/scopetooltip.h"
#include "display/scopezoom_ui.h"
#include "display/unittexts.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "platform/widgets/knob.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/namedwidgets.h"

namespace {

// Window resizes go through FormCanResize, which also sets the fonts.
class ResizeWatch : public QObject {
 public:
  // The window is passed as QObject parent as well, so Qt deletes this watcher together with the
  // window and w_ cannot dangle while the filter is installed.
  explicit ResizeWatch(TfMIRAVOLT& w) : QObject(&w), w_(w) {}
  // The result is false on every path, so the window still handles the event in the normal way.
  // What FormCanResize returns is not looked at: a resize event arrives after the size has
  // changed, so there is nothing left to refuse and just the font work counts.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == &w_ && e->type() == QEvent::Resize) {
      // The type test above is what makes this static_cast valid; size() is the new size, not the
      // old one.
      const QSize s = static_cast<QResizeEvent*>(e)->size();
      w_.FormCanResize(s.width(), s.height());
    }
    return false;
  }

 private:
  TfMIRAVOLT& w_;
};

// Maps a null device to kNoDevice, so the unit and category choices below can be made without a
// null check at each call.
int rxCategory(sdrdevice* d) { return d ? d->getDeviceCategory() : unittexts::kNoDevice; }

}  // namespace

// Panel3, SLScope1, Settings2 and modes must exist before this runs. The scope group is built
// first because the rest of the method places it, uses it and asks it for the initial labels; the
// starting look of the scope is set last, once the group and the handlers are in place.
void TfMIRAVOLT::createScopeDisplay() {
  // The display group of the right-hand panel and the "SA grid" menu items.
  scopeGroup = std::make_unique<ScopeGroupUi>(
      Panel3, ScopeGroupUi::Links{settings, *modes, rxDevice, *SLScope1, *this, knobAccel, View1, PopupMenu1});
  // Inserting at count - 1 keeps the last layout item at the bottom: with 4 items the group gets
  // index 3 and the former last one moves to 4. If the panel has no QVBoxLayout the cast gives
  // null and the group is not placed.
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout()))
    side->insertWidget(side->count() - 1, scopeGroup->GBScopeDisplay);

  // The channel pop-up.
  channelMenu = std::make_unique<ChannelMenu>(*this);
  HarmonicSWEIQPhasesettings1 = Settings2->addAction("Harmonic SWE IQ Phase settings");
  HarmonicSWEIQPhasesettings1->setObjectName("HarmonicSWEIQPhasesettings1");
  // The lambda reads menus when the item is triggered, not now, so menus has to exist by the first
  // click and not yet at this point.
  connect(HarmonicSWEIQPhasesettings1, &QAction::triggered, this, [this] { menus->HarmonicSWEIQPhasesettings1Click(); });

  // handled is a reference and is passed straight through, so the callee can answer the scope by
  // it. As above, scanFiles is looked up at the click.
  SLScope1->onLegendChannelClick = [this](int channel, bool& handled) {
    scanFiles->SLScope1LegendChannelsItemClick(channel, handled);
  };
  SLScope1->onResize = [this] { SLScope1Resize(); };
  installEventFilter(new ResizeWatch(*this));

  SLScope1->setMinRepaintInterval(settings.minUpdateTimeSAScope);
  // This has to precede clearScopeChannelNames, which takes its colours from the activePalette
  // built here.
  applyColourScheme();
  clearScopeChannelNames();
  resetScopeAxisLabels();
  scopeGroup->applyScopeGridStyle();
  scopeGroup->syncGridDivisionsMenu();
  // Nothing has been measured yet, so both refresh labels start without a measured time.
  scopeGroup->updateSARefreshTimeLabel(false);
  scopeGroup->updateWFRefreshTimeLabel(false);
  scopeGroup->updateZoomLabels();
  applyMarkersUnit();
}

// ---------------------------------------------------------------- colours and channels

scopechannels::ScopeColourSettings TfMIRAVOLT::scopeColourSettings() const {
  // Copies the colour settings into the plain struct that makePalette takes, so a new colour
  // setting has to be added here too before the palette can see it. The casts keep the value
  // modulo 2^32: a signed -1, for example, would become 4294967295.
  scopechannels::ScopeColourSettings c;
  c.ScopeclWhite = settings.ScopeclWhite;
  c.clChSA = static_cast<uint32_t>(settings.clChSA);
  c.clChMaxHoldSA = static_cast<uint32_t>(settings.clChMaxHoldSA);
  c.clChMinHoldSA = static_cast<uint32_t>(settings.clChMinHoldSA);
  c.clChActTSA = static_cast<uint32_t>(settings.clChActTSA);
  c.clChOldTSA = static_cast<uint32_t>(settings.clChOldTSA);
  c.clMarkerSA = static_cast<uint32_t>(settings.clMarkerSA);
  c.clMarkerTSA = static_cast<uint32_t>(settings.clMarkerTSA);
  c.clChCopyTSA = static_cast<uint32_t>(settings.clChCopyTSA);
  c.clPeakMarkerSA = static_cast<uint32_t>(settings.clPeakMarkerSA);
  c.clCh2ndActTSA = static_cast<uint32_t>(settings.clCh2ndActTSA);
  c.clCh2ndOldTSA = static_cast<uint32_t>(settings.clCh2ndOldTSA);
  c.clCh2ndMarkerTSA = static_cast<uint32_t>(settings.clCh2ndMarkerTSA);
  c.clCh2ndCopyTSA = static_cast<uint32_t>(settings.clCh2ndCopyTSA);
  c.clCh3rdActTSA = static_cast<uint32_t>(settings.clCh3rdActTSA);
  c.clCh3rdOldTSA = static_cast<uint32_t>(settings.clCh3rdOldTSA);
  c.clCh3rdMarkerTSA = static_cast<uint32_t>(settings.clCh3rdMarkerTSA);
  c.clCh3rdCopyTSA = static_cast<uint32_t>(settings.clCh3rdCopyTSA);
  return c;
}

// The palette is rebuilt from the settings and kept in activePalette. The channel looks and the SA
// x axis read that copy and not the settings, so a changed colour setting reaches them after this
// method has run.
void TfMIRAVOLT::applyColourScheme() {
  activePalette = scopechannels::makePalette(scopeColourSettings());
  mainscope::applyColourScheme(*SLScope1, activePalette, scopechannels::schemeExtras(settings.ScopeclWhite));
}

void TfMIRAVOLT::clearScopeChannelNames() {
  mainscope::applyChannelLooks(*SLScope1, scopechannels::clearedChannels(activePalette));
}

void TfMIRAVOLT::setupSAScopeChannels() {
  // The flag is refreshed on each channel setup because a receiver may have come or gone since the
  // last one; dpxFeed itself is optional.
  if (dpxFeed) dpxFeed->updatePersistenceFlag(rxDevice != nullptr);
  // Bars need both conditions: a spectrometer as receiver and the RectWindowing option on. Any
  // other receiver gets the ordinary channel looks even with that option set.
  const bool bars = rxCategory(rxDevice) == kCategorySpectrometer &&
                    modes->state.sa.on(SAOption::RectWindowing);
  mainscope::applyChannelLooks(*SLScope1, scopechannels::saChannels(activePalette, bars));
  // The SA shows no second x axis. While it is hidden updateXAxis2Label returns at once, so the
  // caption is not rebuilt for nothing.
  SLScope1->axis(ScopeAxisId::X2).visible = false;
}

void TfMIRAVOLT::freeSADisplayData() {
  // Clears at most the first three channels. The second bound covers a scope with fewer: with two
  // channels just 0 and 1 are touched. The repaint is requested once, after the loop.
  for (int i = 0; i < 3 && i < SLScope1->channelCount(); ++i) SLScope1->clearChannel(i);
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::prepareSAStartDisplay() {
  // -1.0 stands for "no cycle measured yet". updateXAxisLabel works out the sample use for
  // positive periods alone, so a period left from the last run cannot enter the first labels of
  // the new one.
  if (housekeeping) housekeeping->saCyclePeriodMs = -1.0;
  // The measured refresh times are zeroed for the same reason: figures of an earlier run must not
  // carry over.
  scopeGroup->measuredSAUpdate = scopeGroup->measuredWFUpdate = 0.0;
  const int cat = rxCategory(rxDevice);
  // Categories 0 to 3 take the dBm limits and the spectrometer takes its own pair. Any other
  // category matches neither branch and leaves the y range as it was.
  if (cat >= 0 && cat <= 3)
    SLScope1->yAxis().setRange(settings.genericMinValuedBm, settings.genericMaxValuedBm);
  else if (cat == kCategorySpectrometer)
    SLScope1->yAxis().setRange(settings.genericMinValueSPM, settings.genericMaxValueSPM);
  scopeGroup->prepareSAStart();
}

void TfMIRAVOLT::showSAStartDisplay() {
  scopeGroup->autoZoomYAfterStart(true);
  // updateScopeTitle does nothing while the hold button is down or one of the two devices is
  // missing, so a start with hold pressed keeps the title that is already there.
  updateScopeTitle();
  scanFiles->removeExtraScopeChannels();
  // The limit is copied from the settings at each start, so a changed setting takes effect with
  // the next run.
  SLScope1->yAxis().minZoomRange = settings.YZoomingRangeLowSA;
  // The picture follows the hold button; a start never freezes it.
  SLScope1->setHold(scopeGroup->SBHold->down());
  scopeGroup->updateZoomLabels();
}

void TfMIRAVOLT::saStopDisplay() {
  // The collection holds the picture between traces; once stopped the
  // scope shows what the window does.
  scopeGroup->resetHold();
  // Just channel 0 is cleared here, while freeSADisplayData clears up to three. The count test
  // covers a scope that has no channels yet.
  if (SLScope1->channelCount() > 0) SLScope1->clearChannel(0);
  // Cursors 0, 1 and 3 are hidden by these two lines and cursor 2 is left as it is. The size tests
  // keep the indexing valid when the scope has fewer cursors.
  if (SLScope1->cursors.size() > 3) SLScope1->cursors[3].visible = false;
  for (size_t i = 0; i < 2 && i < SLScope1->cursors.size(); ++i) SLScope1->cursors[i].visible = false;
  clearScopeChannelNames();
  // The title is refreshed with the hold button up and not otherwise, which is why resetHold has
  // to come before this call.
  updateScopeTitle();
  // Drops the base texts along with the captions, so a later label update cannot bring back the
  // units of the stopped run.
  resetScopeAxisLabels();
  scopeGroup->updateZoomLabels();
}

void TfMIRAVOLT::refreshAfterSpanChange(bool /*sweepDevice*/) {
  // With the zoom lock down a zoomed X window survives the new layout; the
  // level axis is not touched (an unzoomed one stays unzoomed).
  const bool locked = scopeGroup->SBZLock->down();
  // The window must be read before setXaxisSA lays out the new axis and unzoomXAxis gives up the
  // zoom; afterwards it would be lost. With the lock up kept is empty.
  const auto kept = locked ? scopezoomops::zoomLockRange(*SLScope1) : std::nullopt;
  setXaxisSA();
  updateScopeTitle();
  scopeGroup->resetHold();
  scopeGroup->unzoomXAxis();
  // Runs after the unzoom, which would otherwise undo the restored window. The call is made with
  // an empty range too, so the callee has to accept "nothing kept".
  scopezoomops::restoreZoomLockRange(*SLScope1, kept);
  if (waterfallFeed) waterfallFeed->resetWaterfallOnZoom();
  // setXaxisSA has already written this label, but before the zoom was changed. The visible span
  // in it comes from the current x limits, so it is built again for the final window.
  updateXAxisLabel();
  scopeGroup->updateZoomLabels();
}

// ---------------------------------------------------------------- title

void TfMIRAVOLT::fillMarkersUnitCombo() {
  auto* cb = findChild<QComboBox*>("CBMarkersUnit");
  if (!cb) return;
  // Clearing, filling and selecting would each let the combo signal a changed index, as if the
  // user had chosen a unit. The blocker silences it until the method returns.
  const QSignalBlocker quiet(cb);
  cb->clear();
  for (const std::string& item : unittexts::markersUnitItems(rxCategory(rxDevice), modes->zeroSpanActive != 0))
    cb->addItem(QString::fromStdString(item));
  // Set after the items are in, because clear() drops the selection and the first item added
  // becomes the current one. markersUnit is used as a position in the list just built.
  cb->setCurrentIndex(settings.markersUnit);
}

void TfMIRAVOLT::applyMarkersUnit() {
  // The divisor and the text change together or not at all: when the setting has no unit for this
  // receiver and span mode, the previous pair stays in force.
  if (const auto u = unittexts::markerUnitFor(settings.markersUnit, rxCategory(rxDevice), modes->zeroSpanActive != 0)) {
    markerUnitDivisor = u->divisor;
    markerUnitText = u->text;
  }
}

std::string TfMIRAVOLT::currentMeasureUnitText() {
  return scopetooltip::currentMeasureUnitText(rxCategory(rxDevice), modes->zeroSpanActive != 0, settings.ZeroSpanType,
                                              modes->proc.getRXGainModeSAText());
}

// Gathers the state of both devices, the settings and the running modes into one struct and lets
// scopeTitle build the text from it. It is called at starts, stops, span changes and on release of
// hold; a call made during hold has no effect, so the release has to ask again.
void TfMIRAVOLT::updateScopeTitle() {
  scopetitle::TitleInputs in;
  in.hasRxDevice = rxDevice != nullptr;
  in.hasTxDevice = txDevice != nullptr;
  in.holdDown = scopeGroup->SBHold->down();
  // Without this return the reads of rxDevice and txDevice further down would dereference null.
  // Hold is included because a held picture keeps the title it was taken with.
  if (!in.hasRxDevice || !in.hasTxDevice || in.holdDown) return;
  in.multdevices = settings.multdevices;
  // cellulaState 7 is counted together with a running tracking analyzer, so the title treats both
  // alike.
  in.tsaRunningOrRestartPending = modes->isTSARunning() || cellulaState == 7;
  in.tsaSubMode = modes->tx.tsaSubMode();
  // Without a netCalibration the two calibration fields keep their defaults. Of its states, 2 is
  // the one that counts as calibrated.
  if (netCalibration) {
    in.tsaCalibrated = netCalibration->getCalibState() == 2;
    in.vnaCalStatus = netCalibration->vnaCalStatusText();
  }
  in.startFreqTSA = modes->tx.scan.startFreqTSA;
  in.stopFreqTSA = modes->tx.scan.stopFreqTSA;
  in.FTXRXOffset = settings.FTXRXOffset;
  in.hFactor = settings.hFactor;
  in.fNStep = settings.fNStep;
  in.TSAfFact = settings.TSAfFact;
  in.rxHasGain = rxDevice->hasRXGain();
  in.txHasAtt = txDevice->hasTXAtt();
  in.rxGain = settings.rxGain;
  in.txAtt = settings.txAtt;
  in.txOutputRef = txDevice->TXLevelAt0dB;
  in.TXLevOffset = settings.TXLevOffset;
  in.saRunning = modes->isSARunning();
  in.rxCategory = rxDevice->getDeviceCategory();
  in.maxHoldDown = modes->state.sa.on(SAOption::MaxHold);
  in.minHoldDown = modes->state.sa.on(SAOption::MinHold);
  in.rxCentre = rxDevice->fSA;
  in.rxSpan = rxDevice->SpanSA;
  in.rxDeviceGain = rxDevice->RXGainSA;
  in.SPMIntegrationTime = settings.SPMIntegrationTime;
  in.SAsFact = settings.SAsFact;
  // kNoDevice is passed whatever receiver is connected, so the unit text follows SAsFact and does
  // not vary with the device category.
  in.spanUnitText = unittexts::freqUnitText(unittexts::kNoDevice, settings.SAsFact);
  in.SampleSA = modes->layout().SampleSA;
  in.zeroSpanActive = modes->zeroSpanActive;
  in.ZeroSpanType = settings.ZeroSpanType;
  // Bandwidth and RBW are asked for during a running SA; otherwise the fields keep the defaults of
  // the struct.
  if (in.saRunning) {
    in.bandwidth = modes->getBandwidthSA();
    in.rbw = modes->getRBWSA();
  }
  in.gainModeText = modes->proc.getRXGainModeSAText();
  // Looked up as a plain QWidget since isEnabled is the one thing needed. If the window has no
  // such child, the default of the field stands.
  if (auto* cb = findChild<QWidget*>("CBRXGainModeSA")) in.gainModeComboEnabled = cb->isEnabled();
  // An empty result means "no new title": the present one stays and no repaint is requested.
  if (const auto t = scopetitle::scopeTitle(in)) {
    SLScope1->title = QString::fromStdString(*t);
    SLScope1->requestRepaint();
  }
}

// ---------------------------------------------------------------- axes

void TfMIRAVOLT::setXaxisSA() {
  // Without a receiver the axis, its base text and its ticks stay as they were.
  if (!rxDevice) return;
  sdrdevice& d = *rxDevice;
  scopetexts::SAXAxisInputs in;
  in.units = {d.getDeviceCategory(), modes->zeroSpanActive != 0};
  in.saPointCount = modes->saPointCount;
  // The frame time is asked for in zero span and not otherwise, just as the frequency limits below
  // are logged outside zero span and not in it.
  if (in.units.zeroSpan) in.frameTimeSeconds = modes->getFrameTimeSA();
  in.sRxBufferSA = modes->layout().sRxBufferSA;
  in.ratioSA = d.rateToSpanRatio;
  in.SASDivRett = modes->layout().SASDivRett;
  in.nspan = modes->layout().nspan;
  in.fStartSA = modes->layout().fStartSA;
  in.fStopSA = modes->layout().fStopSA;
  in.fSAMin = d.fminSA;
  in.fSAMax = d.fmaxSA;
  in.SampleSA = modes->layout().SampleSA;
  in.SAXScaleMode = settings.SAXScaleMode;
  in.XAxisScalePrec = settings.XAxisScalePrec;
  if (!in.units.zeroSpan) {
    mainLevelLog().traceLog("setXaxisSA min", std::to_string(in.fStartSA), 10);
    mainLevelLog().traceLog("setXaxisSA max", std::to_string(in.fStopSA), 10);
  }
  const scopetexts::SAXAxisSetup a = scopetexts::saXAxisSetup(in);
  mainscope::applySAXAxis(*SLScope1, a, activePalette);
  // updateXAxisLabel starts its caption from this text, so it has to be stored before that call.
  xAxisBaseText = a.base.text;
  // The tick limits that getXGridRange reads are those of the axis just set up, so the ticks
  // cannot be placed earlier.
  applyXTicks();
  updateXAxisLabel();
  fitXAxisFont();
  xAxisScale = 1000000;
}

// One source for the x range of the grid: the ticks, the division figure in the x caption and the
// grid style test use it, so they agree on what is visible. It takes in both the zoom limits and
// the tick limits of the axis.
std::pair<double, double> TfMIRAVOLT::getXGridRange() {
  const ScopeAxis& x = SLScope1->xAxis();
  return scopetexts::xGridRange(modes->zeroSpanActive != 0, SLScope1->zoomMin(ScopeAxisId::X),
                                SLScope1->zoomMax(ScopeAxisId::X), x.tickMin, x.tickMax, modes->layout().fStartSA);
}

void TfMIRAVOLT::applyXTicks() {
  scopeGroup->applyScopeGridStyle();
  const auto [mn, mx] = getXGridRange();
  // SAXScaleMode 1 is the mode chosen by the ten-division menu items; any other value is passed on
  // as false.
  mainscope::applyXTicks(*SLScope1, settings.SAXScaleMode == 1, mn, mx);
}

// The size depends on the width of the scope and on the largest tick, so this is called after a
// resize as well as after a new axis layout.
void TfMIRAVOLT::fitXAxisFont() {
  if (!modes->isSARunning()) return;
  ScopeAxis& x = SLScope1->xAxis();
  // The number of decimals matters to the text width in Fixed format; for other formats an empty
  // value says that there is none to count.
  const std::optional<int> prec =
      x.format == ScopeAxis::NumberFormat::Fixed ? std::optional<int>(x.precision) : std::nullopt;
  x.numberFont.setPointSize(scopetexts::fitXAxisFontSize(SLScope1->width(), x.tickMax, prec));
  SLScope1->requestRepaint();
}

namespace {
// An axis without a step proportion gives an empty result, not zero. The trip through float rounds
// the product to about seven significant digits: 1234567.89 comes back as 1234567.875.
std::optional<double> stepValue(const Scope& s, ScopeAxisId id, int64_t scale) {
  const auto p = s.stepProportion(id);
  if (!p) return std::nullopt;
  return static_cast<double>(static_cast<float>(*p * static_cast<double>(scale)));
}

// Shared by the X and X2 captions; the caller supplies the unit because the axis does not carry
// it.
std::string visibleRangeOf(const Scope& s, ScopeAxisId id, const std::string& unit) {
  const ScopeAxis& a = s.axis(id);
  const auto [l, r] = scopetexts::visibleXRange(s.currentMin(id), s.currentMax(id), a.tickMin, a.tickMax, a.dataMax);
  return scopetexts::visibleRangeText(l, r, unit);
}
}  // namespace

// There are three cases. A running SA shows the visible span, and for an SDR the sample use and
// overruns; a tracking analyzer run or a loaded scan shows the visible range; with none of them
// just the base text and the division are handed over. A running SA takes precedence over a loaded
// scan.
void TfMIRAVOLT::updateXAxisLabel() {
  const scopetexts::UnitContext u{rxCategory(rxDevice), modes->zeroSpanActive != 0};
  scopetexts::XLabelInputs in;
  in.saRunning = modes->isSARunning();
  in.tsaRunning = modes->isTSARunning();
  in.scanShown = loadedScanShown();
  in.hasDevice = rxDevice != nullptr;
  in.deviceCategory = rxDevice ? rxDevice->getDeviceCategory() : 0;
  in.zeroSpan = u.zeroSpan;
  // One pressed button of the two is enough. A button that is not found counts as not pressed.
  for (const char* name : {"SBTriggerLineSA", "SBTriggerEXTSA"})
    if (auto* b = findChild<SpeedButton*>(name); b && b->down()) in.triggerLineOrExt = true;
  in.nspan = modes->layout().nspan;
  // The housekeeping measures one figure per SA cycle: the processor's
  // frame time, the spectrometer's integration time or the mean period of
  // the counted cycles.
  const double cycleMs = housekeeping ? housekeeping->saCyclePeriodMs : -1.0;
  in.cyclePeriodMs = cycleMs;
  in.cycleTimeMs = cycleMs;
  in.base = xAxisBaseText;
  const auto [gmin, gmax] = getXGridRange();
  in.division = scopetexts::xDivisionText(in.saRunning, gmin, gmax, stepValue(*SLScope1, ScopeAxisId::X, xAxisScale), u);
  if (in.saRunning) {
    const ScopeAxis& x = SLScope1->xAxis();
    const int64_t span = rxDevice ? rxDevice->SpanSA : 0;
    in.visibleSpan = scopetexts::visibleSpanText(
        scopetexts::visibleSpanHz(SLScope1->currentMin(ScopeAxisId::X), SLScope1->currentMax(ScopeAxisId::X), span,
                                  x.dataMax),
        u);
    // A cycle period of -1.0, with no housekeeping or nothing measured yet, fails this test, so no
    // percentage is formed from a missing period.
    if (in.deviceCategory == kCategorySDR && cycleMs > 0) {
      // Starts from the receive buffer. A running processor replaces that by its block size;
      // otherwise vfPerChunk multiplies it, so a buffer of 4096 with rnVF 8 counts as 32768
      // samples per cycle.
      int64_t samples = modes->layout().sRxBufferSA;
      if (saProc && saProc->isRunning())
        samples = saProc->getBlockSize();
      else if (modes->vfPerChunk)
        samples *= modes->rnVF;
      in.sampleUse = scopetexts::sampleUsePercent(
          samples, cycleMs, modes->layout().SampleSA,
          scopetexts::bytesPerSample(rxDevice != nullptr, rxDevice ? rxDevice->RXFullScale : 0));
      in.overruns = rxDevice ? rxDevice->getOverrunCount() : 0;
    }
  } else if (in.tsaRunning || in.scanShown) {
    in.visibleRange = visibleRangeOf(*SLScope1, ScopeAxisId::X,
                                     unittexts::formatUnitText(u.deviceCategory, u.zeroSpan, xAxisScale));
  }
  std::string text = scopetexts::xAxisLabel(in);
  // Padding applies to the SA's caption; the captions of the tracking analyzer and of a loaded
  // scan are used as they come.
  if (in.saRunning) text = scopetexts::padXAxisLabel(text, xLabelWidth);
  SLScope1->xAxis().caption = QString::fromStdString(text);
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::updateXAxisLabelThrottled() {
  // The throttle is given whole seconds: 12999 ms passes 12 and 13000 ms passes 13. Calls within
  // one such second therefore look the same to it.
  if (xLabelThrottle.due(static_cast<int64_t>(tempo::tickCountMs() / 1000))) updateXAxisLabel();
}

void TfMIRAVOLT::updateXAxis2Label() {
  const ScopeAxis& x2 = SLScope1->axis(ScopeAxisId::X2);
  if (!x2.visible) return;
  const bool active = modes->isTSARunning() || loadedScanShown();
  std::string range;
  // With neither a tracking analyzer run nor a loaded scan, range stays empty and xAxis2Label is
  // told so by active.
  if (active)
    range = visibleRangeOf(*SLScope1, ScopeAxisId::X2,
                           unittexts::formatUnitText(rxCategory(rxDevice), modes->zeroSpanActive != 0, xAxisScale));
  SLScope1->axis(ScopeAxisId::X2).caption = QString::fromStdString(scopetexts::xAxis2Label(active, xAxis2BaseText, range));
}

void TfMIRAVOLT::updateYAxisLabels() {
  const bool sa = modes->isSARunning();
  const bool tsa = modes->isTSARunning();
  const bool active = sa || tsa || loadedScanShown();
  std::string ydiv, y1div, y2div;
  if (active) {
    // The SA names its measurement unit, the tracking analyzer the unit of
    // its format's first slot, a loaded scan that of its reference file.
    const dformatcfg& f = displayFormats->currentFormat(modes->tx.tsaSubMode());
    // The tests below run in order of precedence: a running SA, then a running tracking analyzer,
    // then the loaded scan. A scan that is still loaded therefore does not name the unit during a
    // measurement.
    std::optional<std::string> unit;
    if (sa)
      unit = currentMeasureUnitText();
    else if (tsa)
      unit = scopetooltip::unitTextByCode(f.traceSlots[0].quantity);
    else
      unit = scopetooltip::unitTextByCode(loadedScans.ref.quantity);
    ydiv = scopetexts::yDivisionText(SLScope1->stepProportion(ScopeAxisId::Y), unit);
    // Trace slots 0, 1 and 2 of the format belong to the axes Y, Y1 and Y2. The SA and a loaded
    // scan use Y alone here, so the other two division texts stay empty for them.
    if (tsa) {
      y1div = scopetexts::yDivisionText(SLScope1->stepProportion(ScopeAxisId::Y1),
                                        scopetooltip::unitTextByCode(f.traceSlots[1].quantity));
      y2div = scopetexts::yDivisionText(SLScope1->stepProportion(ScopeAxisId::Y2),
                                        scopetooltip::unitTextByCode(f.traceSlots[2].quantity));
    }
  }
  const auto t = scopetexts::yAxisLabels(active, yAxisBaseTexts, ydiv, y1div, y2div);
  SLScope1->axis(ScopeAxisId::Y).caption = QString::fromStdString(t[0]);
  SLScope1->axis(ScopeAxisId::Y1).caption = QString::fromStdString(t[1]);
  SLScope1->axis(ScopeAxisId::Y2).caption = QString::fromStdString(t[2]);
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::updateYAxisTitles(int kind) {
  // Kind 0 is the SA and replaces the first base text, leaving the others; any other kind replaces
  // the whole set from the current tracking analyzer format. The captions are made from these
  // texts, hence the update that follows.
  if (kind == 0)
    yAxisBaseTexts[0] = currentMeasureUnitText();
  else
    yAxisBaseTexts = formatselection::tsaYAxisTitles(displayFormats->currentFormat(modes->tx.tsaSubMode()));
  updateYAxisLabels();
  scopeGroup->updateZoomLabels();
}

void TfMIRAVOLT::resetScopeAxisLabels() {
  SLScope1->xAxis().caption = "-";
  for (ScopeAxisId id : {ScopeAxisId::Y, ScopeAxisId::Y1, ScopeAxisId::Y2}) SLScope1->axis(id).caption.clear();
  // The base texts go with the captions. If they stayed, the next updateXAxisLabel or
  // updateYAxisLabels would build the old captions again.
  xAxisBaseText.assign(1, '-');
  for (std::string& t : yAxisBaseTexts) t.clear();
  SLScope1->requestRepaint();
}

double TfMIRAVOLT::getXAxisDivisionValue() {
  return scopetexts::xAxisDivisionValue(SLScope1->stepProportion(ScopeAxisId::X), xAxisScale);
}

// A scan counts as shown for as long as its reference file is set. The axis captions depend on
// this to keep their range and unit while no measurement runs.
bool TfMIRAVOLT::loadedScanShown() const { return !loadedScans.ref.empty(); }
