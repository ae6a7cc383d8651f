#pragma once
// The spectral sensor's controls (an RX device of category 4): the page
// TabSheetSpectrometer in the right-hand panel with the integration-time
// knob mKnobSPMITime, its read-out LITime and the calibration-mode box
// CBSPMCalibMode, and the irradiance item "Active" of the View menu.
#include <QObject>
#include <functional>
#include <string>

#include "devices/activedevices.h"

class Knob;
class MainSettings;
class ModeControl;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QWidget;

class SpectralSensorUi : public QObject {
 public:
  // Builds the page (hidden) at the end of panel's layout and the item in viewMenu.
  SpectralSensorUi(QWidget* panel, QMenu* viewMenu, MainSettings& settings, DeviceRole rxDevice, ModeControl& modes);

  void mKnobSPMITimeChange(int position);
  // One step of the device's integration times (+1 / -1), sent to the device.
  void stepIntegrationTime(int32_t step);
  // The device's calibration modes as the box's items ("-" without a device).
  void fillSPMCalibModes();
  void selectSPMCalibMode(int32_t index);
  // The box's mode becomes the device's; sent to it while the SA runs.
  int applySPMCalibMode();
  std::string getSPMCalibModeName();
  void MenuirradianceActiveClick();

  // The integration time changed (the scope's title shows it).
  std::function<void()> onIntegrationTimeChanged;
  // The irradiance display was switched off (its band-marker labels go).
  std::function<void()> onIrradianceOff;

  QWidget* TabSheetSpectrometer = nullptr;
  Knob* mKnobSPMITime = nullptr;
  QLabel* LITime = nullptr;
  QComboBox* CBSPMCalibMode = nullptr;
  QAction* MenuirradianceActive = nullptr;

 private:
  MainSettings& s_;
  DeviceRole rxDevice_;
  ModeControl& modes_;
  int knobPosition_ = 0, knobCalls_ = 0, knobAcceleration_ = 1;
};
