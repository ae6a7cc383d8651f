#pragma once
// The "MKR Monitor" page: the monitor's on/off button, its Min, Max and
// Volume knobs with their labels, the tone type and the reverse and steady
// volume buttons. The core keeps the values; this page shows them.
#include <QObject>

class Knob;
class MarkerMonitor;
class QComboBox;
class QLabel;
class QWidget;
class SpeedButton;

class MarkerMonitorUi : public QObject {
  Q_OBJECT
 public:
  // knobAccel: the panel's shared knob acceleration.
  MarkerMonitorUi(QWidget* parent, MarkerMonitor& core, int& knobAccel);

  QWidget* TabSheetMKRMonitor = nullptr;
  SpeedButton* SBMKRMonitor = nullptr;
  Knob* mKnobMinMM = nullptr;
  Knob* mKnobMaxMM = nullptr;
  Knob* mKnobVolumeMM = nullptr;
  QLabel* LMinMM = nullptr;
  QLabel* LMaxMM = nullptr;
  QLabel* LVolumeMM = nullptr;
  QComboBox* CBMMType = nullptr;
  SpeedButton* SBMMReverse = nullptr;
  SpeedButton* SBMMVolFixed = nullptr;

  void SBMKRMonitorClick();
  void mKnobMinMMChange(int step);
  void mKnobMaxMMChange(int step);
  void mKnobVolumeMMChange(int step);
  void SBMMReverseClick();
  void SBMMVolFixedClick();
  void CBMMTypeChange();
  void showMMMin();
  void showMMMax();
  void showMMVolume();

 private:
  MarkerMonitor& core_;
  int& knobAccel_;
};
