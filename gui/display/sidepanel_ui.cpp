/*
 * Puts the display and a scrollable control panel side by side in a splitter, and swaps in a
 * compact row of knobs above the display while that panel is shut. Clicks on the handle's label
 * and finished drags arrive in eventFilter, which only passes them on to slide; the width then
 * changes tick by tick in slideSidePanel, and closeRightPanel or openRightPanel sets the end
 * state. attachCompactPanel has to run after the constructor and before a compact knob is turned,
 * because the knob handlers use the pointers it stores. The open or shut state lives in the
 * settings through the reference rPanel3Close.
 */
#include "gui/display/sidepanel_ui.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QEvent>
#include <QGridLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_sa.h"
#include "devices/sdrdevice.h"
#include "gui/display/modestrip_ui.h"
#include "gui/display/sapanel_ui.h"
#include "display/tsapanel.h"
#include "engine/modecontrol.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

namespace {

// Width of the controls alone; the open panel is wider by one scroll bar, so a style with a 16
// pixel bar gives 266.
constexpr int kPanelDesignWidth = 250;
constexpr int kHandleWidth = 12;

Knob* compactKnob(QWidget* parent, const char* name) {
  auto* k = new Knob(parent, name);
  k->setFixedSize(36, 36);
  return k;
}

}  // namespace

// rPanel3Close is bound to the settings' own field, so closing or opening the panel changes the
// settings directly, and settings must outlive this object.
SidePanelUi::SidePanelUi(QWidget* parent, QWidget* display, MainSettings& settings)
    : rPanel3Close(settings.frame().rPanel3Close), slide(settings.frame().rPanel3Close), s_(settings) {
  Splitter2 = new QSplitter(Qt::Horizontal, parent);
  Splitter2->setObjectName("Splitter2");
  // Without this a drag could collapse a pane to zero width; the panel has to stop at kMinSize,
  // where its handle remains usable.
  Splitter2->setChildrenCollapsible(false);
  Splitter2->setHandleWidth(kHandleWidth);
  Splitter2->addWidget(display);

  // The panels keep their full height: a window shorter than them scrolls
  // the panel instead of squeezing its controls together.
  Panel3Frame = new QScrollArea(Splitter2);
  Panel3Frame->setObjectName("Panel3Frame");
  Panel3Frame->setFrameShape(QFrame::NoFrame);
  Panel3Frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Panel3Frame->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Panel3Frame->setWidgetResizable(true);
  Panel3 = new QWidget(Panel3Frame);
  Panel3->setObjectName("Panel3");
  Panel3->setFixedWidth(kPanelDesignWidth);
  new QVBoxLayout(Panel3);
  Panel3Frame->setWidget(Panel3);
  // Aligned right: the panel keeps its controls' width and is cut on the
  // right while it slides.
  Panel3Frame->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Splitter2->addWidget(Panel3Frame);
  Splitter2->setStretchFactor(0, 1);
  Splitter2->setStretchFactor(1, 0);

  // The scroll bar's width is added so that the bar, when it appears, takes no room from the fixed
  // width controls.
  slide.panelOpenWidth = kPanelDesignWidth + Panel3Frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // An explicit minimum replaces the scroll area's own size hint, which would otherwise stop the
  // slide long before kMinSize.
  Panel3Frame->setMinimumWidth(kMinSize);
  Panel3Frame->setMaximumWidth(slide.panelOpenWidth);
  Panel3Frame->resize(slide.panelOpenWidth, Panel3Frame->height());
  Splitter2->setSizes({1000, slide.panelOpenWidth});

  // The splitter's handle carries the label that opens and closes the
  // panel, so the label stays reachable while the panel is shut.
  QSplitterHandle* handle = Splitter2->handle(1);
  // Handle 1 is the one between the two panes; Qt keeps handle 0 hidden.
  LSplitter2 = namedLabel(handle, "LSplitter2", ">");
  LSplitter2->setAlignment(Qt::AlignCenter);
  LSplitter2->setCursor(Qt::PointingHandCursor);
  LSplitter2->setFixedSize(kHandleWidth, 40);
  LSplitter2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  LSplitter2->setToolTip("Click to close right panel");
  auto* hv = new QVBoxLayout(handle);
  hv->setContentsMargins(0, 0, 0, 0);
  hv->addStretch(1);
  hv->addWidget(LSplitter2);
  hv->addStretch(1);
  LSplitter2->installEventFilter(this);
  handle->installEventFilter(this);
  // The wheel over the panel scrolls it; only the focused knob under the
  // pointer takes the wheel for itself (the window's knob rule).
  Panel3Frame->viewport()->installEventFilter(this);
  // Moves are noted only between a press and its release; setSizes does not emit this signal, so
  // the slide's own steps are not taken for a drag.
  connect(Splitter2, &QSplitter::splitterMoved, this, [this](int, int) {
    if (!dragging_) return;
    dragMoved_ = true;
    // The maximum width already refuses sizes above the open width.
    slide.canResize(panelWidth());
  });
}

// Scrolls no further than needed. With a view 400 high at position 0, a panel at 300 with height
// 200 ends at 500, so the position becomes 100. A widget outside Panel3 is ignored, as mapTo needs
// a real ancestor.
void SidePanelUi::bringIntoView(QWidget* w) {
  if (!w || !Panel3->isAncestorOf(w)) return;
  // Whole when it fits, else from its top (its start button and main knobs).
  const int top = w->mapTo(Panel3, QPoint(0, 0)).y(), h = w->height();
  const int view = Panel3Frame->viewport()->height();
  QScrollBar* bar = Panel3Frame->verticalScrollBar();
  int v = bar->value();
  if (top < v || h > view)
    v = top;
  else if (top + h > v + view)
    v = top + h - view;
  // The scroll bar clamps the value to its range, so a target past the end needs no check here.
  bar->setValue(v);
}

// Focus goes to the page or to one control in it, and the scrolling is done even when nothing in
// the page can take the focus.
void SidePanelUi::bringForward(QWidget* page) {
  if (!page || !Panel3->isAncestorOf(page)) return;
  bringIntoView(page);
  // The page itself takes no focus: its first control that does takes it.
  if (page->focusPolicy() & Qt::TabFocus) {
    page->setFocus();
    return;
  }
  // The search follows the object tree and not the tab order. isVisibleTo asks whether the control
  // would show once the page does, so it also works while the window itself is hidden.
  for (QWidget* c : page->findChildren<QWidget*>())
    if ((c->focusPolicy() & Qt::TabFocus) && c->isVisibleTo(page) && c->isEnabled()) {
      c->setFocus();
      return;
    }
}

// Covers the controls that exist at the time of the call, so boxes added to Panel3 later keep
// their usual wheel behaviour.
void SidePanelUi::keepWheelForScrolling() {
  for (QWidget* w : Panel3->findChildren<QWidget*>()) {
    if (!qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractSpinBox*>(w)) continue;
    // StrongFocus leaves out focus by wheel. With it, Qt would focus the box before the filter
    // runs, and the hasFocus test there would always pass.
    w->setFocusPolicy(Qt::StrongFocus);
    w->installEventFilter(this);
    w->setProperty("wheelGuard", true);
  }
}

// Serves four kinds of object: guarded boxes, the panel's viewport, the label and the splitter
// handle. Returning true ends the event here, returning false lets the object handle it as usual.
bool SidePanelUi::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Wheel && o->property("wheelGuard").toBool()) {
    auto* w = static_cast<QWidget*>(o);
    if (w->hasFocus()) return false;
    // The box has no focus, so its wheel event is given to the scroll bar. Accepting it and
    // returning true keeps both the box and the window from acting on it as well.
    QCoreApplication::sendEvent(Panel3Frame->verticalScrollBar(), e);
    e->accept();
    return true;
  }
  if (o == Panel3Frame->viewport()) {
    // Also at the ends of the scroll range: the wheel stops here rather
    // than reaching the window, which would turn the focused knob.
    if (e->type() == QEvent::Wheel) {
      QCoreApplication::sendEvent(Panel3Frame->verticalScrollBar(), e);
      e->accept();
      return true;
    }
    // The scroll area relies on seeing the viewport's other events, such as paint and resize, so
    // they must pass.
    return false;
  }
  if (o == LSplitter2) {
    // A label lets mouse presses through to its parent, the handle, which would start a drag;
    // swallowing the press keeps a click a click.
    if (e->type() == QEvent::MouseButtonPress) return true;
    if (e->type() == QEvent::MouseButtonRelease) {
      LSplitter2Click();
      return true;
    }
    return false;
  }
  // Presses on guarded boxes get here too, but no splitter move follows them, so dragMoved_ stays
  // false and their release asks for nothing.
  if (e->type() == QEvent::MouseButtonPress) {
    dragging_ = true;
    dragMoved_ = false;
  }
  if (e->type() == QEvent::MouseButtonRelease && dragging_) {
    dragging_ = false;
    // Only a drag that moved the splitter asks the panel to finish the movement.
    if (dragMoved_) Splitter2Moved();
  }
  // The handle still needs these events to do the dragging itself.
  return false;
}

// Gives 0 while the splitter has fewer than two panes.
int SidePanelUi::panelWidth() const {
  const QList<int> sizes = Splitter2->sizes();
  return sizes.size() > 1 ? sizes[1] : 0;
}

// Keeps the sum of both panes and gives the display the rest: from 750 and 266, a width of 2
// yields 1014 and 2. A width above the sum leaves the display 0, never a negative size.
void SidePanelUi::setPanelWidth(int w) {
  const QList<int> sizes = Splitter2->sizes();
  const int total = sizes.size() > 1 ? sizes[0] + sizes[1] : Splitter2->width();
  Splitter2->setSizes({std::max(0, total - w), w});
}

// Sets the whole shut state in one go, so it serves both as the end of a slide and as the direct
// setting at start. GBPanel is null until attachCompactPanel has built it.
void SidePanelUi::closeRightPanel() {
  setPanelWidth(kMinSize);
  LSplitter2->setText("<");
  LSplitter2->setToolTip("Click to open right panel");
  rPanel3Close = true;
  if (GBPanel) GBPanel->show();
  // Called last, so the handler finds width, label, flag and compact panel already in their new
  // state.
  if (onStateChanged) onStateChanged();
}

// Counterpart of closeRightPanel; the two must change the same things, or label, flag and compact
// panel drift apart.
void SidePanelUi::openRightPanel() {
  setPanelWidth(slide.panelOpenWidth);
  LSplitter2->setText(">");
  LSplitter2->setToolTip("Click to close right panel");
  rPanel3Close = false;
  if (GBPanel) GBPanel->hide();
  if (onStateChanged) onStateChanged();
}

// Does one step of a requested slide per call and returns at once when none is pending, so it can
// run on every timer tick.
void SidePanelUi::slideSidePanel() {
  if (slide.panelSlideRequest == 0) return;
  // The fast-cycle lock is the modes' (power control's); none before they are linked.
  const bool fastCycleDisabled = modes_ && modes_->fastCycleDisabled;
  const int px = sidepanel::slideStepPixels(s_.sa().boostSA, fastCycleDisabled, s_.sa().useVrSAThread);
  const sidepanel::SlideStep t = slide.step(panelWidth(), kMinSize, px);
  // The compact panel can go before the slide has ended; openRightPanel hides it again, which does
  // no harm.
  if (t.hideCompact && GBPanel && GBPanel->isVisible()) GBPanel->hide();
  if (t.width != panelWidth()) setPanelWidth(t.width);
  // 1 means fully shut and 2 fully open; with another value the slide goes on at the next tick.
  if (t.finished == 1) closeRightPanel();
  if (t.finished == 2) openRightPanel();
}

// Run once. It keeps the addresses of the modes and of both mode panels, which must therefore
// outlive this object, and a copy of the device role.
void SidePanelUi::attachCompactPanel(QVBoxLayout* displayLayout, const Links& l) {
  modes_ = &l.modes;
  saPanel_ = &l.saPanel;
  tsaPanel_ = &l.tsaPanel;
  rx_ = l.rxDevice;
  QWidget* host = displayLayout->parentWidget();
  GBPanel = new QWidget(host);
  GBPanel->setObjectName("GBPanel");
  // The display's strip is black; the compact panel keeps the panels' colours.
  GBPanel->setAutoFillBackground(true);
  {
    const QPalette app = QApplication::palette();
    QPalette p = GBPanel->palette();
    for (QPalette::ColorRole r : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText,
                                  QPalette::Base, QPalette::Text})
      p.setColor(r, app.color(r));
    GBPanel->setPalette(p);
  }
  auto* g = new QGridLayout(GBPanel);
  g->setContentsMargins(4, 2, 4, 2);
  g->setHorizontalSpacing(6);
  g->setVerticalSpacing(0);

  SpeedButton* sa = l.modeStrip.SBSA_P;
  SpeedButton* tsa = l.modeStrip.SBTSA_P;
  // Reparenting moves the mode strip's buttons into this panel, which owns them from here on. It
  // also hides them, hence the show calls below.
  sa->setParent(GBPanel);
  tsa->setParent(GBPanel);
  sa->setText("SA");
  sa->setToolTip("Spectrum Analyzer");
  tsa->setText("SNA");
  tsa->setToolTip("Tracking SA / network analyzer");
  g->addWidget(sa, 0, 0);
  g->addWidget(tsa, 1, 0);
  sa->show();
  tsa->show();

  mKnobfSA_P = compactKnob(GBPanel, "mKnobfSA_P");
  mKnobSpan_P = compactKnob(GBPanel, "mKnobSpan_P");
  mKnobRBW_P = compactKnob(GBPanel, "mKnobRBW_P");
  mKnobRXGain_P = compactKnob(GBPanel, "mKnobRXGain_P");
  mKnobSFTSA_P = compactKnob(GBPanel, "mKnobSFTSA_P");
  mKnobTFTSA_P = compactKnob(GBPanel, "mKnobTFTSA_P");
  mKnobResTSA_P = compactKnob(GBPanel, "mKnobResTSA_P");
  for (Knob* k : {mKnobRXGain_P, mKnobResTSA_P}) k->setPlusOneAtOne(true);
  QLabel* step = l.saPanel.LKnobFSA_P;
  step->setParent(GBPanel);
  struct Column {
    Knob* knob;
    const char* labelName;
    const char* caption;
  };
  const Column columns[] = {{mKnobfSA_P, "LmKnobfSA_P", "Center"},   {mKnobSpan_P, "LmKnobSpan_P", "Span"},
                            {mKnobRBW_P, "LmKnobRBW_P", "RBW"},      {mKnobRXGain_P, "LmKnobRXGain_P", "RX Gain"},
                            {mKnobSFTSA_P, "LmKnobSFTSA_P", "Start"}, {mKnobTFTSA_P, "LmKnobTFTSA_P", "Stop"},
                            {mKnobResTSA_P, "LmKnobResTSA_P", "Points"}};
  // Column 0 holds the two buttons. Center takes 1 and its step label 2, so Span lands in 3 and
  // Points in 8; the loop leaves col at 9, the empty column that takes the spare width.
  int col = 1;
  for (const Column& c : columns) {
    g->addWidget(c.knob, 0, col, Qt::AlignHCenter);
    QLabel* cap = namedLabel(GBPanel, c.labelName, c.caption);
    cap->setAlignment(Qt::AlignHCenter);
    g->addWidget(cap, 1, col);
    if (c.knob == mKnobfSA_P) {
      g->addWidget(step, 0, ++col, Qt::AlignLeft | Qt::AlignVCenter);
      step->show();
    }
    ++col;
  }
  g->setColumnStretch(col, 1);
  displayLayout->insertWidget(0, GBPanel);
  GBPanel->hide();

  connect(mKnobfSA_P, &Knob::turned, this, &SidePanelUi::mKnobfSA_PChange);
  connect(mKnobSpan_P, &Knob::turned, this, &SidePanelUi::mKnobSpan_PChange);
  connect(mKnobRXGain_P, &Knob::turned, this, &SidePanelUi::mKnobRXGain_PChange);
  connect(mKnobRBW_P, &Knob::turned, this, &SidePanelUi::mKnobRBW_PChange);
  connect(mKnobSFTSA_P, &Knob::positionChanged, this, &SidePanelUi::mKnobSFTSA_PChange);
  connect(mKnobTFTSA_P, &Knob::positionChanged, this, &SidePanelUi::mKnobTFTSA_PChange);
  connect(mKnobResTSA_P, &Knob::turned, this, &SidePanelUi::mKnobResTSA_PChange);

  // Applied directly without a slide, and it shows or hides GBPanel to match.
  if (rPanel3Close)
    closeRightPanel();
  else
    openRightPanel();
}

// Like the other knob handlers it uses modes_ without a null check, which holds because the knobs
// are created in attachCompactPanel after modes_ is set.
void SidePanelUi::mKnobfSA_PChange(int step) {
  if (modes_->isSARunning()) saPanel_->stepFSAByKnob(step);
}

// Needs a device and a running SA. While zero span is active the same knob steps the time base in
// place of the span.
void SidePanelUi::mKnobSpan_PChange(int step) {
  if (!rx_ || rx_->get() == nullptr || !modes_->isSARunning()) return;
  if (modes_->zeroSpanActive)
    modes_->zeroSpan.stepZSTimeBase(step);
  else
    saPanel_->stepSpanSAByKnob(step);
}

void SidePanelUi::mKnobRXGain_PChange(int step) {
  if (rx_ && rx_->get() != nullptr && modes_->isSARunning()) saPanel_->stepRXGainSAByKnob(step);
}

void SidePanelUi::mKnobRBW_PChange(int step) { modes_->sa.mKnobRBW_PStep(step); }

// The position means something only relative to the knob's range, so the maximum goes along with
// it.
void SidePanelUi::mKnobSFTSA_PChange(int position) { tsaPanel_->mKnobSFTSA_PChange(position, mKnobSFTSA_P->maximum()); }
void SidePanelUi::mKnobTFTSA_PChange(int position) { tsaPanel_->mKnobTFTSA_PChange(position, mKnobTFTSA_P->maximum()); }
void SidePanelUi::mKnobResTSA_PChange(int step) { tsaPanel_->mKnobResTSA_PChange(step); }
