// The display options around the main scope: grid, hold, trace Y offsets,
// refresh-time knobs, the SA frequency knob's step caption and the size and
// font rules of the window.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include "app/mainwindow.h"
#include "devices/sdrdevice.h"
#include "display/unittexts.h"
#include "engine/modecontrol.h"
#include "platform/widgets/knob.h"
#include "platform/widgets/numedit.h"
#include "ui/tfextpanel.h"
#include "platform/widgets/scope.h"
#include "platform/widgets/speedbutton.h"

// Works out the grid from the SA's run state, a test of the current x range and the four grid
// buttons, and draws it in the colours of activePalette. It reads the buttons themselves, not the
// stored flags, so the click handlers store their flag and then call this to make the change
// visible. It has to run again when the x range changes, because the result of the range test may
// change with it.
void TfMIRAVOLT::applyScopeGridStyle() {
  const auto [mn, mx] = getXGridRange();
  const scopegrid::GridStyle g =
      scopegrid::gridStyle(modes->isSARunning(), scopetexts::divisionTestPasses(mn, mx), SBXGOFF->down(),
                           SBYGOFF->down(), SBXGDots->down(), SBYGDots->down());
  mainscope::applyGridStyle(*SLScope1, g, activePalette);
}

void TfMIRAVOLT::syncGridDivisionsMenu() {
  // Each mode has two menu items, and both are set here so that they show the same state. The
  // marks follow SAXScaleMode, which makes it the one value to change before this call.
  Autofrequencygriddivisions1->setChecked(SAXScaleMode == 0);
  Autofrequencygriddivisions2->setChecked(SAXScaleMode == 0);
  Frequencygridwithtendivisions1->setChecked(SAXScaleMode == 1);
  Frequencygridwithtendivisions2->setChecked(SAXScaleMode == 1);
  // Ten divisions need a wider window than automatic ones. A mode other than 0 or 1 sets a minimum
  // of 0, which lifts the limit.
  setMinimumWidth(SAXScaleMode == 0 ? 711 : SAXScaleMode == 1 ? 1032 : 0);
}

void TfMIRAVOLT::SBXGOFFClick() {
  VLinesON = SBXGOFF->down();
  applyScopeGridStyle();
}

void TfMIRAVOLT::SBXGDotsClick() {
  VLinesDots = SBXGDots->down();
  applyScopeGridStyle();
}

void TfMIRAVOLT::SBYGOFFClick() {
  HLinesON = SBYGOFF->down();
  applyScopeGridStyle();
}

void TfMIRAVOLT::SBYGDotsClick() {
  HLinesDots = SBYGDots->down();
  applyScopeGridStyle();
}

namespace {
// One click on a grid-division item: the item's own check mark flips and
// goes to its twin; a newly checked item chooses its mode.
void gridMenuClick(QAction* item, QAction* twin, int itemMode, int& SAXScaleMode) {
  const scopegrid::GridMenuClick c = scopegrid::gridDivisionMenuClick(item->isChecked(), itemMode);
  item->setChecked(c.checked);
  twin->setChecked(c.checked);
  // An empty mode leaves SAXScaleMode alone, so unchecking an item does not choose another mode by
  // itself.
  if (c.SAXScaleMode) SAXScaleMode = *c.SAXScaleMode;
}
}  // namespace

void TfMIRAVOLT::Autofrequencygriddivisions1Click() {
  gridMenuClick(Autofrequencygriddivisions1, Autofrequencygriddivisions2, 0, SAXScaleMode);
  // Taken from SAXScaleMode and not from the check mark, since a click may leave the mode
  // unchanged.
  setMinimumWidth(SAXScaleMode == 0 ? 711 : 1032);
  refreshSADisplays();
}

void TfMIRAVOLT::Frequencygridwithtendivisions1Click() {
  gridMenuClick(Frequencygridwithtendivisions1, Frequencygridwithtendivisions2, 1, SAXScaleMode);
  setMinimumWidth(SAXScaleMode == 0 ? 711 : 1032);
  refreshSADisplays();
}

void TfMIRAVOLT::SBHoldClick() {
  const bool held = SBHold->down();
  SLScope1->setHold(held);
  const bool sa = modes->isSARunning();
  if (held) {
    // During a running SA the current points are copied to the held trace before the parameters
    // are pushed, so the copy is there when the processor gets its new settings.
    if (sa) {
      modes->copySAPointsToHeld();
      modes->SAProcPushParams();
    }
    return;
  }
  // With nothing running there is no live trace to return to, so the picture, title and colours
  // stay as they are.
  if (!sa && !modes->isTSARunning()) return;
  // Title updates are skipped during hold, so any change made meanwhile is caught up here, now
  // that the button is up.
  updateScopeTitle();
  const auto colours = scopechannels::releasedHoldColours(activePalette, sa, modes->isTSARunning(), false, false, false);
  // A negative entry means "leave this channel's colour"; testing it first also keeps it from
  // being cast to a huge unsigned colour. The loop stops at the fixed channels or at the scope's
  // own count, whichever is smaller.
  for (int i = 0; i < scopechannels::kFixedChannels && i < SLScope1->channelCount(); ++i)
    if (colours[static_cast<size_t>(i)] >= 0) SLScope1->channel(i).colour = static_cast<uint32_t>(colours[static_cast<size_t>(i)]);
  if (sa) modes->SAProcPushParams();
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::resetHold() {
  SLScope1->setHold(false);
  // The button takes its state from the scope after the release, so the two agree. The push
  // afterwards passes the change on to the SA processor.
  SBHold->setDownState(SLScope1->hold());
  modes->SAProcPushParams();
}

// ---------------------------------------------------------------- trace Y offset

void TfMIRAVOLT::YOffset1Click() {
  // -1 means that the pop-up has no channel chosen. The same test guards the other two offset
  // handlers.
  if (channelMenuIndex == -1) return;
  // The step is derived from the current Y division, so it follows the zoom: a finer division
  // gives a finer shift. The keys and offsets of the loaded scans go along so that a shift can be
  // recorded for a scan's trace.
  mainscope::addTraceYOffset(*SLScope1, channelMenuIndex,
                             scopegrid::yOffsetStep(SLScope1->stepProportion(ScopeAxisId::Y)), loadedScanKeys,
                             loadedScanYOffset);
  // Opens the menu again at the same place, so that several steps can be clicked in a row.
  PMChannel->popup(channelMenuPos);
}

void TfMIRAVOLT::YOffset2Click() {
  if (channelMenuIndex == -1) return;
  // The same step as in YOffset1Click with the sign reversed, so one click each way cancels out as
  // long as the Y division has not changed.
  mainscope::addTraceYOffset(*SLScope1, channelMenuIndex,
                             -scopegrid::yOffsetStep(SLScope1->stepProportion(ScopeAxisId::Y)), loadedScanKeys,
                             loadedScanYOffset);
  PMChannel->popup(channelMenuPos);
}

void TfMIRAVOLT::ClearYOffset1Click() {
  if (channelMenuIndex == -1) return;
  mainscope::clearTraceYOffset(*SLScope1, channelMenuIndex, loadedScanKeys, loadedScanYOffset);
  PMChannel->popup(channelMenuPos);
}

// ---------------------------------------------------------------- refresh time

namespace {
// One event of a refresh-time knob: the setting moves by one step.
void refreshKnobChange(int dir, int& settingMs, bool middleButton, int& knobAccel,
                       panelrules::KnobAccelCounter& counter) {
  settingMs = scopegrid::refreshKnobStep(settingMs, dir, scopegrid::refreshKnobStepSize(middleButton, knobAccel));
  // Counted after the step, so this event still moves by the acceleration it came in with.
  counter.count(knobAccel);
}
}  // namespace

void TfMIRAVOLT::mKnobMRtimeSAChange(int step) {
  // The middle button counts if either the stored flag or the live mouse state reports it. Both
  // refresh knobs share knobAccel but have a counter each.
  refreshKnobChange(step, minUpdateTimeSAScope,
                    middleButtonHeld || (QApplication::mouseButtons() & Qt::MiddleButton), knobAccel,
                    refreshKnobCounterSA);
  // The scope keeps its own copy of the interval, so a new setting has to be handed over to take
  // effect at once.
  SLScope1->setMinRepaintInterval(minUpdateTimeSAScope);
  updateSARefreshTimeLabel(false);
}

void TfMIRAVOLT::mKnobMRtimeWFChange(int step) {
  refreshKnobChange(step, minUpdateTimeFW,
                    middleButtonHeld || (QApplication::mouseButtons() & Qt::MiddleButton), knobAccel,
                    refreshKnobCounterWF);
  updateWFRefreshTimeLabel(false);
}

void TfMIRAVOLT::updateSARefreshTimeLabel(bool withMeasured) {
  // Without a measurement an empty value is passed, not 0.0, so the label can tell "not measured"
  // from a measured zero.
  LMRtimeSA->setText(QString::fromStdString(scopegrid::refreshTimeLabel(
      minUpdateTimeSAScope, withMeasured ? std::optional<double>(measuredSAUpdate) : std::nullopt)));
}

void TfMIRAVOLT::updateWFRefreshTimeLabel(bool withMeasured) {
  LMRtimeWF->setText(QString::fromStdString(scopegrid::refreshTimeLabel(
      minUpdateTimeFW, withMeasured ? std::optional<double>(measuredWFUpdate) : std::nullopt)));
}

// ---------------------------------------------------------------- size and fonts

bool TfMIRAVOLT::FormCanResize(int newWidth, int newHeight) {
  // Decides whether the window may take the new size and, if so, fits the fonts to it. Y captions
  // follow the height and are set here; the title and x captions follow the scope's width and are
  // left to scaleScopeFonts.
  scopegrid::ResizeInputs in;
  in.newWidth = newWidth;
  in.newHeight = newHeight;
  in.minWindowHeight = minFormHeight;
  in.SAXScaleMode = SAXScaleMode;
  // The toolbar takes height from the scope while it is visible; a hidden or absent one counts as
  // 0.
  in.visiblePanelsHeight = PToolbar && PToolbar->isVisible() ? PToolbar->height() : 0;
  in.MainMenuEnabled = MainMenuEnabled;
  in.ScopeSafeHeight = ScopeSafeHeight;
  // A refused size returns before any font is touched, so the fonts still match the size in use.
  if (!scopegrid::formCanResize(in)) return false;
  const int size = scopegrid::yAxisTitleFontSize(newHeight);
  for (ScopeAxisId id : {ScopeAxisId::Y, ScopeAxisId::Y1, ScopeAxisId::Y2})
    SLScope1->axis(id).captionFont = QFont("Arial", size);
  scaleScopeFonts();
  return true;
}

void TfMIRAVOLT::SLScope1Resize() {
  // Both fonts depend on the width of the scope, which can change without the window's size
  // changing, so the scope's own resize sets them as well.
  fitXAxisFont();
  scaleScopeFonts();
}

void TfMIRAVOLT::scaleScopeFonts() {
  // X and X2 share the title's font, so the three stay the same size.
  const QFont f("Courier New", scopegrid::scopeTitleFontSize(SLScope1->width()));
  SLScope1->titleFont = f;
  SLScope1->xAxis().captionFont = f;
  SLScope1->axis(ScopeAxisId::X2).captionFont = f;
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::applyPanelFontScale() {
  const int s = mainWindowFontSizeR;
  // Fitted to their values; the frequencies one character wider.
  for (const char* name : {"VrNumEditSFTSA", "VrNumEditTFTSA", "VrNumEditSpanSA", "NumEditOffset", "VrNumEditTSATXAtt",
                           "VrNumEditGENTXAtt"})
    if (auto* e = findChild<NumEdit*>(name)) fitNumEditFont(e, 1);
  for (const char* name : {"VrNumEditFSA", "VrNumEditFGEN"})
    if (auto* e = findChild<NumEdit*>(name)) fitNumEditFont(e, -1);
  // Changes just the point size: the widget's font is copied first, so family and weight survive.
  // A name that is not found is skipped.
  const auto fixedSize = [this](const char* name, int points) {
    if (auto* c = findChild<QWidget*>(name)) {
      QFont f = c->font();
      f.setPointSize(points);
      c->setFont(f);
    }
  };
  for (const char* name :
       {"VrNumEditSARXGain", "VrNumEditTSARXGain", "VrNumEditTSARes", "VrNumEditFModGEN", "VrNumEditAModGEN"})
    fixedSize(name, 18 - s);
  // A mainWindowFontSizeR of 2 gives 13 points here and 16 for the fields above. QFont takes sizes
  // above zero, so the setting has to stay below 15.
  fixedSize("STSweepFreq", 15 - s);
}

void TfMIRAVOLT::HarmonicSWEIQPhasesettings1Click() {
  // The tests run from left to right, so a missing device is never asked for its connection, and
  // the panel opens for a connected device alone.
  if (sdrDevice1 && sdrDevice1->isConnected() && extPanelHarmSWE) extPanelHarmSWE->show();
}

// ---------------------------------------------------------------- memory traces

namespace {
// The tracking analyzer's values are not kept yet: nothing to copy from.
bool tsaPointsExist() { return false; }
}  // namespace

void TfMIRAVOLT::updateCopyScanButton() {
  if (auto* b = findChild<QWidget*>("BCopy"))
    b->setEnabled(scopechannels::copyScanButtonEnabled(tsaPointsExist(), memTraceData.allocated(),
                                                       modes->isTSARunning(), false));
}

void TfMIRAVOLT::copyScanToMemory(bool /*openSave*/) {
  if (!tsaPointsExist()) return;
  refreshScanMemoryTraces();
}

void TfMIRAVOLT::SBPasteClearClick() {
  auto* b = findChild<SpeedButton*>("SBPasteClear");
  // A missing button counts as not pressed.
  const scopechannels::PasteClearAction a =
      scopechannels::pasteClearClick(b && b->down(), modes->isTSARunning(), memTraceData.valid, rmultiChMode);
  for (int ch : a.hide) mainscope::hideChannel(*SLScope1, ch, activePalette);
  SLScope1->requestRepaint();
}

void TfMIRAVOLT::refreshScanMemoryTraces() {
  const scopechannels::MemoryRefresh r =
      scopechannels::refreshScanMemoryTraces(memTraceData.valid, memTraceData.allocated(), rmultiChMode);
  auto* b = findChild<SpeedButton*>("SBPasteClear");
  if (r.enableButton && b) b->setEnabled(true);
  // Button and data are released together: the button goes up and is disabled, and valid is zeroed
  // even if the button was not found, so a later click does not work with traces that are gone.
  if (r.releaseAndDisable) {
    if (b) {
      b->setDownState(false);
      b->setEnabled(false);
    }
    memTraceData.valid = 0;
  }
  for (int ch : r.hide) mainscope::hideChannel(*SLScope1, ch, activePalette);
  SLScope1->requestRepaint();
}
