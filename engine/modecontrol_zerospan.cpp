// Zero span: the SA stays on the centre frequency and shows level (or
// frequency) against time. The threaded processor decimates and filters;
// this side switches zero span on and off, keeps the SA settings it
// overrides, derives the rate and the point count from the time base, and
// steps the zero-span parameters from the RBW, rate and time-base knobs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "engine/safilters.h"
#include "engine/satrigger.h"

namespace {

// Text beyond 319 characters is cut, because snprintf stops at the end of the buffer.
std::string fmt(const char* f, auto... args) {
  char buf[320];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

// Milliseconds in ascending order: the stepping code takes the next index as the next longer time
// base.
constexpr double kTimeBases[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2,
                                 5,     10,    20,    50,   100,  200,  500, 1000, 2000, 5000};
constexpr double kDefaultTimeBaseMs = 10;

}  // namespace

// The list entries and the time base in force both pass through this format, which lets
// neighbourTimeBase compare them as text.
std::string ModeControl::timeBaseText(double ms) { return fmt("%g", ms); }

void ModeControl::fillTimeBaseList() {
  timeBaseList.clear();
  for (double t : kTimeBases) timeBaseList.push_back(timeBaseText(t));
}

// Returns 0 once zero span is on. A result of -1 or -2 comes before zeroSpanActive is set and
// before any setting is overridden; -3 and -4 come after the span change.
int ModeControl::startZeroSpan() {
  if (!rxDevice || rxDevice->getDeviceCategory() != kCategorySDR || !s_.rSAProcThread || !saProc ||
      !saProc->exists() || state.saImageFilterOn())
    return -1;
  if (s_.ZeroSpanMode == kZeroSpanFFT) {
    // The FFT mode tunes a quarter frame of bins below the centre: that LO
    // must be one the device can reach.
    const int64_t size = s_.FFTSizeZS > 0 ? s_.FFTSizeZS : 1;
    const int64_t div = s_.ZeroSpanBinDiv > 0 ? s_.ZeroSpanBinDiv : 1;
    // Integer division makes the offset a whole number of bins. With a rate of 2,048,000, size
    // 1024 and divisor 1 it is 2000 * 256 = 512,000, so the LO lies that far below fSA; a divisor
    // of 2 halves it.
    if (rxDevice->fSA - ((rxDevice->fCampZeroSpan / size) * (size / 4)) / div < rxDevice->fminRX) return -1;
  }
  // Zero span needs a running SA. Its switch goes on before sa_start and is taken back if the
  // start fails.
  if (!isSARunning()) {
    state.modes.set(ModeSwitch::SA, true);
    if (int r = sa_start(); r != 0) {
      log("sa_start return ", std::to_string(r), -1);
      state.modes.set(ModeSwitch::SA, false);
      return -2;
    }
  }
  zeroSpanActive = 1;
  host_.zeroSpanDisplay(true);
  if (trigger) trigger->updateTriggerLabels();
  // These values must be read before the overrides below replace them; zsStateSaved tells
  // stopZeroSpan that there is something to put back.
  zsSavedSpan = rxDevice->SpanSA;
  zsSavedRnVF = rnVF;
  zsSavedFFTSizeSA = s_.FFTSizeSA;
  zsStateSaved = 1;
  applyTimeBase();
  rnVF = 1;
  s_.FFTSizeSA = s_.FFTSizeZS;
  panel_->updateFFTSizeReadout();
  acq().resetVFState();
  if (filters) {
    filters->updateVFLabels();
    filters->updateVFReadout();
  }
  // The processing check inside leaves zero span again when the processor
  // cannot take it.
  if (setSpanSA(rxDevice->minSpan) != 0) return -3;
  // A zero from setSpanSA is not enough: zero span may have been left during the call, and
  // stopZeroSpan then cleared this flag and restored the settings.
  if (zeroSpanActive) {
    panel_->updateFSampLimitReadout();
    updateTimeBaseLabel();
    // The decimation goes to the processor first, because the bandwidth settled by the next call
    // is limited by the resulting rate.
    applyZSDecimation();
    readZSRateFromSAProc();
    panel_->updateRBWLabel();
    host_.zeroSpanControls(true);
    return 0;
  }
  log("Time Domain activation failed. Check MaxInstantMSPS in Settings, Extra tab, and possibly increase the value or "
      "set it to the maximum of the device.",
      std::to_string(s_.MaxInstantMSPS), -1);
  return -4;
}

// The overrides are put back only while zsStateSaved is set, so a second call leaves the span and
// FFT size alone and just refreshes the display.
void ModeControl::stopZeroSpan() {
  zeroSpanActive = 0;
  if (isSARunning()) {
    host_.zeroSpanDisplay(false);
    if (trigger) trigger->updateTriggerLabels();
  }
  // What zero span overrode comes back once.
  if (zsStateSaved) {
    // The FFT size and rnVF are back in place before setSpanSA runs, just as startZeroSpan sets
    // them ahead of its own span call.
    s_.FFTSizeSA = zsSavedFFTSizeSA;
    panel_->updateFFTSizeReadout();
    rnVF = zsSavedRnVF;
    setSpanSA(zsSavedSpan);
    if (vfPerChunk) recreateRXBufSA();
    acq().resetVFState();
    if (filters) {
      filters->updateVFLabels();
      filters->updateVFReadout();
    }
    zsStateSaved = 0;
  }
  panel_->updateFSampLimitReadout();
  host_.zeroSpanControls(false);
}

void ModeControl::leaveZeroSpan() {
  if (!zeroSpanActive) return;
  stopZeroSpan();
  state.modes.set(ModeSwitch::ZeroSpan, false);
}

void ModeControl::SBZeroSpanClick(bool down) {
  if (!down) {
    stopZeroSpan();
    return;
  }
  // Full band or a noise-figure start refuses zero span before startZeroSpan is tried; in either
  // case of refusal the button is released.
  if (state.modes.on(ModeSwitch::FullBand) || state.modes.on(ModeSwitch::NFStart) || startZeroSpan() != 0) {
    state.modes.set(ModeSwitch::ZeroSpan, false);
    return;
  }
  host_.showZeroSpanTab();
}

// Lays out the running SA as a single span sampled at the zero-span rate. Without a device it
// returns -1.
int ModeControl::updateSpanSAZS() {
  if (!rxDevice) return -1;
  sdrdevice& d = *rxDevice;
  log(fmt("updateSpanSAZS SampleSA %lld fCampZeroSpan %lld", (long long)layout_.SampleSA, (long long)d.fCampZeroSpan),
      "", 10);
  panel_->adaptFreqKnobStepToSpan();
  layout_.nspan = 1;
  layout_.SASDivRett = 1.0;
  // The offset for rectangular windowing is added before the clamp, so the sum still falls within
  // the rate bounds.
  const int64_t offset = state.sa.on(SAOption::RectWindowing) ? fSampleOffsetSA : 0;
  int64_t rate = clampSampleRateSA(d.fCampZeroSpan + offset, sampleRateBoundsSA());
  // If the device refuses the rate, the function returns before SampleSA is overwritten.
  if (int r = adjustfSamplebyDev(rate); r != 0) return r;
  layout_.SampleSA = rate;
  log(fmt("SampleSA to %lld", (long long)layout_.SampleSA), "", 10);
  saRestartDeadline = clock_.deadlineMs(0);
  acq().setTimerSAFast();
  log(fmt("updateSpanSA SampleSA %lld", (long long)layout_.SampleSA), "", 10);
  return applyRunningLayout(s_.FFTSizeSA);
}

// The IF modes take one point per sample. At 2,000,000 samples per second, 10 ms gives 20001
// points; in FFT mode with a size of 1024 it gives 19.53 + 1, cut to 20. Without a device the
// result is -1.
int ModeControl::timeBaseToPoints(double ms) {
  if (!rxDevice) return -1;
  const double rate = static_cast<double>(rxDevice->fCampZeroSpan);
  if (s_.ZeroSpanMode != kZeroSpanFFT) return static_cast<int>(std::trunc(ms * 0.001 * rate + 1));
  // One point per FFT frame.
  const double size = s_.FFTSizeZS > 0 ? s_.FFTSizeZS : 1;
  return static_cast<int>(std::trunc(ms * 0.001 * rate / size + 1));
}

// A point count outside the configured limits replaces the stored time base by 10 ms, so the
// user's setting itself changes. The -1 for a missing device takes the same path when the minimum
// is not negative.
void ModeControl::applyTimeBase() {
  zsPoints = timeBaseToPoints(s_.ZStimebase);
  if (zsPoints < s_.MinSAZeroSpanResolution || zsPoints > s_.MaxSAZeroSpanResolution) {
    s_.ZStimebase = kDefaultTimeBaseMs;
    zsPoints = timeBaseToPoints(kDefaultTimeBaseMs);
  }
  // Without a device there is no time axis at all.
  if (zsPoints < 0) zsPoints = 0;
}

namespace {

// The list entry next to the time base in force (dir +1 longer, -1 shorter),
// or -1 when it is not an entry or at an end.
int neighbourTimeBase(const std::vector<std::string>& list, const std::string& now, int dir) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] != now) continue;
    // Signed arithmetic lets the first entry step down to -1 instead of wrapping. From "10" at
    // index 12, dir -1 gives 11, which is "5".
    const long j = static_cast<long>(i) + dir;
    return j >= 0 && j < static_cast<long>(list.size()) ? static_cast<int>(j) : -1;
  }
  return -1;
}

}  // namespace

// The setting and zsPoints change together, and only after the new point count has passed the
// limits; a refused step leaves both as they were.
static bool stepTimeBase(ModeControl& m, MainSettings& s, int dir) {
  if (!m.isSARunning()) return false;
  if (m.timeBaseList.empty()) m.fillTimeBaseList();
  const int j = neighbourTimeBase(m.timeBaseList, ModeControl::timeBaseText(s.ZStimebase), dir);
  if (j < 0) return false;
  const double tb = std::strtod(m.timeBaseList[static_cast<size_t>(j)].c_str(), nullptr);
  const int points = m.timeBaseToPoints(tb);
  if (points < s.MinSAZeroSpanResolution || points > s.MaxSAZeroSpanResolution) return false;
  m.zsPoints = points;
  s.ZStimebase = tb;
  return true;
}

bool ModeControl::nextLongerTimeBase() { return stepTimeBase(*this, s_, 1); }
bool ModeControl::nextShorterTimeBase() { return stepTimeBase(*this, s_, -1); }

void ModeControl::stepZSTimeBase(int dir) {
  // The click counts towards the acceleration even if the direction test or tick() then drops it.
  timeBaseAccel_.count(knobAccel);
  if (dir != 1 && dir != -1) return;
  if (!timeBaseEvents_.tick()) return;
  // Clockwise shortens the time base.
  if (dir > 0) {
    if (!nextShorterTimeBase()) return;
    respanSA(125, 115, 125, false);
  } else {
    if (!nextLongerTimeBase()) return;
    respanSA(126, 116, 126, false);
  }
  // The label is computed from the frame time and point count, so it follows respanSA.
  updateTimeBaseLabel();
}

// Takes seconds, unlike timeBaseText, which takes milliseconds: 0.01 gives "10ms", 0.0005 gives
// "500us" and 5e-7 gives "500ns".
std::string ModeControl::timeBaseLabel(double t) {
  if (t < 1e-6) return fmt("%.0fns", t * 1e9);
  if (t >= 0.001) return fmt("%.0fms", t * 1000);
  return fmt("%.0fus", t * 1e6);
}

void ModeControl::updateTimeBaseLabel() { host_.showTimeBase(timeBaseLabel(getFrameTimeSA() * saPointCount)); }

bool ModeControl::incZeroSpanStep() {
  if (!isSARunning()) return false;
  if (s_.ZeroSpanMode == kZeroSpanFFT) {
    // The bin count may reach a quarter of the FFT size, for instance 256 of 1024, and at least 1
    // for tiny sizes. A value at or above that limit is set to it and the step reports false.
    const int top = std::max(1, s_.FFTSizeZS / 4);
    if (s_.ZeroSpanNBin >= top) {
      s_.ZeroSpanNBin = top;
      return false;
    }
    s_.ZeroSpanNBin = std::min(top, s_.ZeroSpanNBin + 1);
    return true;
  }
  // The processor clamps the bandwidth to what the rate allows.
  s_.ZSIFBwZS += static_cast<int64_t>(knobAccel) * s_.IFBwZSStep;
  return true;
}

bool ModeControl::decZeroSpanStep() {
  if (!isSARunning()) return false;
  if (s_.ZeroSpanMode == kZeroSpanFFT) {
    if (s_.ZeroSpanNBin <= 1) {
      s_.ZeroSpanNBin = 1;
      return false;
    }
    s_.ZeroSpanNBin = std::max(1, s_.ZeroSpanNBin - 1);
    return true;
  }
  const int64_t step = static_cast<int64_t>(knobAccel) * s_.IFBwZSStep;
  // At least one step of bandwidth must remain. With a step of 1000 and an acceleration of 5, 6000
  // may drop to 1000, but 5000 is refused.
  if (s_.ZSIFBwZS - step < s_.IFBwZSStep) return false;
  s_.ZSIFBwZS -= step;
  return true;
}

static bool stepZSRate(ModeControl& m, sdrdevice* d, bool up) {
  if (!d) return false;
  const int64_t step = d->ZeroSpanSamplingRateStep;
  // The rate stops at the device's limits, and the caller gets true there as well. The point count
  // depends on the rate, so applyTimeBase follows.
  d->fCampZeroSpan = up ? std::min(d->fCampZeroSpan + step, d->maxSamplingRate)
                        : std::max(d->fCampZeroSpan - step, d->minSamplingRate);
  m.applyTimeBase();
  return true;
}

bool ModeControl::raiseZSSampleRate() { return stepZSRate(*this, rxDevice, true); }
bool ModeControl::lowerZSSampleRate() { return stepZSRate(*this, rxDevice, false); }

void ModeControl::readZSRateFromSAProc() {
  if (!saProc || !saProc->exists()) return;
  int bw = static_cast<int>(std::clamp<int64_t>(s_.ZSIFBwZS, 0, INT32_MAX));
  // On success the setting takes over what bw holds after the call; on failure it keeps its value.
  if (saProc->setZeroSpanBandwidth(bw) == 0) s_.ZSIFBwZS = bw;
}

void ModeControl::applyZSDecimation() {
  if (saProc && saProc->exists()) saProc->setZeroSpanDecimation(s_.fDecimIFZS);
}

void ModeControl::CBZeroSpanTypeChange(int index) {
  s_.ZeroSpanType = index;
  if (isSARunning()) {
    host_.zeroSpanDisplay(zeroSpanActive != 0);
    SAProcPushParams();
  }
  if (trigger) trigger->updateTriggerLabels();
}

void ModeControl::CBZeroSpanModeChange(int index) {
  s_.ZeroSpanMode = index;
  host_.enableZSDecimation(index == kZeroSpanZeroIF || index == kZeroSpanIFDemod);
  // The same time base means a different number of points when the mode switches between samples
  // and FFT frames, so the count is redone before the respan.
  applyTimeBase();
  respanSA(125, 115, 125, false);
  if (isSARunning()) {
    updateTimeBaseLabel();
    host_.updateScopeTitle();
  }
}

void ModeControl::CBZeroSpanfDecimIFChange(const std::string& item) {
  if (s_.ZeroSpanMode != kZeroSpanZeroIF && s_.ZeroSpanMode != kZeroSpanIFDemod) return;
  char* end = nullptr;
  const long v = std::strtol(item.c_str(), &end, 10);
  // The whole item must be a positive decimal number: "8" is taken, while "8x", "0" and an empty
  // item leave the setting alone.
  if (item.empty() || *end != '\0' || v <= 0) return;
  s_.fDecimIFZS = static_cast<int>(v);
  if (!isSARunning()) return;
  applyZSDecimation();
  readZSRateFromSAProc();
  // A failed processing check ends the change here, with the labels not refreshed.
  if (checkErrFunc(155, SAProcCheck(155)) != 0) return;
  updateTimeBaseLabel();
  panel_->updateRBWLabel();
  host_.zeroSpanDisplay(zeroSpanActive != 0);
}
