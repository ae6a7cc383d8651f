// The main window's zoom of the scope: decade steps on X, factor steps on
// Y, the remembered SA zoom, the automatic Y range after a start and the
// zoom readouts.
#include <QLabel>
#include <algorithm>

#include "app/mainwindow.h"
#include "devices/housekeeping.h"
#include "devices/sdrdevice.h"
#include "display/scopezoom_ui.h"
#include "display/unittexts.h"
#include "engine/modecontrol.h"
#include "platform/widgets/knob.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"

namespace {
int categoryOf(sdrdevice* d) { return d ? d->getDeviceCategory() : unittexts::kNoDevice; }
bool secondaryXVisible(const Scope& s) { return s.axis(ScopeAxisId::X2).visible; }
}  // namespace

std::optional<double> TfMIRAVOLT::visibleXSpan() {
  scopezoom::SpanInputs in;
  in.saRunning = modes->isSARunning();
  in.tsaRunningOrScanShown = modes->isTSARunning() || loadedScanShown();
  const ScopeAxis& x = SLScope1->xAxis();
  in.curMin = SLScope1->currentMin(ScopeAxisId::X);
  in.curMax = SLScope1->currentMax(ScopeAxisId::X);
  in.xDataMax = x.dataMax;
  in.SpanSA = rxDevice ? rxDevice->SpanSA : 0;
  std::tie(in.visibleLeft, in.visibleRight) = scopetexts::visibleXRange(in.curMin, in.curMax, x.tickMin, x.tickMax, x.dataMax);
  in.xAxisScale = xAxisScale;
  return scopezoom::visibleXSpan(in);
}

void TfMIRAVOLT::zoomInX() {
  scopezoomops::zoomInX(*SLScope1, visibleXSpan(), zoomInFactor, secondaryXVisible(*SLScope1));
  updateXAxisLabel();
  updateXAxis2Label();
  updateZoomLabels();
}

void TfMIRAVOLT::zoomOutX() {
  scopezoomops::zoomOutX(*SLScope1, visibleXSpan(), zoomOutFactor, secondaryXVisible(*SLScope1));
  updateXAxisLabel();
  updateXAxis2Label();
  updateZoomLabels();
}

void TfMIRAVOLT::zoomInY() {
  if (!scopezoomops::zoomInY(*SLScope1, zoomInFactor)) return;
  updateYAxisLabels();
  updateZoomLabels();
}

void TfMIRAVOLT::zoomOutY() {
  const int limit = scopezoom::zoomOutYLimit(categoryOf(rxDevice) == kCategorySpectrometer, genericMaxValuedBm,
                                             genericMaxValueSPM);
  if (!scopezoomops::zoomOutY(*SLScope1, zoomOutFactor, limit)) return;
  updateYAxisLabels();
  updateZoomLabels();
}

void TfMIRAVOLT::unzoomXAxis() {
  scopezoomops::unzoomXAxis(*SLScope1, secondaryXVisible(*SLScope1));
  updateXAxisLabel();
  updateXAxis2Label();
  updateZoomLabels();
}

void TfMIRAVOLT::unzoomY() {
  if (modes->isSARunning()) {
    autoZoomYAfterStart(true);
  } else {
    SLScope1->ZoomOff();
    updateXAxisLabel();
  }
  updateYAxisLabels();
  updateZoomLabels();
}

namespace {
// The settings fields of one remembered zoom (SA or TSA).
struct ZoomFields {
  double &xMin, &xMax, &yMin, &yMax, &xTickMin, &xTickMax;
  void store(const scopezoomops::SavedZoom& z) {
    xMin = z.XZoomingMin;
    xMax = z.XZoomingMax;
    yMin = z.YZoomingMin;
    yMax = z.YZoomingMax;
    xTickMin = z.XMinTickValue;
    xTickMax = z.XMaxTickValue;
  }
  scopezoomops::SavedZoom load() const { return {xMin, xMax, yMin, yMax, xTickMin, xTickMax}; }
};
}  // namespace

void TfMIRAVOLT::saveScopeZoom() {
  ZoomFields{XZoomingMin, XZoomingMax, YZoomingMin, YZoomingMax, XMinTickValueSA, XMaxTickValueSA}.store(
      scopezoomops::saveScopeZoom(*SLScope1));
}

void TfMIRAVOLT::restoreScopeZoom() {
  scopezoomops::restoreScopeZoom(
      *SLScope1,
      ZoomFields{XZoomingMin, XZoomingMax, YZoomingMin, YZoomingMax, XMinTickValueSA, XMaxTickValueSA}.load());
  updateXAxisLabel();
}

void TfMIRAVOLT::saveTSAScopeZoom() {
  ZoomFields{XZoomingMinTSA, XZoomingMaxTSA, YZoomingMinTSA, YZoomingMaxTSA, XMinTickValueTSA, XMaxTickValueTSA}.store(
      scopezoomops::saveScopeZoom(*SLScope1));
}

void TfMIRAVOLT::restoreTSAScopeZoom() {
  scopezoomops::restoreScopeZoom(*SLScope1, ZoomFields{XZoomingMinTSA, XZoomingMaxTSA, YZoomingMinTSA, YZoomingMaxTSA,
                                                       XMinTickValueTSA, XMaxTickValueTSA}
                                                .load());
  updateXAxisLabel();
  updateYAxisLabels();
  updateZoomLabels();
}

void TfMIRAVOLT::autoZoomYAfterStart(bool arm) {
  if (arm) {
    autoZoomYCounter.arm();
    return;
  }
  // Aligning the embedded waterfall with the plot comes with the waterfall.
  if (autoZoomYCounter.onSweep() != scopezoom::AutoZoomAction::ApplyY || !modes->isSARunning()) return;
  if (scopezoom::autoZoomUsesSavedZoom(XYZoomOldStyle, YZoomingMin, YZoomingMax)) {
    restoreScopeZoom();
  } else if (const auto r = scopezoom::autoYRange(categoryOf(rxDevice), modes->saGainManual)) {
    SLScope1->ZoomTo(ScopeAxisId::Y, r->first, r->second);
  }
  updateYAxisLabels();
  updateZoomLabels();
}

double TfMIRAVOLT::liveTraceMean() {
  // The first points of the SA scan, no more than the live channel shows.
  const size_t shown = SLScope1->channelCount() > 0 ? SLScope1->channel(0).data.size() : 0;
  const size_t n = std::min({shown, static_cast<size_t>(513), modes->saPoints.size()});
  if (!modes->isSARunning() || n == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += modes->saPoints[i].level;
  return sum / static_cast<double>(n);
}

void TfMIRAVOLT::zoomYWindow(double low, double high) {
  SLScope1->ZoomTo(ScopeAxisId::Y, low, high);
  updateYAxisLabels();
  updateZoomLabels();
}

bool TfMIRAVOLT::isScopeXZoomed() { return scopezoomops::isScopeXZoomed(*SLScope1); }

void TfMIRAVOLT::updateZoomLabels() {
  scopezoom::ZoomLabelInputs in;
  in.saRunning = modes->isSARunning();
  in.tsaRunning = modes->isTSARunning();
  in.zoomAxis = zoomAxis;
  std::tie(in.gridMin, in.gridMax) = getXGridRange();
  if (const auto p = SLScope1->stepProportion(ScopeAxisId::X))
    in.xStepValue = static_cast<double>(static_cast<float>(*p * static_cast<double>(xAxisScale)));
  in.units = {categoryOf(rxDevice), modes->zeroSpanActive != 0};
  in.yStep = SLScope1->stepProportion(ScopeAxisId::Y);
  if (in.saRunning) in.yUnit = currentMeasureUnitText();
  const scopezoom::ZoomLabels l = scopezoom::zoomLabels(in);
  LXYZoom->setText(QString::fromStdString(l.axisLabel));
  LZoomDiv->setText(QString::fromStdString(l.divLabel));
}

void TfMIRAVOLT::refreshSADisplays() {
  if (!modes->isSARunning()) return;
  modes->buildScanPoints();
  setXaxisSA();
  updateScopeTitle();
  resetHold();
  unzoomXAxis();
  resetWaterfallOnZoom();
}

void TfMIRAVOLT::SLScope1ZoomChanged() {
  // The embedded waterfall follows the zoom once it exists.
  if (modes->isSARunning()) applyXTicks();
}

// The waterfall follows the zoom once it exists.
void TfMIRAVOLT::resetWaterfallOnZoom() {}

void TfMIRAVOLT::mKnobYZoomChange(int dir) {
  if (dir > 0) {
    if (zoomAxis == 1)
      zoomInY();
    else
      zoomInX();
  } else if (dir < 0) {
    if (zoomAxis == 1)
      zoomOutY();
    else
      zoomOutX();
  }
}

void TfMIRAVOLT::LXYZoomClick() {
  if (!xyZoomLabelBold) {
    QFont f = LXYZoom->font();
    f.setBold(true);
    LXYZoom->setFont(f);
    LXYZoom->move(LXYZoom->x() - 2, LXYZoom->y());
    xyZoomLabelBold = true;
  }
  zoomAxis = zoomAxis == 1 ? 0 : 1;
  updateZoomLabels();
}

void TfMIRAVOLT::BResetClick() {
  const scopezoom::ResetAction a =
      scopezoom::resetZoomClick(XYZoomOldStyle, zoomAxis, modes->isSARunning() || modes->isTSARunning());
  if (a.releaseZoomLock) SBZLock->setDownState(false);
  if (a.unzoomY) unzoomY();
  if (a.unzoomX) unzoomXAxis();
  if (a.resetHold) resetHold();
  if (a.recentreY && housekeeping) {
    housekeeping->autoZoomActive = 1;
    housekeeping->autoZoomDeadline = housekeeping->mainTempo.deadlineMs(a.recentreMs);
  }
}

// ---------------------------------------------------------------- SA marker zoom

void TfMIRAVOLT::zoomToSelectedSAMarker() {
  const SAMarkerRef& m = currentSAMarker;
  if (!modes->isSARunning() || modes->saPointCount <= 0) return;
  if (m.markerID == -1 || m.channel == -1 || m.channel == 1) return;
  std::vector<int64_t> hz(static_cast<size_t>(modes->saPointCount));
  for (size_t i = 0; i < hz.size() && i < modes->saPoints.size(); ++i) hz[i] = modes->saPoints[i].frequency;
  const auto r = scopezoom::markerZoomRange(hz, m.reqFrequency, m.span);
  if (!r) return;
  saveScopeZoom();
  const double ymin = SLScope1->zoomMin(ScopeAxisId::Y), ymax = SLScope1->zoomMax(ScopeAxisId::Y);
  SLScope1->ZoomTo(ScopeAxisId::X, static_cast<double>(r->first) * 1e-6, static_cast<double>(r->second) * 1e-6);
  SLScope1->ZoomTo(ScopeAxisId::Y, ymin, ymax);
  markerZoomID = m.markerID;
  markerZoomChannel = m.channel;
  updateXAxisLabel();
  updateZoomLabels();
}

int TfMIRAVOLT::restoreZoomAfterMarkerZoom(bool sameOnly) {
  scopezoom::MarkerZoomState st;
  st.saRunningWithPoints = modes->isSARunning() && modes->saPointCount > 0;
  st.currentId = currentSAMarker.markerID;
  st.currentChannel = currentSAMarker.channel;
  st.zoomId = markerZoomID;
  st.zoomChannel = markerZoomChannel;
  const scopezoom::MarkerZoomUndo u = scopezoom::markerZoomUndo(st, sameOnly);
  if (u == scopezoom::MarkerZoomUndo::Keep) return 0;
  if (u == scopezoom::MarkerZoomUndo::RestoreAndClear) {
    if (YZoomingMin != -1 || YZoomingMax != -1)
      restoreScopeZoom();
    else
      unzoomXAxis();
    updateZoomLabels();
  }
  markerZoomID = markerZoomChannel = -1;
  return 1;
}

void TfMIRAVOLT::toggleMarkerZoom(bool ctrl) {
  // With Ctrl the marker's centre and span become the SA's; that step comes
  // with the scope's keyboard and mouse handling.
  if (ctrl) {
    restoreZoomAfterMarkerZoom(false);
    return;
  }
  if (restoreZoomAfterMarkerZoom(true) == 0) zoomToSelectedSAMarker();
}
