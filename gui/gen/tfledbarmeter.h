#pragma once
// The "Meter" window: five LED level bars (Absolute, Neg.Tune, Pos.Tune,
// Neg. AC, Pos.AC) with twins for integrated values, their numbers,
// captions and units, the scale knobs and the display mode. Created once at
// start, then shown and hidden; the metering core decides what it shows.
#include <QWidget>
#include <array>

#include "base/events.h"
#include "platform/panelrules.h"

class ModMetering;
class LevelBar;
class Knob;
class QComboBox;
class QGroupBox;
class QLabel;
struct LedMeterValues;

class TfLedBarMeter : public QWidget {
  Q_OBJECT
 public:
  explicit TfLedBarMeter(QWidget* parent = nullptr);

  // Connects the window to its core (once): the knobs and the mode box call
  // it, its changes lay the window out again.
  void attach(ModMetering& core);

  // VrLBTot, VrLBNeg, VrLBPos, VrLBNegPeak, VrLBPosPeak and their twins,
  // numbers, captions and units, in that order.
  std::array<LevelBar*, 5> bars{};
  std::array<LevelBar*, 5> twins{};
  std::array<QLabel*, 5> numbers{};
  std::array<QLabel*, 5> captions{};
  std::array<QLabel*, 5> units{};
  QGroupBox* scaleGroup = nullptr;
  Knob* mKnobThreshold = nullptr;
  Knob* mKnobMax = nullptr;
  Knob* mKnobITime = nullptr;
  QLabel* LThreshold = nullptr;
  QLabel* LMax = nullptr;
  QLabel* LITime = nullptr;
  QComboBox* CBMode = nullptr;

  void layoutLedMeter();
  void showLedMeterThreshold();
  void showLedMeterMax();
  void showLedMeterITime();
  void showLedMeterMode();
  void enableLedMeterITime();
  void showValues(const LedMeterValues& v);
  // The ten values at zero.
  void resetLedMeter();

 protected:
  void wheelEvent(QWheelEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void refresh(bool restart);

  ModMetering* core_ = nullptr;
  panelrules::WheelDivider wheel_;
  Subscriptions subs_;
};

extern TfLedBarMeter* fLedBarMeter;
