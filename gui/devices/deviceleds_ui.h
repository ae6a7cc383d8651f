#pragma once
// The LEDs at the top of the right-hand panel: the "Temp" label with the
// temperature LEDs of the devices (colour from the housekeeping, hint from a
// fresh reading on a mouse move), and the drift LED LEDRXDrift with its label
// LRXDrift of a two-device tracking sweep, whose context menu PMDisciplineXO
// switches the XO discipline of the TX device and steps its correction.
#include <QObject>
#include <QPoint>
#include <cstdint>
#include <string>

#include "devices/activedevices.h"
#include "devices/deviceextras.h"

class Led;
class MainSettings;
class QAction;
class QLabel;
class QMenu;
class QWidget;

class DeviceLedsUi : public QObject {
 public:
  // Builds the LEDs and the labels in panel; rxBufferSize gives the RX
  // buffer of the sweep when the discipline starts.
  DeviceLedsUi(QWidget* panel, MainSettings& settings, const ActiveDevices& devices,
               std::function<int32_t()> rxBufferSize);

  // ---- Temperature LEDs ----
  void setTempLed(int device, TempLed colour);
  // Power-on: the LEDs laid out and shown by the number of extra devices (0..2).
  void placeTemperatureLeds(int devices);
  // Power-off: the hints go.
  void clearTemperatureHints();
  void LedTempMouseMove();
  void LedTemp_2MouseMove();
  void LedTemp_3MouseMove();

  // ---- Drift of a two-device tracking sweep ----
  // After each processed spectrum (init at the sweep's set-up): the
  // discipline's step, then the LED and the label.
  void disciplineXOStep(bool init, int32_t peakBin, double levelRight, double levelLeft, double peakLevel);
  int32_t applyTXXOCorrection(double peakLevel, double driftHz);
  // True only when the state changed.
  bool setRXDriftStatus(int32_t state, const std::string& text);
  void showDriftStatus(bool stateChanged);
  // The LED and label show only for an offset or multiplier sweep over two devices.
  void showRXDriftStatus(bool show);
  void PMDisciplineXOPopup();
  void PMDisciplineXO1Click();
  void LEDRXDriftContextPopup();
  void IncrementXOcorrection1Click();
  void DecrementXOcorrection1Click();
  void ResetXOcorrection1Click();

  // The sweep's RX rate, the tone window (bins) and the frequency it measures.
  int64_t xoRXRate = 0, xoTrackingFreq = 0;
  int32_t xoToneWindow[2] = {0, 0};
  // The block length of the sweep's spectra (0: the one given at construction).
  int32_t xoRXBufferSize = 0;

  QLabel* LTemp = nullptr;
  Led* LedTemp = nullptr;
  Led* LedTemp_2 = nullptr;
  Led* LedTemp_3 = nullptr;
  Led* LEDRXDrift = nullptr;
  QLabel* LRXDrift = nullptr;
  QMenu* PMDisciplineXO = nullptr;
  QAction* PMDisciplineXO1 = nullptr;
  QAction* IncrementXOcorrection1 = nullptr;
  QAction* DecrementXOcorrection1 = nullptr;
  QAction* ResetXOcorrection1 = nullptr;

 private:
  XOContext context();

  MainSettings& s_;
  const ActiveDevices& devices_;
  std::function<int32_t()> rxBufferSize_;
  XODiscipline xo_;
  QPoint driftPopupPos_;
  uint64_t tempHintDeadline_[3] = {0, 0, 0};
};
