/*
 * Builds and drives the temperature and drift indicators of a panel. Temperature colours are
 * pushed in through setTempLed, while the hint texts are pulled from the devices when the mouse
 * moves over an LED, limited by one deadline per temperature LED. The drift state lives in xo_:
 * disciplineXOStep and setRXDriftStatus change it, and showDriftStatus copies its text and state
 * to the label and the LED. A disciplineXOStep call with init set prepares xo_ for the steps that
 * follow. The context menu works on the second device's correction and on disciplineXOTX in the
 * settings.
 */
#include "gui/devices/deviceleds_ui.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "base/tempo.h"
#include "gui/devices/movewatch_ui.h"
#include "devices/offsetmode.h"
#include "devices/temphint.h"
#include "gui/widgets/led.h"
#include "gui/widgets/namedwidgets.h"

namespace {

QColor driftColour(int32_t state) {
  switch (state) {
    case 1: return Qt::yellow;
    case 2: return Qt::green;
    case 3: return Qt::red;
    case 4: return Qt::blue;
    default: return QColor(0xC0, 0xC0, 0xC0);  // silver
  }
}

// Values without a colour of their own give an invalid QColor, which setTempLed takes as a request
// to leave the LED as it is.
QColor tempColour(TempLed c) {
  switch (c) {
    case TempLed::Yellow: return Qt::yellow;
    case TempLed::Green: return Qt::green;
    case TempLed::Orange: return QColor(0xFB, 0x9D, 0x46);  // Windows value 4627707
    case TempLed::Red: return Qt::red;
    default: return {};
  }
}

// Without mouse tracking Qt reports moves only while a button is held. The filter has the widget
// as parent and is deleted with it.
void watchMoves(QWidget* w, std::function<void()> moved) {
  w->setMouseTracking(true);
  w->installEventFilter(new MoveWatch(w, std::move(moved)));
}

bool xoEditable(sdrdevice* d2) { return d2 != nullptr && d2->isXOCorrEditable(); }

// At most every 2 seconds: the LED's hint from a fresh reading of its device
// (kept when the device cannot be read).
void refreshTempHint(Led* led, uint64_t& deadline, sdrdevice* d, const std::string& spectroName,
                     const std::string& otherName) {
  tempo t;
  if (led == nullptr || !t.expiredMs(deadline)) return;
  // Renewed before the reading, so a missing or failing device is also asked no more often than
  // every 2 seconds.
  deadline = t.deadlineMs(2000);
  double v[4] = {};
  if (d == nullptr || !d->getTemp(v[0], v[1], v[2], v[3])) return;
  const bool spectro = d->getModelIndex() == kSpectrometerModel;
  led->setToolTip(QString::fromStdString(temphint::text(spectro, spectro ? spectroName : otherName, v)));
}

}  // namespace

DeviceLedsUi::DeviceLedsUi(QWidget* panel, MainSettings& settings, const ActiveDevices& devices,
                           std::function<int32_t()> rxBufferSize)
    : QObject(panel), s_(settings), devices_(devices), rxBufferSize_(std::move(rxBufferSize)) {
  LTemp = new QLabel("Temp", panel);
  LTemp->setObjectName("LTemp");
  LedTemp = new Led(panel, "LedTemp");
  LedTemp_2 = new Led(panel, "LedTemp_2");
  LedTemp_3 = new Led(panel, "LedTemp_3");
  LedTemp_2->hide();
  LedTemp_3->hide();

  LEDRXDrift = new Led(panel, "LEDRXDrift");
  LRXDrift = new QLabel(panel);
  LRXDrift->setObjectName("LRXDrift");
  // State 0 falls to the default silver, so the LED starts lit in a neutral colour;
  // showDriftStatus later changes only onColor.
  LEDRXDrift->onColor = driftColour(0);
  LEDRXDrift->setActive(true);
  showRXDriftStatus(false);

  PMDisciplineXO = new QMenu(panel);
  PMDisciplineXO->setObjectName("PMDisciplineXO");
  PMDisciplineXO1 = namedAction(PMDisciplineXO, "PMDisciplineXO1", "Enable discipline XO");
  PMDisciplineXO1->setCheckable(true);
  IncrementXOcorrection1 = namedAction(PMDisciplineXO, "IncrementXOcorrection1", "Increment XO correction");
  DecrementXOcorrection1 = namedAction(PMDisciplineXO, "DecrementXOcorrection1", "Decrement XO correction");
  ResetXOcorrection1 = namedAction(PMDisciplineXO, "ResetXOcorrection1", "Reset XO correction");
  // The items are brought up to date on each opening, including when a correction step opens the
  // menu again.
  connect(PMDisciplineXO, &QMenu::aboutToShow, this, [this] { PMDisciplineXOPopup(); });
  connect(PMDisciplineXO1, &QAction::triggered, this, [this] { PMDisciplineXO1Click(); });
  connect(IncrementXOcorrection1, &QAction::triggered, this, [this] { IncrementXOcorrection1Click(); });
  connect(DecrementXOcorrection1, &QAction::triggered, this, [this] { DecrementXOcorrection1Click(); });
  connect(ResetXOcorrection1, &QAction::triggered, this, [this] { ResetXOcorrection1Click(); });

  LEDRXDrift->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LEDRXDrift, &QWidget::customContextMenuRequested, this, [this] { LEDRXDriftContextPopup(); });
  // The drift LED shares the handler of LedTemp_2, so a move over either one renews the same hint
  // and uses up the same deadline.
  watchMoves(LEDRXDrift, [this] { LedTemp_2MouseMove(); });
  watchMoves(LedTemp, [this] { LedTempMouseMove(); });
  watchMoves(LedTemp_2, [this] { LedTemp_2MouseMove(); });
  watchMoves(LedTemp_3, [this] { LedTemp_3MouseMove(); });
}

// ------------------------------------------------------- temperature LEDs

void DeviceLedsUi::setTempLed(int device, TempLed colour) {
  // A number other than 1 or 2 goes to the third LED.
  Led* led = device == 1 ? LedTemp : device == 2 ? LedTemp_2 : LedTemp_3;
  const QColor c = tempColour(colour);
  if (led == nullptr || !c.isValid()) return;
  led->onColor = c;
  led->setActive(true);
  led->update();
}

void DeviceLedsUi::placeTemperatureLeds(int devices) {
  const int ltemp[3] = {14, 6, 4}, led1[3] = {28, 20, 18};
  // Out-of-range counts are clamped, so -1 acts as 0 and 5 as 2. With 1 extra device the label
  // sits at y 6 and the LEDs at 20 and 36; with 2 they sit at 4, 18, 30 and 42, closer together to
  // make room for the third LED.
  const int d = devices < 0 ? 0 : devices > 2 ? 2 : devices;
  LTemp->move(LTemp->x(), ltemp[d]);
  LedTemp->move(LedTemp->x(), led1[d]);
  LedTemp_2->move(LedTemp_2->x(), d == 1 ? 36 : 30);
  LedTemp_3->move(LedTemp_3->x(), 42);
  LedTemp_2->setVisible(d >= 1);
  LedTemp_3->setVisible(d == 2);
}

void DeviceLedsUi::clearTemperatureHints() {
  for (Led* l : {LedTemp, LedTemp_2, LedTemp_3}) l->setToolTip(QString());
}

void DeviceLedsUi::LedTempMouseMove() {
  sdrdevice* d = devices_.sdrDevice1.get();
  const bool spectro = d != nullptr && d->getModelIndex() == kSpectrometerModel;
  const std::string section = temphint::device1Section(spectro, s_.frame().multdevices);
  // The section name already takes the spectrometer into account, so it is passed for both cases.
  refreshTempHint(LedTemp, tempHintDeadline_[0], d, section, section);
}

void DeviceLedsUi::LedTemp_2MouseMove() {
  // The first name is used when the device is a spectrometer, the second for other models.
  refreshTempHint(LedTemp_2, tempHintDeadline_[1], devices_.sdrDevice2.get(), "Device 2", "Device TX");
}

void DeviceLedsUi::LedTemp_3MouseMove() {
  refreshTempHint(LedTemp_3, tempHintDeadline_[2], devices_.sdrDevice3.get(), "Device 3", "Device RX 2");
}

// ----------------------------------------------------------------- drift

XOContext DeviceLedsUi::context() {
  return {s_, devices_.sdrDevice2.get(), xoTrackingFreq,
          [](const std::string& t, const std::string& d, int l) { mainLevelLog().traceLog(t, d, l); }};
}

void DeviceLedsUi::disciplineXOStep(bool init, int32_t peakBin, double levelRight, double levelLeft,
                                    double peakLevel) {
  if (init) {
    // A positive xoRXBufferSize wins; with 0 the callback given at construction supplies the
    // length. The level and peak arguments are ignored on this path.
    xo_.init(xoRXRate, xoRXBufferSize > 0 ? xoRXBufferSize : rxBufferSize_(), xoToneWindow[0], xoToneWindow[1]);
    return;
  }
  // The state is remembered so that the colour, font and palette are redone only when the step
  // really changed it.
  const int32_t before = xo_.driftState();
  xo_.step(context(), peakBin, levelRight, levelLeft, peakLevel);
  showDriftStatus(xo_.driftState() != before);
}

int32_t DeviceLedsUi::applyTXXOCorrection(double peakLevel, double driftHz) {
  // The LED and label are not refreshed here; a new text or state becomes visible through
  // showDriftStatus.
  return xo_.applyTXXOCorrection(context(), peakLevel, driftHz);
}

bool DeviceLedsUi::setRXDriftStatus(int32_t state, const std::string& text) {
  const bool changed = xo_.setRXDriftStatus(state, text);
  showDriftStatus(changed);
  return changed;
}

void DeviceLedsUi::showDriftStatus(bool stateChanged) {
  const QString text = QString::fromStdString(xo_.driftText());
  // The text can change while the state stays the same, so it is compared on each call, ahead of
  // the early return.
  if (LRXDrift->text() != text) LRXDrift->setText(text);
  if (!stateChanged) return;
  const int32_t state = xo_.driftState();
  LEDRXDrift->onColor = driftColour(state);
  LEDRXDrift->update();
  QFont f = LRXDrift->font();
  f.setBold(state == 3);
  LRXDrift->setFont(f);
  QPalette p = LRXDrift->palette();
  // State 3 is the only one shown bold and red. The other states take the parent's text colour, so
  // the label returns to the look of the panel.
  p.setColor(QPalette::WindowText,
             state == 3 ? QColor(Qt::red) : LRXDrift->parentWidget()->palette().color(QPalette::WindowText));
  LRXDrift->setPalette(p);
}

void DeviceLedsUi::showRXDriftStatus(bool show) {
  // The range test depends on the numbering of the offset modes: a mode numbered between the two
  // constants is included. With show false the settings are not read at all.
  const bool on = show && s_.frame().multdevices != kSingleDevice && s_.tsa().FTXRXOffset >= kOffsetOnRX &&
                  s_.tsa().FTXRXOffset <= kOffsetMultiplier;
  LEDRXDrift->setVisible(on);
  LRXDrift->setVisible(on);
}

void DeviceLedsUi::PMDisciplineXOPopup() {
  const bool on = xoEditable(devices_.sdrDevice2.get());
  for (QAction* a : {PMDisciplineXO1, IncrementXOcorrection1, DecrementXOcorrection1, ResetXOcorrection1})
    a->setEnabled(on);
  // Without an editable second device the check mark keeps its last state, which does no harm to
  // the setting because a disabled action cannot be triggered.
  if (on) PMDisciplineXO1->setChecked(s_.frame().disciplineXOTX);
}

// Qt has already toggled the checkable action when triggered arrives, so isChecked() gives the new
// value.
void DeviceLedsUi::PMDisciplineXO1Click() { s_.frame().disciplineXOTX = PMDisciplineXO1->isChecked(); }

void DeviceLedsUi::LEDRXDriftContextPopup() {
  // Kept so that the correction steps can reopen the menu at the same spot, wherever the mouse is
  // by then.
  driftPopupPos_ = QCursor::pos();
  PMDisciplineXO->popup(driftPopupPos_);
}

void DeviceLedsUi::IncrementXOcorrection1Click() {
  // The menu opens again, so the user can click repeatedly.
  if (stepXOCorrection(s_, devices_.sdrDevice2.get(), 1) == 0) PMDisciplineXO->popup(driftPopupPos_);
}

void DeviceLedsUi::DecrementXOcorrection1Click() {
  if (stepXOCorrection(s_, devices_.sdrDevice2.get(), -1) == 0) PMDisciplineXO->popup(driftPopupPos_);
}

// A step of 0 stands for the reset. The menu stays closed afterwards, as there is nothing to
// repeat.
void DeviceLedsUi::ResetXOcorrection1Click() { stepXOCorrection(s_, devices_.sdrDevice2.get(), 0); }
