/*
 * Builds the TSA panel and stands between its widgets and the TSAPanel logic. User input arrives
 * as Qt signals and is passed on as apply and change calls; results come back through the show,
 * set and enable methods, which write to the widgets. A number field is sky blue while it is
 * edited, lime once taken over and yellow when its value is marked as not available. Its modified
 * flag decides whether leaving it applies anything. The generator panel, receiver and calibration
 * pointers may be null and are tested before use.
 */
#include "gui/display/tsapanel_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <tuple>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "devices/deviceadapt.h"
#include "devices/sdrdevice.h"
#include "gui/display/genpanel_ui.h"
#include "gui/display/labelclick_ui.h"
#include "engine/modecontrol.h"
#include "netan/netcalibration.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/speedbutton.h"

namespace {

// The range given here is only the starting one: setFieldLimits and setTXAttLimits replace it
// later.
NumEdit* numField(QWidget* parent, const char* name, double lo, double hi, int decimals) {
  auto* e = new NumEdit(parent, name);
  e->setDecimals(decimals);
  e->setRange(lo, hi);
  return e;
}

// plusOneAtOne is set for the points, gain and TX level knobs, the same three that are connected
// through turned and report a step instead of a position.
Knob* tsaKnob(QWidget* parent, const char* name, bool plusOneAtOne = false) {
  auto* k = new Knob(parent, name);
  k->setFixedSize(44, 44);
  k->setPlusOneAtOne(plusOneAtOne);
  return k;
}

SpeedButton* tsaButton(QWidget* parent, const char* name, const char* text, bool allowAllUp = true) {
  auto* b = new SpeedButton(parent, name);
  b->setText(text);
  b->setAllowAllUp(allowAllUp);
  return b;
}

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter; both must end an
// edit.
bool tsaEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Everything but yellow and red falls back to lime, the normal colour of a taken field.
QColor levelColour(LevelColour c) {
  switch (c) {
    case LevelColour::Yellow: return numeditcolour::Yellow;
    case LevelColour::Red: return numeditcolour::Red;
    default: return numeditcolour::Lime;
  }
}

}  // namespace

// The base receives this object as its host before any widget exists, so nothing may call back
// through it until buildControls has run. The first values come last because they are written into
// the finished fields, and after the connections so that the font fitting sees their texts.
TSAPanelUi::TSAPanelUi(QWidget* parent, const Links& l)
    : TSAPanel(l.settings, l.modes, l.rxDevice.devices(), static_cast<TSAPanelHost&>(*this)), captions_(l.captions) {
  buildControls(parent);
  connectControls();
  setTSAFreqUnitLabels();
  setResTSAEdit(s_.tsa().fNStep);
  setRXGainTSAEdit(s_.tsa().rxGain);
  setRXGainTSACh2Edit(s_.tsa().rxGainCh2nd);
  showOffsetValue(s_.tsa().fOffset);
}

void TSAPanelUi::buildControls(QWidget* parent) {
  PTSA = new QWidget(parent);
  PTSA->setObjectName("PTSA");
  // A click on an empty part of the panel takes the focus and so ends the editing of a field; the
  // Tab key does not stop at the panel itself.
  PTSA->setFocusPolicy(Qt::ClickFocus);
  auto* g = new QGridLayout(PTSA);
  g->setContentsMargins(2, 2, 2, 2);

  LTSATitle = namedLabel(PTSA, "LTSATitle", "TSA");
  LTSATitle->setAlignment(Qt::AlignCenter);
  // Three decimals resolve 1 kHz while the unit is MHz, and 1 Hz while it is kHz.
  VrNumEditSFTSA = numField(PTSA, "VrNumEditSFTSA", 0, 1e9, 3);
  VrNumEditTFTSA = numField(PTSA, "VrNumEditTFTSA", 0, 1e9, 3);
  VrNumEditTSARes = numField(PTSA, "VrNumEditTSARes", 50, 4096, 0);
  VrNumEditTSARXGain = numField(PTSA, "VrNumEditTSARXGain", -1000, 1000, 1);
  VrNumEditTSATXAtt = numField(PTSA, "VrNumEditTSATXAtt", -1000, 1000, 1);
  NumEditOffset = numField(PTSA, "NumEditOffset", -1e9, 1e9, 0);
  mKnobSFTSA = tsaKnob(PTSA, "mKnobSFTSA");
  mKnobTFTSA = tsaKnob(PTSA, "mKnobTFTSA");
  mKnobResTSA = tsaKnob(PTSA, "mKnobResTSA", true);
  mKnobRXTSAGain = tsaKnob(PTSA, "mKnobRXTSAGain", true);
  mKnobTXTSAAtt = tsaKnob(PTSA, "mKnobTXTSAAtt", true);
  mKnobOffset = tsaKnob(PTSA, "mKnobOffset");
  CBMultOffset = new QComboBox(PTSA);
  CBMultOffset->setObjectName("CBMultOffset");
  // With this single item showField accepts only index 0 for the multiplier; larger ones are
  // ignored until the list grows.
  CBMultOffset->addItem("x1");
  LSTSAFFact = namedLabel(PTSA, "LSTSAFFact", "MHz");
  LTTSAFFact = namedLabel(PTSA, "LTTSAFFact", "MHz");
  LfOffset = namedLabel(PTSA, "LfOffset", "RX offset kHz");
  LfOffset->setCursor(Qt::PointingHandCursor);
  LhFactor = namedLabel(PTSA, "LhFactor", "");
  LhFactor->setCursor(Qt::PointingHandCursor);
  LhFactor->hide();
  SBTXTSAOff = tsaButton(PTSA, "SBTXTSAOff", "TX OFF");
  SBPause = tsaButton(PTSA, "SBPause", "Pause");
  SBStep = tsaButton(PTSA, "SBStep", "Step");
  // Step is a command and never stays down. It is enabled only while Pause is down, see
  // SBPauseClick.
  SBStep->setCheckable(false);
  SBStep->setEnabled(false);
  CBTSARBW = new QComboBox(PTSA);
  CBTSARBW->setObjectName("CBTSARBW");
  CBTSARBW->setToolTip("RBW Hz");
  CBTSAHRBW = new QComboBox(PTSA);
  CBTSAHRBW->setObjectName("CBTSAHRBW");
  CBTSAHRBW->setToolTip("RBW Hz of the harmonic scan methods");
  CBTSAWindowType = new QComboBox(PTSA);
  CBTSAWindowType->setObjectName("CBTSAWindowType");
  for (const std::string& n : windowTypeNames()) CBTSAWindowType->addItem(QString::fromStdString(n));
  BTSARBWDefault = new QPushButton("Default", PTSA);
  BTSARBWDefault->setObjectName("BTSARBWDefault");
  BTSARBWDefault->setToolTip("The device's RBW and window");
  SBManualTrigger = tsaButton(PTSA, "SBManualTrigger", "Man. Trig.");
  SBTrigger = tsaButton(PTSA, "SBTrigger", "Trigger");
  // Stays disabled until enableControls is called for the Trigger group.
  SBTrigger->setEnabled(false);
  LSweepFreq = namedLabel(PTSA, "LSweepFreq", "Sweep MHz");
  STSweepFreq = namedLabel(PTSA, "STSweepFreq", "");
  STSweepFreq->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ProgressBarSweeper = new QProgressBar(PTSA);
  ProgressBarSweeper->setObjectName("ProgressBarSweeper");
  ProgressBarSweeper->setTextVisible(false);
  ProgressBarSweeper->setFixedHeight(8);
  // A range of 0 to 0 would turn a QProgressBar into a busy indicator, so the idle bar gets 0 to
  // 1.
  ProgressBarSweeper->setRange(0, 1);
  ProgressBarSweeper->setValue(0);

  // The second channel's gain on its own group (shown in the 2-channel TSA).
  TabSheetCh2nd = new QWidget(PTSA);
  TabSheetCh2nd->setObjectName("TabSheetCh2nd");
  auto* c2 = new QGridLayout(TabSheetCh2nd);
  c2->setContentsMargins(0, 0, 0, 0);
  VrNumEditTSACh2ndRXGain = numField(TabSheetCh2nd, "VrNumEditTSACh2ndRXGain", -1000, 1000, 1);
  c2->addWidget(namedLabel(TabSheetCh2nd, "LTSACh2ndRXGain", "TSA 2nd CH RX Gain dB"), 0, 0);
  c2->addWidget(VrNumEditTSACh2ndRXGain, 0, 1);
  TabSheetCh2nd->hide();

  // r is the running grid row and is raised by the last widget placed in a row: title 0, start 1,
  // stop 2, knobs 3. When a widget is added at the end of a row, the increment must move to it.
  int r = 0;
  g->addWidget(LTSATitle, r++, 0, 1, 3);
  // The edges take the unit's column too: a stop of "6000.000" must show
  // whole, not with its first digit cut.
  for (auto [label, edit, unit] : {std::tuple{namedLabel(PTSA, "LTSAStart", "Start"), VrNumEditSFTSA, LSTSAFFact},
                                   std::tuple{namedLabel(PTSA, "LTSAStop", "Stop"), VrNumEditTFTSA, LTTSAFFact}}) {
    auto* edge = new QHBoxLayout;
    edge->setContentsMargins(0, 0, 0, 0);
    edge->addWidget(edit, 1);
    edge->addWidget(unit, 0);
    g->addWidget(label, r, 0);
    g->addLayout(edge, r++, 1, 1, 2);
  }
  g->addWidget(mKnobSFTSA, r, 0);
  g->addWidget(mKnobTFTSA, r, 1);
  g->addWidget(mKnobResTSA, r++, 2);
  g->addWidget(namedLabel(PTSA, "LTSARes", "Points"), r, 0);
  g->addWidget(VrNumEditTSARes, r++, 1);
  g->addWidget(namedLabel(PTSA, "LTSARXGain", "RX Gain dB"), r, 0);
  g->addWidget(VrNumEditTSARXGain, r, 1);
  g->addWidget(mKnobRXTSAGain, r++, 2);
  QLabel* txLevel = namedLabel(PTSA, "LTSATXAtt", "TX Level dBm");
  // The knob column leaves the captions less than their width: the longer
  // ones wrap to a second line instead of losing their unit.
  for (QLabel* l : {txLevel, LfOffset}) l->setWordWrap(true);
  g->addWidget(txLevel, r, 0);
  g->addWidget(VrNumEditTSATXAtt, r, 1);
  g->addWidget(mKnobTXTSAAtt, r++, 2);
  g->addWidget(LfOffset, r, 0);
  g->addWidget(NumEditOffset, r, 1);
  // Shares its grid cell with NumEditOffset, so only one of the two may be visible at a time; the
  // list starts hidden.
  g->addWidget(CBMultOffset, r, 1);
  g->addWidget(mKnobOffset, r++, 2);
  g->addWidget(LhFactor, r++, 0, 1, 3);
  g->addWidget(TabSheetCh2nd, r++, 0, 1, 3);
  g->addWidget(SBTXTSAOff, r, 0);
  g->addWidget(SBPause, r, 1);
  g->addWidget(SBStep, r++, 2);
  g->addWidget(namedLabel(PTSA, "LTSARBW", "RBW Hz"), r, 0);
  g->addWidget(CBTSARBW, r, 1);
  g->addWidget(CBTSAHRBW, r++, 2);
  g->addWidget(namedLabel(PTSA, "LTSAWindowType", "Window"), r, 0);
  g->addWidget(CBTSAWindowType, r, 1);
  g->addWidget(BTSARBWDefault, r++, 2);
  g->addWidget(SBManualTrigger, r, 0);
  g->addWidget(SBTrigger, r++, 1);
  g->addWidget(LSweepFreq, r, 0);
  g->addWidget(STSweepFreq, r++, 1, 1, 2);
  g->addWidget(ProgressBarSweeper, r++, 0, 1, 3);
  CBMultOffset->hide();
  showSweepReadout(false);
}

void TSAPanelUi::connectControls() {
  // All the number fields share three handlers: entering colours the field, a key may end the
  // edit, and leaving takes the text over. The loop variable is captured by value, so each
  // connection keeps its own field.
  for (NumEdit* e : {VrNumEditSFTSA, VrNumEditTFTSA, VrNumEditTSARes, VrNumEditTSARXGain, VrNumEditTSACh2ndRXGain,
                     VrNumEditTSATXAtt, NumEditOffset}) {
    connect(e, &NumEdit::entered, this, [e] { e->setFontColour(numeditcolour::SkyBlue); });
    connect(e, &NumEdit::keyDown, this, [this, e](int key) { fieldKeyDown(e, key); });
    connect(e, &NumEdit::exited, this, [this, e] { takeOverField(e); });
  }
  // textChanged also fires when the program sets a text, so shown values are fitted like typed
  // ones.
  for (NumEdit* e : {VrNumEditTSATXAtt, NumEditOffset})
    connect(e, &QLineEdit::textChanged, this, [this, e] { fitNumEditFont(*e, 0, s_.frame().mainWindowFontSizeR); });
  for (NumEdit* e : {VrNumEditSFTSA, VrNumEditTFTSA})
    connect(e, &QLineEdit::textChanged, this, [this, e] { fitNumEditFont(*e, 1, s_.frame().mainWindowFontSizeR); });
  // Both edges use one unit, so a click on either label runs the same handler, and showText
  // rewrites the two together.
  for (QLabel* l : {LSTSAFFact, LTTSAFFact}) {
    l->setCursor(Qt::PointingHandCursor);
    new LabelClick(l, [this] { LSTSAFFactClick(); });
  }
  // activated fires only for a choice by the user. Filling a list from showRBWCombo or
  // showWindowType therefore does not come back as a new choice.
  connect(CBTSARBW, &QComboBox::activated, this, [this](int i) { CBTSARBWChange(i); });
  connect(CBTSAHRBW, &QComboBox::activated, this, [this](int i) { CBTSAHRBWChange(i); });
  connect(CBTSAWindowType, &QComboBox::activated, this, [this](int i) { CBTSAWindowTypeChange(i); });
  connect(BTSARBWDefault, &QPushButton::clicked, this, [this] { BTSARBWDefaultClick(); });
  connect(SBTrigger, &QAbstractButton::clicked, this, [this] { SBTriggerClick(); });
  connect(SBManualTrigger, &QAbstractButton::clicked, this, [this] { SBManualTriggerClick(); });
  connect(SBTXTSAOff, &QAbstractButton::clicked, this, [this] { SBTXTSAOffClick(); });

  // These three knobs hand over their position together with the maximum. The maximum is read when
  // the signal arrives, so a changed knob range is respected.
  connect(mKnobSFTSA, &Knob::positionChanged, this, [this](int p) { mKnobSFTSAChange(p, mKnobSFTSA->maximum()); });
  connect(mKnobTFTSA, &Knob::positionChanged, this, [this](int p) { mKnobTFTSAChange(p, mKnobTFTSA->maximum()); });
  connect(mKnobOffset, &Knob::positionChanged, this, [this](int p) { mKnobOffsetChange(p, mKnobOffset->maximum()); });
  // These knobs report how far they were turned, and the handler gets that difference instead of a
  // position.
  connect(mKnobResTSA, &Knob::turned, this, [this](int d) { mKnobResTSAChange(d); });
  connect(mKnobRXTSAGain, &Knob::turned, this, [this](int d) { mKnobRXTSAGainChange(d); });
  connect(mKnobTXTSAAtt, &Knob::turned, this, [this](int d) { mKnobTXTSAAttChange(d); });
  connect(CBMultOffset, &QComboBox::activated, this, [this] { CBMultOffsetChange(); });
  new LabelClick(LfOffset, [this] { LfOffsetClick(); });
  new LabelClick(LhFactor, [this] { LhFactorClick(); });
  connect(SBPause, &QAbstractButton::clicked, this, [this] { SBPauseClick(); });
}

// ---------------------------------------------------------------- fields

bool TSAPanelUi::takeOver(NumEdit* e) {
  // The colour goes back to lime even without an edit, because entering the field made it sky
  // blue. Callers that show a warning colour must set it again afterwards.
  e->setFontColour(numeditcolour::Lime);
  // QLineEdit raises this flag for user edits and clears it when the program sets the text, so a
  // value that was merely shown is not applied. Clearing it here keeps a second exit from applying
  // the same text twice.
  if (!e->isModified()) return false;
  e->setModified(false);
  return true;
}

// Reached both when a field loses the focus and from the Enter key; the exit methods test for an
// edit themselves, so a repeated call is harmless.
void TSAPanelUi::takeOverField(NumEdit* e) {
  if (e == VrNumEditSFTSA) VrNumEditSFTSAExit();
  else if (e == VrNumEditTFTSA) VrNumEditTFTSAExit();
  else if (e == VrNumEditTSARes) VrNumEditTSAResExit();
  else if (e == VrNumEditTSARXGain) VrNumEditTSARXGainExit();
  else if (e == VrNumEditTSACh2ndRXGain) VrNumEditTSACh2ndRXGainExit();
  else if (e == VrNumEditTSATXAtt) VrNumEditTSATXAttExit();
  else if (e == NumEditOffset) NumEditOffsetExit();
}

void TSAPanelUi::fieldKeyDown(NumEdit* e, int key) {
  if (!tsaEnterKey(key)) return;
  PTSA->setFocus();  // leaving the field takes it over
  // Normally the focus has moved by now and the exit signal has done the work; this call serves
  // the case where the field kept the focus.
  if (e->hasFocus()) takeOverField(e);
}

// A typed edge is shown again as taken, so that a start below 1 MHz brings
// the kHz unit.
void TSAPanelUi::VrNumEditSFTSAExit() {
  if (!takeOver(VrNumEditSFTSA)) return;
  setStartFreqTSA();
  // Harmonic mode keeps the user's edges in settings of their own, so the value shown must come
  // from the matching pair.
  setStartTSAEdit(harmonic() ? s_.tsa().UserHfStart : s_.tsa().TSAfStart);
}

void TSAPanelUi::VrNumEditTFTSAExit() {
  if (!takeOver(VrNumEditTFTSA)) return;
  setStopFreqTSA();
  // The stop edge follows the same rule, with UserHfEnd in harmonic mode and fEnd otherwise.
  setStopTSAEdit(harmonic() ? s_.tsa().UserHfEnd : s_.tsa().fEnd);
}

void TSAPanelUi::VrNumEditTSAResExit() {
  if (takeOver(VrNumEditTSARes)) applyResTSA();
}

// The step check runs even without an edit: takeOver has just painted the field lime, which would
// wipe out a yellow mark that still holds. It comes after applying, so it judges the final value.
void TSAPanelUi::VrNumEditTSARXGainExit() {
  if (takeOver(VrNumEditTSARXGain)) applyRXGainTSA();
  checkGainStep(TSAField::RXGain);
}

// Same order as for the first channel's gain, with the second channel's own field.
void TSAPanelUi::VrNumEditTSACh2ndRXGainExit() {
  if (takeOver(VrNumEditTSACh2ndRXGain)) applyRXGainTSACh2();
  checkGainStep(TSAField::RXGainCh2);
}

// The indicator is refreshed on every exit, edited or not, because takeOver has reset the field's
// colour. A new level is applied first so that the indicator reflects it.
void TSAPanelUi::VrNumEditTSATXAttExit() {
  const bool edited = takeOver(VrNumEditTSATXAtt);
  if (edited) applyTXAttTSA();
  modes_.tx.updateTSATXLevelingIndicator();
}

void TSAPanelUi::NumEditOffsetExit() {
  if (takeOver(NumEditOffset)) applyOffsetField();
}

void TSAPanelUi::SBPauseClick() { SBStep->setEnabled(SBPause->down()); }

void TSAPanelUi::SBTSACalibAvgClick() {
  // Without a calibration object the click is ignored.
  if (cal_) cal_->SBTSACalibAvgClick();
}

// ---------------------------------------------------------------- TSAPanelHost

NumEdit* TSAPanelUi::fieldEdit(TSAField f) const {
  // The multiplier is a list, not a number field, so it yields null. field() and showField() deal
  // with it before they use the result; other callers test the pointer.
  switch (f) {
    case TSAField::Start: return VrNumEditSFTSA;
    case TSAField::Stop: return VrNumEditTFTSA;
    case TSAField::Points: return VrNumEditTSARes;
    case TSAField::RXGain: return VrNumEditTSARXGain;
    case TSAField::RXGainCh2: return VrNumEditTSACh2ndRXGain;
    case TSAField::TXLevel: return VrNumEditTSATXAtt;
    case TSAField::Offset: return NumEditOffset;
    case TSAField::MultOffset: break;
  }
  return nullptr;
}

double TSAPanelUi::field(TSAField f) {
  // The multiplier travels as its list index, not as the factor shown; an empty list gives -1.
  if (f == TSAField::MultOffset) return CBMultOffset->currentIndex();
  return fieldEdit(f)->value();
}

void TSAPanelUi::showField(TSAField f, double v) {
  if (f != TSAField::MultOffset) {
    fieldEdit(f)->setValue(v);
    return;
  }
  // The cast cuts toward zero, so 1.9 selects index 1. An index outside the list leaves the
  // present choice alone.
  const int index = static_cast<int>(v);
  if (index < 0 || index >= CBMultOffset->count()) return;
  const QSignalBlocker quiet(CBMultOffset);
  CBMultOffset->setCurrentIndex(index);
}

void TSAPanelUi::showFreqAvailability(bool start, bool available) {
  NumEdit* e = start ? VrNumEditSFTSA : VrNumEditTFTSA;
  e->setFontColour(available ? numeditcolour::Lime : numeditcolour::Yellow);
  // The empty text matters: without it the hint would stay on a field that has become available
  // again.
  e->setToolTip(available ? QString() : QStringLiteral("Yellow = Not available RX Frequency"));
}

void TSAPanelUi::setFieldLimits(TSAField f, double lo, double hi) {
  // Start and stop always share their limits, and so do the two gains: naming one field of a pair
  // sets both. Other number fields are set alone, and the multiplier has no range to set.
  if (f == TSAField::Start || f == TSAField::Stop)
    for (NumEdit* e : {VrNumEditSFTSA, VrNumEditTFTSA}) e->setRange(lo, hi);
  else if (f == TSAField::RXGain || f == TSAField::RXGainCh2)
    for (NumEdit* e : {VrNumEditTSARXGain, VrNumEditTSACh2ndRXGain}) e->setRange(lo, hi);
  else if (NumEdit* e = fieldEdit(f))
    e->setRange(lo, hi);
}

void TSAPanelUi::showText(TSAText which, const std::string& text) {
  // Anything other than the sweep frequency is taken as the unit and goes to both edge labels.
  if (which == TSAText::SweepFreq) {
    STSweepFreq->setText(QString::fromStdString(text));
    return;
  }
  for (QLabel* l : {LSTSAFFact, LTTSAFFact}) l->setText(QString::fromStdString(text));
}

void TSAPanelUi::markGainStep(NumEdit* e) {
  // Without a receiver the step is 0, and the first argument below tells the check that there is
  // none. The value tested is the one in the field, so call this after the field has been
  // rewritten.
  const double step = rx_ ? rx_->RXGainStep : 0.0;
  const bool odd = rxGainStepColour(rx_ != nullptr, e->value(), step) == GainStepColour::Yellow;
  e->setFontColour(odd ? numeditcolour::Yellow : numeditcolour::Lime);
  e->setToolTip(odd ? kGainNotAvailableHint : "");
}

void TSAPanelUi::checkGainStep(TSAField f) {
  if (NumEdit* e = fieldEdit(f)) markGainStep(e);
}

void TSAPanelUi::updateCaptions(int which) {
  // which is a set of bits, so one call can refresh several captions. A callback that has not been
  // set is skipped.
  if ((which & TSAModeTitles) && captions_.updateTSAModeTitles) captions_.updateTSAModeTitles();
  if ((which & TSAModePanels) && captions_.updateTSAModePanels) captions_.updateTSAModePanels();
  if ((which & TSAHarmonicFactor) && captions_.updateHarmonicFactorLabel) captions_.updateHarmonicFactorLabel();
}

// ---------------------------------------------------------------- TXPanelView

void TSAPanelUi::setTXAttLimits(double min, double max) {
  // The generator's level gets the same limits as the TSA field, so that both accept the same
  // levels.
  VrNumEditTSATXAtt->setRange(min, max);
  if (gen_) gen_->setLevelLimits(min, max);
}

void TSAPanelUi::showTXAtt(double genAtt, double tsaAtt) {
  // The two levels are separate values; without a generator panel only the TSA one is shown.
  if (gen_) gen_->setTXAttGENEdit(genAtt);
  setTXAttTSAEdit(tsaAtt);
}

void TSAPanelUi::showLeveling(bool gen, const LevelingIndicator& ind) {
  if (gen) {
    // An indicator meant for the generator is dropped when there is no generator panel; it must
    // not colour the TSA field.
    if (gen_) gen_->showLeveling(levelColour(ind.colour), ind.hint);
    return;
  }
  VrNumEditTSATXAtt->setFontColour(levelColour(ind.colour));
  VrNumEditTSATXAtt->setToolTip(QString::fromStdString(ind.hint));
}


void TSAPanelUi::setGENTXOnDown(bool down) {
  if (gen_) gen_->setTXOnDown(down);
}

void TSAPanelUi::showSweepProgress(int index, int max) {
  // The upper end is at least 1, which avoids the busy display of an empty range. The index is
  // held inside it: index 250 of 200 shows 200, and index 5 with a maximum of 0 shows 1 of 1.
  ProgressBarSweeper->setRange(0, std::max(1, max));
  ProgressBarSweeper->setValue(std::clamp(index, 0, std::max(1, max)));
}

void TSAPanelUi::showSweepReadout(bool shown) {
  LSweepFreq->setVisible(shown);
  STSweepFreq->setVisible(shown);
}


// A user's choice shows yellow; the device's default in the window colour.
void TSAPanelUi::showRBWCombo(bool harmonic, const tsarbw::Combo& c, bool user) {
  QComboBox* box = harmonic ? CBTSAHRBW : CBTSARBW;
  // Clearing and refilling changes the current index several times; blocking the signals keeps
  // these passing states from any listener.
  const QSignalBlocker quiet(box);
  box->clear();
  for (const std::string& item : c.items) box->addItem(QString::fromStdString(item));
  // Must follow the filling, since an index can only be selected once its item exists.
  box->setCurrentIndex(c.index);
  // An empty style sheet removes the yellow and brings back the ordinary look.
  box->setStyleSheet(user ? "QComboBox { background: yellow; color: black; }" : QString());
}

void TSAPanelUi::showWindowType(int index, bool user) {
  const QSignalBlocker quiet(CBTSAWindowType);
  // The index counts in the order of windowTypeNames(), from which buildControls filled the list.
  CBTSAWindowType->setCurrentIndex(index);
  CBTSAWindowType->setStyleSheet(user ? "QComboBox { background: yellow; color: black; }" : QString());
}

void TSAPanelUi::enableControls(TSAControls group, bool on) {
  if (group == TSAControls::Trigger) {
    SBTrigger->setEnabled(on);
    return;
  }
  // Every group other than Trigger lands here. Field and knob are switched together, so a disabled
  // level cannot still be turned by its knob.
  VrNumEditTSATXAtt->setEnabled(on);
  mKnobTXTSAAtt->setEnabled(on);
}
