#pragma once
// Modulation metering as the user drives it: the metering switch, the AM and
// FM calibrations, and the "Meter" window's state — its layout for the
// demodulation type, the scale knobs (threshold and full scale of the type),
// the display mode and the integration time, and the texts and bar
// positions of the values the marker evaluation sends. The window shows what
// this computes; the receiver measures (ModMeter).
#include <array>
#include <cstdint>
#include <string>

#include "base/events.h"
#include "base/tempo.h"
#include "platform/panelrules.h"

struct MainSettings;
class Receiver;

// The meter type of a demodulation type.
enum class MeterKind { None, AM, NFM, FM, FMBroadcast };
MeterKind meterKind(int demodType);

// One bar of the window and its twin for integrated values.
struct LedBarLayout {
  bool shown = false, twinShown = false;
  int height = 32;
  int maximum = 0;  // minimum is always 0
  int percent1 = 0;
  std::string caption, unit;
};

struct LedMeterLayout {
  int windowHeight = 336;
  std::string title;
  // Tot, Neg, Pos, NegPeak, PosPeak.
  std::array<LedBarLayout, 5> bars;
};

// What one value display changes: a number and its bar for each shown main
// value (none when main is false), a position for each twin.
struct LedMeterValues {
  bool main = false;
  std::array<bool, 5> numberShown{};
  std::array<std::string, 5> numbers;
  std::array<int, 5> positions{};
  std::array<bool, 5> twinShown{};
  std::array<int, 5> twinPositions{};
};

// The window's state changed: its layout, labels and values follow. With
// restart the integration (PeakHold, Average) starts a new window and the
// shown values are cleared.
struct MeterWindowChange {
  bool restart = false;
};

class ModMetering {
 public:
  ModMetering(MainSettings& settings, Receiver& receiver, int& knobAccel);
  const MainSettings& settings() const { return s_; }

  // ---- Menu ----
  // Toggles metering; off also closes the window (windowOpen = false).
  void RadioModulationMetering1Click();
  // Metering on and the window open.
  void RadioModulationMeteringLedBar1Click();
  void FMDMDMetCalStart1Click();
  void FMDMDMetCalClear1Click();
  void FMDMDAMMetCalStart1Click();
  void FMDMDAMMetCalClear1Click();
  bool windowOpen = false;

  // The demodulation type changed: the window lays itself out again.
  void typeChanged();

  // ---- Window knobs (dir +1, -1, 0 when the knob passed its end) ----
  void mKnobThresholdChange(int dir);
  void mKnobMaxChange(int dir);
  void mKnobITimeChange(int dir);
  void CBModeChange(int index);

  // ---- What the window shows ----
  LedMeterLayout layoutLedMeter() const;
  // Texts of LThreshold, LMax and LITime.
  std::string thresholdText() const;
  std::string maxText() const;
  std::string iTimeText();
  bool iTimeEnabled() const;
  // Ten values: five main (Abs, Neg.Tune, Pos.Tune, Neg.AC, Pos.AC), five
  // for the twins; a first main value of -1 keeps the main display.
  LedMeterValues showLedMeterValues(const std::array<double, 10>& values) const;
  // The marker evaluation's values and integration time, shown while the
  // window is open (valuesShown, iTimeShown).
  void showValues(const std::array<double, 10>& values);
  void showITime();
  // The window mark restarts (integration window).
  void resetModMeterTime();

  // The threshold and full scale of the present type (AM 0 with no meter).
  double& threshold() const;
  double& fullScale() const;

  Event<MeterWindowChange> changed;
  Event<LedMeterValues> valuesShown;
  Event<std::string> iTimeShown;

 private:
  double baseStep() const;
  double fullScaleLimit() const;

  MainSettings& s_;
  Receiver& rx_;
  int& knobAccel_;
  panelrules::KnobAccelCounter thresholdAccel_, maxAccel_, iTimeAccel_;
  tempo clock_;
  uint64_t windowMark_ = 0;
  mutable double none_ = 0;
};
