/*
 * Turns clicks and knob steps into changes of the scope's hold, grid, refresh times and zoom, and
 * keeps settings, labels and menu items in step with them. The calculations are done by scopegrid,
 * scopezoom and scopezoomops; the methods here gather their inputs, apply the result to the scope
 * and then have the captions redrawn. The zoom knob, the reset button and the scope's own zoom
 * buttons meet in the same zoom methods. After an SA start the Y range is set later, by sweeps
 * that call autoZoomYAfterStart. A marker zoom first saves the current zoom in the settings, from
 * where it can be restored.
 */
#include "gui/display/scopegroup_ui.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <tuple>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "engine/housekeeping.h"
#include "devices/sdrdevice.h"
#include "gui/display/labelclick_ui.h"
#include "gui/display/mainscope_ui.h"
#include "gui/display/scopecaptions_ui.h"
#include "display/scopegrid.h"
#include "display/scopemarkers.h"
#include "display/scopetexts.h"
#include "gui/display/scopezoom_ui.h"
#include "display/unittexts.h"
#include "engine/modecontrol.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"

namespace {

SpeedButton* button(QWidget* parent, const char* name, const char* text, const char* hint = nullptr) {
  auto* b = new SpeedButton(parent, name);
  b->setText(text);
  if (hint) b->setToolTip(hint);
  return b;
}

Knob* knob(QWidget* parent, const char* name, const char* hint = nullptr) {
  auto* k = new Knob(parent, name);
  k->setFixedSize(44, 44);
  if (hint) k->setToolTip(hint);
  return k;
}

// One event of a refresh-time knob: the setting moves by one step.
void refreshKnobChange(int dir, int& settingMs, bool middleButton, int& knobAccel,
                       panelrules::KnobAccelCounter& counter) {
  // The step size is taken from knobAccel before this event is counted, so an event moves by the
  // acceleration that earlier events built up. knobAccel is a reference shared with other knobs,
  // while the counter belongs to one knob.
  settingMs = scopegrid::refreshKnobStep(settingMs, dir, scopegrid::refreshKnobStepSize(middleButton, knobAccel));
  counter.count(knobAccel);
}

}  // namespace

ScopeGroupUi::ScopeGroupUi(QWidget* parent, const Links& l)
    : s_(l.settings), modes_(l.modes), rx_(l.rxDevice), scope_(l.scope), captions_(l.captions), knobAccel_(l.knobAccel) {
  // The order matters: connectControls uses the widgets and actions that buildControls creates.
  // The grid buttons then take their state from the settings, because applyScopeGridStyle reads
  // the buttons and not the settings.
  buildControls(parent, l.viewMenu, l.popupMenu);
  connectControls();
  SBXGOFF->setDownState(s_.sa().VLinesON);
  SBYGOFF->setDownState(s_.sa().HLinesON);
  SBXGDots->setDownState(s_.sa().VLinesDots);
  SBYGDots->setDownState(s_.sa().HLinesDots);
}

void ScopeGroupUi::buildControls(QWidget* parent, QMenu* viewMenu, QMenu* popupMenu) {
  GBScopeDisplay = new QWidget(parent);
  GBScopeDisplay->setObjectName("GBScopeDisplay");
  auto* g = new QGridLayout(GBScopeDisplay);
  g->setContentsMargins(2, 2, 2, 2);
  SBHold = button(GBScopeDisplay, "SBHold", "Hold");
  SBZLock = button(GBScopeDisplay, "SBZLock", "ZLock",
                   "Zoom Lock - if ON changing scan parameters not affected Zoom setting");
  BReset = new QPushButton("Reset", GBScopeDisplay);
  BReset->setObjectName("BReset");
  BReset->setToolTip("Reset X or Y Zoom");
  g->addWidget(SBHold, 0, 0);
  g->addWidget(SBZLock, 0, 1);
  g->addWidget(BReset, 0, 2);
  g->addWidget(namedLabel(GBScopeDisplay, "LVLines", "V Lines"), 1, 0);
  SBXGOFF = button(GBScopeDisplay, "SBXGOFF", "ON");
  SBXGDots = button(GBScopeDisplay, "SBXGDots", "Dots");
  g->addWidget(SBXGOFF, 1, 1);
  g->addWidget(SBXGDots, 1, 2);
  g->addWidget(namedLabel(GBScopeDisplay, "LHLines", "H Lines"), 2, 0);
  SBYGOFF = button(GBScopeDisplay, "SBYGOFF", "ON");
  SBYGDots = button(GBScopeDisplay, "SBYGDots", "Dots");
  g->addWidget(SBYGOFF, 2, 1);
  g->addWidget(SBYGDots, 2, 2);
  LXYZoom = namedLabel(GBScopeDisplay, "LXYZoom", "YZoom");
  LZoomDiv = namedLabel(GBScopeDisplay, "LZoomDiv");
  mKnobYZoom = knob(GBScopeDisplay, "mKnobYZoom");
  mKnobMRtimeSA = knob(GBScopeDisplay, "mKnobMRtimeSA", "SA Spectrum Update time");
  mKnobMRtimeWF = knob(GBScopeDisplay, "mKnobMRtimeWF", "SA Waterfall Update time");
  LMRtimeSA = namedLabel(GBScopeDisplay, "LMRtimeSA");
  LMRtimeWF = namedLabel(GBScopeDisplay, "LMRtimeWF");
  g->addWidget(LXYZoom, 3, 0);
  g->addWidget(LMRtimeSA, 3, 1);
  g->addWidget(LMRtimeWF, 3, 2);
  g->addWidget(mKnobYZoom, 4, 0);
  g->addWidget(mKnobMRtimeSA, 4, 1);
  g->addWidget(mKnobMRtimeWF, 4, 2);
  g->addWidget(LZoomDiv, 5, 0);
  SBLegend = button(GBScopeDisplay, "SBLegend", "Legend", "Show or hide the trace legend");
  SBLegend->setGroupIndex(26);
  SBLegend->setAllowAllUp(true);
  g->addWidget(SBLegend, 5, 1);

  // "SA grid": the main menu's items and their pop-up twins.
  QMenu* gridMain = viewMenu->addMenu("SA grid");
  gridMain->setObjectName("SAgrid2");
  Autofrequencygriddivisions2 = namedAction(gridMain, "Autofrequencygriddivisions2", "Auto frequency grid divisions", true);
  Frequencygridwithtendivisions2 =
      namedAction(gridMain, "Frequencygridwithtendivisions2", "Frequency grid with ten divisions", true);
  QMenu* gridPopup = popupMenu->addMenu("SA grid");
  gridPopup->setObjectName("SAgrid1");
  Autofrequencygriddivisions1 = namedAction(gridPopup, "Autofrequencygriddivisions1", "Auto frequency grid divisions", true);
  Frequencygridwithtendivisions1 =
      namedAction(gridPopup, "Frequencygridwithtendivisions1", "Frequency grid with ten divisions", true);
}

// SBZLock gets no connection: its state is simply read at the next SA start. The callbacks
// onLegendClick and saveImage are tested at the click, so they may be set after construction.
void ScopeGroupUi::connectControls() {
  connect(SBHold, &QAbstractButton::clicked, this, [this] { SBHoldClick(); });
  connect(SBLegend, &QAbstractButton::clicked, this, [this] {
    if (onLegendClick) onLegendClick();
  });
  connect(SBXGOFF, &QAbstractButton::clicked, this, [this] { SBXGOFFClick(); });
  connect(SBXGDots, &QAbstractButton::clicked, this, [this] { SBXGDotsClick(); });
  connect(SBYGOFF, &QAbstractButton::clicked, this, [this] { SBYGOFFClick(); });
  connect(SBYGDots, &QAbstractButton::clicked, this, [this] { SBYGDotsClick(); });
  connect(BReset, &QPushButton::clicked, this, [this] { BResetClick(); });
  connect(mKnobYZoom, &Knob::turned, this, [this](int step) { mKnobYZoomChange(step); });
  connect(mKnobMRtimeSA, &Knob::turned, this, [this](int step) { mKnobMRtimeSAChange(step); });
  connect(mKnobMRtimeWF, &Knob::turned, this, [this](int step) { mKnobMRtimeWFChange(step); });
  new LabelClick(LXYZoom, [this] { LXYZoomClick(); });
  // A click inverts the item's own check mark in the handler, so the
  // automatic toggle of the action is undone first.
  for (QAction* a : {Autofrequencygriddivisions1, Autofrequencygriddivisions2})
    connect(a, &QAction::triggered, this, [this, a] {
      // Example: an unchecked item is clicked, Qt checks it before triggered arrives, this line
      // unchecks it again, and the handler then sees the state from before the click.
      a->setChecked(!a->isChecked());
      Autofrequencygriddivisions1Click();
    });
  for (QAction* a : {Frequencygridwithtendivisions1, Frequencygridwithtendivisions2})
    connect(a, &QAction::triggered, this, [this, a] {
      a->setChecked(!a->isChecked());
      Frequencygridwithtendivisions1Click();
    });
  // The scope's own zoom buttons are replaced by this zoom.
  scope_.onButtonClick = [this](Scope::Button b, bool& handled) {
    // Handled is assumed and taken back in the default branch. YZoomOff counts as handled even
    // without XYZoomOldStyle, when it changes nothing.
    handled = true;
    switch (b) {
      case Scope::Button::XZoomOff: unzoomXAxis(); break;
      case Scope::Button::XZoomIn: zoomInX(); break;
      case Scope::Button::XZoomOut: zoomOutX(); break;
      case Scope::Button::YZoomIn: zoomInY(); break;
      case Scope::Button::YZoomOut: zoomOutY(); break;
      case Scope::Button::YZoomOff:
        if (s_.sa().XYZoomOldStyle) unzoomY();
        break;
      case Scope::Button::Save:
        if (saveImage) saveImage();
        break;
      default: handled = false; break;
    }
  };
  scope_.onZoomChanged = [this] { SLScope1ZoomChanged(); };
}

// window() is the top-level window around the group, so the limit holds for the whole window and
// not just for this panel. A width of 0 lifts the limit.
void ScopeGroupUi::setWindowMinimumWidth(int width) { GBScopeDisplay->window()->setMinimumWidth(width); }

// The zoom factors are read from the settings even when the zoom lock is down; the lock keeps the
// zoom and the label as they are. zoomAxis is not reset, so the knob goes on driving the axis
// chosen before.
void ScopeGroupUi::prepareSAStart() {
  std::tie(zoomInFactor, zoomOutFactor) = scopezoom::zoomFactors(s_.sa().XYZoomSteps);
  if (SBZLock->down()) return;
  scope_.ZoomOff();
  if (xyZoomLabelBold) {
    QFont f = LXYZoom->font();
    f.setBold(false);
    LXYZoom->setFont(f);
    // Takes back the two pixels by which LXYZoomClick moved the label. xyZoomLabelBold pairs the
    // two moves; without it repeated starts would push the label further to the right.
    LXYZoom->move(LXYZoom->x() + 2, LXYZoom->y());
    xyZoomLabelBold = false;
  }
}

bool ScopeGroupUi::isScopeXZoomed() { return scopezoomops::isScopeXZoomed(scope_); }

// Works out the whole style from the current state on each call, so it can be called after any
// change of mode, range or button. The buttons must already have their new state.
void ScopeGroupUi::applyScopeGridStyle() {
  const auto [mn, mx] = captions_.getXGridRange();
  const scopegrid::GridStyle g =
      scopegrid::gridStyle(modes_.isSARunning(), scopetexts::divisionTestPasses(mn, mx), SBXGOFF->down(),
                           SBYGOFF->down(), SBXGDots->down(), SBYGDots->down());
  mainscope::applyGridStyle(scope_, g, captions_.scopePalette());
}

void ScopeGroupUi::syncGridDivisionsMenu() {
  Autofrequencygriddivisions1->setChecked(s_.sa().SAXScaleMode == 0);
  Autofrequencygriddivisions2->setChecked(s_.sa().SAXScaleMode == 0);
  Frequencygridwithtendivisions1->setChecked(s_.sa().SAXScaleMode == 1);
  Frequencygridwithtendivisions2->setChecked(s_.sa().SAXScaleMode == 1);
  // Mode 0 needs at least 711 pixels and mode 1 needs 1032. With another value both pairs of items
  // are unchecked and the window has no minimum width.
  setWindowMinimumWidth(s_.sa().SAXScaleMode == 0 ? 711 : s_.sa().SAXScaleMode == 1 ? 1032 : 0);
}

void ScopeGroupUi::SBXGOFFClick() {
  s_.sa().VLinesON = SBXGOFF->down();
  applyScopeGridStyle();
}

void ScopeGroupUi::SBXGDotsClick() {
  s_.sa().VLinesDots = SBXGDots->down();
  applyScopeGridStyle();
}

void ScopeGroupUi::SBYGOFFClick() {
  s_.sa().HLinesON = SBYGOFF->down();
  applyScopeGridStyle();
}

void ScopeGroupUi::SBYGDotsClick() {
  s_.sa().HLinesDots = SBYGDots->down();
  applyScopeGridStyle();
}

namespace {
// One click on a grid-division item: the item's own check mark flips and
// goes to its twin; a newly checked item chooses its mode.
void gridMenuClick(QAction* item, QAction* twin, int itemMode, int& SAXScaleMode) {
  const scopegrid::GridMenuClick c = scopegrid::gridDivisionMenuClick(item->isChecked(), itemMode);
  // setChecked emits toggled but not triggered, so setting the item and its twin does not start
  // the click handlers again.
  item->setChecked(c.checked);
  twin->setChecked(c.checked);
  // The result is optional: when it is empty, the mode in the settings stays as it was although
  // the check marks have changed.
  if (c.SAXScaleMode) SAXScaleMode = *c.SAXScaleMode;
}
}  // namespace

void ScopeGroupUi::Autofrequencygriddivisions1Click() {
  // Clicks on both twins end here, and the state is read from the pop-up item whichever was
  // clicked. This works because the twins carry the same mark and the connection has undone Qt's
  // own toggle.
  gridMenuClick(Autofrequencygriddivisions1, Autofrequencygriddivisions2, 0, s_.sa().SAXScaleMode);
  setWindowMinimumWidth(s_.sa().SAXScaleMode == 0 ? 711 : 1032);
  captions_.refreshSADisplays();
}

void ScopeGroupUi::Frequencygridwithtendivisions1Click() {
  gridMenuClick(Frequencygridwithtendivisions1, Frequencygridwithtendivisions2, 1, s_.sa().SAXScaleMode);
  setWindowMinimumWidth(s_.sa().SAXScaleMode == 0 ? 711 : 1032);
  captions_.refreshSADisplays();
}

// Going down freezes the scope first, then copies the SA points to the held set before the
// processor gets its parameters. Coming up restores title and colours, but only while a scan runs;
// otherwise releasing the hold on the scope is enough.
void ScopeGroupUi::SBHoldClick() {
  const bool held = SBHold->down();
  scope_.setHold(held);
  const bool sa = modes_.isSARunning();
  if (held) {
    if (sa) {
      modes_.points.copySAPointsToHeld();
      modes_.proc.SAProcPushParams();
    }
    if (modes_.isTSARunning() && onTSAHold) onTSAHold();
    return;
  }
  if (!sa && !modes_.isTSARunning()) return;
  captions_.updateScopeTitle();
  const auto colours = scopechannels::releasedHoldColours(captions_.scopePalette(), sa, modes_.isTSARunning(), false, false, false);
  // A negative colour means that the channel keeps the one it has. The loop stops at the smaller
  // of the fixed channel count and the channels the scope really has, so a scope with fewer
  // channels is not overrun.
  for (int i = 0; i < scopechannels::kFixedChannels && i < scope_.channelCount(); ++i)
    if (colours[static_cast<size_t>(i)] >= 0) scope_.channel(i).colour = static_cast<uint32_t>(colours[static_cast<size_t>(i)]);
  if (sa) modes_.proc.SAProcPushParams();
  scope_.requestRepaint();
}

// Releases the hold from code. The button copies the state read back from the scope, and the
// parameters are pushed whether or not the SA runs. Title and channel colours are left alone,
// unlike in SBHoldClick.
void ScopeGroupUi::resetHold() {
  scope_.setHold(false);
  SBHold->setDownState(scope_.hold());
  modes_.proc.SAProcPushParams();
}

void ScopeGroupUi::mKnobMRtimeSAChange(int step) {
  refreshKnobChange(step, s_.sa().minUpdateTimeSAScope,
                    middleButtonHeld || (QApplication::mouseButtons() & Qt::MiddleButton), knobAccel_,
                    refreshKnobCounterSA);
  // The scope keeps its own repaint interval, so the new setting has to be passed on. The
  // waterfall knob below changes just its setting and label.
  scope_.setMinRepaintInterval(s_.sa().minUpdateTimeSAScope);
  updateSARefreshTimeLabel(false);
}

void ScopeGroupUi::mKnobMRtimeWFChange(int step) {
  refreshKnobChange(step, s_.sa().minUpdateTimeFW,
                    middleButtonHeld || (QApplication::mouseButtons() & Qt::MiddleButton), knobAccel_,
                    refreshKnobCounterWF);
  updateWFRefreshTimeLabel(false);
}

void ScopeGroupUi::updateSARefreshTimeLabel(bool withMeasured) {
  // Without a measured time the label gets nullopt rather than 0, so the text can tell "not
  // measured" from a measured value of zero.
  LMRtimeSA->setText(QString::fromStdString(scopegrid::refreshTimeLabel(
      s_.sa().minUpdateTimeSAScope, withMeasured ? std::optional<double>(measuredSAUpdate) : std::nullopt)));
}

void ScopeGroupUi::updateWFRefreshTimeLabel(bool withMeasured) {
  LMRtimeWF->setText(QString::fromStdString(scopegrid::refreshTimeLabel(
      s_.sa().minUpdateTimeFW, withMeasured ? std::optional<double>(measuredWFUpdate) : std::nullopt)));
}

namespace {
int groupCategoryOf(sdrdevice* d) { return d ? d->getDeviceCategory() : unittexts::kNoDevice; }
bool secondaryXVisible(const Scope& s) { return s.axis(ScopeAxisId::X2).visible; }
}  // namespace

// Collects the axis state for the span calculation. A loaded scan counts like a running tracking
// scan, and a missing device gives a SpanSA of 0. The result may be empty; zoomInX and zoomOutX
// pass it on as it is.
std::optional<double> ScopeGroupUi::visibleXSpan() {
  scopezoom::SpanInputs in;
  in.saRunning = modes_.isSARunning();
  in.tsaRunningOrScanShown = modes_.isTSARunning() || captions_.loadedScanShown();
  const ScopeAxis& x = scope_.xAxis();
  in.curMin = scope_.currentMin(ScopeAxisId::X);
  in.curMax = scope_.currentMax(ScopeAxisId::X);
  in.xDataMax = x.dataMax;
  in.SpanSA = rx_ ? rx_->SpanSA : 0;
  std::tie(in.visibleLeft, in.visibleRight) = scopetexts::visibleXRange(in.curMin, in.curMax, x.tickMin, x.tickMax, x.dataMax);
  in.xAxisScale = captions_.xAxisUnitScale();
  return scopezoom::visibleXSpan(in);
}

// The span is measured before the zoom changes, and the labels are updated afterwards because they
// describe the new window. A visible secondary X axis is reported to the zoom so that it can be
// taken into account.
void ScopeGroupUi::zoomInX() {
  scopezoomops::zoomInX(scope_, visibleXSpan(), zoomInFactor, secondaryXVisible(scope_));
  captions_.updateXAxisLabel();
  captions_.updateXAxis2Label();
  updateZoomLabels();
}

void ScopeGroupUi::zoomOutX() {
  scopezoomops::zoomOutX(scope_, visibleXSpan(), zoomOutFactor, secondaryXVisible(scope_));
  captions_.updateXAxisLabel();
  captions_.updateXAxis2Label();
  updateZoomLabels();
}

void ScopeGroupUi::zoomInY() {
  if (!scopezoomops::zoomInY(scope_, zoomInFactor)) return;
  captions_.updateYAxisLabels();
  updateZoomLabels();
}

void ScopeGroupUi::zoomOutY() {
  // The limit depends on the kind of device: the spectrometer test tells zoomOutYLimit which of
  // the two maximum settings matters. Without a device the category is kNoDevice.
  const int limit = scopezoom::zoomOutYLimit(groupCategoryOf(rx_) == kCategorySpectrometer, s_.sa().genericMaxValuedBm,
                                             s_.sa().genericMaxValueSPM);
  if (!scopezoomops::zoomOutY(scope_, zoomOutFactor, limit)) return;
  captions_.updateYAxisLabels();
  updateZoomLabels();
}

void ScopeGroupUi::unzoomXAxis() {
  scopezoomops::unzoomXAxis(scope_, secondaryXVisible(scope_));
  captions_.updateXAxisLabel();
  captions_.updateXAxis2Label();
  updateZoomLabels();
}

// While the SA runs this only arms the counter, and the new Y range comes with a later sweep.
// Otherwise ZoomOff acts on the scope as a whole, which is why the X label is renewed too.
void ScopeGroupUi::unzoomY() {
  if (modes_.isSARunning()) {
    autoZoomYAfterStart(true);
  } else {
    scope_.ZoomOff();
    captions_.updateXAxisLabel();
  }
  captions_.updateYAxisLabels();
  updateZoomLabels();
}

namespace {
// The settings fields of one remembered zoom (SA or TSA).
struct ZoomFields {
  // The members are references, so a temporary ZoomFields writes straight into the settings.
  // Initialisers must follow this order, minimum before maximum and X, Y, then ticks; as they are
  // all doubles, the compiler would not notice a swap.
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

void ScopeGroupUi::saveScopeZoom() {
  ZoomFields{s_.sa().XZoomingMin, s_.sa().XZoomingMax,     s_.sa().YZoomingMin,
             s_.sa().YZoomingMax, s_.sa().XMinTickValueSA, s_.sa().XMaxTickValueSA}
      .store(scopezoomops::saveScopeZoom(scope_));
}

// Renews just the X label. autoZoomYAfterStart, which also needs the Y labels and zoom read-outs,
// updates them itself after this call.
void ScopeGroupUi::restoreScopeZoom() {
  scopezoomops::restoreScopeZoom(
      scope_, ZoomFields{s_.sa().XZoomingMin, s_.sa().XZoomingMax, s_.sa().YZoomingMin, s_.sa().YZoomingMax,
                         s_.sa().XMinTickValueSA, s_.sa().XMaxTickValueSA}
                  .load());
  captions_.updateXAxisLabel();
}

void ScopeGroupUi::saveTSAScopeZoom() {
  ZoomFields{s_.sa().XZoomingMinTSA, s_.sa().XZoomingMaxTSA,   s_.sa().YZoomingMinTSA,
             s_.sa().YZoomingMaxTSA, s_.sa().XMinTickValueTSA, s_.sa().XMaxTickValueTSA}
      .store(scopezoomops::saveScopeZoom(scope_));
}

void ScopeGroupUi::restoreTSAScopeZoom() {
  scopezoomops::SavedZoom z = ZoomFields{s_.sa().XZoomingMinTSA, s_.sa().XZoomingMaxTSA,   s_.sa().YZoomingMinTSA,
                                         s_.sa().YZoomingMaxTSA, s_.sa().XMinTickValueTSA, s_.sa().XMaxTickValueTSA}
                                  .load();
  // X limits and ticks come back as saved, but the Y limits are replaced by the start range worked
  // out from the saved pair. This has to come before the restore, which applies z as a whole.
  std::tie(z.YZoomingMin, z.YZoomingMax) = scopezoom::tsaStartYRange(s_.sa().YZoomingMinTSA, s_.sa().YZoomingMaxTSA);
  scopezoomops::restoreScopeZoom(scope_, z);
  captions_.updateXAxisLabel();
  captions_.updateYAxisLabels();
  updateZoomLabels();
}

// With arm true it only starts the count; with arm false it is the call for one sweep, and the
// counter says whether this sweep aligns the waterfall, sets Y or does nothing. Both actions are
// dropped if the SA has stopped meanwhile.
void ScopeGroupUi::autoZoomYAfterStart(bool arm) {
  if (arm) {
    autoZoomYCounter.arm();
    return;
  }
  const scopezoom::AutoZoomAction action = autoZoomYCounter.onSweep();
  if (action == scopezoom::AutoZoomAction::AlignWaterfall) {
    if (modes_.isSARunning() && alignWaterfall) alignWaterfall();
    return;
  }
  if (action != scopezoom::AutoZoomAction::ApplyY || !modes_.isSARunning()) return;
  // The saved zoom has priority, then the automatic range for the device category and gain mode.
  // If neither applies, the Y window stays and just the labels are renewed.
  if (scopezoom::autoZoomUsesSavedZoom(s_.sa().XYZoomOldStyle, s_.sa().YZoomingMin, s_.sa().YZoomingMax)) {
    restoreScopeZoom();
  } else if (const auto r = scopezoom::autoYRange(groupCategoryOf(rx_), modes_.saGainManual)) {
    scope_.ZoomTo(ScopeAxisId::Y, r->first, r->second);
  }
  captions_.updateYAxisLabels();
  updateZoomLabels();
}

double ScopeGroupUi::liveTraceMean() {
  // The first points of the SA scan, no more than the live channel shows.
  const size_t shown = scope_.channelCount() > 0 ? scope_.channel(0).data.size() : 0;
  // The smallest of three counts keeps the index inside saPoints. With 400 points shown and 2000
  // in the scan, n is 400; with 1000 shown it is 513. The levels themselves come from saPoints,
  // not from the channel.
  const size_t n = std::min({shown, static_cast<size_t>(513), modes_.saPoints.size()});
  // Returning here also avoids a division by zero. The caller cannot tell this 0 from a true mean
  // of 0.
  if (!modes_.isSARunning() || n == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += modes_.saPoints[i].level;
  return sum / static_cast<double>(n);
}

void ScopeGroupUi::zoomYWindow(double low, double high) {
  scope_.ZoomTo(ScopeAxisId::Y, low, high);
  captions_.updateYAxisLabels();
  updateZoomLabels();
}

void ScopeGroupUi::updateZoomLabels() {
  scopezoom::ZoomLabelInputs in;
  in.saRunning = modes_.isSARunning();
  in.tsaRunning = modes_.isTSARunning();
  in.zoomAxis = zoomAxis;
  std::tie(in.gridMin, in.gridMax) = captions_.getXGridRange();
  // If the axis has no step proportion, xStepValue keeps its initial value. The detour through
  // float cuts the product to about seven significant digits.
  if (const auto p = scope_.stepProportion(ScopeAxisId::X))
    in.xStepValue = static_cast<double>(static_cast<float>(*p * static_cast<double>(captions_.xAxisUnitScale())));
  in.units = {groupCategoryOf(rx_), modes_.zeroSpanActive != 0};
  in.yStep = scope_.stepProportion(ScopeAxisId::Y);
  if (in.saRunning) in.yUnit = captions_.currentMeasureUnitText();
  const scopezoom::ZoomLabels l = scopezoom::zoomLabels(in);
  LXYZoom->setText(QString::fromStdString(l.axisLabel));
  LZoomDiv->setText(QString::fromStdString(l.divLabel));
}

void ScopeGroupUi::SLScope1ZoomChanged() {
  // The embedded waterfall follows the zoom once it exists.
  if (modes_.isSARunning()) captions_.applyXTicks();
}

// Only the sign of dir counts: a step of 3 zooms once, like a step of 1, and 0 does nothing.
// zoomAxis 1 stands for Y, another value for X.
void ScopeGroupUi::mKnobYZoomChange(int dir) {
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

// The first click makes the label bold and moves it two pixels to the left to make room; later
// clicks find the flag set and only switch the axis. The axis changes on the first click as well,
// so from the initial 1 it goes to 0, then back to 1.
void ScopeGroupUi::LXYZoomClick() {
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

// resetZoomClick decides which steps apply, from the old-style setting, the chosen axis and
// whether a scan runs. The steps are independent, so one click can carry out several; re-centring
// comes last, after the unzooming.
void ScopeGroupUi::BResetClick() {
  const scopezoom::ResetAction a =
      scopezoom::resetZoomClick(s_.sa().XYZoomOldStyle, zoomAxis, modes_.isSARunning() || modes_.isTSARunning());
  if (a.releaseZoomLock) SBZLock->setDownState(false);
  if (a.unzoomY) unzoomY();
  if (a.unzoomX) unzoomXAxis();
  if (a.resetHold) resetHold();
  if (a.recentreY) followLevelY(a.recentreMs);
}

// Does nothing until housekeeping is set. A new call replaces the deadline instead of adding to
// it, so the time runs from the latest call.
void ScopeGroupUi::followLevelY(int ms) {
  if (!housekeeping) return;
  housekeeping->autoZoomActive = 1;
  housekeeping->autoZoomDeadline = housekeeping->mainTempo.deadlineMs(ms);
}

// Every refusal comes before saveScopeZoom, so a click without a usable marker or range leaves the
// remembered zoom untouched. Marker or channel -1 means none, and markers on channel 1 are refused
// too.
void ScopeGroupUi::zoomToSelectedSAMarker() {
  const SAMarkerRef m = markers ? markers->currentSAMarker() : SAMarkerRef{};
  if (!modes_.isSARunning() || modes_.saPointCount <= 0) return;
  if (m.markerID == -1 || m.channel == -1 || m.channel == 1) return;
  std::vector<int64_t> hz(static_cast<size_t>(modes_.saPointCount));
  // The list is as long as saPointCount, but the copy also stops at the end of saPoints; entries
  // beyond it stay 0.
  for (size_t i = 0; i < hz.size() && i < modes_.saPoints.size(); ++i) hz[i] = modes_.saPoints[i].frequency;
  const auto r = scopezoom::markerZoomRange(hz, m.reqFrequency, m.span);
  if (!r) return;
  saveScopeZoom();
  // The Y limits are read before the X zoom and set again after it, so the marker zoom narrows X
  // and keeps the Y window.
  const double ymin = scope_.zoomMin(ScopeAxisId::Y), ymax = scope_.zoomMax(ScopeAxisId::Y);
  // The factor 1e-6 turns Hz into the MHz of the X axis: a bound of 433000000 becomes 433.
  scope_.ZoomTo(ScopeAxisId::X, static_cast<double>(r->first) * 1e-6, static_cast<double>(r->second) * 1e-6);
  scope_.ZoomTo(ScopeAxisId::Y, ymin, ymax);
  markerZoomID = m.markerID;
  markerZoomChannel = m.channel;
  captions_.updateXAxisLabel();
  updateZoomLabels();
}

// Returns 0 if the zoom was kept and 1 if the marker zoom was given up. The decision compares the
// current marker with the one stored at the zoom; with no markers object the default SAMarkerRef
// is compared.
int ScopeGroupUi::restoreZoomAfterMarkerZoom(bool sameOnly) {
  scopezoom::MarkerZoomState st;
  st.saRunningWithPoints = modes_.isSARunning() && modes_.saPointCount > 0;
  const SAMarkerRef current = markers ? markers->currentSAMarker() : SAMarkerRef{};
  st.currentId = current.markerID;
  st.currentChannel = current.channel;
  st.zoomId = markerZoomID;
  st.zoomChannel = markerZoomChannel;
  const scopezoom::MarkerZoomUndo u = scopezoom::markerZoomUndo(st, sameOnly);
  if (u == scopezoom::MarkerZoomUndo::Keep) return 0;
  if (u == scopezoom::MarkerZoomUndo::RestoreAndClear) {
    // A saved Y pair of -1 and -1 means that no zoom was saved, so X is simply unzoomed. One limit
    // different from -1 is enough for a restore: -1 and -20 still count as saved.
    if (s_.sa().YZoomingMin != -1 || s_.sa().YZoomingMax != -1)
      restoreScopeZoom();
    else
      unzoomXAxis();
    updateZoomLabels();
  }
  // Also reached without a restore, when the decision is neither Keep nor RestoreAndClear: the
  // marker is then forgotten and the scope's zoom stays.
  markerZoomID = markerZoomChannel = -1;
  return 1;
}

void ScopeGroupUi::toggleMarkerZoom() {
  // On 0 nothing was undone, so the click zooms in. On 1 the zoom has just been taken back, and
  // zooming again would cancel that.
  if (restoreZoomAfterMarkerZoom(true) == 0) zoomToSelectedSAMarker();
}

// The button is not connected to this method: its click runs onLegendClick. Called on its own, it
// copies the button's state to the scope and asks for a repaint.
void ScopeGroupUi::SBLegendClick() {
  scope_.legendVisible = SBLegend->down();
  scope_.update();
}
