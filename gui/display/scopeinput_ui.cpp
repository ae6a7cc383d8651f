/*
 * Turns mouse, keyboard, trace-click and hover events of the main scope into knob steps, marker
 * commands, menus and tool-tip text, and keeps the read-out between the first two cursors. The
 * constructor installs callbacks on the scope. The larger handlers copy widget and mode state into
 * a plain input struct, hand it to a rule function in scopeinput, traceclick or scopetooltip, and
 * carry out the answer. Some flags live from one event to the next: a press arms a drag, moves
 * note that a gesture was used, and release and click read that note. Button clicks and cursor
 * moves meet in cursorCPPSD, which rebuilds the read-out.
 */
#include "gui/display/scopeinput_ui.h"

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "display/scanfile.h"
#include "display/scopechannels.h"
#include "engine/displayformats.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <cmath>

#include "settings/mainsettings.h"
#include "base/levellog.h"
#include "devices/deviceextras.h"
#include "devices/sdrdevice.h"
#include "display/cursorpower.h"
#include "gui/display/sapanel_ui.h"
#include "gui/display/scopecaptions_ui.h"
#include "gen/receiver.h"
#include "gui/display/scopegroup_ui.h"
#include "display/scopeinput.h"
#include "display/scopemarkers.h"
#include "display/scopetooltip.h"
#include "display/traceclick.h"
#include "display/unittexts.h"
#include "engine/modecontrol.h"
#include "engine/sastep.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"

namespace {

scopeinput::Rect rectOf(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }

scopeinput::Geometry geometryOf(const Scope& s) { return {rectOf(s.xAxisView()), rectOf(s.yAxisView())}; }

// The parent needs its QHBoxLayout before the call: without one the button is created but not
// placed in a row. A null hint leaves the tool tip unset.
SpeedButton* cursorButton(QWidget* parent, const char* name, const char* caption, int group, const char* hint) {
  auto* b = new SpeedButton(parent, name);
  b->setText(caption);
  b->setGroupIndex(group);
  b->setAllowAllUp(true);
  b->setCheckable(true);
  if (hint) b->setToolTip(hint);
  if (auto* g = qobject_cast<QHBoxLayout*>(parent->layout())) g->addWidget(b);
  return b;
}

}  // namespace

// The references in Links are kept, not copied, so what they refer to must outlive this object.
// channelMenuIndex_ and channelMenuPos_ write straight into the variables of the creator.
ScopeInputUi::ScopeInputUi(QWidget* parent, const Links& l)
    : s_(l.settings),
      modes_(l.modes),
      saStep_(l.saStep),
      rx_(l.rxDevice),
      tx_(l.txDevice),
      scope_(l.scope),
      group_(l.group),
      saPanel_(l.saPanel),
      captions_(l.captions),
      popupMenu_(l.popupMenu),
      channelMenu_(l.channelMenu),
      channelMenuIndex_(l.channelMenuIndex),
      channelMenuPos_(l.channelMenuPos),
      applyColourScheme_(l.applyColourScheme),
      saveScopeScreenshot_(l.saveScopeScreenshot) {
  PCursors = new QWidget(parent);
  PCursors->setObjectName("PCursors");
  auto* row = new QHBoxLayout(PCursors);
  row->setContentsMargins(2, 2, 2, 2);
  // The two buttons get different group numbers because they have to be down together: cursorCPPSD
  // shows a power only while the cursors are visible and SBCPPSD is down.
  SBCursors = cursorButton(PCursors, "SBCursors", "Cursors", 24, nullptr);
  SBCPPSD = cursorButton(PCursors, "SBCPPSD", "CP/PSD", 26, "Compute Channel Power and Power Spectral Density");
  row->addStretch(1);
  connect(SBCursors, &SpeedButton::clicked, this, [this] { SBCursorsClick(); });
  connect(SBCPPSD, &SpeedButton::clicked, this, [this] { SBCPPSDClick(); });
  hookScope();
  // The peak-finder buttons follow the table of the mode that starts or stops.
  subs_ += modes_.events.modeRun.subscribe([this](const ModeRunChange&) { syncPeakFinderButtons(); });
}

// Every callback set in hookScope captures this, so one left behind would run on a destroyed
// object. A callback added there needs its reset here.
ScopeInputUi::~ScopeInputUi() {
  scope_.onMouseDown = scope_.onMouseMove = scope_.onMouseUp = scope_.onDblClick = nullptr;
  scope_.onClick = nullptr;
  scope_.onKeyDown = scope_.onKeyUp = nullptr;
  scope_.onKeyPress = nullptr;
  scope_.onChannelClick = nullptr;
  scope_.onDataToolTip = nullptr;
  scope_.onOverChannel = nullptr;
  scope_.onLeaveChannel = nullptr;
  scope_.onCursorsPositionChange = nullptr;
}

void ScopeInputUi::hookScope() {
  // Right-clicks open the pop-up on release, so that a right drag (the span)
  // does not open it.
  scope_.setContextMenuPolicy(Qt::PreventContextMenu);
  scope_.onMouseDown = [this](QMouseEvent* e) { SLScope1MouseDown(e); };
  scope_.onMouseMove = [this](QMouseEvent* e) { SLScope1MouseMove(e); };
  scope_.onMouseUp = [this](QMouseEvent* e) { SLScope1MouseUp(e); };
  scope_.onDblClick = [this](QMouseEvent* e) { SLScope1DblClick(e); };
  scope_.onClick = [this] { SLScope1Click(); };
  scope_.onKeyDown = [this](QKeyEvent* e) { SLScope1KeyDown(e); };
  scope_.onKeyUp = [this](QKeyEvent* e) { SLScope1KeyUp(e); };
  // Characters from 128 up are dropped before the cast, because narrowing could turn them into a
  // command key: U+0141 is 321, and 321 - 256 = 65 would arrive as 'A'.
  scope_.onKeyPress = [this](QChar c) {
    if (c.unicode() < 128) SLScope1KeyPress(static_cast<char>(c.unicode()));
  };
  scope_.onChannelClick = [this](int c, int b, int e, double x, double y, bool& handled) {
    SLScope1ChannelsClick(c, b, e, x, y, handled);
  };
  scope_.onDataToolTip = [this](QString& text) { SLScope1DataToolTip(text); };
  scope_.onOverChannel = [this](int c) { SLScope1OverChannel(c); };
  scope_.onLeaveChannel = [this] { SLScope1LeaveChannel(); };
  // The number of the moved cursor is ignored, since the read-out depends on both positions and is
  // rebuilt as a whole.
  scope_.onCursorsPositionChange = [this](int) { SLScope1CursorsPositionChange(); };
}

ScopeMarkers& ScopeInputUi::marks() {
  static PendingScopeMarkers none;
  return markers ? *markers : none;
}

int ScopeInputUi::rxCategory() const { return rx_ ? rx_->getDeviceCategory() : unittexts::kNoDevice; }

// The text depends on the receiver's category and on zero span as well as on the factor, so
// callers ask for it anew each time instead of storing it.
std::string ScopeInputUi::unitText(int64_t factor) const {
  return unittexts::formatUnitText(rxCategory(), modes_.zeroSpanActive != 0, factor);
}

// ---------------------------------------------------------------- mouse

void ScopeInputUi::SLScope1MouseDown(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    const scopeinput::PressSelection sel = scopeinput::leftPress(geometryOf(scope_), p.x(), p.y());
    // A press that selects no axis keeps the previous zoom axis, while the wheel mode is
    // overwritten by every left press. The labels are updated last so that they can show the new
    // choice.
    if (sel.zoomAxis) group_.zoomAxis = *sel.zoomAxis;
    scopeWheelMode = sel.wheelMode;
    if (sel.zoomAxis) group_.updateZoomLabels();
  }
  // A middle press inside the marker's band first leaves the marker zoom and then hands the
  // marker's frequency and span to the SA, the same sequence as a double click with Ctrl.
  if (e->button() == Qt::MiddleButton && isMouseInMarkerBand(p)) {
    group_.restoreZoomAfterMarkerZoom(false);
    setSAFromCurrentMarker();
  }
  // A press between the user cursors (0 and 1) or between cursors 2 and 3 returns without arming
  // the drag, so moving the mouse from there does not count as drag tuning. The axis and wheel
  // choice above still applies to such a press.
  if (isMouseInCursorPair(0, p) || isMouseInCursorPair(2, p)) return;
  if (scopeinput::armsDrag(geometryOf(scope_), p.x())) scopeDragArmed = true;
}

void ScopeInputUi::SLScope1MouseMove(QMouseEvent* e) {
  if (!s_.frame().GestureEnabled) return;
  const QPoint p = e->position().toPoint();
  // A move that does not count returns before lastMouseX and lastMouseY change, so the next
  // counted move is compared with the last counted position.
  if (!scopeinput::moveCounts(geometryOf(scope_), scope_.width(), scope_.height(), p.x(), p.y())) return;
  scopeinput::DragState st;
  st.armed = scopeDragArmed;
  st.keyHeld = scopeKeyHeld;
  st.ctrl = e->modifiers() & Qt::ControlModifier;
  st.leftHeld = e->buttons() & Qt::LeftButton;
  st.rightOrMiddleHeld = e->buttons() & (Qt::RightButton | Qt::MiddleButton);
  st.saRunning = modes_.isSARunning();
  st.zeroSpan = modes_.zeroSpanActive != 0;
  // A knob that does not exist is reported as disabled. The switch below dereferences the knobs
  // without a test, so drag must not return steps for a disabled one.
  st.frequencyKnobEnabled = saPanel_.mKnobfSA && saPanel_.mKnobfSA->isEnabled();
  st.spanKnobEnabled = saPanel_.mKnobSpan && saPanel_.mKnobSpan->isEnabled();
  st.reversed = s_.frame().GestureReversed;
  st.lastX = lastMouseX;
  st.lastY = lastMouseY;
  const scopeinput::DragResult r = scopeinput::drag(st, p.x(), p.y());
  // The flag is only raised here, never lowered: a later move of the same drag without a step must
  // not erase the note that a gesture took place. SLScope1Click lowers it.
  if (r.gestureUsed) gestureUsed = true;
  for (const scopeinput::KnobStep& k : r.steps) {
    switch (k.knob) {
      case scopeinput::Knob::Frequency: saPanel_.mKnobfSA->stepBy(k.dir); break;
      case scopeinput::Knob::Span: saPanel_.mKnobSpan->stepBy(k.dir); break;
      case scopeinput::Knob::Zoom:
        // The axis is chosen before the knob turns, so that whatever the step triggers finds the
        // new axis in place.
        group_.zoomAxis = k.zoomAxis;
        group_.mKnobYZoom->stepBy(k.dir);
        break;
    }
  }
  // The position is recorded with or without a drag, so the first move of a new drag starts from a
  // recent point and not from the end of the previous drag.
  lastMouseX = p.x();
  lastMouseY = p.y();
}

// Releasing any button disarms the drag. gestureUsed is read but left set, because the click
// handler needs it too; were it cleared before this point, a right drag would end by opening the
// menu.
void ScopeInputUi::SLScope1MouseUp(QMouseEvent* e) {
  scopeDragArmed = false;
  if (e->button() == Qt::RightButton && !gestureUsed) popupAt(e->position().toPoint());
}

void ScopeInputUi::SLScope1Click() {
  // The click that ends a drag is not a click. Tuning the demodulator by a
  // click comes with the demodulator.
  if (gestureUsed) gestureUsed = false;
}

void ScopeInputUi::SLScope1DblClick(QMouseEvent* e) {
  if (!isMouseInMarkerBand(e->position().toPoint())) return;
  toggleMarkerZoom(e->modifiers() & Qt::ControlModifier);
}

void ScopeInputUi::toggleMarkerZoom(bool ctrl) {
  if (ctrl) {
    group_.restoreZoomAfterMarkerZoom(false);
    setSAFromCurrentMarker();
    return;
  }
  group_.toggleMarkerZoom();
}

// The step codes are 2 for right or up and 1 for left or down, as in SLScope1KeyPress. A dir of 0
// counts as down.
void ScopeInputUi::wheelStepMarkers(int dir) {
  // In zero span the markers are at times and step in time.
  if (modes_.zeroSpanActive && modes_.isSARunning())
    marks().stepTimeMarker(dir > 0 ? 2 : 1);
  else
    marks().stepSAMarker(dir > 0 ? 2 : 1);
}

void ScopeInputUi::popupAt(QPoint scopePos) {
  if (popupMenu_) popupMenu_->popup(scope_.mapToGlobal(scopePos));
}

// Cursors 2 and 3 hold the edges of the band, hence the need for at least four cursors. The point
// is converted from pixels to an X value first, because the cursor positions are in axis units; a
// point without a value is outside the band.
bool ScopeInputUi::isMouseInMarkerBand(QPoint p) {
  if (!modes_.isSARunning() || scope_.cursors.size() < 4) return false;
  double x = 0, y = 0;
  if (!scope_.valueAtPoint(p, x, y)) return false;
  return scopeinput::inMarkerBand(scope_.cursors[2].position, scope_.cursors[3].position, x);
}

void ScopeInputUi::setSAFromCurrentMarker() {
  if (!rx_ || !modes_.isSARunning()) return;
  // A -1 in either field means there is no current marker, and the SA keeps its settings.
  const SAMarkerRef m = marks().currentSAMarker();
  if (m.markerID == -1 || m.channel == -1) return;
  saPanel_.setSAFrequencyAndSpan(m.span, m.reqFrequency);
}

void ScopeInputUi::syncPeakFinderButtons() {
  // If neither analyser runs, p keeps its default values and the buttons are set from those. The
  // buttons are tested for null because the marker bar may not exist yet when a mode starts or
  // stops.
  scopeinput::PeakFinders p;
  if (modes_.isSARunning())
    p = scopeinput::peakFinders(marks().saMarkerTypes());
  else if (modes_.isTSARunning())
    p = scopeinput::peakFinders(marks().tsaMarkerTypes());
  if (SBPeakFinder) SBPeakFinder->setDownState(p.all);
  if (SBPeakFinderH) SBPeakFinderH->setDownState(p.highest);
}

// ---------------------------------------------------------------- keyboard

void ScopeInputUi::SLScope1KeyDown(QKeyEvent* e) {
  // Any key sets the flag and the release of any key clears it; keys are not counted.
  // SLScope1MouseMove passes it to the drag rules.
  scopeKeyHeld = true;
  // The keyboard's way to the pop-up menu.
  if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier))) {
    // QCursor::pos is in screen coordinates and must be mapped before the test. With the mouse
    // elsewhere the menu opens at the middle of the scope instead of at a point outside it.
    const QPoint under = scope_.mapFromGlobal(QCursor::pos());
    popupAt(scope_.rect().contains(under) ? under : scope_.rect().center());
  }
}

void ScopeInputUi::SLScope1KeyUp(QKeyEvent*) { scopeKeyHeld = false; }

void ScopeInputUi::SLScope1KeyPress(char key) {
  scopeinput::KeyState st;
  st.screenShotEnable = s_.io().screenShotEnable;
  st.saRunning = modes_.isSARunning();
  st.tsaRunning = modes_.isTSARunning();
  st.genOn = modes_.isGENOn();
  st.sweeperRunning = modes_.isSweeperRunning();
  st.zeroSpan = modes_.zeroSpanActive != 0;
  // The null test keeps two absent devices from passing as one shared device, since null equals
  // null.
  st.rxIsTx = rx_ != nullptr && rx_ == tx_;
  switch (scopeinput::keyPress(key, st)) {
    case scopeinput::KeyAction::None: break;
    case scopeinput::KeyAction::Screenshot:
      if (saveScopeScreenshot_) saveScopeScreenshot_();
      break;
    case scopeinput::KeyAction::TuneDown100kHz: saPanel_.tuneRXDown100kHz(); break;
    case scopeinput::KeyAction::TuneUp100kHz: saPanel_.tuneRXUp100kHz(); break;
    case scopeinput::KeyAction::TimeMarkerLeft: marks().stepTimeMarker(1); break;
    case scopeinput::KeyAction::TimeMarkerRight: marks().stepTimeMarker(2); break;
    case scopeinput::KeyAction::SAMarkerDown: marks().stepSAMarker(1); break;
    case scopeinput::KeyAction::SAMarkerUp: marks().stepSAMarker(2); break;
    case scopeinput::KeyAction::TSAMarkerDown: marks().stepTSAMarker(1); break;
    case scopeinput::KeyAction::TSAMarkerUp: marks().stepTSAMarker(2); break;
    case scopeinput::KeyAction::ToggleLevelLine: levelLineVisible = !levelLineVisible; break;
    case scopeinput::KeyAction::ToggleBandSelection:
      // Link 0 carries the read-out of the user cursors; this toggle works on link 1, so at least
      // two links must exist.
      if (scope_.cursorLinks.size() > 1) {
        scope_.cursorLinks[1].selectionVisible = !scope_.cursorLinks[1].selectionVisible;
        scope_.requestRepaint();
      }
      break;
    case scopeinput::KeyAction::ToggleWhiteScheme:
      // The callback takes no argument, so the setting has to be changed before it runs.
      s_.sa().ScopeclWhite = !s_.sa().ScopeclWhite;
      if (applyColourScheme_) applyColourScheme_();
      break;
  }
}

// ---------------------------------------------------------------- clicks on traces

void ScopeInputUi::SLScope1ChannelsClick(int channel, int begin, int end, double x, double, bool& handled) {
  traceclick::Inputs in;
  in.channel = channel;
  in.begin = begin;
  in.end = end;
  // The scope reports X in tick units; the rules count points from the left.
  const ScopeAxis& ax = scope_.xAxis();
  in.xSpan = ax.dataMax - ax.dataMin;
  const double ticks = ax.tickMax - ax.tickMin;
  // Scales the distance from the left tick limit to points. With ticks from 100 to 200 and an
  // xSpan of 500, x = 150 gives 50 / 100 * 500 = 250. Equal tick limits give 0 instead of a
  // division by zero.
  in.x = ticks != 0 ? (x - ax.tickMin) / ticks * in.xSpan : 0.0;
  in.markerClickPending = markerClickPending;
  in.saRunning = modes_.isSARunning();
  in.zeroSpan = modes_.zeroSpanActive != 0;
  in.demodActive = receiver && receiver->isDemodActive();
  // The frame time is asked for only in a running zero span; otherwise the field keeps its
  // default.
  if (in.saRunning && in.zeroSpan) in.frameTimeSA = modes_.getFrameTimeSA();
  in.fStartSA = modes_.layout().fStartSA;
  in.fStopSA = modes_.layout().fStopSA;
  in.saPointCount = modes_.saPointCount;
  in.saPointsExist = !modes_.saPoints.empty();
  in.bandMarkerAt = [this](int c, int64_t f) { return marks().findSABandMarkerAt(c, f, 0); };
  in.tsaRunning = modes_.isTSARunning();
  // An unknown channel or a point outside its data gives nullopt, so the click rules can ask for
  // an index without knowing the sizes.
  in.valueAt = [this](int c, int i) -> std::optional<double> {
    if (c < 0 || c >= scope_.channelCount()) return std::nullopt;
    const std::vector<double>& d = scope_.channel(c).data;
    if (i < 0 || static_cast<size_t>(i) >= d.size()) return std::nullopt;
    return d[static_cast<size_t>(i)];
  };

  const traceclick::Request r = traceclick::decide(in);
  switch (r.action) {
    case traceclick::Action::None: break;
    case traceclick::Action::ChannelMenu:
      // Index and position are stored before the menu opens, so that its entries can find the
      // clicked trace. Only this action sets handled; the others leave the scope's value as it
      // was.
      channelMenuIndex_ = r.channel;
      channelMenuPos_ = QCursor::pos();
      if (channelMenu_) channelMenu_->popup(channelMenuPos_);
      handled = true;
      break;
    case traceclick::Action::TimeMarker: marks().addTimeMarker(r.channel, r.timeNs, begin, end); break;
    case traceclick::Action::TuneDemod: marks().tuneMarkerToClick(r.frequency); break;
    case traceclick::Action::SAMarker: marks().addSAMarker(r.channel, r.frequency, 0); break;
    case traceclick::Action::TSAMarker: marks().addTSAMarker(r.channel, r.frequency); break;
  }
}

// ---------------------------------------------------------------- tool tip and hints

void ScopeInputUi::SLScope1DataToolTip(QString& text) {
  scopetooltip::ToolTipInputs in;
  in.tsaRunning = modes_.isTSARunning();
  in.saRunning = modes_.isSARunning();
  in.hoverChannel = hoverScopeChannel;
  // Without formats the trace slots keep their defaults, and without loaded scans loadedFileCode
  // stays an empty function.
  if (formats) {
    const dformatcfg& f = formats->currentFormat(modes_.tx.tsaSubMode());
    for (size_t k = 0; k < 3; ++k) in.traceSlots[k] = {f.traceSlots[k].label, f.traceSlots[k].quantity};
  }
  if (loadedScans) {
    in.loadedFileCode = [this](int channel) -> std::optional<int> {
      if (channel < 0 || channel >= scope_.channelCount()) return std::nullopt;
      // The file is looked up by the channel's key, not by its number; a negative result means
      // that the channel shows no loaded file.
      const int i = loadedScans->find(scope_.channel(channel).key);
      if (i < 0) return std::nullopt;
      return loadedScans->headers[static_cast<size_t>(i)].quantity;
    };
    if (!loadedScans->ref.empty()) in.referenceCode = loadedScans->ref.quantity;
  }
  if (in.saRunning) in.saMeasureUnit = captions_.currentMeasureUnitText();
  in.spectrometer = rxCategory() == kCategorySpectrometer;
  in.frequencyUnit = unitText(captions_.xAxisUnitScale());
  in.wavelengthUnit = unitText(1000000);
  in.colourName = [](int nm) { return wavelengthColorName(nm); };
  // text is input and output: the scope's own text goes in and the composed one replaces it.
  text = QString::fromStdString(scopetooltip::composeDataToolTip(text.toStdString(), in));
}

void ScopeInputUi::SLScope1OverChannel(int channel) {
  // Stored before the early return, because SLScope1DataToolTip needs the channel under the mouse
  // for live traces as well.
  hoverScopeChannel = channel;
  // Only loaded scan files (channels 9 and above) carry a hint.
  if (!loadedScans || channel < scopechannels::kFirstLoadedChannel || channel >= scope_.channelCount()) return;
  const int i = loadedScans->find(scope_.channel(channel).key);
  if (i < 0) return;
  const scanfile::ScanHeader& h = loadedScans->headers[static_cast<size_t>(i)];
  scopetooltip::LoadedFile f;
  f.fileName = h.name;
  f.saveTime = scanfile::oleDateText(h.saveTime);
  f.version = h.version;
  f.startFrequency = h.start;
  f.stopFrequency = h.stop;
  f.harmonicFactor = h.harmonic;
  f.unitFactor = h.unitFactor;
  f.points = h.points;
  f.quantityCode = h.quantity;
  f.rxGain = h.rxGain;
  f.txLevel = h.txLevel;
  f.frequencyOffset = h.offset;
  f.scanMethod = h.scanMethod;
  // yOffset is indexed like headers, so both must keep the same order and length.
  f.yOffset = loadedScans->yOffset[static_cast<size_t>(i)];
  scope_.setToolTip(QString::fromStdString(
      scopetooltip::loadedFileHint(f, [this](int64_t factor) { return unitText(factor); })));
}

// SLScope1OverChannel leaves an old hint standing when it returns early, so the hint has to be
// removed here.
void ScopeInputUi::SLScope1LeaveChannel() {
  scope_.setToolTip(QString());
  hoverScopeChannel = -1;
}

// ---------------------------------------------------------------- cursors

void ScopeInputUi::SBCursorsClick() {
  // The click has already pressed the button; with no trace to measure it is put back up.
  if (!scope_.isVisible() || (!modes_.isSARunning() && !modes_.isTSARunning() && !captions_.loadedScanShown())) {
    SBCursors->setDownState(false);
    return;
  }
  if (scope_.cursors.size() < 2 || scope_.cursorLinks.empty()) return;
  if (SBCursors->down()) {
    int64_t lower = 0, upper = 0;
    const double scale = static_cast<double>(captions_.xAxisUnitScale());
    // Band edges come only from a running SA, so the tracking analyser and loaded scans take the
    // else branch, as does a scale of 0, which could not be divided by. An edge at 100000000 with
    // a scale of 1000000 puts the cursor at 100.
    if (findSignalBandEdges(lower, upper) && scale != 0) {
      scope_.cursors[0].position = static_cast<double>(lower) / scale;
      scope_.cursors[1].position = static_cast<double>(upper) / scale;
      // A band beyond the zoom window would leave the user with no cursors
      // to see.
      const double lo = scope_.zoomMin(ScopeAxisId::X), hi = scope_.zoomMax(ScopeAxisId::X);
      // Only a band wholly off screen is moved. In a window from 100 to 110 a band from 90 to 95
      // is, while one from 95 to 105 stays although its lower cursor is out of view.
      if (scope_.cursors[1].position < lo || scope_.cursors[0].position > hi) keepCursorsInView();
    } else {
      keepCursorsInView();
    }
    QFont f = scope_.cursorLinks[0].font;
    f.setPointSize(s_.io().markersFontSize);
    scope_.cursorLinks[0].font = f;
    // The cursors must be visible before cursorCPPSD runs, since it returns at once while either
    // is hidden.
    scope_.cursors[0].visible = scope_.cursors[1].visible = true;
    cursorCPPSD();
  } else {
    scope_.cursors[0].visible = scope_.cursors[1].visible = false;
  }
  scope_.requestRepaint();
}

void ScopeInputUi::SBCPPSDClick() { cursorCPPSD(); }

void ScopeInputUi::SLScope1CursorsPositionChange() { cursorCPPSD(); }

void ScopeInputUi::keepCursorsInView() {
  if (scope_.cursors.size() < 2) return;
  // The range on screen: the zoom window while zoomed.
  cursorpower::keepCursorsInView(scope_.cursors[0].position, scope_.cursors[1].position,
                                 scope_.zoomMin(ScopeAxisId::X), scope_.zoomMax(ScopeAxisId::X));
}

namespace {
// Both measurements build their trace here, so band edges and power rest on the same points, count
// and Hold state.
cursorpower::Trace traceOf(const ModeControl& m, bool held) {
  return cursorpower::Trace{m.saPoints, m.saPointCount, held};
}
}  // namespace

// Fails without a running SA, without points, while saPointIndex is 0 or when no band is found.
// The outputs are written only on success.
bool ScopeInputUi::findSignalBandEdges(int64_t& lower, int64_t& upper) {
  if (!modes_.isSARunning() || modes_.saPoints.empty() || modes_.saPointIndex == 0) return false;
  const auto b = cursorpower::findSignalBandEdges(traceOf(modes_, group_.SBHold->down()), s_.io().outOfScaledB);
  if (!b) return false;
  lower = b->lower;
  upper = b->upper;
  return true;
}

bool ScopeInputUi::calcCursorCPPSD(double& cp, double& psd) {
  if (!modes_.isSARunning() || modes_.saPoints.empty() || modes_.saPointIndex == 0) return false;
  if (scope_.cursors.size() < 2) return false;
  // Adding up the bins of a windowed transform overstates the power by the window's equivalent
  // noise bandwidth, which is why that figure goes along. cp and psd stay untouched if no result
  // comes back.
  const auto p = cursorpower::calcCursorCPPSD(
      traceOf(modes_, group_.SBHold->down()), scope_.cursors[0].position, scope_.cursors[1].position,
      saStep_.getWindowENBW(), rx_ != nullptr, modes_.saPointIndex,
      [](const std::string& line) { mainLevelLog().traceLog(line, "", 10); });
  if (!p) return false;
  cp = p->cp;
  psd = p->psd;
  return true;
}

void ScopeInputUi::cursorCPPSD() {
  if (scope_.cursors.size() < 2 || scope_.cursorLinks.empty()) return;
  if (!scope_.cursors[0].visible || !scope_.cursors[1].visible) return;
  // The cast to float rounds to about seven digits and so removes the noise of the subtraction:
  // cursors at 100.1 and 100.3 with a scale of 1000000 give slightly more than 200000 in double
  // and exactly 200000 after it. The distance is negative if cursor 1 lies left of cursor 0.
  const double d = static_cast<float>((scope_.cursors[1].position - scope_.cursors[0].position) *
                                      static_cast<double>(captions_.xAxisUnitScale()));
  std::string text = cursorpower::distanceText(d, [this](int64_t f) { return unitText(f); });
  if (modes_.isSARunning() && SBCPPSD->down()) {
    double cp = 0, psd = 0;
    // Power values are worked out only with manual SA gain; otherwise noPowerText forms the line.
    // If the calculation fails, the plain distance remains.
    if (!modes_.saGainManual)
      text = cursorpower::noPowerText(text);
    else if (calcCursorCPPSD(cp, psd))
      text = cursorpower::powerText({cp, psd}, captions_.currentMeasureUnitText(), text, unitText(1));
  }
  scope_.cursorLinks[0].text = QString::fromStdString(text);
  scope_.requestRepaint();
}

bool ScopeInputUi::isMouseInCursorPair(int a, QPoint p) {
  // The negative test must come before the casts: -1 as size_t plus 1 wraps to 0 and would pass
  // the size test.
  if (!modes_.isSARunning() || a < 0 || static_cast<size_t>(a) + 1 >= scope_.cursors.size()) return false;
  const ScopeCursor& c0 = scope_.cursors[static_cast<size_t>(a)];
  const ScopeCursor& c1 = scope_.cursors[static_cast<size_t>(a) + 1];
  if (!c0.visible || !c1.visible) return false;
  double x = 0, y = 0;
  if (!scope_.valueAtPoint(p, x, y)) return false;
  const ScopeAxis& ax = scope_.xAxis();
  double lo = scope_.zoomMin(ScopeAxisId::X), hi = scope_.zoomMax(ScopeAxisId::X);
  // If the SA starts above the lower zoom limit times 1000000, the tick range replaces the zoom
  // window. With a start of 100000000 a limit of 0 switches to the ticks, while a limit of 100 is
  // equal, not greater, and keeps the window.
  if (static_cast<double>(modes_.layout().fStartSA) > lo * 1000000.0) {
    lo = ax.tickMin;
    hi = ax.tickMax;
  }
  return cursorpower::mouseBetween(c0.position, c1.position, x, lo, hi);
}
