// The spectral sensor's controls: integration-time knob, calibration-mode
// box and the irradiance display item.
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "app/mainwindow.h"
#include "markers/bandmarkers.h"
#include "engine/modecontrol.h"
#include "platform/widgets/knob.h"

namespace {
// Runs the controls of the spectral sensor, with the window holding the state they share. Turning
// the knob is reduced to single steps up or down, each of which gives a new integration time that
// is shown and sent to the receiver. The calibration box is filled from the receiver's own list,
// and a choice is stored at once but sent only while the spectrum analyser runs. The controls have
// to be built before the other methods are called, since those use the widgets without a test.
constexpr int kMaxKnobAcceleration = 100;
}  // namespace

void TfMIRAVOLT::buildSPMControls() {
  TabSheetSpectrometer = new QWidget(Panel3);
  TabSheetSpectrometer->setObjectName("TabSheetSpectrometer");
  auto* box = new QVBoxLayout(TabSheetSpectrometer);
  mKnobSPMITime = new Knob(TabSheetSpectrometer, "mKnobSPMITime");
  mKnobSPMITime->setWrapping(true);
  mKnobSPMITime->setToolTip("Integration time");
  LITime = new QLabel(TabSheetSpectrometer);
  LITime->setObjectName("LITime");
  CBSPMCalibMode = new QComboBox(TabSheetSpectrometer);
  CBSPMCalibMode->setObjectName("CBSPMCalibMode");
  box->addWidget(mKnobSPMITime);
  box->addWidget(LITime);
  box->addWidget(CBSPMCalibMode);
  // Inserts the sheet before the layout's last item: with 5 items it goes to index 4. In an empty
  // layout the index is -1, which Qt takes as "append".
  if (auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout()))
    side->insertWidget(side->count() - 1, TabSheetSpectrometer);
  TabSheetSpectrometer->hide();
  // Taken before the signal is connected, so the first turn is measured from the knob's real
  // position.
  spmKnobPosition = mKnobSPMITime->position();
  connect(mKnobSPMITime, &Knob::positionChanged, this, [this](int p) { mKnobSPMITimeChange(p); });
  // Qt emits activated only for a choice by the user, so filling the box or selecting from code
  // does not reach the device.
  connect(CBSPMCalibMode, &QComboBox::activated, this, [this] { applySPMCalibMode(); });
  fillSPMCalibModes();

  MenuirradianceActive = View1->addAction("Active");
  // applyMenuState() finds the item by this name.
  MenuirradianceActive->setObjectName("Active1");
  MenuirradianceActive->setCheckable(true);
  MenuirradianceActive->setChecked(irradianceActive);
  connect(MenuirradianceActive, &QAction::triggered, this, [this] { MenuirradianceActiveClick(); });
}

void TfMIRAVOLT::mKnobSPMITimeChange(int position) {
  const int moved = position - spmKnobPosition;
  spmKnobPosition = position;
  // No movement gives no step and does not count towards the acceleration.
  if (moved == 0) return;
  // A jump of half the dial or more is a wrap-around: it turned the other way.
  const bool wrapped = std::abs(moved) >= mKnobSPMITime->maximum() / 2;
  // On a dial with a maximum of 100, going from 98 to 2 gives -96. That is at least 50, so it is a
  // wrap, and the step is +1 although the difference is negative.
  stepIntegrationTime((moved > 0) != wrapped ? 1 : -1);
  // Each sixth counted turn raises the acceleration by one until the limit is reached.
  if (++spmKnobCalls % 6 == 0 && spmKnobAcceleration < kMaxKnobAcceleration) ++spmKnobAcceleration;
}

void TfMIRAVOLT::stepIntegrationTime(int32_t step) {
  if (rxDevice == nullptr) return;
  SPMIntegrationTime = nextIntegrationTime(SPMIntegrationTime, step, *rxDevice);
  char b[32];
  // Rounding affects the label only: 12.54 shows as 12.5, but the device gets the unrounded value.
  std::snprintf(b, sizeof b, "%.1f\nms", SPMIntegrationTime);
  LITime->setText(b);
  // A refusal by the device is only logged; the label and the stored time keep the requested
  // value.
  if (rxDevice->setIntegrationTime(SPMIntegrationTime) != 0) mainLevelLog().traceLog("Error setting Integration Time", "", -1);
  modeHost->updateScopeTitle();
}

void TfMIRAVOLT::fillSPMCalibModes() {
  CBSPMCalibMode->clear();
  if (rxDevice == nullptr) {
    // The placeholder keeps the box from being empty while there is no receiver.
    CBSPMCalibMode->addItem("-");
    return;
  }
  const QStringList modes =
      QString::fromStdString(rxDevice->calibModes).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
  CBSPMCalibMode->addItems(modes);
}

void TfMIRAVOLT::selectSPMCalibMode(int32_t index) {
  // An index outside the list falls back to the first entry.
  CBSPMCalibMode->setCurrentIndex(index >= 0 && index < CBSPMCalibMode->count() ? index : 0);
}

int TfMIRAVOLT::applySPMCalibMode() {
  if (rxDevice == nullptr) return 0;
  // The choice is stored even while the analyser is stopped. A disabled box counts as the first
  // mode.
  rxDevice->calibModeIndex = CBSPMCalibMode->isEnabled() ? CBSPMCalibMode->currentIndex() : 0;
  if (!modes->isSARunning()) return 0;
  // The device's own result is returned; the early exits give 0 because nothing was sent.
  return rxDevice->setCalibMode(getSPMCalibModeName());
}

std::string TfMIRAVOLT::getSPMCalibModeName() {
  if (rxDevice == nullptr) return "";
  // An invalid index is corrected in the device object itself, so asking for the name can change
  // the stored mode to 0. This covers the -1 that an empty box gives.
  if (rxDevice->calibModeIndex < 0 || rxDevice->calibModeIndex >= CBSPMCalibMode->count())
    rxDevice->calibModeIndex = 0;
  return CBSPMCalibMode->itemText(rxDevice->calibModeIndex).toStdString();
}

void TfMIRAVOLT::MenuirradianceActiveClick() {
  irradianceActive = !irradianceActive;
  // The flag leads and the item follows, whatever Qt has done to the check on the click.
  MenuirradianceActive->setChecked(irradianceActive);
  if (!irradianceActive && bandMarkers) bandMarkers->hideBandMarkerLabels();
}
