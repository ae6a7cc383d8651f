/*
 * Builds the SA panel and ties its widgets to the rules in the SAPanel base class. User input
 * arrives as widget signals; the handlers settle colours, focus and the modified flags, then call
 * the base class or mode control. Results come back through the two interfaces the class
 * implements: SAPanelHost for the base class and SAPanelView for mode control. The receiver
 * pointer rx_ may be null, so handlers that need a device test it first. Controls of other panels
 * are looked up by name when needed, because they may not exist yet.
 */
#include "gui/display/sapanel_ui.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <functional>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_sa.h"
#include "devices/deviceadapt.h"
#include "devices/sdrdevice.h"
#include "gui/display/scopecaptions_ui.h"
#include "display/scopegrid.h"
#include "display/unittexts.h"
#include "engine/modecontrol.h"
#include "engine/rbwtexts.h"
#include "engine/sastep.h"
#include "gen/modcontrol.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/scope.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/wincolour.h"

namespace {

// Clicks, double clicks, right clicks and mouse moves on a label; the
// label's context menu is suppressed.
class LabelMouse : public QObject {
 public:
  // The label is the parent of the filter, so the filter is deleted with it and callers can drop
  // the pointer from new. Empty callbacks are allowed and are skipped.
  LabelMouse(QWidget* label, std::function<void()> click, std::function<void()> rightClick = {},
             std::function<void()> doubleClick = {}, std::function<void()> enter = {})
      : QObject(label), click_(std::move(click)), right_(std::move(rightClick)), double_(std::move(doubleClick)),
        enter_(std::move(enter)) {
    label->installEventFilter(this);
    label->setContextMenuPolicy(Qt::PreventContextMenu);
  }
  // Presses and double clicks are consumed even when no callback is set. Qt sends a press first
  // and then a double-click event in place of the second press, so a double click runs click_ once
  // and then double_. Enter is passed on after its callback, which runs once each time the pointer
  // comes in and not on every move.
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        const auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() == Qt::LeftButton && click_) click_();
        if (m->button() == Qt::RightButton && right_) right_();
        return true;
      }
      case QEvent::MouseButtonDblClick:
        if (double_) double_();
        return true;
      case QEvent::Enter:
        if (enter_) enter_();
        break;
      default: break;
    }
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<void()> click_, right_, double_, enter_;
};

NumEdit* panelField(QWidget* parent, const char* name, double lo, double hi, int decimals) {
  auto* e = new NumEdit(parent, name);
  e->setDecimals(decimals);
  e->setRange(lo, hi);
  return e;
}

Knob* panelKnob(QWidget* parent, const char* name) {
  auto* k = new Knob(parent, name);
  k->setFixedSize(48, 48);
  return k;
}

// Qt reports the main key as Key_Return and the keypad key as Key_Enter; both confirm a field.
bool saEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Knob colours of a coupled and an uncoupled span and rate limit.
constexpr uint32_t kCoupledFace = 8628625, kCoupledTicks = 4284235;
constexpr uint32_t kUncoupledFace = 11914429, kUncoupledTicks = 8421504;

}  // namespace

// SAPanel receives this object as its host while no control exists yet, so its constructor must
// not call back into the host. SAPanelHost stands before SAPanel among the bases and is therefore
// already constructed. In the body the controls must be built before they are connected, and the
// last three calls bring visibility and colours in line with the current state.
SAPanelUi::SAPanelUi(QWidget* parent, const Links& l)
    : SAPanel(l.settings, l.modes, l.rxDevice.devices(), l.caps, l.clock, l.saStep.router.diffSAData,
              static_cast<SAPanelHost&>(*this)),
      saStep_(l.saStep),
      scope_(l.scope),
      captions_(l.captions) {
  buildControls(parent);
  connectControls();
  showSAControlSet();
  updateSampleSAOffsetControls();
  updateSpanCoupleColours();
}

// Searches the whole top-level window that contains PSA, so PSA must exist before this is used.
// The result is not cached: a control created later is found on the next call, and callers have to
// test for null.
template <class T>
T* SAPanelUi::other(const char* name) const {
  return PSA->window()->findChild<T*>(name);
}

void SAPanelUi::buildControls(QWidget* parent) {
  PSA = new QWidget(parent);
  PSA->setObjectName("PSA");
  PSA->setFocusPolicy(Qt::ClickFocus);
  auto* g = new QGridLayout(PSA);
  g->setContentsMargins(2, 2, 2, 2);

  VrNumEditFSA = panelField(PSA, "VrNumEditFSA", 0, 1000000000, 0);
  VrNumEditSpanSA = panelField(PSA, "VrNumEditSpanSA", 0, 1000000, 0);
  // This wide range only holds until showSARXGainRange() replaces it.
  VrNumEditSARXGain = panelField(PSA, "VrNumEditSARXGain", -1000, 1000, 1);
  CBRXGainModeSA = new QComboBox(PSA);
  CBRXGainModeSA->setObjectName("CBRXGainModeSA");
  mKnobfSA = panelKnob(PSA, "mKnobfSA");
  mKnobSpan = panelKnob(PSA, "mKnobSpan");
  mKnobRXGain = panelKnob(PSA, "mKnobRXGain");
  mKnobRBW = panelKnob(PSA, "mKnobRBW");
  mKnobFSampLimit = panelKnob(PSA, "mKnobFSampLimit");
  mKnobFFTSize = panelKnob(PSA, "mKnobFFTSize");
  mKnobSampleSAOffset = panelKnob(PSA, "mKnobSampleSAOffset");
  LKnobFSA = namedLabel(PSA, "LKnobFSA", "MHz");
  // The compact panel's twin waits hidden until that panel exists.
  LKnobFSA_P = namedLabel(parent, "LKnobFSA_P", "MHz");
  LKnobFSA_P->hide();
  LSASpan = namedLabel(PSA, "LSASpan", "Span MHz");
  LSASFact = namedLabel(PSA, "LSASFact", "MHz");
  LRBWv = namedLabel(PSA, "LRBWv", "RBW:");
  LfSamp = namedLabel(PSA, "LfSamp", "");
  LMSampleL = namedLabel(PSA, "LMSampleL", "MSample L.");
  LFFTSize = namedLabel(PSA, "LFFTSize", "");
  LFFTKSize = namedLabel(PSA, "LFFTKSize", "FFT KSize");
  LSampleSAOffset = namedLabel(PSA, "LSampleSAOffset", "");
  SBSpanCouple = new SpeedButton(PSA, "SBSpanCouple");
  SBSpanCouple->setText("Couple");
  SBSpanCouple->setToolTip("Span-MSample L. Couple Selector");
  SBSpanCouple->setAllowAllUp(true);
  SBFullBand = new SpeedButton(PSA, "SBFullBand");
  SBFullBand->setText("Full Band");
  SBSARectWindowing = new SpeedButton(PSA, "SBSARectWindowing");
  SBSARectWindowing->setText("Rect");

  g->addWidget(namedLabel(PSA, "LSACenter", "Center kHz"), 0, 0);
  g->addWidget(VrNumEditFSA, 0, 1, 1, 2);
  g->addWidget(mKnobfSA, 1, 0);
  g->addWidget(LKnobFSA, 1, 1);
  g->addWidget(SBFullBand, 1, 2);
  g->addWidget(LSASpan, 2, 0);
  g->addWidget(VrNumEditSpanSA, 2, 1);
  g->addWidget(LSASFact, 2, 2);
  g->addWidget(mKnobSpan, 3, 0);
  g->addWidget(SBSpanCouple, 3, 1);
  g->addWidget(namedLabel(PSA, "LSARXGain", "RX Gain dB"), 4, 0);
  g->addWidget(VrNumEditSARXGain, 4, 1);
  g->addWidget(CBRXGainModeSA, 4, 2);
  g->addWidget(mKnobRXGain, 5, 0);
  g->addWidget(LRBWv, 6, 0, 1, 3);
  // The RBW knob and the two extended knobs share this row. showSAControlSet() shows either the
  // first or the other two.
  g->addWidget(mKnobRBW, 7, 0);
  g->addWidget(mKnobFSampLimit, 7, 1);
  g->addWidget(mKnobFFTSize, 7, 2);
  g->addWidget(LMSampleL, 8, 1);
  g->addWidget(LFFTKSize, 8, 2);
  g->addWidget(LfSamp, 9, 1);
  g->addWidget(LFFTSize, 9, 2);
  g->addWidget(SBSARectWindowing, 10, 0);
  g->addWidget(mKnobSampleSAOffset, 10, 1);
  g->addWidget(LSampleSAOffset, 10, 2);
}

// Called once from the constructor; a second call would connect the signals again and make each
// handler run twice.
void SAPanelUi::connectControls() {
  for (NumEdit* e : {VrNumEditFSA, VrNumEditSpanSA, VrNumEditSARXGain})
    connect(e, &NumEdit::entered, this, [this, e] { fieldEntered(e); });
  connect(VrNumEditFSA, &NumEdit::exited, this, &SAPanelUi::VrNumEditFSAExit);
  connect(VrNumEditFSA, &NumEdit::keyDown, this, &SAPanelUi::VrNumEditFSAKeyDown);
  // VrNumEditFSAChange: the value in every unit as the hint.
  connect(VrNumEditFSA, &QLineEdit::textChanged, this, [this] {
    VrNumEditFSA->setToolTip(QString::fromStdString(formatFreqHint(rx_, VrNumEditFSA->value())));
    fitNumEditFont(*VrNumEditFSA, -1, s_.frame().mainWindowFontSizeR);
  });
  connect(VrNumEditSpanSA, &NumEdit::exited, this, &SAPanelUi::VrNumEditSpanSAExit);
  connect(VrNumEditSpanSA, &NumEdit::keyDown, this, &SAPanelUi::VrNumEditSpanSAKeyDown);
  connect(VrNumEditSpanSA, &QLineEdit::textChanged, this,
          [this] { fitNumEditFont(*VrNumEditSpanSA, 1, s_.frame().mainWindowFontSizeR); });
  connect(VrNumEditSARXGain, &NumEdit::exited, this, &SAPanelUi::VrNumEditSARXGainExit);
  connect(VrNumEditSARXGain, &NumEdit::keyDown, this, &SAPanelUi::VrNumEditSARXGainKeyDown);
  // Only the user's choice: filling the list at power-on keeps the stored mode.
  connect(CBRXGainModeSA, &QComboBox::activated, this, [this] { CBRXGainModeSAChange(); });

  connect(mKnobfSA, &Knob::turned, this, &SAPanelUi::mKnobfSAChange);
  connect(mKnobSpan, &Knob::turned, this, &SAPanelUi::mKnobSpanChange);
  connect(mKnobRXGain, &Knob::turned, this, &SAPanelUi::mKnobRXGainChange);
  connect(mKnobRBW, &Knob::turned, this, &SAPanelUi::mKnobRBWChange);
  connect(mKnobFSampLimit, &Knob::turned, this, &SAPanelUi::mKnobFSampLimitChange);
  connect(mKnobFFTSize, &Knob::turned, this, &SAPanelUi::mKnobFFTSizeChange);
  connect(mKnobSampleSAOffset, &Knob::turned, this, &SAPanelUi::mKnobSampleSAOffsetChange);

  // Both captions show the one freqKnobStep, so a click on either changes the step for both.
  for (QLabel* l : {LKnobFSA, LKnobFSA_P})
    new LabelMouse(l, [this] { LKnobFSAClick(); }, [this] { LKnobFSAContextPopup(); });
  new LabelMouse(LSASFact, [this] { LSASpanClick(); });
  // The empty third argument means a right click on the RBW label has no action. A double click
  // also runs the single-click action first, so it switches the control set before LRBWvDblClick()
  // is called.
  new LabelMouse(LRBWv, [this] { LRBWvClick(); }, {}, [this] { LRBWvDblClick(); }, [this] { LRBWvMouseMove(); });
  connect(SBFullBand, &QAbstractButton::clicked, this, [this] { SBFullBandClick(); });
  connect(SBSpanCouple, &QAbstractButton::clicked, this, [this] { SBSpanCoupleClick(); });
  connect(SBSARectWindowing, &QAbstractButton::clicked, this, [this] { SBSARectWindowingClick(); });
}

// ---------------------------------------------------------------- SAPanelHost

double SAPanelUi::field(SAField f) {
  switch (f) {
    case SAField::Centre: return VrNumEditFSA->value();
    case SAField::Span: return VrNumEditSpanSA->value();
    case SAField::Gain: return VrNumEditSARXGain->value();
    case SAField::GainMode: break;
  }
  return CBRXGainModeSA->currentIndex();
}

void SAPanelUi::showField(SAField f, double v) {
  switch (f) {
    case SAField::Centre: VrNumEditFSA->setValue(v); return;
    case SAField::Span: VrNumEditSpanSA->setValue(v); return;
    case SAField::Gain: VrNumEditSARXGain->setValue(v); return;
    case SAField::GainMode: break;
  }
  // The fraction is cut off, and an index past the end selects the first entry: 3 in a list of two
  // becomes 0. A negative index passes the test and clears the selection.
  const int index = static_cast<int>(v);
  // Keeps listeners on the box's index-change signals from taking this update for a new choice.
  const QSignalBlocker quiet(CBRXGainModeSA);
  CBRXGainModeSA->setCurrentIndex(index < CBRXGainModeSA->count() ? index : 0);
}

void SAPanelUi::markGainModified() { VrNumEditSARXGain->setModified(true); }

// Judges the value now in the field, so it must run after the field has been filled. Without a
// device the step is passed as 0 together with a false flag.
void SAPanelUi::checkSARXGainStep() {
  const double step = rx_ ? rx_->RXGainStep : 0.0;
  const bool odd = rxGainStepColour(rx_ != nullptr, VrNumEditSARXGain->value(), step) == GainStepColour::Yellow;
  VrNumEditSARXGain->setFontColour(odd ? numeditcolour::Yellow : numeditcolour::Lime);
  VrNumEditSARXGain->setToolTip(odd ? kGainNotAvailableHint : "");
}

void SAPanelUi::showSpanUnit(const std::string& caption, const std::string& unit, bool unitShown) {
  LSASpan->setText(QString::fromStdString(caption));
  LSASFact->setText(QString::fromStdString(unit));
  LSASFact->setVisible(unitShown);
}

void SAPanelUi::setSpanMinimum(double units) { VrNumEditSpanSA->setMinValue(units); }
// which is a bit mask, so one call can ask for several updates. For the gain-mode bit the zoom
// runs before the Y labels are refreshed.
void SAPanelUi::updateCaptions(int which) {
  if (which & SAScopeTitle) captions_.updateScopeTitle();
  if (which & SAXAxisLabel) captions_.updateXAxisLabel();
  if (which & SAGainModeZoom) {
    captions_.autoZoomYAfterStart(true);
    captions_.updateYAxisLabels();
  }
}

// ---------------------------------------------------------------- fields

void SAPanelUi::fieldEntered(NumEdit* e) { e->setFontColour(numeditcolour::SkyBlue); }

// The modified flag decides whether there is anything to apply. It is cleared before applying, so
// that leaving the field and pressing Enter do not apply the same edit twice.
void SAPanelUi::VrNumEditFSAExit() {
  VrNumEditFSA->setFontColour(numeditcolour::Lime);
  if (!VrNumEditFSA->isModified()) return;
  VrNumEditFSA->setModified(false);
  applyCentreField();
}

void SAPanelUi::VrNumEditFSAKeyDown(int key) {
  if (!saEnterKey(key)) return;
  VrNumEditFSA->setFontColour(numeditcolour::Lime);
  PSA->setFocus();  // leaving the field applies it at once
  // When setFocus() has already run the exit handler, the flag is clear and the method ends here.
  // The lines below apply the edit if the focus change did not do so.
  if (!VrNumEditFSA->isModified()) return;
  VrNumEditFSA->setModified(false);
  applyCentreField();
}

void SAPanelUi::VrNumEditSpanSAExit() {
  VrNumEditSpanSA->setFontColour(numeditcolour::Lime);
  if (!VrNumEditSpanSA->isModified()) return;
  VrNumEditSpanSA->setModified(false);
  applySpanField();
}

void SAPanelUi::VrNumEditSpanSAKeyDown(int key) {
  if (!saEnterKey(key)) return;
  VrNumEditSpanSA->setFontColour(numeditcolour::Lime);
  // Here the edit is applied before the focus moves. The flag is clear by then, so the exit
  // handler that follows finds nothing to do.
  if (VrNumEditSpanSA->isModified()) {
    VrNumEditSpanSA->setModified(false);
    applySpanField();
  }
  PSA->setFocus();
}

// The colour comes from the step check and not from a fixed lime, so an unavailable gain stays
// yellow after the field is left. The check runs even when nothing was edited.
void SAPanelUi::VrNumEditSARXGainExit() {
  checkSARXGainStep();
  if (!VrNumEditSARXGain->isModified()) return;
  VrNumEditSARXGain->setModified(false);
  applyGainField();
}

void SAPanelUi::VrNumEditSARXGainKeyDown(int key) {
  if (!saEnterKey(key)) return;
  checkSARXGainStep();
  // As in the centre field, moving the focus can run the exit handler first; the flag test below
  // then prevents a second application.
  PSA->setFocus();
  if (!VrNumEditSARXGain->isModified()) return;
  VrNumEditSARXGain->setModified(false);
  applyGainField();
}

// ---------------------------------------------------------------- knobs

void SAPanelUi::mKnobfSAChange(int step) { stepFSAByKnob(step); }

// Turns are ignored while there is no device. The centre knob has no such test here and passes
// each step on to stepFSAByKnob().
void SAPanelUi::mKnobSpanChange(int step) {
  if (rx_) stepSpanSAByKnob(step);
}

void SAPanelUi::mKnobRXGainChange(int step) {
  if (rx_) stepRXGainSAByKnob(step);
}

// These four knobs go straight to mode control, without passing through the SAPanel rules as the
// centre, span and gain knobs do.
void SAPanelUi::mKnobRBWChange(int step) { modes_.sa.mKnobRBWStep(step); }
void SAPanelUi::mKnobFSampLimitChange(int step) { modes_.sa.mKnobFSampLimitStep(step); }
void SAPanelUi::mKnobFFTSizeChange(int step) { modes_.sa.mKnobFFTSizeStep(step); }
void SAPanelUi::mKnobSampleSAOffsetChange(int step) { modes_.sa.stepSampleSAOffset(step); }

void SAPanelUi::LKnobFSAClick() {
  freqKnobStep = panelrules::refineFSAKnobStep(freqKnobStep);
  setKnobStepLabel(LKnobFSA, LKnobFSA_P, freqKnobStep);
}

void SAPanelUi::LKnobFSAContextPopup() {
  freqKnobStep = panelrules::coarsenFSAKnobStep(freqKnobStep);
  setKnobStepLabel(LKnobFSA, LKnobFSA_P, freqKnobStep);
}

// Replaces a step the user chose by clicking the caption. Without a device the current step is
// kept.
void SAPanelUi::adaptFreqKnobStepToSpan() {
  if (!rx_) return;
  freqKnobStep = scopegrid::freqKnobStepForSpan(rx_->SpanSA);
  setKnobStepLabel(LKnobFSA, LKnobFSA_P, freqKnobStep);
}

void SAPanelUi::setKnobStepLabel(QLabel* label, QLabel* twin, int64_t step) {
  const auto caption = scopegrid::knobStepCaption(step, rx_ ? rx_->getDeviceCategory() : unittexts::kNoDevice);
  // A step without a caption leaves both labels as they were, and so does a missing main label,
  // even if a twin is given.
  if (!caption || !label) return;
  label->setText(QString::fromStdString(*caption));
  if (twin) twin->setText(label->text());
}

// ---------------------------------------------------------------- full band, RBW, window

void SAPanelUi::SBFullBandClick() {
  // down() is read as the state the user has just asked for: up means leave full band, down means
  // try to enter it.
  if (!SBFullBand->down()) {
    modes_.sa.leaveFullBand();
    return;
  }
  auto down = [this](const char* name) {
    auto* b = other<SpeedButton>(name);
    return b && b->down();
  };
  // Full band is refused while either of these buttons is down. This button is released again so
  // that it does not show a mode that was never entered. A button that cannot be found counts as
  // up.
  if (down("SBZeroSpan") || down("SBNFStart")) {
    SBFullBand->setDownState(false);
    return;
  }
  modes_.sa.enterFullBand();
  // enterFullBand() may end without full band being active, so the button follows the resulting
  // flag and not the click.
  if (!modes_.fullBandActive) SBFullBand->setDownState(false);
}

void SAPanelUi::showValue(SAPanelValue which, double v) {
  switch (which) {
    // Centre and span are cut to whole numbers, so 1234.9 is shown from 1234. The gain keeps its
    // fraction, and its step check comes after the edit because it reads the field.
    case SAPanelValue::Centre: setFSAEdit(static_cast<int64_t>(v)); break;
    case SAPanelValue::Span: setSpanSAEdit(static_cast<int64_t>(v)); break;
    case SAPanelValue::RXGain:
      setRXGainSAEdit(v);
      checkSARXGainStep();
      break;
  }
}

// which is a bit mask and each set bit refreshes its own read-out. SAFreqKnobStep does more than
// redraw: it also changes the knob step to suit the span.
void SAPanelUi::refreshReadouts(int which) {
  if (which & SARBWLabel) updateRBWLabel();
  if (which & SAFSampLimit) updateFSampLimitReadout();
  if (which & SAFFTSize) updateFFTSizeReadout();
  if (which & SASampleOffset) updateSampleSAOffsetControls();
  if (which & SAFreqKnobStep) adaptFreqKnobStepToSpan();
}

void SAPanelUi::enableControls(SAPanelControls group, bool on) {
  if (group == SAPanelControls::Freq) enableSAFreqControls(on);
  else enableSARXGainControls(on);
}

void SAPanelUi::enableSAFreqControls(bool on) {
  // The two knobs of the compact panel are looked up on each call and are skipped while that panel
  // does not exist.
  for (QWidget* c : std::initializer_list<QWidget*>{VrNumEditFSA, VrNumEditSpanSA, mKnobfSA, mKnobSpan,
                                                    mKnobSampleSAOffset, LKnobFSA, LKnobFSA_P,
                                                    other<Knob>("mKnobfSA_P"), other<Knob>("mKnobSpan_P")})
    if (c) c->setEnabled(on);
}

void SAPanelUi::enableSARXGainControls(bool on) {
  VrNumEditSARXGain->setEnabled(on);
  mKnobRXGain->setEnabled(on);
}

void SAPanelUi::showSARXGainRange(double min, double max) {
  // The new limits must be in the field before the gain is applied, so that applyRXGainSA() does
  // not run against the old range.
  VrNumEditSARXGain->setRange(min, max);
  applyRXGainSA();
}

int SAPanelUi::rxGainModeSelection() {
  // A disabled selector reports -1 whatever entry it shows, the same value as an empty selection.
  return CBRXGainModeSA->isEnabled() ? CBRXGainModeSA->currentIndex() : -1;
}

void SAPanelUi::LRBWvClick() {
  // A sweep analyser is held at the simple set, so a click also brings it back from the extended
  // one. For other devices, and with no device, clicks alternate 0, 1, 0.
  if (rx_ && rx_->getDeviceCategory() == kCategorySweepAnalyser)
    saControlSet = 0;
  else
    saControlSet = saControlSet == 0 ? 1 : 0;
  showSAControlSet();
}

void SAPanelUi::LRBWvDblClick() { modes_.sa.LRBWvDblClick(); }

// Gathers the current state each time the pointer enters the label, so the hint needs no refresh
// when settings change in between. Without a device, category keeps the default of RBWHintInputs
// and saRunning is false.
void SAPanelUi::LRBWvMouseMove() {
  RBWHintInputs in;
  in.saControlSet = saControlSet;
  in.saRunning = modes_.isSARunning() && rx_;
  if (rx_) in.category = rx_->getDeviceCategory();
  in.zeroSpan = modes_.zeroSpanActive != 0;
  in.zeroSpanMode = s_.sa().ZeroSpanMode;
  in.SampleSA = modes_.layout().SampleSA;
  // One input serves both cases: it holds the bandwidth in zero span and the RBW otherwise, so
  // zeroSpan must be set before this line.
  in.rbwOrBandwidth = in.zeroSpan ? modes_.getBandwidthSA() : modes_.getRBWSA();
  in.nspan = modes_.layout().nspan;
  in.zsPoints = modes_.zsPoints;
  in.FFTSizeSA = s_.sa().FFTSizeSA;
  LRBWv->setToolTip(QString::fromStdString(rbwHint(in)));
}

// Only visibility changes here. Callers set saControlSet first and then call this; any value other
// than 1 gives the simple set.
void SAPanelUi::showSAControlSet() {
  const bool extended = saControlSet == 1;
  for (QWidget* c : std::initializer_list<QWidget*>{LfSamp, LFFTSize, mKnobFSampLimit, mKnobFFTSize, LMSampleL,
                                                    LFFTKSize})
    c->setVisible(extended);
  mKnobRBW->setVisible(!extended);
}

// Without a device the label and the knob's hint keep their last text. In zero span the value
// shown is the bandwidth instead of the RBW.
void SAPanelUi::updateRBWLabel() {
  if (!rx_) return;
  const bool zs = modes_.zeroSpanActive != 0;
  const Readout r = rbwLabel(rx_->getDeviceCategory(), zs, modes_.layout().SampleSA,
                             zs ? modes_.getBandwidthSA() : modes_.getRBWSA());
  LRBWv->setText(QString::fromStdString(r.caption));
  mKnobRBW->setToolTip(QString::fromStdString(r.hint));
}

void SAPanelUi::updateFSampLimitReadout() {
  // The zero-span limit is read from the device, so zero span only counts here when there is one.
  // Otherwise the read-out is made with zs false.
  const bool zs = modes_.zeroSpanActive != 0 && rx_;
  const FSampLimitReadout r = fSampLimitReadout(zs, rx_ ? rx_->fCampZeroSpan : 0, modes_.layout().fCampLimitSA);
  LMSampleL->setText(QString::fromStdString(r.unit));
  mKnobFSampLimit->setToolTip(QString::fromStdString(r.hint));
  LfSamp->setText(QString::fromStdString(r.value));
}

void SAPanelUi::updateFFTSizeReadout() {
  // The layout stores the FFT size as a power of two: an order of 12 gives 4096. Zero stands for a
  // stopped analyser.
  const int running = modes_.isSARunning() ? (1 << modes_.layout().saFFTOrder) : 0;
  const FFTSizeReadout r = fftSizeReadout(modes_.zeroSpanActive != 0, s_.sa().ZeroSpanMode, s_.sa().ZeroSpanNBin,
                                          s_.sa().FFTSizeSA, running);
  LFFTKSize->setText(QString::fromStdString(r.caption));
  mKnobFFTSize->setToolTip(QString::fromStdString(r.hint));
  LFFTSize->setText(QString::fromStdString(r.value));
}

// The offset text is refreshed even while hidden, so it is current when the Rect button brings it
// back. The button's state alone decides whether the label and knob show.
void SAPanelUi::updateSampleSAOffsetControls() {
  LSampleSAOffset->setText(QString::fromStdString("+" + formatFreqAuto(modes_.fSampleOffsetSA)));
  const bool on = SBSARectWindowing->down();
  LSampleSAOffset->setVisible(on);
  mKnobSampleSAOffset->setVisible(on);
  mKnobSampleSAOffset->setEnabled(on);
}

void SAPanelUi::SBSARectWindowingClick() {
  // A spectrometer has no transform window: the button shows its channels
  // as points instead of a line.
  if (rx_ && rx_->getDeviceCategory() == kCategorySpectrometer) {
    // A spectrometer's click ends in this branch, so neither the step's window setting nor the
    // layout changes. The scope may have no channel yet, hence the count test before channel 0 is
    // used.
    if (scope_.channelCount() > 0)
      scope_.channel(0).mode = SBSARectWindowing->down() ? ScopeChannel::Mode::Points : ScopeChannel::Mode::Line;
    scope_.requestRepaint();
    return;
  }
  // The window choice has to be set before respanSA() lays the analyser out again. The offset
  // controls are refreshed only when that call returns 0.
  saStep_.setWindowRectangular(SBSARectWindowing->down());
  if (modes_.respanSA(134, 111, 134, true) == 0) updateSampleSAOffsetControls();
}

void SAPanelUi::SBSpanCoupleClick() {
  // Another kind of device: only the button's own look changes.
  if (applySpanCouple(SBSpanCouple->down())) updateSpanCoupleColours();
}

void SAPanelUi::updateSpanCoupleColours() {
  // The button is set from the stored setting and not from its last click, so it shows the
  // coupling that is really in force.
  SBSpanCouple->setDownState(s_.sa().SpanCoupled);
  const QColor face = winColour(s_.sa().SpanCoupled ? kCoupledFace : kUncoupledFace);
  const QColor ticks = winColour(s_.sa().SpanCoupled ? kCoupledTicks : kUncoupledTicks);
  for (Knob* k : {mKnobRBW, mKnobFSampLimit, mKnobSpan, other<Knob>("mKnobSpan_P")}) {
    if (!k) continue;
    // Works on a copy of each knob's palette and changes two roles, leaving its other colours
    // alone. The null test is needed for the compact panel's knob, which is absent when the
    // constructor first calls this.
    QPalette p = k->palette();
    p.setColor(QPalette::Button, face);
    p.setColor(QPalette::WindowText, ticks);
    k->setPalette(p);
  }
}
