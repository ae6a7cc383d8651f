#pragma once
// The power meter of a log-detector RX device: a reading every 200 ms shown
// in dBm and in watts, an angular meter whose needle follows the reading in
// steps every 50 ms, a 10 dB window on the meter's scale that can follow the
// reading, a calibration frequency at which the RX correction curve is taken
// off the reading, and a way to fold the user's correction into the
// detector's reference offset.
//
// The meter's switches, scale, needle and the readout's edit state are held
// here; the panel shows them through PowerMeterView. The periods follow the
// housekeeping's tick.
#include <cstdint>
#include <string>

#include "base/events.h"
#include "base/tempo.h"
#include "devices/activedevices.h"
#include "platform/panelrules.h"

struct MainSettings;

struct HousekeepingTick;
class TXControl;

// The power in watts with its unit ("W" ... "fW"), "%.1f"; below 1 fW the
// value in fW with an empty unit.
struct WattText {
  std::string value, unit;
};
WattText wattText(double dBm);

enum class NeedleColour { Red, ActiveBorder };

// The log detector's present reading (dBm), published on every needle period
// (50 ms) while the RX device is a log detector.
struct LogDetectorReading {
  double dBm = 0;
};

class PowerMeterView {
 public:
  virtual ~PowerMeterView() = default;
  // PanelTop.
  virtual bool panelVisible() { return false; }
  virtual void hidePanel() {}
  // The readout VrNumLogDetector, and VrNumWPwr with VrNumWPwrUnit.
  virtual void showReading(double /*dBm*/) {}
  virtual void showWatts(const WattText& /*w*/) {}
  // The meter with its controls (PanelTop 303 high) or without (60 high);
  // the range knob is enabled only while the auto range is off.
  virtual void showMeter(bool /*on*/, bool /*knobEnabled*/) {}
  // VrPowermeter's scale with the range labels LMeterRange (to) and
  // LMeterRangeFrom (from); its needle (length 0 hides it, -1 is the default).
  virtual void showScale(double /*min*/, double /*max*/, const std::string& /*to*/, const std::string& /*from*/) {}
  virtual void showNeedle(double /*position*/, int /*length*/, NeedleColour /*colour*/) {}
  // LLDTCalFrequency.
  virtual void showCalFrequency(const std::string& /*text*/) {}
  // The readout lost its edit state: the focus goes to Panel5.
  virtual void leaveReadout() {}
};

class PowerMeter {
 public:
  PowerMeter(MainSettings& settings, const ActiveDevices& devices, int& knobAccel);
  PowerMeter(const PowerMeter&) = delete;
  PowerMeter& operator=(const PowerMeter&) = delete;

  void attachView(PowerMeterView& v) { view_ = &v; }
  // The RX correction at the calibration frequency (none: not applied).
  TXControl* correction = nullptr;
  // Reads every 200 ms and moves the needle every 50 ms on the housekeeping's
  // passes (its tick).
  void follow(Event<HousekeepingTick>& tick);

  // One reading cycle.
  void readPowerMeter();
  // One needle step.
  void animatePowerMeterNeedle();
  // Lays out the panel and the meter scale.
  void updatePowerMeterPanel();
  // Moves the scale's top by 5 dB (direction -1, 0 or +1).
  void changePowerMeterRange(int d);
  // One step of the calibration-frequency knob: dir > 0 up, < 0 down.
  void stepLDTCalFrequency(int dir);
  // "%Ld MHz" or "OFF" to the view.
  void showLDTCalFrequency();
  // The readout is being edited: it freezes.
  void beginEntry() { editing = true; }
  // A value typed into the readout: offered as the detector's reference
  // offset when it lies more than 0.1 and less than 10 dB from the reading.
  void commitLogDetectorEntry(double typed);

  Event<LogDetectorReading> reading;

  // The switches SBMeter, SBM10 and SBMAuto (all on at start).
  bool meterOn = true, range10 = true, autoRange = true;
  bool editing = false;
  // The value the readout showed last, and the meter's scale and needle.
  double lastValue = 0;
  double scaleMin = -10, scaleMax = 100, needle = -10;
  NeedleColour needleColour = NeedleColour::Red;

  // The RX device is a log detector (the panel serves no other).
  bool isLogDetector() const;

  static constexpr int kReadPeriodMs = 200;
  static constexpr int kNeedlePeriodMs = 50;

 private:
  // The top of the detector's range less the level offset, and its bottom.
  double rangeTop() const;
  double rangeBottom() const;

  MainSettings& s_;
  DeviceRole rx_;
  int& knobAccel_;
  PowerMeterView noView_;
  PowerMeterView* view_ = &noView_;
  panelrules::KnobAccelCounter accel_;
  tempo clock_;
  uint64_t readDeadline_ = 0, needleDeadline_ = 0, feedDeadline_ = 0;
  bool haveReading_ = false;
  Subscription tickSub_;
};
