/*
 * Turns the readings of a log-detector RX device into a dBm readout, a value in watts and a needle
 * that creeps over a movable scale. The housekeeping tick drives it: a reading sets lastValue, and
 * the needle steps and the reading event pick that value up at their own pace. The range kept in
 * the settings fixes scaleMin and scaleMax, so a range change goes through updatePowerMeterPanel,
 * which lays the scale out again. While editing is set, lastValue and the needle stand still until
 * the entry is committed.
 */
#include "engine/powermeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_tsa.h"
#include "base/levellog.h"
#include "devices/deviceadapt.h"
#include "engine/housekeeping.h"
#include "devices/sdrdevice.h"
#include "engine/txcontrol.h"
#include "platform/prompt.h"

namespace {

std::string meterText(const char* f, auto... args) {
  char b[256];
  std::snprintf(b, sizeof b, f, args...);
  return b;
}

// Half of the 10 dB window, so neighbouring ranges overlap: a reading of -0.9 on -10..0 moves the
// scale to -5..5, where it lies 4.1 dB above the bottom and does not trigger the way back.
constexpr double kRangeStepDb = 5;
constexpr double kWindowDb = 10;
// A needle falling moves by this share of the scale per step.
constexpr double kFallShare = 0.02;
// Offers of a reference offset: more than this, and less than kOfferMaxDb.
constexpr double kOfferMinDb = 0.1;
constexpr double kOfferMaxDb = 10;
// Decimal values typed and read differ in the last bits; these are the
// tolerances of the comparisons of a value shown with one decimal.
constexpr double kEps = 1e-9;

}  // namespace

// The first unit in which the value reaches 1 wins: 27 dBm is 501.2 mW but only 0.5 W, so it reads
// 501.2 mW.
WattText wattText(double dBm) {
  const double mW = std::pow(10.0, dBm / 10.0);
  static const struct {
    double factor;
    const char* unit;
  } units[] = {{1e-3, "W"}, {1, "mW"}, {1e3, "uW"}, {1e6, "nW"}, {1e9, "pW"}, {1e12, "fW"}};
  for (const auto& u : units) {
    const double v = mW * u.factor;
    // The tolerance keeps an exact decade in its unit when pow lands a hair below 1; 1 W would
    // otherwise read 1000.0 mW.
    if (v >= 1 - kEps) return {meterText("%.1f", v), u.unit};
  }
  return {meterText("%.1f", mW * 1e12), ""};
}

PowerMeter::PowerMeter(MainSettings& settings, const ActiveDevices& devices, int& knobAccel)
    : s_(settings), rx_(rxRole(devices)), knobAccel_(knobAccel) {}

void PowerMeter::follow(Event<HousekeepingTick>& tick) {
  tickSub_ = tick.subscribe([this](const HousekeepingTick&) {
    if (!isLogDetector()) return;
    // The reading comes before the needle step, so a step in the same tick already heads for the
    // new value.
    if (clock_.expiredMs(readDeadline_)) {
      readDeadline_ = clock_.deadlineMs(kReadPeriodMs);
      readPowerMeter();
    }
    if (!editing && clock_.expiredMs(needleDeadline_)) {
      needleDeadline_ = clock_.deadlineMs(kNeedlePeriodMs);
      animatePowerMeterNeedle();
    }
    // Nothing is published before the first valid reading; during an entry the frozen value goes
    // on being sent.
    if (haveReading_ && clock_.expiredMs(feedDeadline_)) {
      feedDeadline_ = clock_.deadlineMs(kNeedlePeriodMs);
      reading.emit(LogDetectorReading{lastValue});
    }
  });
}

bool PowerMeter::isLogDetector() const { return isLogDetRXDevice(rx_); }

// Both limits dereference rx_ unchecked, so callers test it first.
double PowerMeter::rangeTop() const { return rx_->detectorMaxLevel - s_.tsa().RXLevOffset; }
double PowerMeter::rangeBottom() const { return rangeTop() - rx_->detectorDynamicRange; }

void PowerMeter::readPowerMeter() {
  if (!isLogDetector() || !view_->panelVisible()) return;
  double level = 0, level2 = 0;
  const int r = rx_->readInputs(level, level2);
  if (r < 0) {
    mainLevelLog().traceLog("readInputs returns", std::to_string(r), -1);
    view_->hidePanel();
    return;
  }
  if (r == 1) return;  // not ready yet
  const int port = rx_->getRXPort();
  if (port == -1) return;
  const double b = rx_->refGainSA[0] + level;
  const double top = rx_->detectorMaxLevel;
  // Over and under compare with the detector's own limits, before RXLevOffset and the correction
  // shift the value shown.
  const bool over = b > top;
  const bool under = b < top - rx_->detectorDynamicRange;
  double v = b - s_.tsa().RXLevOffset;
  // The correction curve's value at the calibration frequency is taken off.
  if (s_.frame().LDTCalFrequency > 0 && correction)
    v = correction->applyRXCorrection(port, 0, s_.frame().LDTCalFrequency, v);
  if (!editing) {
    view_->showReading(v);
    lastValue = v;
    haveReading_ = true;
  }
  view_->showWatts(over || under ? WattText{under ? "Under" : "Over", "Range"} : wattText(v));
  // Each call moves the range by up to 5 dB, so a jump of 30 dB takes several readings to follow.
  // With range10 off the scale already reaches below the detector's bottom, and only the upward
  // move remains.
  if (autoRange) {
    if (range10 && v < scaleMin + 1) changePowerMeterRange(-1);
    if (v > scaleMax - 1) changePowerMeterRange(+1);
  }
}

void PowerMeter::animatePowerMeterNeedle() {
  if (editing || !isLogDetector() || !view_->panelVisible() || !meterOn) return;
  const double v = lastValue;
  double n = needle;
  needleColour = NeedleColour::Red;
  if (v > n) {
    const double d = v - n;
    // The needle hurries when far off and settles gently: 12 dB behind it rises 2 dB, 3 dB behind
    // 0.5 dB. The min below stops it from passing the reading.
    const double step = d > 10 ? 2 : d > 5 ? 1 : d > 2 ? 0.5 : 0.1;
    // The meter holds its needle within the scale.
    n = std::clamp(std::min(n + step, v), scaleMin, scaleMax);
    if (n >= scaleMax && v > scaleMax) needleColour = NeedleColour::ActiveBorder;
  } else if (v < n) {
    // On a 10 dB scale this falls 0.2 dB per step, however far away the reading is.
    n = std::clamp(std::max(n - kFallShare * (scaleMax - scaleMin), v), scaleMin, scaleMax);
    if (n <= scaleMin && v < scaleMin) needleColour = NeedleColour::ActiveBorder;
  }
  needle = n;
  view_->showNeedle(needle, -1, needleColour);
}

void PowerMeter::updatePowerMeterPanel() {
  if (!rx_) return;
  if (meterOn) {
    view_->showMeter(true, !autoRange);
    // Length 0 hides the needle while the scale changes; the animation step at the end draws it
    // again unless an entry is open.
    view_->showNeedle(needle, 0, needleColour);
  }
  // Taken before the scale moves, so the needle keeps its place on the dial: at -3 on -10..0 the
  // distance is 7, which becomes 2 on -5..5.
  const double distance = needle - scaleMin;
  const double top = rangeTop(), bottom = rangeBottom();
  s_.io().PowerMeterRange = static_cast<int>(std::clamp(static_cast<double>(s_.io().PowerMeterRange), bottom, top));
  scaleMin = range10 ? s_.io().PowerMeterRange - kWindowDb : bottom - kWindowDb;
  scaleMax = s_.io().PowerMeterRange;
  needle = std::clamp(scaleMin + distance, scaleMin, scaleMax);
  view_->showScale(scaleMin, scaleMax, meterText("%d dBm", s_.io().PowerMeterRange),
                   meterText("%d dBm", s_.io().PowerMeterRange - 10));
  if (!meterOn) view_->showMeter(false, false);
  animatePowerMeterNeedle();
}

void PowerMeter::changePowerMeterRange(int d) {
  if (!rx_) return;
  const double top = rangeTop(), bottom = rangeBottom();
  // A step that would pass the top lands on it: with the top at 20, a range of 17 goes to 20, not
  // 22. A d of 0 only lays the panel out again.
  if (d > 0) {
    s_.io().PowerMeterRange = top < s_.io().PowerMeterRange + kRangeStepDb
                                  ? static_cast<int>(top)
                                  : static_cast<int>(std::max(s_.io().PowerMeterRange + kRangeStepDb, bottom));
  } else if (d < 0) {
    s_.io().PowerMeterRange = static_cast<int>(std::max(s_.io().PowerMeterRange - kRangeStepDb, bottom));
  }
  updatePowerMeterPanel();
}

void PowerMeter::stepLDTCalFrequency(int dir) {
  if (!rx_) return;
  const int64_t step = static_cast<int64_t>(knobAccel_) * 1'000'000;
  if (dir > 0) {
    // Stepping up from OFF (0) lands on fminRX through the clamp. The inner max keeps the upper
    // bound from falling below the lower one, which std::clamp requires.
    s_.frame().LDTCalFrequency =
        std::clamp(s_.frame().LDTCalFrequency + step, rx_->fminRX, std::max(rx_->fminRX, rx_->fmaxRX));
  } else if (dir < 0) {
    const int64_t f = s_.frame().LDTCalFrequency - step;
    // Below the device's lowest frequency the knob switches the correction off, since 0 means OFF.
    s_.frame().LDTCalFrequency = f < rx_->fminRX ? 0 : f;
  }
  accel_.count(knobAccel_);
  showLDTCalFrequency();
}

void PowerMeter::showLDTCalFrequency() {
  view_->showCalFrequency(s_.frame().LDTCalFrequency == 0
                              ? std::string("OFF")
                              : meterText("%lld MHz", static_cast<long long>(s_.frame().LDTCalFrequency / 1'000'000)));
}

void PowerMeter::commitLogDetectorEntry(double typed) {
  const double l = lastValue;
  const double d = std::fabs(typed - l);
  // With kEps, 20.1 typed over 20.0 is not offered, although the difference in doubles comes out
  // slightly above 0.1.
  if (rx_ && d > kOfferMinDb + kEps && d < kOfferMaxDb - kEps) {
    const std::string q = meterText(
        "The last value read was %.1f, you entered %.1f as correction\n"
        "Do you want to save the %.1f dB offset to the device as calibration reference offset?",
        l, typed, typed - l);
    if (prompt("Calibration reference offset modify", q, PromptIcon::Question, PromptButtons::YesNo) ==
        PromptAnswer::Yes) {
      // The detector raises its reference offset and keeps it at disconnection.
      rx_->setDetectorOffset(typed - l);
      // The typed value stands in for the reading until the next one arrives with the new offset.
      lastValue = typed;
      editing = false;
      view_->leaveReadout();
      return;
    }
  }
  editing = false;
  view_->showReading(l);
  view_->leaveReadout();
}
