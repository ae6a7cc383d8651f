/*
 * Builds the modulation panel and keeps it in step with the generator's modulation control,
 * gen_.mod. User actions go one way: a click, knob turn, slider move or finished edit calls a
 * setter or step method there. Changes come back through the subscription to its changed event,
 * and redraw refreshes the widgets concerned from the settings and gen_.mod. Widgets must exist
 * before they are connected, so the constructor builds, connects, subscribes and then fills in the
 * current values. Sliders hold the level upside down, and both directions of the conversion must
 * agree.
 */
#include "gui/gen/modulation_ui.h"

#include <QAction>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "base/numformat.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "gen/generator.h"
#include "gen/txsynth.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/speedbutton.h"
#include "gui/forms/tfextmod.h"

using namespace txsynth;

namespace {

// Shared by the type buttons; updateModulationControls presses one button and relies on the group
// to release the others.
constexpr int kTypeGroup = 21;
constexpr int kToneMax = 100;

SpeedButton* newTypeButton(QWidget* p, const char* name, const char* text, const char* hint) {
  auto* b = new SpeedButton(p, name);
  b->setText(text);
  b->setToolTip(hint);
  b->setGroupIndex(kTypeGroup);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// The range wraps, so the knob has no end stop. Its position carries no meaning: the handlers use
// just the direction of a turn.
Knob* freeKnob(QWidget* p, const char* name, const char* hint = nullptr) {
  auto* k = new Knob(p, name);
  k->setRange(0, 100);
  k->setWrapping(true);
  k->setFixedSize(40, 40);
  if (hint) k->setToolTip(hint);
  return k;
}

QSlider* toneBar(QWidget* p, const char* name) {
  auto* t = new QSlider(Qt::Vertical, p);
  t->setObjectName(name);
  t->setRange(0, kToneMax);
  t->setSingleStep(10);
  // Set before connectControls runs, so this start value does not reach the generator; the
  // constructor later replaces it through setToneTrackBars.
  t->setValue(50);
  // The bars are upside down: the top is the highest level.
  t->setInvertedAppearance(true);
  return t;
}

// Gets no group number, unlike the type buttons, because the three tones are switched separately
// and all may be off.
SpeedButton* toneButton(QWidget* p, const char* name, const char* text) {
  auto* b = new SpeedButton(p, name);
  b->setText(text);
  b->setAllowAllUp(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Accepts the plain carriage return code as well as Qt's codes for the main and keypad Enter keys.
bool modEnterKey(int key) { return key == 13 || key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

ModulationPanelUi::ModulationPanelUi(QWidget* parent, const Links& l)
    : QObject(parent), s_(l.settings), gen_(l.generator), tx_(l.txDevice) {
  // The widgets get their start values in build, before connectControls hooks up their signals, so
  // building the panel changes no setting.
  build(parent);
  connectControls();
  changedSub_ = gen_.mod.changed.subscribe([this](const ModulationChange& c) { redraw(c); });
  // The rate the generator sets for its noise (NPR) is shown in the field.
  toneShownSub_ = gen_.modToneShown.subscribe([this](const ModToneShown& m) { setFModGENValue(m.value); });
  setFModGENValue(s_.gen().dGENModToneHz);
  updateModulationControls();
  // For a type without an amount the field keeps the 100 given in build.
  if (ModControl::hasAmount(s_.gen().typeomod)) showModAmount();
  setToneTrackBars();
  showToneOffsets();
  updateToneLevelLabels();
}

void ModulationPanelUi::build(QWidget* parent) {
  PModGEN = new QWidget(parent);
  PModGEN->setObjectName("PModGEN");
  // The generator panel is narrow: the types take two rows, frequency and
  // amount each a row of their own beside their knobs, and the tone levels
  // get a row of their own under their bars, so that no caption is cut.
  auto* v = new QVBoxLayout(PModGEN);
  v->setContentsMargins(2, 2, 2, 2);
  v->setSpacing(4);
  SBMODOFF = newTypeButton(PModGEN, "SBMODOFF", "CW", "CW");
  SBMODFMN = newTypeButton(PModGEN, "SBMODFMN", "FMN", "FM Narrow Modulation");
  SBMODFMW = newTypeButton(PModGEN, "SBMODFMW", "FMW", "FM Wide Modulation");
  SBMODAM = newTypeButton(PModGEN, "SBMODAM", "AM", "AM Modulation");
  SBMODDC = newTypeButton(PModGEN, "SBMODDC", "DC", "DC");
  SBMODEXT = newTypeButton(PModGEN, "SBMODEXT", "EXT", "EXT Modulation");
  SBMODASK = newTypeButton(PModGEN, "SBMODASK", "ASK", "ASK Modulation");
  SBMODFSK = newTypeButton(PModGEN, "SBMODFSK", "FSK", "FSK Modulation");
  SBMODNPR = newTypeButton(PModGEN, "SBMODNPR", "NPR", "Pseudocasual noise generator for NPR measurement");
  SBMODOFF->setDownState(true);
  auto* types = new QGridLayout;
  types->setSpacing(2);
  int at = 0;
  for (SpeedButton* b : {SBMODOFF, SBMODFMN, SBMODFMW, SBMODAM, SBMODDC, SBMODEXT, SBMODASK, SBMODFSK, SBMODNPR}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Five buttons to a row: EXT has at = 5 and goes to row 1, column 0; NPR has at = 8 and goes
    // to row 1, column 3.
    types->addWidget(b, at / 5, at % 5);
    ++at;
  }
  v->addLayout(types);

  LModFreq = namedLabel(PModGEN, "LModFreq", "Modulation Hz");
  LModAmp = namedLabel(PModGEN, "LModAmp", "Modulation Amp");
  VrNumEditFModGEN = new NumEdit(PModGEN, "VrNumEditFModGEN");
  VrNumEditFModGEN->setRange(ModControl::kModToneMinHz, ModControl::kModToneMaxHz);
  VrNumEditFModGEN->setDecimals(1);
  VrNumEditFModGEN->setValue(1000);
  // Makes a right click emit customContextMenuRequested instead of opening the field's own menu,
  // so connectControls can decide whether the CTCSS list applies.
  VrNumEditFModGEN->setContextMenuPolicy(Qt::CustomContextMenu);
  VrNumEditAModGEN = new NumEdit(PModGEN, "VrNumEditAModGEN");
  VrNumEditAModGEN->setRange(0, 100);
  VrNumEditAModGEN->setValue(100);
  mKnobfModGEN = freeKnob(PModGEN, "mKnobfModGEN");
  mKnobaModGEN = freeKnob(PModGEN, "mKnobaModGEN");
  auto* amounts = new QGridLayout;
  amounts->setSpacing(2);
  amounts->addWidget(LModFreq, 0, 0, 1, 2);
  amounts->addWidget(VrNumEditFModGEN, 1, 0);
  amounts->addWidget(mKnobfModGEN, 1, 1);
  amounts->addWidget(LModAmp, 2, 0, 1, 2);
  amounts->addWidget(VrNumEditAModGEN, 3, 0);
  amounts->addWidget(mKnobaModGEN, 3, 1);
  // The knobs have a fixed size, so the number fields take the spare width.
  amounts->setColumnStretch(0, 1);
  v->addLayout(amounts);

  SBFMinusGEN = toneButton(PModGEN, "SBFMinusGEN", "-");
  SBFCenterGEN = toneButton(PModGEN, "SBFCenterGEN", "C");
  SBFPlusGEN = toneButton(PModGEN, "SBFPlusGEN", "+");
  SBFCenterGEN->setDownState(true);
  TBFMinusGEN = toneBar(PModGEN, "TBFMinusGEN");
  TBFCenterGEN = toneBar(PModGEN, "TBFCenterGEN");
  TBFPlusGEN = toneBar(PModGEN, "TBFPlusGEN");
  mKnobFMinusOffCGEN = freeKnob(PModGEN, "mKnobFMinusOffCGEN", "- kHz offset from the center frequency");
  mKnobFPlusOffCGEN = freeKnob(PModGEN, "mKnobFPlusOffCGEN", "+ kHz offset from the center frequency");
  LFMinusOffCGEN = namedLabel(PModGEN, "LFMinusOffCGEN");
  LFPlusOffCGEN = namedLabel(PModGEN, "LFPlusOffCGEN");
  LFMinusdBGEN = namedLabel(PModGEN, "LFMinusdBGEN");
  LFCenterdBGEN = namedLabel(PModGEN, "LFCenterdBGEN");
  LFPlusdBGEN = namedLabel(PModGEN, "LFPlusdBGEN");
  // Three tone columns (button, bar, level), then the two offset knobs
  // with their offsets beside them.
  auto* tones = new QGridLayout;
  tones->setSpacing(2);
  // The same index k selects the button, bar and level label of one tone, so the three arrays must
  // keep the same order.
  SpeedButton* toneButtons[3] = {SBFMinusGEN, SBFCenterGEN, SBFPlusGEN};
  QSlider* bars[3] = {TBFMinusGEN, TBFCenterGEN, TBFPlusGEN};
  QLabel* levels[3] = {LFMinusdBGEN, LFCenterdBGEN, LFPlusdBGEN};
  for (int k = 0; k < 3; ++k) {
    tones->addWidget(toneButtons[k], 0, k, Qt::AlignHCenter);
    tones->addWidget(bars[k], 1, k, Qt::AlignHCenter);
    levels[k]->setAlignment(Qt::AlignCenter);
    tones->addWidget(levels[k], 2, k);
    tones->setColumnStretch(k, 1);
  }
  v->addLayout(tones);
  auto* offsets = new QHBoxLayout;
  offsets->setSpacing(4);
  offsets->addWidget(mKnobFMinusOffCGEN);
  offsets->addWidget(LFMinusOffCGEN, 1);
  offsets->addWidget(mKnobFPlusOffCGEN);
  offsets->addWidget(LFPlusOffCGEN, 1);
  v->addLayout(offsets);

  Externalfilemodulation1 = new QAction("EXT modulation panel", PModGEN);
  Externalfilemodulation1->setObjectName("Externalfilemodulation1");
  connect(Externalfilemodulation1, &QAction::triggered, this, &ModulationPanelUi::Externalfilemodulation1Click);

  PMFreqModGEN = new QMenu(PModGEN);
  PMFreqModGEN->setObjectName("PMFreqModGEN");
  QMenu* ctcss = PMFreqModGEN->addMenu("CTCSS");
  ctcss->setObjectName("CTCSS1");
  for (const char* caption : ModControl::ctcssCaptions()) {
    QAction* a = ctcss->addAction(caption);
    // Copied into a string that the lambda holds by value, so the action has its own text for as
    // long as it exists. The menu text is also what setCTCSS receives, so changing a caption
    // changes the request.
    const std::string c = caption;
    connect(a, &QAction::triggered, this, [this, c] { N1670Hz1Click(c); });
  }
}

void ModulationPanelUi::connectControls() {
  const std::pair<SpeedButton*, void (ModulationPanelUi::*)()> types[] = {
      {SBMODOFF, &ModulationPanelUi::SBMODOFFClick}, {SBMODFMN, &ModulationPanelUi::SBMODFMNClick},
      {SBMODFMW, &ModulationPanelUi::SBMODFMWClick}, {SBMODAM, &ModulationPanelUi::SBMODAMClick},
      {SBMODDC, &ModulationPanelUi::SBMODDCClick},   {SBMODEXT, &ModulationPanelUi::SBMODEXTClick},
      {SBMODASK, &ModulationPanelUi::SBMODASKClick}, {SBMODFSK, &ModulationPanelUi::SBMODFSKClick},
      {SBMODNPR, &ModulationPanelUi::SBMODNPRClick}};
  // Type buttons, handlers and the table above belong together: a new type button needs a row
  // there as well as a case in typeButton.
  for (const auto& [b, handler] : types) connect(b, &QAbstractButton::clicked, this, handler);
  connect(VrNumEditFModGEN, &NumEdit::entered, this, &ModulationPanelUi::VrNumEditFModGENEnter);
  connect(VrNumEditFModGEN, &NumEdit::exited, this, &ModulationPanelUi::VrNumEditFModGENExit);
  connect(VrNumEditFModGEN, &NumEdit::keyDown, this, &ModulationPanelUi::VrNumEditFModGENKeyDown);
  connect(VrNumEditFModGEN, &NumEdit::error, this, [this](bool&) { VrNumEditFModGENError(); });
  // The position arrives in the field's coordinates, while popup needs global ones.
  connect(VrNumEditFModGEN, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (VrNumEditFModGENContextPopup()) PMFreqModGEN->popup(VrNumEditFModGEN->mapToGlobal(p));
  });
  connect(VrNumEditAModGEN, &NumEdit::entered, this, &ModulationPanelUi::VrNumEditAModGENEnter);
  connect(VrNumEditAModGEN, &NumEdit::exited, this, &ModulationPanelUi::VrNumEditAModGENExit);
  connect(VrNumEditAModGEN, &NumEdit::keyDown, this, &ModulationPanelUi::VrNumEditAModGENKeyDown);
  connect(VrNumEditAModGEN, &NumEdit::error, this, [this](bool&) { VrNumEditAModGENError(); });
  connect(mKnobfModGEN, &Knob::turned, this, &ModulationPanelUi::mKnobfModGENChange);
  connect(mKnobaModGEN, &Knob::turned, this, &ModulationPanelUi::mKnobaModGENChange);
  connect(mKnobFMinusOffCGEN, &Knob::turned, this, &ModulationPanelUi::mKnobFMinusOffCGENChange);
  connect(mKnobFPlusOffCGEN, &Knob::turned, this, &ModulationPanelUi::mKnobFPlusOffCGENChange);
  connect(SBFMinusGEN, &QAbstractButton::clicked, this, &ModulationPanelUi::SBFMinusGENClick);
  connect(SBFCenterGEN, &QAbstractButton::clicked, this, &ModulationPanelUi::SBFCenterGENClick);
  connect(SBFPlusGEN, &QAbstractButton::clicked, this, &ModulationPanelUi::SBFPlusGENClick);
  // valueChanged also fires when the program moves a bar, not just the user; setToneTrackBars
  // blocks the signal for that reason.
  connect(TBFMinusGEN, &QSlider::valueChanged, this, &ModulationPanelUi::TBFMinusGENChange);
  connect(TBFCenterGEN, &QSlider::valueChanged, this, &ModulationPanelUi::TBFCenterGENChange);
  connect(TBFPlusGEN, &QSlider::valueChanged, this, &ModulationPanelUi::TBFPlusGENChange);
}

// ---------------------------------------------------------------- type

SpeedButton* ModulationPanelUi::typeButton(int type) const {
  // Maps a modulation type to its button. A type without one gives null, which
  // updateModulationControls tests before pressing.
  switch (type) {
    case kFMNarrow: return SBMODFMN;
    case kFMWide: return SBMODFMW;
    case kAM: return SBMODAM;
    case kDC: return SBMODDC;
    case kExtFile: return SBMODEXT;
    case kASK: return SBMODASK;
    case kFSK: return SBMODFSK;
    case kNPR: return SBMODNPR;
    case kCW: return SBMODOFF;
    default: return nullptr;
  }
}

// Only asks for the type; the buttons, captions and fields follow when the change is reported to
// redraw. The control can also answer kSAKept, which matters to SBMODEXTClick alone.
void ModulationPanelUi::typeClick(int type) { gen_.mod.setModulationType(type); }

void ModulationPanelUi::SBMODOFFClick() { typeClick(kCW); }
void ModulationPanelUi::SBMODFMNClick() { typeClick(kFMNarrow); }
void ModulationPanelUi::SBMODFMWClick() { typeClick(kFMWide); }
void ModulationPanelUi::SBMODAMClick() { typeClick(kAM); }
void ModulationPanelUi::SBMODDCClick() { typeClick(kDC); }
void ModulationPanelUi::SBMODASKClick() { typeClick(kASK); }
void ModulationPanelUi::SBMODFSKClick() { typeClick(kFSK); }
void ModulationPanelUi::SBMODNPRClick() { typeClick(kNPR); }

void ModulationPanelUi::SBMODEXTClick() {
  // With EXT already chosen a click does nothing more; the file panel is then reached through the
  // Externalfilemodulation1 action.
  if (s_.gen().typeomod == kExtFile) return;
  // The panel is not opened when the control answers kSAKept.
  if (gen_.mod.setModulationType(kExtFile) == ModControl::kSAKept) return;
  Externalfilemodulation1Click();
}

void ModulationPanelUi::Externalfilemodulation1Click() {
  // The window pointer is global and may still be null, in which case the request is dropped.
  if (FExtMod) FExtMod->show();
}

// Matches the pressed button, the enabled fields, the amount's limit and the captions to the
// stored type. For kCarrier the fields stay as they were; for a type without an amount they are
// disabled and keep their last limit and captions.
void ModulationPanelUi::updateModulationControls() {
  const int type = s_.gen().typeomod;
  if (SpeedButton* b = typeButton(type)) b->setDownState(true);
  if (type == kCarrier) return;
  const bool amount = ModControl::hasAmount(type);
  // The casts give the braced list one element type; pointers to different widget classes would
  // not deduce.
  for (QWidget* w : {static_cast<QWidget*>(VrNumEditFModGEN), static_cast<QWidget*>(VrNumEditAModGEN),
                     static_cast<QWidget*>(mKnobfModGEN), static_cast<QWidget*>(mKnobaModGEN)})
    w->setEnabled(amount);
  if (!amount) return;
  // Must come before the amount is shown, because the limit depends on the type. Both the
  // constructor and redraw call showModAmount after this method.
  VrNumEditAModGEN->setMaxValue(gen_.mod.amountMax(type));
  const bool npr = type == kNPR;
  // FSK counts as a deviation type but is not narrow, so its caption is "Deviation kHz"; AM and
  // ASK get "Modulation Amp", and NPR gets its own pair.
  const bool fm = type == kFMNarrow || type == kFMWide || type == kFSK;
  LModFreq->setText(npr ? "Sampling kHz" : "Modulation Hz");
  LModAmp->setText(npr ? "Low Pass Filter"
                   : !fm ? "Modulation Amp"
                   : type == kFMNarrow ? "Deviation Hz"
                                       : "Deviation kHz");
}

// Reads the amount through gen_.mod, which gives it for the current type; callers reacting to a
// type first check hasAmount.
void ModulationPanelUi::showModAmount() { setAModGENValue(gen_.mod.modAmount()); }

// Undoes disableModulationControls without simply enabling everything: the type buttons come back
// for any type, but the frequency and amount fields stay off for CW, DC and EXT, which do not use
// them. For kCarrier the fields are left as they are.
void ModulationPanelUi::enableModulationControls() {
  for (SpeedButton* b : {SBMODOFF, SBMODFMN, SBMODFMW, SBMODAM, SBMODDC, SBMODEXT, SBMODASK, SBMODFSK, SBMODNPR})
    b->setEnabled(true);
  const int type = s_.gen().typeomod;
  if (type == kCarrier) return;
  const bool on = type != kCW && type != kDC && type != kExtFile;
  for (QWidget* w : {static_cast<QWidget*>(VrNumEditFModGEN), static_cast<QWidget*>(VrNumEditAModGEN),
                     static_cast<QWidget*>(mKnobfModGEN), static_cast<QWidget*>(mKnobaModGEN)})
    w->setEnabled(on);
}

// Locks the types together with their fields, whatever the current type. The tone controls are not
// touched; they have a pair of methods of their own.
void ModulationPanelUi::disableModulationControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{SBMODOFF, SBMODFMN, SBMODFMW, SBMODAM, SBMODDC, SBMODEXT, SBMODASK,
                                                    SBMODFSK, SBMODNPR, VrNumEditFModGEN, VrNumEditAModGEN,
                                                    mKnobfModGEN, mKnobaModGEN})
    w->setEnabled(false);
}

// Needs no look at the type, unlike enableModulationControls: the buttons, bars and offset knobs
// are enabled together.
void ModulationPanelUi::enableToneControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{TBFMinusGEN, TBFCenterGEN, TBFPlusGEN, SBFMinusGEN, SBFCenterGEN,
                                                    SBFPlusGEN, mKnobFMinusOffCGEN, mKnobFPlusOffCGEN})
    w->setEnabled(true);
}

void ModulationPanelUi::disableToneControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{TBFMinusGEN, TBFCenterGEN, TBFPlusGEN, SBFMinusGEN, SBFCenterGEN,
                                                    SBFPlusGEN, mKnobFMinusOffCGEN, mKnobFPlusOffCGEN})
    w->setEnabled(false);
}

// ---------------------------------------------------------------- values

void ModulationPanelUi::setFModGENValue(double x) { VrNumEditFModGEN->setValue(x); }
double ModulationPanelUi::getFModGENValue() const { return VrNumEditFModGEN->value(); }
void ModulationPanelUi::setAModGENValue(double x) { VrNumEditAModGEN->setValue(x); }
double ModulationPanelUi::getAModGENValue() const { return VrNumEditAModGEN->value(); }
// Takes the value from the field rather than from an argument, so the field must already hold a
// valid number; clampToLimit sees to out-of-range input.
void ModulationPanelUi::storeFModGEN() { gen_.mod.setModToneHz(getFModGENValue()); }
void ModulationPanelUi::storeAModGEN() { gen_.mod.setModAmount(getAModGENValue()); }

// The array must follow the order of ModControl::Tone, since k is cast to it.
void ModulationPanelUi::setToneTrackBars() {
  QSlider* bars[3] = {TBFMinusGEN, TBFCenterGEN, TBFPlusGEN};
  for (int k = 0; k < 3; ++k) {
    // Without the block, setValue would emit valueChanged, and trackBarChange would write the
    // level back into the control in the middle of a redraw.
    const QSignalBlocker block(bars[k]);
    // The inverse of trackBarChange: level 70 puts a bar with maximum 100 at 30, and level 100
    // puts it at 0, the top.
    bars[k]->setValue(bars[k]->maximum() - gen_.mod.toneLevel(static_cast<ModControl::Tone>(k)));
  }
}

// Having no transmit device counts as not being a spectrometer, so the offsets and levels are
// shown then too.
bool ModulationPanelUi::spectrometer() const {
  sdrdevice* d = tx_;
  return d && d->getDeviceCategory() == kCategorySpectrometer;
}

void ModulationPanelUi::showToneOffsets() {
  // With a spectrometer the offset labels are left as they are; updateToneLevelLabels does the
  // same for the levels.
  if (spectrometer()) return;
  // Stored in Hz and shown in kHz with one decimal: 12500 gives "12.5".
  LFMinusOffCGEN->setText(QString::fromStdString(numformat::printf("%.1f", s_.gen().FMinusOffCGEN * 0.001)));
  LFPlusOffCGEN->setText(QString::fromStdString(numformat::printf("%.1f", s_.gen().FPlusOffCGEN * 0.001)));
}

void ModulationPanelUi::updateToneLevelLabels() {
  if (spectrometer()) return;
  // The texts come in the order minus, centre, plus, matching the label array below.
  const auto texts = gen_.mod.toneLevelTexts();
  QLabel* labels[3] = {LFMinusdBGEN, LFCenterdBGEN, LFPlusdBGEN};
  for (int k = 0; k < 3; ++k) labels[k]->setText(QString::fromStdString(texts[static_cast<size_t>(k)]));
}

// ---------------------------------------------------------------- fields

void ModulationPanelUi::VrNumEditFModGENEnter() { VrNumEditFModGEN->setFontColour(numeditcolour::SkyBlue); }

// Leaving the field is what stores the value; typing alone changes nothing in the generator. The
// font colour set on entry marks an edit in progress and is put back here.
void ModulationPanelUi::VrNumEditFModGENExit() {
  VrNumEditFModGEN->setFontColour(numeditcolour::Lime);
  storeFModGEN();
  updateToneLevelLabels();
}

void ModulationPanelUi::VrNumEditFModGENKeyDown(int key) { fieldKeyDown(VrNumEditFModGEN, key); }
void ModulationPanelUi::VrNumEditFModGENError() { clampToLimit(VrNumEditFModGEN); }

// The CTCSS list is offered for the types whose field holds a modulation tone. NPR is left out
// because its field holds a sampling rate, and CW, DC and EXT because their field is disabled.
bool ModulationPanelUi::VrNumEditFModGENContextPopup() {
  const int t = s_.gen().typeomod;
  return t == kFMNarrow || t == kFMWide || t == kAM || t == kASK || t == kFSK;
}

void ModulationPanelUi::VrNumEditAModGENEnter() { VrNumEditAModGEN->setFontColour(numeditcolour::SkyBlue); }

// Works like the frequency field's exit: the amount is stored on leaving, then the level texts are
// refreshed.
void ModulationPanelUi::VrNumEditAModGENExit() {
  VrNumEditAModGEN->setFontColour(numeditcolour::Lime);
  storeAModGEN();
  updateToneLevelLabels();
}

void ModulationPanelUi::VrNumEditAModGENKeyDown(int key) { fieldKeyDown(VrNumEditAModGEN, key); }
void ModulationPanelUi::VrNumEditAModGENError() { clampToLimit(VrNumEditAModGEN); }

// The Enter key hands the focus to the panel, which ends the edit.
void ModulationPanelUi::fieldKeyDown(NumEdit* e, int key) {
  // Other keys are left to the field.
  if (!modEnterKey(key)) return;
  // Focus goes to the surrounding panel when there is one, else to PModGEN itself.
  QWidget* panel = PModGEN->parentWidget() ? PModGEN->parentWidget() : PModGEN;
  panel->setFocus();
  // When the focus did not move, no exit follows from it, so the matching exit handler is called
  // directly and Enter still stores the value.
  if (e->hasFocus()) (e == VrNumEditFModGEN ? VrNumEditFModGENExit() : VrNumEditAModGENExit());
}

// Out-of-range input takes the nearer limit, without a message.
void ModulationPanelUi::clampToLimit(NumEdit* e) {
  double v = 0;
  // Text that does not read as a number gives nothing to compare, so the field is left alone.
  if (!e->readValue(v)) return;
  // Tests the upper limit alone and takes the lower one otherwise, so it must be called only for a
  // value already out of range: with 0-100, 150 becomes 100 and -5 becomes 0, but 50 would become
  // 0 too.
  e->setValue(v > e->maxValue() ? e->maxValue() : e->minValue());
}

// ---------------------------------------------------------------- knobs

void ModulationPanelUi::mKnobfModGENChange(int dir) { gen_.mod.stepModToneHz(dir); }
// Passes on the direction alone; the control decides the size of the step, and the field shows the
// new amount when the change comes back through redraw.
void ModulationPanelUi::mKnobaModGENChange(int dir) { gen_.mod.stepModAmount(dir); }
void ModulationPanelUi::mKnobFMinusOffCGENChange(int dir) { gen_.mod.stepToneOffset(ModControl::Minus, dir); }
void ModulationPanelUi::mKnobFPlusOffCGENChange(int dir) { gen_.mod.stepToneOffset(ModControl::Plus, dir); }

// ---------------------------------------------------------------- tones

void ModulationPanelUi::SBFMinusGENClick() { gen_.mod.setTone(ModControl::Minus, SBFMinusGEN->down()); }
// Hands over the state the button has after the click, so the control is told on or off and does
// not toggle by itself.
void ModulationPanelUi::SBFCenterGENClick() { gen_.mod.setTone(ModControl::Centre, SBFCenterGEN->down()); }
void ModulationPanelUi::SBFPlusGENClick() { gen_.mod.setTone(ModControl::Plus, SBFPlusGEN->down()); }

void ModulationPanelUi::trackBarChange(int tone, QSlider* bar) {
  // The bar's top is position 0 and stands for the highest level, so the position is subtracted
  // from the maximum: position 30 of 100 sends level 70.
  gen_.mod.setToneLevel(static_cast<ModControl::Tone>(tone), bar->maximum() - bar->value());
}
void ModulationPanelUi::TBFMinusGENChange() { trackBarChange(ModControl::Minus, TBFMinusGEN); }
void ModulationPanelUi::TBFCenterGENChange() { trackBarChange(ModControl::Centre, TBFCenterGEN); }
void ModulationPanelUi::TBFPlusGENChange() { trackBarChange(ModControl::Plus, TBFPlusGEN); }

// Serves the whole CTCSS menu, not one entry; the caption tells setCTCSS which tone was picked.
void ModulationPanelUi::N1670Hz1Click(const std::string& caption) { gen_.mod.setCTCSS(caption); }

// ---------------------------------------------------------------- redraw

void ModulationPanelUi::redraw(ModulationChange what) {
  // Each case refreshes only the widgets the change concerns. Those that end in break go on to the
  // level texts at the end; a change of offsets returns before them.
  switch (what) {
    case ModulationChange::Type:
      // Sets the amount's limit for the new type, so it must run before showModAmount puts in the
      // value.
      updateModulationControls();
      if (ModControl::hasAmount(s_.gen().typeomod)) showModAmount();
      break;
    case ModulationChange::Frequency:
      setFModGENValue(s_.gen().dGENModToneHz);
      break;
    case ModulationChange::Amount:
      showModAmount();
      break;
    case ModulationChange::Tones: {
      const ToneButtons& t = gen_.mod.tones();
      SBFMinusGEN->setDownState(t.minus);
      SBFCenterGEN->setDownState(t.centre);
      SBFPlusGEN->setDownState(t.plus);
      // Follows the buttons because a Tones change covers both the on/off states and the levels.
      setToneTrackBars();
      break;
    }
    case ModulationChange::Offsets:
      showToneOffsets();
      return;
  }
  updateToneLevelLabels();
}
