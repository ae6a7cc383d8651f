/*
 * Lets the user set the integration time and calibration mode of a spectral sensor and switch the
 * irradiance display. Knob movements are reduced to single steps, each of which updates the
 * setting, the read-out and the device and then calls onIntegrationTimeChanged. The calibration
 * box passes its index to the device object, and getSPMCalibModeName turns that index back into
 * the text sent while the analyser runs. The device is fetched anew from rxDevice_ at each use,
 * since there may be none.
 */
#include "gui/devices/spectralsensor_ui.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "base/levellog.h"
#include "devices/deviceextras.h"
#include "engine/modecontrol.h"
#include "gui/widgets/knob.h"

namespace {
constexpr int kMaxKnobAcceleration = 100;
}  // namespace

SpectralSensorUi::SpectralSensorUi(QWidget* panel, QMenu* viewMenu, MainSettings& settings, DeviceRole rxDevice,
                                   ModeControl& modes)
    : QObject(panel), s_(settings), rxDevice_(rxDevice), modes_(modes) {
  TabSheetSpectrometer = new QWidget(panel);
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
  // The page goes in front of the layout's last item. An empty layout gives index -1, which Qt
  // takes as append.
  if (auto* side = qobject_cast<QVBoxLayout*>(panel->layout()))
    side->insertWidget(side->count() - 1, TabSheetSpectrometer);
  TabSheetSpectrometer->hide();
  // Read before the signal is connected, so the first movement is measured from the knob's real
  // position.
  knobPosition_ = mKnobSPMITime->position();
  connect(mKnobSPMITime, &Knob::positionChanged, this, [this](int p) { mKnobSPMITimeChange(p); });
  // activated comes only from a user's choice; filling the box or selecting an index in code sends
  // nothing to the device.
  connect(CBSPMCalibMode, &QComboBox::activated, this, [this] { applySPMCalibMode(); });
  fillSPMCalibModes();

  MenuirradianceActive = viewMenu->addAction("Active");
  MenuirradianceActive->setObjectName("Active1");
  MenuirradianceActive->setCheckable(true);
  MenuirradianceActive->setChecked(s_.io().irradianceActive);
  connect(MenuirradianceActive, &QAction::triggered, this, [this] { MenuirradianceActiveClick(); });
}

void SpectralSensorUi::mKnobSPMITimeChange(int position) {
  const int moved = position - knobPosition_;
  knobPosition_ = position;
  if (moved == 0) return;
  // A jump of half the dial or more is a wrap-around: it turned the other way.
  const bool wrapped = std::abs(moved) >= mKnobSPMITime->maximum() / 2;
  // With a maximum of 100, going from 98 to 2 gives moved = -96, which counts as wrapped and so
  // steps +1; from 2 to 98 it steps -1. The size of the movement is not used, only its direction.
  stepIntegrationTime((moved > 0) != wrapped ? 1 : -1);
  if (++knobCalls_ % 6 == 0 && knobAcceleration_ < kMaxKnobAcceleration) ++knobAcceleration_;
}

void SpectralSensorUi::stepIntegrationTime(int32_t step) {
  sdrdevice* rx = rxDevice_;
  if (rx == nullptr) return;
  s_.sa().SPMIntegrationTime = nextIntegrationTime(s_.sa().SPMIntegrationTime, step, *rx);
  char b[32];
  std::snprintf(b, sizeof b, "%.1f\nms", s_.sa().SPMIntegrationTime);
  LITime->setText(b);
  if (rx->setIntegrationTime(s_.sa().SPMIntegrationTime) != 0)
    mainLevelLog().traceLog("Error setting Integration Time", "", -1);
  if (onIntegrationTimeChanged) onIntegrationTimeChanged();
}

void SpectralSensorUi::fillSPMCalibModes() {
  CBSPMCalibMode->clear();
  sdrdevice* rx = rxDevice_;
  if (rx == nullptr) {
    CBSPMCalibMode->addItem("-");
    return;
  }
  // Runs of CR and LF count as one separator, so "A\r\n\r\nB" gives the two items A and B.
  const QStringList items =
      QString::fromStdString(rx->calibModes).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
  CBSPMCalibMode->addItems(items);
}

void SpectralSensorUi::selectSPMCalibMode(int32_t index) {
  CBSPMCalibMode->setCurrentIndex(index >= 0 && index < CBSPMCalibMode->count() ? index : 0);
}

int SpectralSensorUi::applySPMCalibMode() {
  sdrdevice* rx = rxDevice_;
  if (rx == nullptr) return 0;
  // A disabled box counts as mode 0. The index is stored even while the analyser is stopped, when
  // nothing is sent and the result is 0.
  rx->calibModeIndex = CBSPMCalibMode->isEnabled() ? CBSPMCalibMode->currentIndex() : 0;
  if (!modes_.isSARunning()) return 0;
  return rx->setCalibMode(getSPMCalibModeName());
}

std::string SpectralSensorUi::getSPMCalibModeName() {
  sdrdevice* rx = rxDevice_;
  if (rx == nullptr) return "";
  // An index that does not fit the current items is reset to 0 in the device object itself, not
  // just for this call.
  if (rx->calibModeIndex < 0 || rx->calibModeIndex >= CBSPMCalibMode->count()) rx->calibModeIndex = 0;
  return CBSPMCalibMode->itemText(rx->calibModeIndex).toStdString();
}

void SpectralSensorUi::MenuirradianceActiveClick() {
  // The setting decides, not the check mark: it is flipped first and the action then follows it.
  // setChecked does not emit triggered, so the handler is not entered again.
  s_.io().irradianceActive = !s_.io().irradianceActive;
  MenuirradianceActive->setChecked(s_.io().irradianceActive);
  if (!s_.io().irradianceActive && onIrradianceOff) onIrradianceOff();
}
