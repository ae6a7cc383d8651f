/*
 * Builds the power-meter panel and links it to the PowerMeter core in both directions. Clicks,
 * knob turns and typed values are turned into core fields and calls, and the core writes its
 * results back through the PowerMeterView methods. The panel itself remembers just the last
 * position of its two knobs, from which it works out the direction of a turn. A typed calibration
 * value passes from beginEntry() on entering the field to commit() on Enter or on leaving it, with
 * the core's editing flag marking an entry in progress.
 */
#include "gui/engine/powermeter_ui.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <cstdlib>
#include <initializer_list>

#include "gui/widgets/knob.h"
#include "gui/widgets/meter.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/wincolour.h"

namespace {

// The system colour of an active window's border.
constexpr uint32_t kActiveBorder = 0x8000000A;
// The carriage return code, accepted beside Qt's own key codes for Return and Enter.
constexpr int kEnterKey = 13;

}  // namespace

// The order matters: all widgets exist before attachView(), since the core may call the view
// methods from then on. The signals are connected last, so values shown while attaching do not
// come back as user actions.
PowerMeterUi::PowerMeterUi(QWidget* parent, PowerMeter& core) : QObject(parent), core_(core) {
  PanelTop = new QWidget(parent);
  PanelTop->setObjectName("PanelTop");
  PanelTop->setFixedHeight(kHeightWithMeter);
  auto* g = new QGridLayout(PanelTop);
  g->setContentsMargins(2, 2, 2, 2);

  Panel5 = new QWidget(PanelTop);
  Panel5->setObjectName("Panel5");
  // leaveReadout() parks the focus here. With strong focus a click on an empty part of the panel
  // also takes it away from the readout.
  Panel5->setFocusPolicy(Qt::StrongFocus);
  auto* p5 = new QGridLayout(Panel5);
  p5->setContentsMargins(0, 0, 0, 0);
  VrNumLogDetector = new NumEdit(Panel5, "VrNumLogDetector");
  VrNumLogDetector->setDecimals(1);
  VrNumLogDetector->setRange(-1000, 1000);
  VrNumLogDetector->setFontPoints(24);
  LdBmLDT = namedLabel(Panel5, "LdBmLDT", "dBm");
  LLDTCalFrequency = namedLabel(Panel5, "LLDTCalFrequency");
  mKnobLDTCal = namedKnob(Panel5, "mKnobLDTCal", "Calibration Frequency Factor");
  SBMeter = namedToggle(Panel5, "SBMeter", "Meter", "Display Power Meter", true);
  SBM10 = namedToggle(Panel5, "SBM10", "10 dB", "Change Range From", true);
  SBMAuto = namedToggle(Panel5, "SBMAuto", "A", "Auto Range", true);
  LSBMAuto = namedLabel(Panel5, "LSBMAuto", "Auto");
  LPMRange = namedLabel(Panel5, "LPMRange", "Range to");
  LMeterRange = namedLabel(Panel5, "LMeterRange");
  LPMFrom = namedLabel(Panel5, "LPMFrom", "From");
  LMeterRangeFrom = namedLabel(Panel5, "LMeterRangeFrom");
  mKnobMeterRange = namedKnob(Panel5, "mKnobMeterRange", "Power Meter Range");
  p5->addWidget(VrNumLogDetector, 0, 0, 1, 3);
  p5->addWidget(LdBmLDT, 0, 3);
  p5->addWidget(namedLabel(Panel5, "LLDTCalCaption", "Calibration"), 1, 0);
  p5->addWidget(LLDTCalFrequency, 1, 1);
  p5->addWidget(mKnobLDTCal, 1, 2);
  p5->addWidget(SBMeter, 2, 0);
  p5->addWidget(SBM10, 2, 1);
  p5->addWidget(SBMAuto, 2, 2);
  p5->addWidget(LSBMAuto, 2, 3);
  p5->addWidget(LPMRange, 3, 0);
  p5->addWidget(LMeterRange, 3, 1);
  p5->addWidget(LPMFrom, 4, 0);
  p5->addWidget(LMeterRangeFrom, 4, 1);
  p5->addWidget(mKnobMeterRange, 3, 2, 2, 1);

  VrPowermeter = new Meter(PanelTop, "VrPowermeter");
  VrPowermeter->setCaption("dBm");
  VrPowermeter->setRange(-10, 100);
  VrNumWPwr = namedLabel(PanelTop, "VrNumWPwr");
  VrNumWPwrUnit = namedLabel(PanelTop, "VrNumWPwrUnit");
  Label54 = namedLabel(PanelTop, "Label54", "X");
  Label54->setCursor(Qt::PointingHandCursor);
  auto* watts = new QHBoxLayout;
  watts->addWidget(VrNumWPwr);
  watts->addWidget(VrNumWPwrUnit);
  watts->addStretch();
  g->addWidget(Panel5, 0, 0, 2, 1);
  g->addWidget(VrPowermeter, 0, 1);
  g->addLayout(watts, 1, 1);
  g->addWidget(Label54, 0, 2, Qt::AlignTop | Qt::AlignRight);
  PanelTop->hide();

  core_.attachView(*this);

  // A QLabel has no click signal, so its mouse events are watched through eventFilter().
  Label54->installEventFilter(this);
  connect(SBMeter, &QAbstractButton::clicked, this, [this] { SBMeterClick(); });
  connect(SBM10, &QAbstractButton::clicked, this, [this] { SBM10Click(); });
  connect(SBMAuto, &QAbstractButton::clicked, this, [this] { SBMAutoClick(); });
  connect(mKnobMeterRange, &Knob::positionChanged, this, [this](int p) { mKnobMeterRangeChange(p); });
  connect(mKnobLDTCal, &Knob::positionChanged, this, [this](int p) { mKnobLDTCalChange(p); });
  connect(VrNumLogDetector, &NumEdit::entered, this, [this] { VrNumLogDetectorEnter(); });
  connect(VrNumLogDetector, &NumEdit::exited, this, [this] { VrNumLogDetectorExit(); });
  connect(VrNumLogDetector, &NumEdit::keyDown, this, [this](int key) { VrNumLogDetectorKeyDown(key); });
}

bool PowerMeterUi::eventFilter(QObject* watched, QEvent* e) {
  // The release of any mouse button closes the panel. The event is not consumed and still reaches
  // the label.
  if (watched == Label54 && e->type() == QEvent::MouseButtonRelease) Label54Click();
  return QObject::eventFilter(watched, e);
}

// ------------------------------------------------------------------ handlers

void PowerMeterUi::Label54Click() { PanelTop->hide(); }

void PowerMeterUi::PowerMeterPanel1Click() {
  // The panel opens only while the core reports the log detector. isHidden() looks at the panel's
  // own state, so a panel already opened inside a window that is not on screen counts as shown.
  if (core_.isLogDetector() && PanelTop->isHidden()) PanelTop->show();
}

void PowerMeterUi::SBMeterClick() {
  // By the time clicked arrives the button has its new state, so down() is the value to store. The
  // core must have it before it updates the panel; the other two button handlers work the same
  // way.
  core_.meterOn = SBMeter->down();
  core_.updatePowerMeterPanel();
}

void PowerMeterUi::SBM10Click() {
  core_.range10 = SBM10->down();
  core_.updatePowerMeterPanel();
}

void PowerMeterUi::SBMAutoClick() {
  core_.autoRange = SBMAuto->down();
  core_.updatePowerMeterPanel();
}

// Reduces a position change to -1, 0 or 1, whatever its size. With max 100, going from 10 to 13
// gives 1. Going from 98 to 2 is a change of -96, at least half a turn, so it is read as passing
// the end and also gives 1. last is updated in each case, ready for the next change.
int PowerMeterUi::knobDirection(int position, int& last, int max) {
  const int d = position - last;
  last = position;
  if (d == 0) return 0;
  if (std::abs(d) < max / 2) return d > 0 ? 1 : -1;
  return d > 0 ? -1 : 1;
}

void PowerMeterUi::mKnobMeterRangeChange(int position) {
  const int d = position - lastRangeKnob_;
  // Stored before the jump test, so that after a jump the next turn is measured from the new
  // position. Unlike the calibration knob, this one calls the core even when the step is 0.
  lastRangeKnob_ = position;
  // A jump of half a turn or more is the knob passing its end: no step.
  core_.changePowerMeterRange(std::abs(d) < mKnobMeterRange->maximum() / 2 ? (d > 0) - (d < 0) : 0);
}

void PowerMeterUi::mKnobLDTCalChange(int position) {
  // Passing the end goes on in the same direction here, so the frequency can be stepped through
  // several turns of the knob.
  const int dir = knobDirection(position, lastCalKnob_, mKnobLDTCal->maximum());
  if (dir != 0) core_.stepLDTCalFrequency(dir);
}

void PowerMeterUi::VrNumLogDetectorEnter() {
  // A read-only field can still receive the focus, but that must not begin an entry.
  if (!VrNumLogDetector->isReadOnly()) core_.beginEntry();
}

void PowerMeterUi::VrNumLogDetectorExit() {
  // Only an entry begun in the field is committed (the commit itself moves
  // the focus away).
  if (!VrNumLogDetector->isReadOnly() && core_.editing) commit();
}

void PowerMeterUi::VrNumLogDetectorKeyDown(int key) {
  if ((key == kEnterKey || key == Qt::Key_Return || key == Qt::Key_Enter) && !VrNumLogDetector->isReadOnly())
    commit();
}

void PowerMeterUi::commit() {
  double typed = core_.lastValue;
  // readValue() may fail on text that is not a number and may have touched typed, so the last
  // value is put back. With a last value of -20.0, unreadable text commits -20.0 again.
  if (!VrNumLogDetector->readValue(typed)) typed = core_.lastValue;
  core_.commitLogDetectorEntry(typed);
}

// ------------------------------------------------------------------ view

bool PowerMeterUi::panelVisible() { return !PanelTop->isHidden(); }

void PowerMeterUi::hidePanel() { PanelTop->hide(); }

void PowerMeterUi::showReading(double dBm) { VrNumLogDetector->setValue(dBm); }

void PowerMeterUi::showWatts(const WattText& w) {
  VrNumWPwr->setText(QString::fromStdString(w.value));
  VrNumWPwrUnit->setText(QString::fromStdString(w.unit));
}

// Switching the meter off shrinks the panel from 303 to 60 pixels and hides the scale, range and
// watt controls. The dBm readout, the calibration row and SBMeter stay, so the meter can be
// switched on again. The range knob needs both flags to be enabled.
void PowerMeterUi::showMeter(bool on, bool knobEnabled) {
  PanelTop->setFixedHeight(on ? kHeightWithMeter : kHeightWithoutMeter);
  for (QWidget* w : std::initializer_list<QWidget*>{VrPowermeter, LPMRange, LMeterRange, LPMFrom, LMeterRangeFrom,
                                                    SBM10, VrNumWPwr, VrNumWPwrUnit, SBMAuto, LSBMAuto,
                                                    mKnobMeterRange})
    w->setVisible(on);
  mKnobMeterRange->setEnabled(on && knobEnabled);
}

void PowerMeterUi::showScale(double min, double max, const std::string& to, const std::string& from) {
  VrPowermeter->setRange(min, max);
  LMeterRange->setText(QString::fromStdString(to));
  LMeterRangeFrom->setText(QString::fromStdString(from));
}

void PowerMeterUi::showNeedle(double position, int length, NeedleColour colour) {
  VrPowermeter->setNeedleLength(length);
  VrPowermeter->setPosition(position);
  // Every colour but Red falls back to the system's active border colour, resolved against the
  // meter's palette.
  VrPowermeter->setNeedleColour(colour == NeedleColour::Red ? QColor(Qt::red)
                                                            : winColour(kActiveBorder, VrPowermeter->palette()));
}

void PowerMeterUi::showCalFrequency(const std::string& text) { LLDTCalFrequency->setText(QString::fromStdString(text)); }

void PowerMeterUi::leaveReadout() {
  // The focus moves only if the readout has it, so a control the user is working with elsewhere
  // does not lose it.
  if (VrNumLogDetector->hasFocus()) Panel5->setFocus();
}
