/*
 * Turns button, knob and label actions for the SA trigger into settings, label texts and commands
 * to the controller box. The handlers change the settings first and then end in tail, which
 * redraws the labels, pushes the parameters to the processor and, if asked, forwards the arm
 * state. That state goes through the worker while it runs and otherwise straight to
 * sendTriggerStateVELTA, which decides whether the box is concerned at all. view_ points to a
 * do-nothing view until attachView is called, so it needs no null check.
 */
#include "base/numformat.h"
#include "engine/satrigger.h"

#include <algorithm>
#include <cstdio>

#include "settings/mainsettings.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "devices/deviceadapt.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "devices/serial/controllerbox.h"
#include "engine/modecontrol.h"

namespace {

// Upper end of triggerLFSATH, which packs edge and level in one number: 0 to 1023 is a rising edge
// at that level, 1024 to 2046 a falling edge at levels 0 to 1022.
constexpr int kLevelTriggerMax = 2046;
// The value of triggerLineExtReq that selects the level trigger; 0 to 4 select the digital
// conditions.
constexpr int kLevelTriggerCondition = 5;

// Both tables are indexed by triggerLineExtReq 0 to 4, so their order must match and must not
// change.
const char* const kDigitalTexts[] = {"Low", "High", "Chg", "Neg", "Pos"};
const char* const kDigitalNames[] = {"low state", "high state", "state changed", "falling edge", "rising edge"};

}  // namespace

// Half the code span on either side of zero: R = 4096 gives 2047. With R of 0 or 1 the limit is 0,
// which pins the threshold to 0.
int rawThresholdLimit(int R) { return R > 1 ? (R - 1) / 2 : 0; }

// Works from its inputs alone. Video takes precedence over line and external, and with no button
// down the default labels remain.
TriggerLabels triggerLabels(const TriggerLabelInputs& in) {
  TriggerLabels l;
  if (in.buttons.video && in.zeroSpan) {
    l.level = numformat::printf("%.1f\n%s", in.triggerSATHFFT, in.unit.c_str());
    l.range = numformat::printf("+/- %.2f\n%s", in.triggerSATHFFTRange, in.unit.c_str());
    switch (in.VTTypeZS) {
      case 0: l.hint = "FFT trigger level slope -"; l.lvt = "Level (-)"; break;
      case 1: l.hint = "FFT trigger level slope +"; l.lvt = "Level (+)"; break;
      case 2: l.hint = "FFT trigger level Range slope -"; l.lvt = "Level R (-)"; l.rangeEnabled = true; break;
      case 3: l.hint = "FFT trigger level Range slope +"; l.lvt = "Level R (+)"; l.rangeEnabled = true; break;
      default: break;
    }
  } else if (in.buttons.video) {
    l.level = in.VTType == 1 ? numformat::printf("%.1f\n%s", in.triggerSATHFFT, in.unit.c_str()) : numformat::printf("%d", in.triggerSATH);
    // A missing device, category -1, is labelled like an SDR.
    const bool sdr = in.deviceCategory == kCategorySDR || in.deviceCategory < 0;
    if (!sdr || in.VTType == 0) {
      l.hint = "ADC trigger level";
      l.lvt = "ADC Level";
    } else if (in.VTType == 1) {
      l.hint = "FFT trigger level";
      l.lvt = "FFT Level";
    }
  } else if (in.buttons.line || in.buttons.ext) {
    l.clickable = true;
    const int c = in.triggerLineExtReq;
    if (c >= 0 && c <= 4) {
      l.level = kDigitalTexts[c];
      l.hint = std::string("Trigger on the digital input's ") + kDigitalNames[c] +
               ".\n\nClick to switch to the level trigger mode.";
    } else if (c == kLevelTriggerCondition) {
      // For example, 1500 shows as FE with level 476, while 476 shows as RE with the same level.
      const bool falling = in.triggerLFSATH >= 1024;
      const int level = falling ? in.triggerLFSATH - 1024 : in.triggerLFSATH;
      l.level = numformat::printf("%s\n%d", falling ? "FE" : "RE", level);
      l.hint = numformat::printf("Trigger on the %s edge at the level %d.\n\nClick to switch to the digital trigger mode.",
                   falling ? "falling" : "rising", level);
    }
  }
  return l;
}

// The subscription's callback captures this, so the object must stay at its address while runSub_
// lives.
SATrigger::SATrigger(MainSettings& settings, ModeControl& modes, const ActiveDevices& devices)
    : s_(settings), modes_(modes), rx_(rxRole(devices)) {
  // The box's level trigger is armed while the SA runs.
  runSub_ = modes_.events.modeRun.subscribe([this](const ModeRunChange& c) {
    if (c.mode == EngineMode::SA) sendTriggerStateVELTA(!c.running);
  });
}

int SATrigger::rawRange() const { return rx_ ? rx_->RXFullScale : 0; }

// A wrap across the end stop keeps the direction the knob last moved in.
int SATrigger::stepDir(int dir, int& last) {
  // A dir of 0 leaves last as it was; it starts at 1, so a wrap before any real step counts
  // upwards.
  if (dir > 0 || dir < 0) last = dir > 0 ? 1 : -1;
  return last;
}

void SATrigger::tail(bool disarm, bool forward) {
  updateTriggerLabels();
  modes_.proc.SAProcPushParams();
  if (forward) forwardTriggerState(disarm);
}

void SATrigger::forwardTriggerState(bool disarm) {
  // Never both: the worker sends the command while it runs.
  if (modes_.saProc && modes_.saProc->exists() && modes_.saProc->isRunning())
    modes_.saProc->requestTriggerCommand(disarm);
  else
    sendTriggerStateVELTA(disarm);
}

void SATrigger::boxPortOpened() { forwardTriggerState(false); }

// Video disarms the box, whose level trigger serves only the line and external inputs.
void SATrigger::SBTriggerVideoSAClick() { tail(true, true); }
void SATrigger::SBTriggerLineSAClick() { tail(false, true); }
void SATrigger::SBTriggerEXTSAClick() { tail(false, true); }

// One knob serves four values, chosen by the pressed button and the mode. In zero span the video
// threshold is the FFT one, whatever VTType says.
void SATrigger::mKnobTriggerSATHChange(int dir, bool coarse) {
  if (!rx_) return;
  const int d = stepDir(dir, lastDir_);
  const TriggerButtons b = view_->triggerButtons();
  if (b.video && (s_.sa().VTType == 1 || modes_.zeroSpanActive)) {
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // is undefined.
    s_.sa().triggerSATHFFT = std::clamp(s_.sa().triggerSATHFFT + d * (coarse ? 10.0 : 0.1), s_.sa().genericMinValuedBm,
                                        std::max(s_.sa().genericMinValuedBm, s_.sa().genericMaxValuedBm));
  } else if (b.video) {
    const int limit = rawThresholdLimit(rawRange());
    s_.sa().triggerSATH = std::clamp(s_.sa().triggerSATH + d * (coarse ? 100 : 1), -limit, limit);
  } else if (b.line || b.ext) {
    // In level mode, stepping from 1023 to 1024 changes a rising edge at 1023 into a falling edge
    // at 0. In digital mode the clamp at 4 keeps the knob from entering level mode; only the label
    // click does that.
    if (s_.sa().triggerLineExtReq == kLevelTriggerCondition)
      s_.sa().triggerLFSATH = std::clamp(s_.sa().triggerLFSATH + d * (coarse ? 100 : 1), 0, kLevelTriggerMax);
    else
      s_.sa().triggerLineExtReq = std::clamp(s_.sa().triggerLineExtReq + d, 0, 4);
  }
  tail(false, true);
}

void SATrigger::mKnobTriggerSATHRangeChange(int dir, bool coarse) {
  if (!rx_) return;
  const int d = stepDir(dir, lastRangeDir_);
  s_.sa().triggerSATHFFTRange = std::clamp(s_.sa().triggerSATHFFTRange + d * (coarse ? 1.0 : 0.01), 0.01,
                                           std::max(0.01, s_.sa().genericMaxValuedBm));
  tail(false, true);
}

void SATrigger::LTriggerSATHClick() {
  // Leaving level mode selects condition 0, not the digital condition used before. triggerLFSATH
  // is untouched, so the level survives the round trip.
  s_.sa().triggerLineExtReq = s_.sa().triggerLineExtReq == kLevelTriggerCondition ? 0 : kLevelTriggerCondition;
  tail(false, false);
}

void SATrigger::LVTClick(bool right) {
  if (!view_->triggerButtons().video || !rx_ || rx_->getDeviceCategory() != kCategorySDR) return;
  if (modes_.zeroSpanActive) {
    // In C++ the remainder of a negative number is negative, so 4 is added and the remainder taken
    // again: -1 becomes 3.
    const int v = ((s_.sa().VTTypeZS % 4) + 4) % 4;
    // Adding 3 modulo 4 is one step back, so a right click on 0 gives 3.
    s_.sa().VTTypeZS = right ? (v + 3) % 4 : (v + 1) % 4;
  } else {
    s_.sa().VTType = s_.sa().VTType == 1 ? 0 : 1;
  }
  tail(false, false);
}

void SATrigger::updateTriggerLabels() {
  TriggerLabelInputs in;
  in.buttons = view_->triggerButtons();
  in.zeroSpan = modes_.zeroSpanActive != 0;
  in.deviceCategory = rx_ ? rx_->getDeviceCategory() : -1;
  in.VTType = s_.sa().VTType;
  in.VTTypeZS = s_.sa().VTTypeZS;
  in.triggerLineExtReq = s_.sa().triggerLineExtReq;
  in.triggerSATH = s_.sa().triggerSATH;
  in.triggerLFSATH = s_.sa().triggerLFSATH;
  in.triggerSATHFFT = s_.sa().triggerSATHFFT;
  in.triggerSATHFFTRange = s_.sa().triggerSATHFFTRange;
  in.unit = view_->unitText();
  view_->showTriggerLabels(triggerLabels(in));
}

void SATrigger::updateSATriggerButtons() {
  // Without an SA-capable device the buttons keep their present state.
  if (!isSACapableRXDevice(rx_)) return;
  const bool zeroSpanOK = !modes_.zeroSpanActive || s_.sa().ZeroSpanMode == 0;
  view_->enableLineExtButtons(box && box->isOpen() && s_.io().TriggerINDevice != 0 && rx_->allowsTrigger() &&
                              zeroSpanOK);
}

int SATrigger::sendTriggerStateVELTA(bool disarm) {
  // Having nothing to send counts as success. The box must be input device 1 here, though
  // updateSATriggerButtons accepts any non-zero one.
  if (!box || !box->isOpen() || s_.io().TriggerINDevice != 1 || s_.sa().triggerLineExtReq != kLevelTriggerCondition)
    return 0;
  const TriggerButtons b = view_->triggerButtons();
  // With neither line nor external pressed, the command becomes a disarm even when arming was
  // asked for. If both were down, line would win. The level goes out with its edge offset of 1024
  // still included.
  return box->sendTriggerState(disarm || (!b.line && !b.ext), !b.line, s_.sa().triggerLFSATH);
}
