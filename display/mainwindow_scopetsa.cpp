// The tracking analyzer on the scope (its axes, the start and stop of its
// display, the sweeper's read-out) and the captions of its panel and menus.
// The panel's controls are found by name and left alone while absent.
#include <QAction>
#include <QLabel>

#include "app/mainwindow.h"
#include "app/mainsettings.h"
#include "display/mainwindow_scanfiles.h"
#include "netan/mainwindow_smith.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "display/labelclick_ui.h"
#include "display/scopegroup_ui.h"
#include "display/scopeinput_ui.h"
#include "display/scopetitle.h"
#include "display/tsapanel_ui.h"
#include "display/unittexts.h"
#include "engine/modecontrol.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/wincolour.h"

namespace {
template <class T>
T* control(TfMIRAVOLT& w, const char* name) {
  // findChild searches the whole tree below the window and gives null when no child has both this
  // name and type T. Each caller in this file therefore tests the result before using it.
  return w.findChild<T*>(name);
}

void setCaption(TfMIRAVOLT& w, const char* name, const std::string& text) {
  if (auto* l = control<QLabel>(w, name)) l->setText(QString::fromStdString(text));
}

void setShown(TfMIRAVOLT& w, const char* name, bool shown) {
  if (auto* c = control<QWidget>(w, name)) c->setVisible(shown);
}
}  // namespace

void TfMIRAVOLT::updateHarmonicFactorLabel() {
  setCaption(*this, "LhFactor", scopetitle::harmonicFactorLabel(settings.hFactor));
}

// Called again whenever the sub-mode or the scan method changes the titles, so each step must undo
// what the other mode set: the harmonic look is put on and taken off by the same lines.
void TfMIRAVOLT::updateTSAModeTitles() {
  const scopetitle::TSAModeTitles t = scopetitle::tsaModeTitles(modes->tx.tsaSubMode(), settings.FTXRXOffset);
  setCaption(*this, "LTSATitle_P", t.LTSATitle_P);
  for (const char* name : {"TSA1", "TSA2"})
    if (auto* a = control<QAction>(*this, name)) a->setText(QString::fromStdString(t.TSA1));
  // The property fundamentalClick does two jobs. Being set at all means that the click handler is
  // installed, so repeated calls do not stack handlers; its value says whether a click acts now.
  if (auto* l = control<QLabel>(*this, "LTSATitle")) {
    l->setText(QString::fromStdString(t.LTSATitle));
    // The harmonic title is a link back to the fundamental scan.
    if (!l->property("fundamentalClick").isValid())
      new LabelClick(l, [this, l] {
        // The value is read at the time of the click, so one handler serves both titles: in the
        // fundamental method the click is ignored.
        if (l->property("fundamentalClick").toBool()) tsaPanel->setScanMethodFundamental();
      });
    // This must follow the isValid test above; set earlier, it would make the property valid and
    // the handler would never be installed.
    l->setProperty("fundamentalClick", t.harmonic);
    // The label's own palette is changed as a copy. Outside the harmonic methods the window's
    // button colour is put back, which removes the highlight.
    QPalette p = l->palette();
    p.setColor(QPalette::Window, t.harmonic ? winColour(scopetitle::kHarmonicTitleColour)
                                            : palette().color(QPalette::Button));
    // A label does not paint its Window colour by itself; without this the highlight would not
    // show.
    l->setAutoFillBackground(true);
    l->setPalette(p);
    l->setCursor(t.harmonic ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QFont f = l->font();
    f.setUnderline(t.harmonic);
    l->setFont(f);
    l->setToolTip(t.harmonic ? QString::fromStdString(t.hint) : QString());
  }
  // Without a result for this scan method the offset controls keep the caption and visibility they
  // had.
  const auto c = scopetitle::offsetControls(settings.FTXRXOffset);
  if (!c) return;
  setCaption(*this, "LfOffset", c->LfOffsetCaption);
  setShown(*this, "CBMultOffset", c->CBMultOffsetVisible);
  setShown(*this, "NumEditOffset", c->offsetFieldVisible);
  setShown(*this, "mKnobOffset", c->offsetFieldVisible);
  setShown(*this, "LhFactor", c->LhFactorVisible);
  // The factor text is refreshed only when its label is in use; elsewhere
  // updateHarmonicFactorLabel is called directly as a caption callback of the panel.
  if (c->LhFactorVisible) updateHarmonicFactorLabel();
}

void TfMIRAVOLT::updateTSAModePanels() {
  const scopetitle::TSAModePanels p = scopetitle::tsaModePanels(modes->tx.tsaSubMode(), modes->tsa.isTSACapable(), settings.DFormatSelected_VNA);
  setCaption(*this, "LUnitTSA", p.LUnitTSA);
  setCaption(*this, "LTSAVNAFormat", p.LTSAVNAFormat);
  setShown(*this, "TabSheetVNACalibration", p.vnaCalibrationTab);
  setShown(*this, "TSDisplayFormat", p.customDisplayFormatTab);
  setShown(*this, "TabSheetVNAMeters", p.vnaMetersTab);
  setShown(*this, "TabSheetCh2nd", p.ch2ndTab);
  setShown(*this, "TabSheetCalibration", p.calibrationTab);
  // An unset value means that this mode has no say over the calibration controls, so they keep
  // their state. That differs from false, which disables them.
  if (p.calibControlsEnabled)
    for (const char* name :
         {"LCalibReq", "SBTSACalib", "LCalibM40", "SBTSACalibM40", "LCalibAvg", "SBTSACalibAvg", "SBTSAEF"})
      if (auto* c = control<QWidget>(*this, name)) c->setEnabled(*p.calibControlsEnabled);
  if (auto* a = control<QAction>(*this, "SmithChart1")) a->setEnabled(p.smithChartEnabled);
}

// ---------------------------------------------------------------- scan display

namespace {
int categoryOf(sdrdevice* d) { return d ? d->getDeviceCategory() : unittexts::kNoDevice; }
}  // namespace

// The scan is drawn over the point index; the ticks carry the RX frequency
// of the first and the last point, so that a zoom shows real frequencies.
void TfMIRAVOLT::setXAxisTSA(const TSAXAxis& a) {
  ScopeAxis& x = SLScope1->xAxis();
  x.dataMin = 0;
  // The range must not be empty: a pointMax of 0 or less gives 0 to 1 instead.
  x.dataMax = a.pointMax > 0 ? a.pointMax : 1;
  x.tickMin = a.firstTick;
  x.tickMax = a.lastTick;
  x.format = ScopeAxis::NumberFormat::Floating;
  x.precision = 3;
  x.majorTicks = x.startFrom = ScopeAxis::TickMode::Auto;
  x.numberFont.setPointSize(8);
  xAxisScale = a.unitFactor;
  scopeGroup->applyScopeGridStyle();
  SLScope1->requestRepaint();
}

// With an offset or multiplier in force the main axis is the receiver's and
// a second axis carries the transmitter's frequencies of the same points.
void TfMIRAVOLT::updateOffsetAxis(const OffsetAxis& a) {
  // A unit factor of 0 or less counts as 1, for both axis captions.
  const int64_t fact = settings.TSAfFact > 0 ? settings.TSAfFact : 1;
  ScopeAxis& x2 = SLScope1->axis(ScopeAxisId::X2);
  if (!a.shown) {
    x2.visible = false;
    // With one axis the caption follows the transmitter's category; with two, the main axis takes
    // the receiver's and the TX axis the transmitter's.
    xAxisBaseText = unittexts::formatUnitText(categoryOf(txDevice), false, fact);
    updateXAxisLabel();
    return;
  }
  xAxisBaseText = "RX " + unittexts::formatUnitText(categoryOf(rxDevice), false, fact);
  SLScope1->xAxis().captionColour = activePalette.title;
  updateXAxisLabel();
  x2.visible = true;
  // The data range follows the same rule as in setXAxisTSA, the point index from 0. With equal
  // pointMax values a point lies at the same place on both axes and only the tick values differ.
  x2.dataMin = 0;
  x2.dataMax = a.pointMax > 0 ? a.pointMax : 1;
  x2.tickMin = a.first;
  x2.tickMax = a.last;
  x2.majorTicks = x2.startFrom = ScopeAxis::TickMode::Auto;
  x2.captionColour = activePalette.title;
  xAxis2BaseText = "TX " + unittexts::formatUnitText(categoryOf(txDevice), false, fact);
  updateXAxis2Label();
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::tsaStartDisplay() {
  if (smithWindow->smithChartOn == 1) smithWindow->openSmithChartWindow();
  const int cat = categoryOf(rxDevice);
  // Categories 0 to 3 use the dBm limits and the spectrometer its own pair; for other categories
  // the Y range is left as it was.
  if (cat >= 0 && cat <= 3)
    SLScope1->yAxis().setRange(settings.genericMinValuedBm, settings.genericMaxValuedBm);
  else if (cat == kCategorySpectrometer)
    SLScope1->yAxis().setRange(settings.genericMinValueSPM, settings.genericMaxValueSPM);
  scopeGroup->prepareSAStart();  // zoom steps, and zoom off unless locked
  updateScopeTitle();
  scanFiles->removeExtraScopeChannels();
  for (ScopeAxisId id : {ScopeAxisId::Y, ScopeAxisId::Y1, ScopeAxisId::Y2})
    SLScope1->axis(id).minZoomRange = settings.YZoomingRangeLow;
  if (tsaPanel) tsaPanel->armTSATrigger(false);
  // This must come after prepareSAStart, which would switch the restored zoom off again unless it
  // is locked. The zoom is the one tsaStopDisplay saved.
  if (!settings.XYZoomOldStyle) scopeGroup->restoreTSAScopeZoom();
  updateXAxisLabel();
  updateXAxis2Label();
  scopeGroup->updateZoomLabels();
}

void TfMIRAVOLT::tsaStopDisplay(bool wasRunning) {
  // The zoom is saved before the display is reset, and only after a real run, so that a second
  // stop does not overwrite the saved zoom.
  if (wasRunning) scopeGroup->saveTSAScopeZoom();
  scanFiles->removeExtraScopeChannels();
  clearScopeChannelNames();
  scopeGroup->resetHold();
  updateScopeTitle();
  resetScopeAxisLabels();
  const bool more = modes->tx.tsaSubMode() != 0;
  for (int ch : {0, 1, 3, 4, 6, 7}) {
    // Channels 0 and 1 are cleared in each sub-mode, the higher ones only outside sub-mode 0. The
    // break relies on the list being in ascending order.
    if (ch > 1 && !more) break;
    if (ch < SLScope1->channelCount()) SLScope1->clearChannel(ch);
  }
  SLScope1->axis(ScopeAxisId::Y1).visible = false;
  SLScope1->axis(ScopeAxisId::Y2).visible = false;
  SLScope1->axis(ScopeAxisId::X2).visible = false;
  for (size_t i = 0; i < 2 && i < SLScope1->cursors.size(); ++i) SLScope1->cursors[i].visible = false;
  // The button is released to match the cursors just hidden.
  if (scopeInput && scopeInput->SBCursors) scopeInput->SBCursors->setDownState(false);
  // Steps count from 0, so the last index is one less than fNStep: 500 steps pass 0 and 499.
  if (tsaPanel) tsaPanel->showSweepProgress(0, settings.fNStep - 1);
  // Done after the channels are cleared, so that the clearing cannot wipe what this redraws.
  scanFiles->refreshScanMemoryTraces();
  scanFiles->updateCopyScanButton();
  scopeGroup->updateZoomLabels();
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::sweeperDisplay(bool running) {
  if (!tsaPanel) return;
  tsaPanel->showSweepReadout(running);
  tsaPanel->showSweepProgress(0, settings.fNStep - 1);
  // The progress goes back to 0 on start and stop alike, but the frequency is shown only for a
  // running sweeper.
  if (running) tsaPanel->showSweepFreq();
}
