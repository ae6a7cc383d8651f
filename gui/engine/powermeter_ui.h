#pragma once
// The power-meter panel at the top of the display: the dBm readout (which
// the user may overwrite to calibrate the detector), the power in watts, the
// angular meter with its range controls and the calibration-frequency knob.
// The core PowerMeter keeps the values; this panel shows them and passes the
// user's actions on.
#include <QObject>
#include <string>

#include "engine/powermeter.h"

class Knob;
class Meter;
class NumEdit;
class QLabel;
class QWidget;
class SpeedButton;

class PowerMeterUi : public QObject, public PowerMeterView {
  Q_OBJECT
 public:
  PowerMeterUi(QWidget* parent, PowerMeter& core);

  QWidget* PanelTop = nullptr;
  QLabel* Label54 = nullptr;
  Meter* VrPowermeter = nullptr;
  QLabel* VrNumWPwr = nullptr;
  QLabel* VrNumWPwrUnit = nullptr;
  QWidget* Panel5 = nullptr;
  NumEdit* VrNumLogDetector = nullptr;
  QLabel* LdBmLDT = nullptr;
  QLabel* LLDTCalFrequency = nullptr;
  Knob* mKnobLDTCal = nullptr;
  SpeedButton* SBMeter = nullptr;
  SpeedButton* SBM10 = nullptr;
  SpeedButton* SBMAuto = nullptr;
  QLabel* LSBMAuto = nullptr;
  QLabel* LPMRange = nullptr;
  QLabel* LMeterRange = nullptr;
  QLabel* LPMFrom = nullptr;
  QLabel* LMeterRangeFrom = nullptr;
  Knob* mKnobMeterRange = nullptr;

  // Handlers.
  void Label54Click();
  // Both "Power Meter Panel" menu entries.
  void PowerMeterPanel1Click();
  void SBMeterClick();
  void SBM10Click();
  void SBMAutoClick();
  void mKnobMeterRangeChange(int position);
  void mKnobLDTCalChange(int position);
  void VrNumLogDetectorEnter();
  void VrNumLogDetectorExit();
  void VrNumLogDetectorKeyDown(int key);
  void updatePowerMeterPanel() { core_.updatePowerMeterPanel(); }
  void showLDTCalFrequency() { core_.showLDTCalFrequency(); }

  // PowerMeterView.
  bool panelVisible() override;
  void hidePanel() override;
  void showReading(double dBm) override;
  void showWatts(const WattText& w) override;
  void showMeter(bool on, bool knobEnabled) override;
  void showScale(double min, double max, const std::string& to, const std::string& from) override;
  void showNeedle(double position, int length, NeedleColour colour) override;
  void showCalFrequency(const std::string& text) override;
  void leaveReadout() override;

  static constexpr int kHeightWithMeter = 303;
  static constexpr int kHeightWithoutMeter = 60;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The step of a knob's position change: its sign while the change is less
  // than half a turn, else the wrap's direction (past the end is onwards).
  static int knobDirection(int position, int& last, int max);
  void commit();

  PowerMeter& core_;
  int lastRangeKnob_ = 0;
  int lastCalKnob_ = 0;
};
