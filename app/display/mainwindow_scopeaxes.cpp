// The main scope's title, axes, channel looks and colours, the tracking
// analyzer's display and the captions of its panel and menus. The panel's
// controls are found by name and left alone while absent.
#include "app/display/mainwindow_scopeaxes.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "app/mainwindow.h"
#include "devices/deviceadapt.h"
#include "app/display/mainwindow_scopeinput.h"
#include "app/display/mainwindow_tsapanel.h"
#include "app/devices/mainwindow_adapt.h"
#include "engine/displayformats.h"
#include "gui/display/mainscope_ui.h"
#include "app/display/mainwindow_waterfall.h"
#include "devices/devicecategory.h"
#include "engine/housekeeping.h"
#include "devices/sdrdevice.h"
#include "display/dpxfeed.h"
#include "display/formatselection.h"
#include "gui/display/labelclick_ui.h"
#include "app/display/mainwindow_scanfiles.h"
#include "gui/display/scopegroup_ui.h"
#include "gui/display/scopeinput_ui.h"
#include "display/scopetitle.h"
#include "display/scopetooltip.h"
#include "gui/display/scopezoom_ui.h"
#include "gui/display/tsapanel_ui.h"
#include "display/unittexts.h"
#include "display/waterfallfeed.h"
#include "dsp/saproc.h"
#include "engine/modecontrol.h"
#include "app/netan/mainwindow_smith.h"
#include "netan/netcalibration.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/wincolour.h"

namespace {
// Gives kNoDevice for a null pointer, so the unit and title helpers can be called before a device
// is chosen.
int rxCategory(sdrdevice* d) { return d ? d->getDeviceCategory() : unittexts::kNoDevice; }

// Searches the window's whole child tree by object name and type. A missing control, or one of
// another type, gives null, so each caller tests the result before using it.
template <class T>
T* control(TfMIRAVOLT& w, const char* name) {
  return w.findChild<T*>(name);
}

void setCaption(TfMIRAVOLT& w, const char* name, const std::string& text) {
  if (auto* l = control<QLabel>(w, name)) l->setText(QString::fromStdString(text));
}

void setShown(TfMIRAVOLT& w, const char* name, bool shown) {
  if (auto* c = control<QWidget>(w, name)) c->setVisible(shown);
}
}  // namespace

// ---------------------------------------------------------------- colours and channels

scopechannels::ScopeColourSettings ScopeAxes::scopeColourSettings() const {
  // Collects the colours into a plain struct, so the palette code needs no access to the settings.
  // A colour added to the struct must be copied here as well, or the settings never reach the
  // palette.
  scopechannels::ScopeColourSettings c;
  c.ScopeclWhite = w_.settings.sa().ScopeclWhite;
  c.clChSA = static_cast<uint32_t>(w_.settings.sa().clChSA);
  c.clChMaxHoldSA = static_cast<uint32_t>(w_.settings.sa().clChMaxHoldSA);
  c.clChMinHoldSA = static_cast<uint32_t>(w_.settings.sa().clChMinHoldSA);
  c.clChActTSA = static_cast<uint32_t>(w_.settings.sa().clChActTSA);
  c.clChOldTSA = static_cast<uint32_t>(w_.settings.sa().clChOldTSA);
  c.clMarkerSA = static_cast<uint32_t>(w_.settings.sa().clMarkerSA);
  c.clMarkerTSA = static_cast<uint32_t>(w_.settings.sa().clMarkerTSA);
  c.clChCopyTSA = static_cast<uint32_t>(w_.settings.sa().clChCopyTSA);
  c.clPeakMarkerSA = static_cast<uint32_t>(w_.settings.sa().clPeakMarkerSA);
  c.clCh2ndActTSA = static_cast<uint32_t>(w_.settings.sa().clCh2ndActTSA);
  c.clCh2ndOldTSA = static_cast<uint32_t>(w_.settings.sa().clCh2ndOldTSA);
  c.clCh2ndMarkerTSA = static_cast<uint32_t>(w_.settings.sa().clCh2ndMarkerTSA);
  c.clCh2ndCopyTSA = static_cast<uint32_t>(w_.settings.sa().clCh2ndCopyTSA);
  c.clCh3rdActTSA = static_cast<uint32_t>(w_.settings.sa().clCh3rdActTSA);
  c.clCh3rdOldTSA = static_cast<uint32_t>(w_.settings.sa().clCh3rdOldTSA);
  c.clCh3rdMarkerTSA = static_cast<uint32_t>(w_.settings.sa().clCh3rdMarkerTSA);
  c.clCh3rdCopyTSA = static_cast<uint32_t>(w_.settings.sa().clCh3rdCopyTSA);
  return c;
}

void ScopeAxes::applyColourScheme() {
  // The palette is kept in activePalette because channel looks, the SA axis and the captions of
  // the offset axes are coloured from it later. Rebuild it before any of them is applied.
  activePalette = scopechannels::makePalette(scopeColourSettings());
  mainscope::applyColourScheme(*w_.SLScope1, activePalette, scopechannels::schemeExtras(w_.settings.sa().ScopeclWhite));
}

void ScopeAxes::clearScopeChannelNames() {
  // Derives the cleared looks from the current palette, so it needs applyColourScheme to have run.
  // It hands over names and looks only; the points are emptied by the clearChannel calls of the
  // stop methods.
  mainscope::applyChannelLooks(*w_.SLScope1, scopechannels::clearedChannels(activePalette));
}

void ScopeAxes::setupSAScopeChannels() {
  if (w_.waterfallParts->dpxFeed) w_.waterfallParts->dpxFeed->updatePersistenceFlag(w_.rxDevice != nullptr);
  // Bars need both a spectrometer and the RectWindowing option. With any other device the option
  // has no effect on the channel looks.
  const bool bars = rxCategory(w_.rxDevice) == kCategorySpectrometer &&
                    w_.modes->state.sa.on(SAOption::RectWindowing);
  mainscope::applyChannelLooks(*w_.SLScope1, scopechannels::saChannels(activePalette, bars));
  // The second X axis belongs to the tracking analyser's offset display, so it is hidden here in
  // case a sweep left it on.
  w_.SLScope1->axis(ScopeAxisId::X2).visible = false;
}

void ScopeAxes::freeSADisplayData() {
  // Empties channels 0 to 2 and stops earlier when the scope has fewer, so the index stays in
  // range.
  for (int i = 0; i < 3 && i < w_.SLScope1->channelCount(); ++i) w_.SLScope1->clearChannel(i);
  w_.SLScope1->requestRepaint();
}

void ScopeAxes::prepareSAStartDisplay() {
  // A negative period means that no cycle has been measured yet. updateXAxisLabel tests for a
  // value above zero and so shows no sample use from the previous run.
  if (w_.adaptParts->housekeeping) w_.adaptParts->housekeeping->saCyclePeriodMs = -1.0;
  w_.scopeGroup->measuredSAUpdate = w_.scopeGroup->measuredWFUpdate = 0.0;
  const int cat = rxCategory(w_.rxDevice);
  // Categories 0 to 3 share the dBm range and the spectrometer has its own. For any other category
  // the Y axis keeps the range it had.
  if (cat >= 0 && cat <= 3)
    w_.SLScope1->yAxis().setRange(w_.settings.sa().genericMinValuedBm, w_.settings.sa().genericMaxValuedBm);
  else if (cat == kCategorySpectrometer)
    w_.SLScope1->yAxis().setRange(w_.settings.sa().genericMinValueSPM, w_.settings.sa().genericMaxValueSPM);
  w_.scopeGroup->prepareSAStart();
}

void ScopeAxes::showSAStartDisplay() {
  w_.scopeGroup->autoZoomYAfterStart(true);
  updateScopeTitle();
  // Saved scans laid over the scope have their own axes and would not fit the analyser's, so they
  // go at the start.
  w_.scanFiles->removeExtraScopeChannels();
  w_.SLScope1->yAxis().minZoomRange = w_.settings.sa().YZoomingRangeLowSA;
  // The picture follows the hold button; a start never freezes it.
  w_.SLScope1->setHold(w_.scopeGroup->SBHold->down());
  w_.scopeGroup->updateZoomLabels();
}

void ScopeAxes::saStopDisplay() {
  // The collection holds the picture between traces; once stopped the
  // scope shows what the window does.
  w_.scopeGroup->resetHold();
  if (w_.SLScope1->channelCount() > 0) w_.SLScope1->clearChannel(0);
  // Each cursor access is guarded by the list's size: index 3 needs at least four entries, and the
  // loop below hides the first two as far as they exist.
  if (w_.SLScope1->cursors.size() > 3) w_.SLScope1->cursors[3].visible = false;
  for (size_t i = 0; i < 2 && i < w_.SLScope1->cursors.size(); ++i) w_.SLScope1->cursors[i].visible = false;
  clearScopeChannelNames();
  updateScopeTitle();
  // Comes after the running state has ended its use of the axes: the base texts are reset too, so
  // later label updates do not bring back the old units.
  resetScopeAxisLabels();
  w_.scopeGroup->updateZoomLabels();
}

void ScopeAxes::refreshAfterSpanChange(bool /*sweepDevice*/) {
  // With the zoom lock down a zoomed X window survives the new layout; the
  // level axis is not touched (an unzoomed one stays unzoomed).
  const bool locked = w_.scopeGroup->SBZLock->down();
  // The zoom window has to be read before setXaxisSA lays out the new axis and unzoomXAxis drops
  // the zoom. With the lock up, kept stays empty.
  const auto kept = locked ? scopezoomops::zoomLockRange(*w_.SLScope1) : std::nullopt;
  setXaxisSA();
  updateScopeTitle();
  w_.scopeGroup->resetHold();
  w_.scopeGroup->unzoomXAxis();
  // Restoring must follow unzoomXAxis, which would otherwise throw the kept window away again.
  scopezoomops::restoreZoomLockRange(*w_.SLScope1, kept);
  if (w_.waterfallParts->waterfallFeed) w_.waterfallParts->waterfallFeed->resetWaterfallOnZoom();
  // setXaxisSA has already written the label, but the zoom has changed since then, and the visible
  // span and the division depend on it.
  updateXAxisLabel();
  w_.scopeGroup->updateZoomLabels();
}

void ScopeAxes::refreshAfterCenterChange() {
  // Unlike a span change, a new centre leaves the hold state and the X zoom alone; only the axis,
  // title, waterfall and label are renewed.
  setXaxisSA();
  updateScopeTitle();
  if (w_.waterfallParts->waterfallFeed) w_.waterfallParts->waterfallFeed->resetWaterfallOnZoom();
  updateXAxisLabel();
}

// ---------------------------------------------------------------- title

void ScopeAxes::fillMarkersUnitCombo() {
  auto* cb = w_.findChild<QComboBox*>("CBMarkersUnit");
  if (!cb) return;
  // Signals are blocked during the refill, since clearing, adding and selecting would each look
  // like a choice by the user and reach the slots connected to the combo.
  const QSignalBlocker quiet(cb);
  cb->clear();
  for (const std::string& item : unittexts::markersUnitItems(rxCategory(w_.rxDevice), w_.modes->zeroSpanActive != 0))
    cb->addItem(QString::fromStdString(item));
  // The selection is set last because clear() has dropped it. The stored unit is an index into the
  // list just built, so that list's order must match the meaning of the setting.
  cb->setCurrentIndex(w_.settings.io().markersUnit);
}

void ScopeAxes::applyMarkersUnit() {
  // Divisor and text are replaced together. When the setting has no unit for this device and span,
  // both keep their former values, so a number is never paired with another unit's text.
  if (const auto u = unittexts::markerUnitFor(w_.settings.io().markersUnit, rxCategory(w_.rxDevice),
                                              w_.modes->zeroSpanActive != 0)) {
    markerUnitDivisor = u->divisor;
    markerUnitText = u->text;
  }
}

std::string ScopeAxes::currentMeasureUnitText() {
  // The unit depends on the receiver's category, on zero span with its type, and on the gain mode
  // text, so captions must be refreshed when one of these changes.
  return scopetooltip::currentMeasureUnitText(rxCategory(w_.rxDevice), w_.modes->zeroSpanActive != 0,
                                              w_.settings.sa().ZeroSpanType, w_.modes->proc.getRXGainModeSAText());
}

void ScopeAxes::updateScopeTitle() {
  scopetitle::TitleInputs in;
  in.hasRxDevice = w_.rxDevice != nullptr;
  in.hasTxDevice = w_.txDevice != nullptr;
  in.holdDown = w_.scopeGroup->SBHold->down();
  // Leaves the old title standing while a device is missing or hold is down. The test also
  // protects the code below, which uses both device pointers without checking them again.
  if (!in.hasRxDevice || !in.hasTxDevice || in.holdDown) return;
  in.multdevices = w_.settings.frame().multdevices;
  // A cellulaState of 7 counts as a running sweep here, even when isTSARunning() says no.
  in.tsaRunningOrRestartPending = w_.modes->isTSARunning() || w_.cellulaState == 7;
  in.tsaSubMode = w_.modes->tx.tsaSubMode();
  // Without a calibration object the two calibration inputs keep the defaults of TitleInputs.
  if (w_.netCalibration) {
    in.tsaCalibrated = w_.netCalibration->getCalibState() == 2;
    in.vnaCalStatus = w_.netCalibration->vnaCalStatusText();
  }
  in.startFreqTSA = w_.modes->tx.scan.startFreqTSA;
  in.stopFreqTSA = w_.modes->tx.scan.stopFreqTSA;
  in.FTXRXOffset = w_.settings.tsa().FTXRXOffset;
  in.hFactor = w_.settings.tsa().hFactor;
  in.fNStep = w_.settings.tsa().fNStep;
  in.TSAfFact = w_.settings.tsa().TSAfFact;
  in.rxHasGain = w_.rxDevice->hasRXGain();
  in.txHasAtt = w_.txDevice->hasTXAtt();
  in.rxGain = w_.settings.tsa().rxGain;
  in.txAtt = w_.settings.tsa().txAtt;
  in.txOutputRef = w_.txDevice->TXLevelAt0dB;
  in.TXLevOffset = w_.settings.tsa().TXLevOffset;
  in.saRunning = w_.modes->isSARunning();
  in.rxCategory = w_.rxDevice->getDeviceCategory();
  in.maxHoldDown = w_.modes->state.sa.on(SAOption::MaxHold);
  in.minHoldDown = w_.modes->state.sa.on(SAOption::MinHold);
  in.rxCentre = w_.rxDevice->fSA;
  in.rxSpan = w_.rxDevice->SpanSA;
  in.rxDeviceGain = w_.rxDevice->RXGainSA;
  in.SPMIntegrationTime = w_.settings.sa().SPMIntegrationTime;
  in.SAsFact = w_.settings.sa().SAsFact;
  in.spanUnitText = unittexts::freqUnitText(unittexts::kNoDevice, w_.settings.sa().SAsFact);
  in.SampleSA = w_.modes->layout().SampleSA;
  in.zeroSpanActive = w_.modes->zeroSpanActive;
  in.ZeroSpanType = w_.settings.sa().ZeroSpanType;
  // Bandwidth and RBW are asked for only while the analyser runs; otherwise their inputs keep
  // their defaults.
  if (in.saRunning) {
    in.bandwidth = w_.modes->getBandwidthSA();
    in.rbw = w_.modes->getRBWSA();
  }
  in.gainModeText = w_.modes->proc.getRXGainModeSAText();
  if (auto* cb = w_.findChild<QWidget*>("CBRXGainModeSA")) in.gainModeComboEnabled = cb->isEnabled();
  // An empty result means there is no title for this state. The present one then stays and no
  // repaint is requested.
  if (const auto t = scopetitle::scopeTitle(in)) {
    w_.SLScope1->title = QString::fromStdString(*t);
    w_.SLScope1->requestRepaint();
  }
}

// ---------------------------------------------------------------- axes

void ScopeAxes::setXaxisSA() {
  // Without a receiver there are no limits to draw, so the axis, its base text and its scale stay
  // as they are.
  if (!w_.rxDevice) return;
  sdrdevice& d = *w_.rxDevice;
  scopetexts::SAXAxisInputs in;
  in.units = {d.getDeviceCategory(), w_.modes->zeroSpanActive != 0};
  in.saPointCount = w_.modes->saPointCount;
  // The frame time is needed only in zero span, where the axis shows time instead of frequency.
  if (in.units.zeroSpan) in.frameTimeSeconds = w_.modes->getFrameTimeSA();
  in.sRxBufferSA = w_.modes->layout().sRxBufferSA;
  in.ratioSA = d.rateToSpanRatio;
  in.SASDivRett = w_.modes->layout().SASDivRett;
  in.nspan = w_.modes->layout().nspan;
  in.fStartSA = w_.modes->layout().fStartSA;
  in.fStopSA = w_.modes->layout().fStopSA;
  in.fSAMin = d.fminSA;
  in.fSAMax = d.fmaxSA;
  in.SampleSA = w_.modes->layout().SampleSA;
  in.SAXScaleMode = w_.settings.sa().SAXScaleMode;
  in.XAxisScalePrec = w_.settings.sa().XAxisScalePrec;
  if (!in.units.zeroSpan) {
    mainLevelLog().traceLog("setXaxisSA min", std::to_string(in.fStartSA), 10);
    mainLevelLog().traceLog("setXaxisSA max", std::to_string(in.fStopSA), 10);
  }
  // The setup is worked out from plain inputs first and applied to the scope afterwards. The
  // ticks, label and font below then read the limits and format from the scope, so they must
  // follow.
  const scopetexts::SAXAxisSetup a = scopetexts::saXAxisSetup(in);
  mainscope::applySAXAxis(*w_.SLScope1, a, activePalette);
  // updateXAxisLabel builds the caption from this base text, so it has to be stored before that
  // call.
  xAxisBaseText = a.base.text;
  applyXTicks();
  updateXAxisLabel();
  fitXAxisFont();
  xAxisScale = 1000000;
}

std::pair<double, double> ScopeAxes::getXGridRange() {
  const ScopeAxis& x = w_.SLScope1->xAxis();
  // Both the tick layout and the division text of the label take their range from here, which
  // keeps the grid and the printed division in step when the axis is zoomed.
  return scopetexts::xGridRange(w_.modes->zeroSpanActive != 0, w_.SLScope1->zoomMin(ScopeAxisId::X),
                                w_.SLScope1->zoomMax(ScopeAxisId::X), x.tickMin, x.tickMax, w_.modes->layout().fStartSA);
}

void ScopeAxes::applyXTicks() {
  // The grid style is applied first, and then the ticks are laid for the range in view according
  // to the scale mode.
  w_.scopeGroup->applyScopeGridStyle();
  const auto [mn, mx] = getXGridRange();
  mainscope::applyXTicks(*w_.SLScope1, w_.settings.sa().SAXScaleMode == 1, mn, mx);
}

void ScopeAxes::fitXAxisFont() {
  // Only the spectrum analyser's axis gets a fitted font; setXAxisTSA sets a fixed size of 8 for a
  // sweep.
  if (!w_.modes->isSARunning()) return;
  ScopeAxis& x = w_.SLScope1->xAxis();
  // A precision is passed only for the fixed format, since it tells how many decimals the numbers
  // carry. Any other format passes an empty value.
  const std::optional<int> prec =
      x.format == ScopeAxis::NumberFormat::Fixed ? std::optional<int>(x.precision) : std::nullopt;
  x.numberFont.setPointSize(scopetexts::fitXAxisFontSize(w_.SLScope1->width(), x.tickMax, prec));
  w_.SLScope1->requestRepaint();
}

namespace {
std::optional<double> stepValue(const Scope& s, ScopeAxisId id, int64_t scale) {
  const auto p = s.stepProportion(id);
  if (!p) return std::nullopt;
  // Turns the grid step into base units: a step of 0.5 with a scale of 1000000 gives 500000. The
  // detour through float rounds the product to single precision, about seven digits. No step gives
  // an empty result.
  return static_cast<double>(static_cast<float>(*p * static_cast<double>(scale)));
}

std::string visibleRangeOf(const Scope& s, ScopeAxisId id, const std::string& unit) {
  const ScopeAxis& a = s.axis(id);
  // The visible limits are in data units, which for a sweep are point indices. The tick limits and
  // dataMax go along so that the text can name frequencies instead of point numbers.
  const auto [l, r] = scopetexts::visibleXRange(s.currentMin(id), s.currentMax(id), a.tickMin, a.tickMax, a.dataMax);
  return scopetexts::visibleRangeText(l, r, unit);
}
}  // namespace

void ScopeAxes::updateXAxisLabel() {
  // The caption is built from the mode's own facts: a running analyser supplies division, visible
  // span and sample use, a sweep or loaded scan supplies the visible range, and an idle scope
  // little more than the base text.
  const scopetexts::UnitContext u{rxCategory(w_.rxDevice), w_.modes->zeroSpanActive != 0};
  scopetexts::XLabelInputs in;
  in.saRunning = w_.modes->isSARunning();
  in.tsaRunning = w_.modes->isTSARunning();
  in.scanShown = loadedScanShown();
  in.hasDevice = w_.rxDevice != nullptr;
  in.deviceCategory = w_.rxDevice ? w_.rxDevice->getDeviceCategory() : 0;
  in.zeroSpan = u.zeroSpan;
  // One pressed button of the two is enough. A button that does not exist counts as not pressed.
  for (const char* name : {"SBTriggerLineSA", "SBTriggerEXTSA"})
    if (auto* b = w_.findChild<SpeedButton*>(name); b && b->down()) in.triggerLineOrExt = true;
  in.nspan = w_.modes->layout().nspan;
  // The housekeeping measures one figure per SA cycle: the processor's
  // frame time, the spectrometer's integration time or the mean period of
  // the counted cycles.
  const double cycleMs = w_.adaptParts->housekeeping ? w_.adaptParts->housekeeping->saCyclePeriodMs : -1.0;
  // Both inputs carry the same measured figure, which is -1 until housekeeping exists and has
  // completed a measurement.
  in.cyclePeriodMs = cycleMs;
  in.cycleTimeMs = cycleMs;
  in.base = xAxisBaseText;
  const auto [gmin, gmax] = getXGridRange();
  in.division = scopetexts::xDivisionText(in.saRunning, gmin, gmax, stepValue(*w_.SLScope1, ScopeAxisId::X, xAxisScale), u);
  if (in.saRunning) {
    const ScopeAxis& x = w_.SLScope1->xAxis();
    // Without a receiver the span is taken as 0, so the pointer is never followed when null.
    const int64_t span = w_.rxDevice ? w_.rxDevice->SpanSA : 0;
    in.visibleSpan = scopetexts::visibleSpanText(
        scopetexts::visibleSpanHz(w_.SLScope1->currentMin(ScopeAxisId::X), w_.SLScope1->currentMax(ScopeAxisId::X), span,
                                  x.dataMax),
        u);
    // Sample use makes sense only for an SDR with a measured cycle; the test for a value above
    // zero also keeps out the -1 set at the start.
    if (in.deviceCategory == kCategorySDR && cycleMs > 0) {
      // Samples used per cycle: the block size of a running processor comes first. Otherwise it is
      // the receive buffer, multiplied by rnVF when a chunk holds several frames, so 4096 samples
      // and an rnVF of 3 give 12288.
      int64_t samples = w_.modes->layout().sRxBufferSA;
      if (w_.saProc && w_.saProc->isRunning())
        samples = w_.saProc->getBlockSize();
      else if (w_.modes->vfPerChunk)
        samples *= w_.modes->rnVF;
      in.sampleUse = scopetexts::sampleUsePercent(
          samples, cycleMs, w_.modes->layout().SampleSA,
          scopetexts::bytesPerSample(w_.rxDevice != nullptr, w_.rxDevice ? w_.rxDevice->RXFullScale : 0));
      in.overruns = w_.rxDevice ? w_.rxDevice->getOverrunCount() : 0;
    }
  } else if (in.tsaRunning || in.scanShown) {
    // A sweep and a loaded scan show the range in view instead of a span. The unit follows
    // xAxisScale, so setXAxisTSA must have set the scale before this text is right.
    in.visibleRange = visibleRangeOf(*w_.SLScope1, ScopeAxisId::X,
                                     unittexts::formatUnitText(u.deviceCategory, u.zeroSpan, xAxisScale));
  }
  std::string text = scopetexts::xAxisLabel(in);
  // Only the running analyser's text is padded, to xLabelWidth, because its measured figures
  // change in length while it runs.
  if (in.saRunning) text = scopetexts::padXAxisLabel(text, xLabelWidth);
  w_.SLScope1->xAxis().caption = QString::fromStdString(text);
  w_.SLScope1->requestRepaint();
}

void ScopeAxes::updateXAxisLabelThrottled() {
  // The throttle is given whole seconds: 12000 ms and 12999 ms both become 12, so it cannot tell
  // calls within one second apart.
  if (xLabelThrottle.due(static_cast<int64_t>(tempo::tickCountMs() / 1000))) updateXAxisLabel();
}

void ScopeAxes::updateXAxis2Label() {
  const ScopeAxis& x2 = w_.SLScope1->axis(ScopeAxisId::X2);
  // A hidden axis gets no caption, so a caller must make the axis visible first, as
  // updateOffsetAxis does. No repaint is requested here.
  if (!x2.visible) return;
  const bool active = w_.modes->isTSARunning() || loadedScanShown();
  std::string range;
  if (active)
    range = visibleRangeOf(*w_.SLScope1, ScopeAxisId::X2,
                           unittexts::formatUnitText(rxCategory(w_.rxDevice), w_.modes->zeroSpanActive != 0, xAxisScale));
  w_.SLScope1->axis(ScopeAxisId::X2).caption = QString::fromStdString(scopetexts::xAxis2Label(active, xAxis2BaseText, range));
}

void ScopeAxes::updateYAxisLabels() {
  const bool sa = w_.modes->isSARunning();
  const bool tsa = w_.modes->isTSARunning();
  // With nothing running and no scan loaded the division texts stay empty, and yAxisLabels is told
  // so through the active flag.
  const bool active = sa || tsa || loadedScanShown();
  std::string ydiv, y1div, y2div;
  if (active) {
    // The SA names its measurement unit, the tracking analyzer the unit of
    // its format's first slot, a loaded scan that of its reference file.
    const dformatcfg& f = w_.displayFormats->currentFormat(w_.modes->tx.tsaSubMode());
    std::optional<std::string> unit;
    // The analyser is tested first, then the sweep; what remains can only be a loaded scan,
    // because active was true.
    if (sa)
      unit = currentMeasureUnitText();
    else if (tsa)
      unit = scopetooltip::unitTextByCode(f.traceSlots[0].quantity);
    else
      unit = scopetooltip::unitTextByCode(loadedScans.ref.quantity);
    ydiv = scopetexts::yDivisionText(w_.SLScope1->stepProportion(ScopeAxisId::Y), unit);
    // Only a sweep fills the second and third axes. Slots 0, 1 and 2 of the display format belong
    // to Y, Y1 and Y2 in that order.
    if (tsa) {
      y1div = scopetexts::yDivisionText(w_.SLScope1->stepProportion(ScopeAxisId::Y1),
                                        scopetooltip::unitTextByCode(f.traceSlots[1].quantity));
      y2div = scopetexts::yDivisionText(w_.SLScope1->stepProportion(ScopeAxisId::Y2),
                                        scopetooltip::unitTextByCode(f.traceSlots[2].quantity));
    }
  }
  const auto t = scopetexts::yAxisLabels(active, yAxisBaseTexts, ydiv, y1div, y2div);
  w_.SLScope1->axis(ScopeAxisId::Y).caption = QString::fromStdString(t[0]);
  w_.SLScope1->axis(ScopeAxisId::Y1).caption = QString::fromStdString(t[1]);
  w_.SLScope1->axis(ScopeAxisId::Y2).caption = QString::fromStdString(t[2]);
  w_.SLScope1->requestRepaint();
}

void ScopeAxes::updateYAxisTitles(int kind) {
  // Kind 0 replaces the first title only and leaves the other two as they were; any other kind
  // takes all three from the sweep's display format. The base texts must be stored before the
  // labels are built from them.
  if (kind == 0)
    yAxisBaseTexts[0] = currentMeasureUnitText();
  else
    yAxisBaseTexts = formatselection::tsaYAxisTitles(w_.displayFormats->currentFormat(w_.modes->tx.tsaSubMode()));
  updateYAxisLabels();
  w_.scopeGroup->updateZoomLabels();
}

void ScopeAxes::resetScopeAxisLabels() {
  // Captions and stored base texts are reset together. Were only the captions cleared, the next
  // label update would write the old units back.
  w_.SLScope1->xAxis().caption = "-";
  for (ScopeAxisId id : {ScopeAxisId::Y, ScopeAxisId::Y1, ScopeAxisId::Y2}) w_.SLScope1->axis(id).caption.clear();
  xAxisBaseText.assign(1, '-');
  for (std::string& t : yAxisBaseTexts) t.clear();
  w_.SLScope1->requestRepaint();
}

double ScopeAxes::getXAxisDivisionValue() {
  // Uses the same step and scale as the division in the label, so both describe the same grid
  // square.
  return scopetexts::xAxisDivisionValue(w_.SLScope1->stepProportion(ScopeAxisId::X), xAxisScale);
}

// A filled reference header is the sign that a scan is loaded. The label methods rely on it to
// treat the scope as active while no sweep runs.
bool ScopeAxes::loadedScanShown() const { return !loadedScans.ref.empty(); }

// ---------------------------------------------------------------- the tracking analyzer

void ScopeAxes::updateHarmonicFactorLabel() {
  setCaption(w_, "LhFactor", scopetitle::harmonicFactorLabel(w_.settings.tsa().hFactor));
}

void ScopeAxes::updateTSAModeTitles() {
  const scopetitle::TSAModeTitles t =
      scopetitle::tsaModeTitles(w_.modes->tx.tsaSubMode(), w_.settings.tsa().FTXRXOffset);
  setCaption(w_, "LTSATitle_P", t.LTSATitle_P);
  // Both menu actions take the same text, and either may be absent.
  for (const char* name : {"TSA1", "TSA2"})
    if (auto* a = control<QAction>(w_, name)) a->setText(QString::fromStdString(t.TSA1));
  if (auto* l = control<QLabel>(w_, "LTSATitle")) {
    l->setText(QString::fromStdString(t.LTSATitle));
    // The harmonic title is a link back to the fundamental scan.
    if (!l->property("fundamentalClick").isValid())
      new LabelClick(l, [this, l] {
        // The property decides at the moment of the click, so in fundamental mode the label does
        // nothing. The handler is created only while the property is unset; later calls therefore
        // add no second one.
        if (l->property("fundamentalClick").toBool()) w_.tsaGenParts->tsaPanel->setScanMethodFundamental();
      });
    // Storing the value, even false, also marks the label as having its click handler.
    l->setProperty("fundamentalClick", t.harmonic);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, t.harmonic ? winColour(scopetitle::kHarmonicTitleColour)
                                            : w_.palette().color(QPalette::Button));
    // A label paints its palette's window colour only with this flag set. Outside harmonic mode
    // the colour is the window's button colour, so the label blends in again.
    l->setAutoFillBackground(true);
    l->setPalette(p);
    l->setCursor(t.harmonic ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QFont f = l->font();
    f.setUnderline(t.harmonic);
    l->setFont(f);
    l->setToolTip(t.harmonic ? QString::fromStdString(t.hint) : QString());
  }
  // No result means this offset mode prescribes nothing for the controls, and they keep their
  // captions and visibility.
  const auto c = scopetitle::offsetControls(w_.settings.tsa().FTXRXOffset);
  if (!c) return;
  setCaption(w_, "LfOffset", c->LfOffsetCaption);
  setShown(w_, "CBMultOffset", c->CBMultOffsetVisible);
  setShown(w_, "NumEditOffset", c->offsetFieldVisible);
  setShown(w_, "mKnobOffset", c->offsetFieldVisible);
  setShown(w_, "LhFactor", c->LhFactorVisible);
  // The factor's text is renewed only when its label is shown; on the next switch to a mode that
  // shows it, this call brings it up to date.
  if (c->LhFactorVisible) updateHarmonicFactorLabel();
}

void ScopeAxes::updateTSAModePanels() {
  // The sub mode, the device's ability and the chosen VNA format decide which tabs show. The
  // enabled state of the calibration controls is optional: a value switches them all on or off,
  // while an empty one leaves them untouched.
  const scopetitle::TSAModePanels p = scopetitle::tsaModePanels(w_.modes->tx.tsaSubMode(), w_.modes->tsa.isTSACapable(),
                                                                w_.settings.tsa().DFormatSelected_VNA);
  setCaption(w_, "LUnitTSA", p.LUnitTSA);
  setCaption(w_, "LTSAVNAFormat", p.LTSAVNAFormat);
  setShown(w_, "TabSheetVNACalibration", p.vnaCalibrationTab);
  setShown(w_, "TSDisplayFormat", p.customDisplayFormatTab);
  setShown(w_, "TabSheetVNAMeters", p.vnaMetersTab);
  setShown(w_, "TabSheetCh2nd", p.ch2ndTab);
  setShown(w_, "TabSheetCalibration", p.calibrationTab);
  if (p.calibControlsEnabled)
    for (const char* name :
         {"LCalibReq", "SBTSACalib", "LCalibM40", "SBTSACalibM40", "LCalibAvg", "SBTSACalibAvg", "SBTSAEF"})
      if (auto* c = control<QWidget>(w_, name)) c->setEnabled(*p.calibControlsEnabled);
  if (auto* a = control<QAction>(w_, "SmithChart1")) a->setEnabled(p.smithChartEnabled);
}

// ---------------------------------------------------------------- scan display


// The scan is drawn over the point index; the ticks carry the RX frequency
// of the first and the last point, so that a zoom shows real frequencies.
void ScopeAxes::setXAxisTSA(const TSAXAxis& a) {
  ScopeAxis& x = w_.SLScope1->xAxis();
  x.dataMin = 0;
  // A sweep whose last point is 0 gets a width of 1, because an axis from 0 to 0 has no extent to
  // draw on. With pointMax 200 and ticks from 100 to 300, point 50 stands at 150.
  x.dataMax = a.pointMax > 0 ? a.pointMax : 1;
  x.tickMin = a.firstTick;
  x.tickMax = a.lastTick;
  x.format = ScopeAxis::NumberFormat::Floating;
  x.precision = 3;
  x.majorTicks = x.startFrom = ScopeAxis::TickMode::Auto;
  x.numberFont.setPointSize(8);
  // Labels turn ticks into frequencies with this factor, so it must belong to the same unit as
  // firstTick and lastTick.
  xAxisScale = a.unitFactor;
  w_.scopeGroup->applyScopeGridStyle();
  w_.SLScope1->requestRepaint();
}

// With an offset or multiplier in force the main axis is the receiver's and
// a second axis carries the transmitter's frequencies of the same points.
void ScopeAxes::updateOffsetAxis(const OffsetAxis& a) {
  // A factor of zero or less is replaced by 1, so the unit text is always asked for with a
  // positive factor.
  const int64_t fact = w_.settings.tsa().TSAfFact > 0 ? w_.settings.tsa().TSAfFact : 1;
  ScopeAxis& x2 = w_.SLScope1->axis(ScopeAxisId::X2);
  // With no second axis the main one carries the plain unit, without a prefix, chosen by the
  // transmitter's category. Its label is rewritten because the RX prefix may still be there.
  if (!a.shown) {
    x2.visible = false;
    xAxisBaseText = unittexts::formatUnitText(rxCategory(w_.txDevice), false, fact);
    updateXAxisLabel();
    return;
  }
  xAxisBaseText = "RX " + unittexts::formatUnitText(rxCategory(w_.rxDevice), false, fact);
  w_.SLScope1->xAxis().captionColour = activePalette.title;
  updateXAxisLabel();
  // Must come before updateXAxis2Label, which returns at once for a hidden axis.
  x2.visible = true;
  x2.dataMin = 0;
  // The data range follows the same rule as in setXAxisTSA, so one point lies at the same place on
  // both axes and only the ticks differ.
  x2.dataMax = a.pointMax > 0 ? a.pointMax : 1;
  x2.tickMin = a.first;
  x2.tickMax = a.last;
  x2.majorTicks = x2.startFrom = ScopeAxis::TickMode::Auto;
  x2.captionColour = activePalette.title;
  xAxis2BaseText = "TX " + unittexts::formatUnitText(rxCategory(w_.txDevice), false, fact);
  updateXAxis2Label();
  w_.SLScope1->requestRepaint();
}

void ScopeAxes::tsaStartDisplay() {
  // A Smith chart that is switched on is opened before the sweep's display is prepared.
  if (w_.smithWindow->smithChartOn == 1) w_.smithWindow->openSmithChartWindow();
  const int cat = rxCategory(w_.rxDevice);
  // The same choice of Y range as at an analyser start, taken from the same settings; other
  // categories keep the present range.
  if (cat >= 0 && cat <= 3)
    w_.SLScope1->yAxis().setRange(w_.settings.sa().genericMinValuedBm, w_.settings.sa().genericMaxValuedBm);
  else if (cat == kCategorySpectrometer)
    w_.SLScope1->yAxis().setRange(w_.settings.sa().genericMinValueSPM, w_.settings.sa().genericMaxValueSPM);
  w_.scopeGroup->prepareSAStart();  // zoom steps, and zoom off unless locked
  updateScopeTitle();
  w_.scanFiles->removeExtraScopeChannels();
  for (ScopeAxisId id : {ScopeAxisId::Y, ScopeAxisId::Y1, ScopeAxisId::Y2})
    w_.SLScope1->axis(id).minZoomRange = w_.settings.sa().YZoomingRangeLow;
  if (w_.tsaGenParts->tsaPanel) w_.tsaGenParts->tsaPanel->armTSATrigger(false);
  // The sweep's saved zoom comes back only after prepareSAStart has reset the zoom steps, and not
  // at all with the old zoom style. The labels below follow it, since they show the range in view.
  if (!w_.settings.sa().XYZoomOldStyle) w_.scopeGroup->restoreTSAScopeZoom();
  updateXAxisLabel();
  updateXAxis2Label();
  w_.scopeGroup->updateZoomLabels();
}

void ScopeAxes::tsaStopDisplay(bool wasRunning) {
  // The zoom is saved before anything else touches the scope, and only after a real run, so a stop
  // without a sweep does not overwrite the stored zoom.
  if (wasRunning) w_.scopeGroup->saveTSAScopeZoom();
  w_.scanFiles->removeExtraScopeChannels();
  clearScopeChannelNames();
  w_.scopeGroup->resetHold();
  updateScopeTitle();
  resetScopeAxisLabels();
  // A sub mode other than 0 can have used the channels of the second and third traces as well.
  const bool more = w_.modes->tx.tsaSubMode() != 0;
  for (int ch : {0, 1, 3, 4, 6, 7}) {
    // In sub mode 0 the loop clears 0 and 1 and ends at 3; otherwise it goes on through 3, 4, 6
    // and 7. Channels 2 and 5 are not emptied here.
    if (ch > 1 && !more) break;
    if (ch < w_.SLScope1->channelCount()) w_.SLScope1->clearChannel(ch);
  }
  w_.SLScope1->axis(ScopeAxisId::Y1).visible = false;
  w_.SLScope1->axis(ScopeAxisId::Y2).visible = false;
  w_.SLScope1->axis(ScopeAxisId::X2).visible = false;
  w_.smithWindow->clearTraces();
  for (size_t i = 0; i < 2 && i < w_.SLScope1->cursors.size(); ++i) w_.SLScope1->cursors[i].visible = false;
  if (w_.scopeInputParts->scopeInput && w_.scopeInputParts->scopeInput->SBCursors) w_.scopeInputParts->scopeInput->SBCursors->setDownState(false);
  // Progress goes back to the first step. Steps count from 0, so 201 steps give a last index of
  // 200.
  if (w_.tsaGenParts->tsaPanel) w_.tsaGenParts->tsaPanel->showSweepProgress(0, w_.settings.tsa().fNStep - 1);
  // The memory traces are renewed after the channels and names have been cleared, and the copy
  // button after the traces.
  w_.scanFiles->refreshScanMemoryTraces();
  w_.scanFiles->updateCopyScanButton();
  w_.scopeGroup->updateZoomLabels();
  w_.SLScope1->requestRepaint();
}

void ScopeAxes::sweeperDisplay(bool running) {
  if (!w_.tsaGenParts->tsaPanel) return;
  w_.tsaGenParts->tsaPanel->showSweepReadout(running);
  // Progress is set back to zero both when the sweeper starts and when it stops; the frequency is
  // shown only for a start.
  w_.tsaGenParts->tsaPanel->showSweepProgress(0, w_.settings.tsa().fNStep - 1);
  if (running) w_.tsaGenParts->tsaPanel->showSweepFreq();
}

void ScopeAxes::autoZoomYAfterStart(bool arm) { w_.scopeGroup->autoZoomYAfterStart(arm); }

void ScopeAxes::refreshSADisplays() {
  // Nothing is rebuilt while the analyser is stopped, so settings may call this at any time.
  if (!w_.modes->isSARunning()) return;
  // The scan points come first, because setXaxisSA reads the point count and the layout.
  w_.modes->points.buildScanPoints();
  setXaxisSA();
  updateScopeTitle();
  w_.scopeGroup->resetHold();
  // The X zoom is dropped without asking for the zoom lock, unlike in refreshAfterSpanChange.
  w_.scopeGroup->unzoomXAxis();
  if (w_.waterfallParts->waterfallFeed) w_.waterfallParts->waterfallFeed->resetWaterfallOnZoom();
  // Waterfall and DPX gather data over time, so what they collected on the old axis is discarded;
  // either feed may be absent.
  if (w_.waterfallParts->dpxFeed) w_.waterfallParts->dpxFeed->clearDPX();
}
