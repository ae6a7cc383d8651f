/*
 * Handles the modulation meters' menu commands, scale knobs and window texts for the demodulator
 * type in use. The type, scales and integration time live in the settings, while the radio is told
 * to measure and calibrate. meterKind turns the type into a kind, and that kind selects the scale,
 * step, limit and wording, so they change together with the type. Commands write the settings and
 * emit changed; measured values pass through showValues and reach listeners only while the window
 * is open.
 */
#include "gen/modmetering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_gen.h"
#include "gen/demodplan.h"
#include "gen/receiver.h"

namespace {

// The format must take exactly one double; text beyond 63 characters is cut off.
std::string printed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Percent of full scale at which the bar's colour changes.
int percentOf(double fullScale, double threshold) {
  // A full scale of 3000 with a threshold of 1000 gives 33. The test for zero keeps both divisions
  // valid.
  if (fullScale <= 0 || threshold <= 0) return 0;
  return int(std::trunc(100 / (fullScale / threshold)));
}

}  // namespace

// Both broadcast types map to one kind and therefore share one threshold and one full scale.
MeterKind meterKind(int t) {
  switch (t) {
    case kDemodAM: return MeterKind::AM;
    case kDemodNFM: return MeterKind::NFM;
    case kDemodFM: return MeterKind::FM;
    case kDemodFM50:
    case kDemodFM75: return MeterKind::FMBroadcast;
    default: return MeterKind::None;
  }
}

ModMetering::ModMetering(MainSettings& s, Receiver& receiver, int& knobAccel)
    : s_(s), rx_(receiver), knobAccel_(knobAccel) {
  // A deadline zero seconds ahead serves as the present time; iTimeText takes the difference from
  // this mark as the elapsed seconds.
  windowMark_ = clock_.deadlineSeconds(0);
}

// ---- Menu

void ModMetering::RadioModulationMetering1Click() {
  // The flag is flipped first, and the lines below use its new value. Switching off also closes
  // the window, but switching on does not open it.
  s_.gen().DMDMetering = !s_.gen().DMDMetering;
  if (!s_.gen().DMDMetering) windowOpen = false;
  rx_.radio.setMetering(s_.gen().DMDMetering);
  changed.emit({});
}

void ModMetering::RadioModulationMeteringLedBar1Click() {
  // Opening the window forces metering on instead of toggling it, as the bars would have nothing
  // to show without it.
  s_.gen().DMDMetering = true;
  rx_.radio.setMetering(true);
  windowOpen = true;
  changed.emit({});
}

void ModMetering::FMDMDMetCalStart1Click() {
  // The count is the number of updates that fit into the calibration time: 3000 ms at 100 ms per
  // update gives 30. An interval of 0 is taken as 1 ms to avoid a division by zero.
  rx_.radio.startFMCalibration(s_.gen().DMDFMCalibTimems / std::max(1, s_.gen().markercalcmodeDemodUpdate));
}

void ModMetering::FMDMDMetCalClear1Click() { rx_.radio.clearFMCalibration(); }

// AM calibration counts envelope values and not meter reads, so the sample rate used as the count
// spans one second of values arriving at that rate.
void ModMetering::FMDMDAMMetCalStart1Click() { rx_.radio.startAMCalibration(s_.gen().DMDSampleRateBF); }

void ModMetering::FMDMDAMMetCalClear1Click() { rx_.radio.clearAMCalibration(); }

// Stores nothing: DMDType must already hold the new type, since the scales and texts are worked
// out from it.
void ModMetering::typeChanged() { changed.emit({}); }

// ---- Scales

double& ModMetering::threshold() const {
  // Returns the setting itself, so the knobs write straight into it and each kind keeps its own
  // threshold.
  switch (meterKind(s_.gen().DMDType)) {
    case MeterKind::AM:
      return s_.gen().DMDAMMeterThr;
    case MeterKind::NFM:
      return s_.gen().DMDFMNMeterThr;
    case MeterKind::FM:
      return s_.gen().DMDFMMeterThr;
    case MeterKind::FMBroadcast:
      return s_.gen().DMDFMBCMeterThr;
    case MeterKind::None: break;
  }
  // Without a meter a scratch value stands in, reset at each call so that nothing written to it
  // lasts. fullScale() uses the same one, so both references then name one variable.
  none_ = 0;
  return none_;
}

double& ModMetering::fullScale() const {
  switch (meterKind(s_.gen().DMDType)) {
    case MeterKind::AM:
      return s_.gen().DMDAMMeterMax;
    case MeterKind::NFM:
      return s_.gen().DMDFMNMeterMax;
    case MeterKind::FM:
      return s_.gen().DMDFMMeterMax;
    case MeterKind::FMBroadcast:
      return s_.gen().DMDFMBCMeterMax;
    case MeterKind::None: break;
  }
  none_ = 0;
  return none_;
}

// Percent points for AM, Hz for the FM kinds. The knobs multiply it by the acceleration: narrow FM
// at 5 moves by 50 Hz.
double ModMetering::baseStep() const {
  switch (meterKind(s_.gen().DMDType)) {
    case MeterKind::AM: return 1;
    case MeterKind::NFM: return 10;
    case MeterKind::FM:
    case MeterKind::FMBroadcast: return 100;
    case MeterKind::None: break;
  }
  return 0;
}

double ModMetering::fullScaleLimit() const {
  switch (meterKind(s_.gen().DMDType)) {
    case MeterKind::AM: return 100;
    case MeterKind::NFM: return 6000;
    case MeterKind::FM:
    case MeterKind::FMBroadcast: return 125000;
    case MeterKind::None: break;
  }
  return 0;
}

void ModMetering::mKnobThresholdChange(int dir) {
  // Counted before the step is worked out, so this step already uses the acceleration as the
  // counter leaves it.
  thresholdAccel_.count(knobAccel_);
  if (meterKind(s_.gen().DMDType) != MeterKind::None && dir != 0) {
    const double step = baseStep() * knobAccel_;
    double& thr = threshold();
    if (dir > 0) {
      // The threshold stops at the full scale: 74950 plus 100 under a full scale of 75000 becomes
      // 75000. Downwards it stops at 1, which keeps percentOf away from its zero case.
      thr = std::min(thr + step, fullScale());
    } else {
      thr = std::max(thr - step, 1.0);
    }
  }
  changed.emit({});
}

void ModMetering::mKnobMaxChange(int dir) {
  maxAccel_.count(knobAccel_);
  if (meterKind(s_.gen().DMDType) != MeterKind::None && dir != 0) {
    const double step = baseStep() * knobAccel_;
    double& max = fullScale();
    if (dir > 0) {
      max = std::min(max + step, fullScaleLimit());
    } else {
      max = std::max(max - step, 1.0);
      double& thr = threshold();
      // Lowering the full scale takes the threshold along, so it does not end up above the scale:
      // from 5000 with a threshold of 4950, a step of 100 leaves both at 4900. Raising the scale
      // leaves the threshold alone.
      if (thr > max) thr = max;
    }
  }
  changed.emit({});
}

void ModMetering::mKnobITimeChange(int dir) {
  iTimeAccel_.count(knobAccel_);
  // The integration time stays within 1 to 60 seconds, so 55 with an acceleration of 10 ends at
  // 60.
  if (dir > 0) s_.gen().DMDLBMeterITime = std::min(s_.gen().DMDLBMeterITime + knobAccel_, 60);
  if (dir < 0) s_.gen().DMDLBMeterITime = std::max(s_.gen().DMDLBMeterITime - knobAccel_, 1);
  // The elapsed time restarts, as it was counted against the old setting. The event then carries
  // true, as in CBModeChange; the scale and menu changes send the default.
  resetModMeterTime();
  changed.emit({true});
}

void ModMetering::CBModeChange(int index) {
  // Mode 0 works without integration; modes 1 and 2 enable the integration time and the twin bars.
  s_.gen().DMDLBMeterMode = std::clamp(index, 0, 2);
  resetModMeterTime();
  changed.emit({true});
}

void ModMetering::showValues(const std::array<double, 10>& values) {
  if (windowOpen) valuesShown.emit(showLedMeterValues(values));
}

void ModMetering::showITime() {
  if (windowOpen) iTimeShown.emit(iTimeText());
}

void ModMetering::resetModMeterTime() { windowMark_ = clock_.deadlineSeconds(0); }

// ---- Texts and layout

std::string ModMetering::thresholdText() const {
  const ModMetering& self = *this;
  switch (meterKind(s_.gen().DMDType)) {
    case MeterKind::AM: return printed("%.0f%%", self.threshold());
    case MeterKind::NFM: return printed("%.0f\nHz", self.threshold());
    case MeterKind::FM:
    // The FM scales are stored in Hz and only shown in kHz: 75000 reads "75.0".
    case MeterKind::FMBroadcast: return printed("%.1f\nkHz", self.threshold() / 1000);
    case MeterKind::None: break;
  }
  return "";
}

std::string ModMetering::maxText() const {
  const ModMetering& self = *this;
  switch (meterKind(s_.gen().DMDType)) {
    case MeterKind::AM: return printed("%.0f%%", self.fullScale());
    case MeterKind::NFM: return printed("%.0f\nHz", self.fullScale());
    case MeterKind::FM:
    case MeterKind::FMBroadcast: return printed("%.1f\nkHz", self.fullScale() / 1000);
    case MeterKind::None: break;
  }
  return "";
}

std::string ModMetering::iTimeText() {
  char buf[64];
  if (s_.gen().DMDLBMeterMode == 0) {
    std::snprintf(buf, sizeof buf, "%d\nSec", s_.gen().DMDLBMeterITime);
  } else {
    // Whole seconds since the mark, with the fraction dropped; a time of 5 after 3.8 seconds reads
    // "5 (3)".
    const int elapsed = int((clock_.deadlineSeconds(0) - windowMark_));
    std::snprintf(buf, sizeof buf, "%d (%d)\nSec", s_.gen().DMDLBMeterITime, elapsed);
  }
  return buf;
}

bool ModMetering::iTimeEnabled() const { return s_.gen().DMDLBMeterMode == 1 || s_.gen().DMDLBMeterMode == 2; }

LedMeterLayout ModMetering::layoutLedMeter() const {
  const ModMetering& self = *this;
  LedMeterLayout l;
  const MeterKind kind = meterKind(s_.gen().DMDType);
  static const char* const kCaptions[5] = {"Absolute", "Neg.Tune", "Pos.Tune", "Neg. AC", "Pos.AC"};
  // The bar's maximum stays in the stored unit, Hz for FM, even where the label says kHz.
  // showLedMeterValues gives positions in that same unit, so the two must be changed together.
  const int max = int(std::trunc(self.fullScale()));
  const int percent = percentOf(self.fullScale(), self.threshold());
  for (size_t i = 0; i < 5; ++i) {
    LedBarLayout& b = l.bars[i];
    b.caption = kCaptions[i];
    b.maximum = max;
    b.percent1 = percent;
  }
  if (kind == MeterKind::AM) {
    l.windowHeight = 178;
    l.title = "AM Modulation Peak Meter";
    // AM has a single figure, so only the first bar is switched on and its caption replaced.
    l.bars[0].shown = true;
    l.bars[0].caption = "Modulation";
    l.bars[0].unit = "%";
  } else {
    l.windowHeight = 336;
    const char* unit = kind == MeterKind::NFM ? "Hz" : "kHz";
    l.title = kind == MeterKind::NFM  ? "FM Narrow Deviation Peak Meter"
              : kind == MeterKind::FM ? "FM Deviation Peak Meter"
              : kind == MeterKind::FMBroadcast ? "FM Broadcast Deviation Peak Meter"
                                               : "";
    for (LedBarLayout& b : l.bars) {
      b.shown = true;
      b.unit = kind == MeterKind::None ? "" : unit;
    }
  }
  const bool integrating = iTimeEnabled();
  for (size_t i = 0; i < 5; ++i) {
    LedBarLayout& b = l.bars[i];
    b.height = integrating ? 15 : 32;
    // This needs the shown flags set above. While integrating, each bar shrinks from 32 to 15, so
    // that a bar and its twin together take 30.
    b.twinShown = integrating && (i == 0 || b.shown);
  }
  return l;
}

LedMeterValues ModMetering::showLedMeterValues(const std::array<double, 10>& v) const {
  LedMeterValues out;
  const MeterKind kind = meterKind(s_.gen().DMDType);
  if (kind == MeterKind::None) return out;
  // A first value of exactly -1 means that there are no main readings; the twins from index 5 on
  // are still filled in.
  out.main = v[0] != -1;
  if (kind == MeterKind::AM) {
    out.numberShown[0] = out.main;
    if (out.main) {
      out.numbers[0] = printed("%.1f", v[0]);
      // Rounded up, so that a depth of 0.2 % already moves the bar to 1. The FM positions below
      // are truncated instead.
      out.positions[0] = int(std::trunc(std::ceil(v[0])));
    }
    out.twinShown[0] = true;
    out.twinPositions[0] = int(std::trunc(std::ceil(v[5])));
    return out;
  }
  for (size_t k = 0; k < 5; ++k) {
    out.numberShown[k] = out.main;
    if (out.main) {
      out.numbers[k] = kind == MeterKind::NFM ? printed("%.0f", v[k]) : printed("%.1f", v[k] / 1000);
      // Only the number is scaled: 52340 Hz prints as "52.3" while the bar stands at 52340, to
      // match its maximum in Hz.
      out.positions[k] = int(std::trunc(v[k]));
    }
    out.twinShown[k] = true;
    out.twinPositions[k] = int(std::trunc(v[5 + k]));
  }
  return out;
}
