// The drift LED of a two-device tracking sweep with its context menu (XO
// discipline of the TX device, manual correction steps) and the hints of the
// temperature LEDs.
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <cstdio>

#include "app/mainwindow.h"
#include "devices/temphint.h"
#include "base/tempo.h"
#include "devices/movewatch_ui.h"
#include "engine/modecontrol.h"
#include "platform/widgets/led.h"
#include "platform/widgets/namedwidgets.h"
#include "devices/offsetmode.h"

namespace {

// Drives the drift display of the XO tracking loop, its correction menu and the temperature
// tooltips. buildXOControls creates and connects the widgets, so it has to run before any method
// that touches the drift LED or the menu. A tracking step passes through disciplineXOStep into
// xoDiscipline, which keeps the state and text; showDriftStatus then copies them to the screen and
// recolours the LED only when the state has changed. The menu handlers act on sdrDevice2, and the
// mouse handlers read device temperatures behind a deadline so that hovering does not flood the
// link.
QColor driftColour(int32_t state) {
  switch (state) {
    case 1: return Qt::yellow;
    case 2: return Qt::green;
    case 3: return Qt::red;
    case 4: return Qt::blue;
    default: return QColor(0xC0, 0xC0, 0xC0);  // silver
  }
}


}  // namespace

// The three temperature LEDs are used at the end without a null check, so they must exist before
// this call. Panel3 and the window own the new widgets as Qt parents.
void TfMIRAVOLT::buildXOControls() {
  LEDRXDrift = new Led(Panel3, "LEDRXDrift");
  LRXDrift = new QLabel(Panel3);
  LRXDrift->setObjectName("LRXDrift");
  // State 0 takes the default branch of driftColour, so the LED starts silver.
  LEDRXDrift->onColor = driftColour(0);
  LEDRXDrift->setActive(true);
  showRXDriftStatus(false);

  PMDisciplineXO = new QMenu(this);
  PMDisciplineXO->setObjectName("PMDisciplineXO");
  PMDisciplineXO1 = namedAction(PMDisciplineXO, "PMDisciplineXO1", "Enable discipline XO");
  PMDisciplineXO1->setCheckable(true);
  IncrementXOcorrection1 = namedAction(PMDisciplineXO, "IncrementXOcorrection1", "Increment XO correction");
  DecrementXOcorrection1 = namedAction(PMDisciplineXO, "DecrementXOcorrection1", "Decrement XO correction");
  ResetXOcorrection1 = namedAction(PMDisciplineXO, "ResetXOcorrection1", "Reset XO correction");
  // aboutToShow fires before each opening, also when a correction step reopens the menu, so the
  // items follow the current device.
  connect(PMDisciplineXO, &QMenu::aboutToShow, this, [this] { PMDisciplineXOPopup(); });
  connect(PMDisciplineXO1, &QAction::triggered, this, [this] { PMDisciplineXO1Click(); });
  connect(IncrementXOcorrection1, &QAction::triggered, this, [this] { IncrementXOcorrection1Click(); });
  connect(DecrementXOcorrection1, &QAction::triggered, this, [this] { DecrementXOcorrection1Click(); });
  connect(ResetXOcorrection1, &QAction::triggered, this, [this] { ResetXOcorrection1Click(); });

  // Qt emits customContextMenuRequested only under this policy.
  LEDRXDrift->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LEDRXDrift, &QWidget::customContextMenuRequested, this, [this] { LEDRXDriftContextPopup(); });
  // Without tracking, Qt sends move events only while a button is held, and plain hovering would
  // not refresh the hint.
  LEDRXDrift->setMouseTracking(true);
  LEDRXDrift->installEventFilter(new MoveWatch(LEDRXDrift, [this] { LedTemp_2MouseMove(); }));
  LedTemp->setMouseTracking(true);
  LedTemp->installEventFilter(new MoveWatch(LedTemp, [this] { LedTempMouseMove(); }));
  LedTemp_2->setMouseTracking(true);
  LedTemp_2->installEventFilter(new MoveWatch(LedTemp_2, [this] { LedTemp_2MouseMove(); }));
  LedTemp_3->setMouseTracking(true);
  LedTemp_3->installEventFilter(new MoveWatch(LedTemp_3, [this] { LedTemp_3MouseMove(); }));
}

// ----------------------------------------------------------------- drift

void TfMIRAVOLT::disciplineXOStep(bool init, int32_t peakBin, double levelRight, double levelLeft,
                                  double peakLevel) {
  // An init call only loads the rate, buffer size and tone window; it performs no step and leaves
  // the display alone.
  if (init) {
    xoDiscipline.init(xoRXRate, modes->layout().sRxBuffer, xoToneWindow[0], xoToneWindow[1]);
    return;
  }
  // The step may change the state, so the old one is kept for comparison: 2 to 3 turns the LED
  // from green to red, while 2 to 2 refreshes only the text.
  const int32_t before = xoDiscipline.driftState();
  const XOContext c{*this, devices.sdrDevice2.get(), xoTrackingFreq,
                    [this](const std::string& t, const std::string& d, int l) { mainLevelLog().traceLog(t, d, l); }};
  xoDiscipline.step(c, peakBin, levelRight, levelLeft, peakLevel);
  showDriftStatus(xoDiscipline.driftState() != before);
}

int32_t TfMIRAVOLT::applyTXXOCorrection(double peakLevel, double driftHz) {
  // The context is built anew for each call, so it carries the present device pointer and tracking
  // frequency.
  const XOContext c{*this, devices.sdrDevice2.get(), xoTrackingFreq,
                    [this](const std::string& t, const std::string& d, int l) { mainLevelLog().traceLog(t, d, l); }};
  return xoDiscipline.applyTXXOCorrection(c, peakLevel, driftHz);
}

bool TfMIRAVOLT::setRXDriftStatus(int32_t state, const std::string& text) {
  const bool changed = xoDiscipline.setRXDriftStatus(state, text);
  showDriftStatus(changed);
  return changed;
}

void TfMIRAVOLT::showDriftStatus(bool stateChanged) {
  const QString text = QString::fromStdString(xoDiscipline.driftText());
  // The text can change while the state stays the same, so it is handled before the early return;
  // the comparison spares needless label updates.
  if (LRXDrift->text() != text) LRXDrift->setText(text);
  if (!stateChanged) return;
  const int32_t state = xoDiscipline.driftState();
  LEDRXDrift->onColor = driftColour(state);
  LEDRXDrift->update();
  QFont f = LRXDrift->font();
  f.setBold(state == 3);
  LRXDrift->setFont(f);
  QPalette p = LRXDrift->palette();
  // Any state but 3 takes the window's own text colour, which also undoes an earlier red.
  p.setColor(QPalette::WindowText, state == 3 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
  LRXDrift->setPalette(p);
}

// The range test relies on the numeric order of the offset constants from kOffsetOnRX to
// kOffsetMultiplier.
void TfMIRAVOLT::showRXDriftStatus(bool show) {
  const bool on =
      show && multdevices != kSingleDevice && FTXRXOffset >= kOffsetOnRX && FTXRXOffset <= kOffsetMultiplier;
  LEDRXDrift->setVisible(on);
  LRXDrift->setVisible(on);
}

// ------------------------------------------------------------ drift menu

namespace {
bool xoEditable(sdrdevice* d2) { return d2 != nullptr && d2->isXOCorrEditable(); }
}  // namespace

void TfMIRAVOLT::PMDisciplineXOPopup() {
  const bool on = xoEditable(devices.sdrDevice2.get());
  for (QAction* a : {PMDisciplineXO1, IncrementXOcorrection1, DecrementXOcorrection1, ResetXOcorrection1})
    a->setEnabled(on);
  // setChecked does not emit triggered, so this does not run PMDisciplineXO1Click.
  if (on) PMDisciplineXO1->setChecked(disciplineXOTX);
}

// Qt toggles a checkable action before it emits triggered, so isChecked already gives the new
// choice.
void TfMIRAVOLT::PMDisciplineXO1Click() { disciplineXOTX = PMDisciplineXO1->isChecked(); }

void TfMIRAVOLT::LEDRXDriftContextPopup() {
  // The position is stored so that a reopened menu appears in the same place, although the pointer
  // has since moved to an item.
  driftPopupPos = QCursor::pos();
  PMDisciplineXO->popup(driftPopupPos);
}

void TfMIRAVOLT::IncrementXOcorrection1Click() {
  // The menu opens again, so the user can click repeatedly.
  if (stepXOCorrection(*this, devices.sdrDevice2.get(), 1) == 0) PMDisciplineXO->popup(driftPopupPos);
}

void TfMIRAVOLT::DecrementXOcorrection1Click() {
  // A result other than 0 leaves the menu closed.
  if (stepXOCorrection(*this, devices.sdrDevice2.get(), -1) == 0) PMDisciplineXO->popup(driftPopupPos);
}

void TfMIRAVOLT::ResetXOcorrection1Click() { stepXOCorrection(*this, devices.sdrDevice2.get(), 0); }

// ------------------------------------------------------- temperature hints

namespace {
// The hint of a temperature LED from the device's readings; "" when it cannot be read.
std::string tempHint(sdrdevice* d, const char* spectroName, const char* otherName) {
  double t[4] = {};
  if (d == nullptr || !d->getTemp(t[0], t[1], t[2], t[3])) return "";
  const bool spectro = d->getModelIndex() == kSpectrometerModel;
  return temphint::text(spectro, spectro ? spectroName : otherName, t);
}
}  // namespace

namespace {
// At most every 2 seconds: the LED's hint from a fresh reading of its device.
void refreshTempHint(Led* led, uint64_t& deadline, sdrdevice* d, const char* spectroName, const char* otherName) {
  tempo t;
  if (!t.expiredMs(deadline)) return;
  // The deadline moves before the reading, so a device that fails to answer is also asked at most
  // once per interval.
  deadline = t.deadlineMs(2000);
  const std::string h = tempHint(d, spectroName, otherName);
  // After a failed reading the previous hint stays.
  if (!h.empty()) led->setToolTip(QString::fromStdString(h));
}
}  // namespace

// Works like refreshTempHint, but the section name for device 1 also depends on multdevices.
void TfMIRAVOLT::LedTempMouseMove() {
  sdrdevice* d = devices.sdrDevice1.get();
  tempo t;
  if (LedTemp == nullptr || !t.expiredMs(ledTempHintDeadline)) return;
  ledTempHintDeadline = t.deadlineMs(2000);
  double v[4] = {};
  if (d == nullptr || !d->getTemp(v[0], v[1], v[2], v[3])) return;
  const bool spectro = d->getModelIndex() == kSpectrometerModel;
  LedTemp->setToolTip(QString::fromStdString(temphint::text(spectro, temphint::device1Section(spectro, multdevices), v)));
}

void TfMIRAVOLT::LedTemp_2MouseMove() {
  // The drift LED's move events end here too, so both LEDs share deadline slot 0.
  refreshTempHint(LedTemp_2, tempHintDeadline[0], devices.sdrDevice2.get(), "Device 2", "Device TX");
}

void TfMIRAVOLT::LedTemp_3MouseMove() {
  refreshTempHint(LedTemp_3, tempHintDeadline[1], devices.sdrDevice3.get(), "Device 3", "Device RX 2");
}
