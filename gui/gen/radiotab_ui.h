#pragma once
// The "Radio" tab: the demodulation type, the volume, AF gain, AF filter,
// IF bandwidth, tuning and squelch knobs with their labels and the fine
// tuning up-down; and the metering menu items with the "Meter" window. The
// demodulator's controls and metering keep the values; this shows them.
#include <QObject>

#include "base/events.h"

class DemodControl;
class ModMetering;
class Receiver;
class Knob;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
class TfLedBarMeter;

class RadioTabUi : public QObject {
  Q_OBJECT
 public:
  RadioTabUi(QWidget* parent, DemodControl& demod, ModMetering& metering, Receiver& receiver);

  // The metering items in a menu and their twins in the pop-up menu.
  void addMenuItems(QMenu* menu, QMenu* popup);
  // The meter window to show (created at start by the forms).
  void attachMeterWindow(TfLedBarMeter* window);

  QWidget* TabSheetDMD = nullptr;
  QComboBox* CBTypeDMD = nullptr;
  Knob* mKnobVolumeDMD = nullptr;
  Knob* mKnobAFGainDMD = nullptr;
  Knob* mKnobAFBWDMD = nullptr;
  Knob* mKnobIFBWDMD = nullptr;
  Knob* mKnobTuningDMD = nullptr;
  Knob* mKnobSquelchDMD = nullptr;
  QToolButton* UpDownTuningDMDUp = nullptr;
  QToolButton* UpDownTuningDMDDown = nullptr;
  QWidget* UpDownTuningDMD = nullptr;
  QLabel* LVolumeDMD = nullptr;
  QLabel* LAFGainDMD = nullptr;
  QLabel* LAFBWDMD = nullptr;
  QLabel* LAFFilterTitle = nullptr;
  QLabel* LIFBWDMD = nullptr;
  QLabel* LTuningUpDMD = nullptr;
  QLabel* LSquelchDMD = nullptr;
  QAction* RadioModulationMetering1 = nullptr;
  QAction* RadioModulationMetering2 = nullptr;
  QAction* RadioModulationMeteringLedBar1 = nullptr;
  QAction* RadioModulationMeteringLEDBars1 = nullptr;

  void CBTypeDMDChange();
  void showLabels();
  void showMeteringChecks();

 private:
  DemodControl& demod_;
  ModMetering& metering_;
  TfLedBarMeter* meterWindow_ = nullptr;
  Subscriptions subs_;
};
