// Zero span: the SA stays on the centre frequency and shows level (or
// frequency) against time. The threaded processor decimates and filters;
// this side switches zero span on and off, keeps the SA settings it
// overrides, derives the rate and the point count from the time base, and
// steps the zero-span parameters from the RBW, rate and time-base knobs.
#include "engine/zerospancontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "engine/safilters.h"
#include "engine/satrigger.h"

namespace {

// The text is cut at 319 characters. The arguments must match the format exactly, as with snprintf
// itself.
std::string zeroSpanText(const char* f, auto... args) {
  char buf[320];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

// Milliseconds in ascending order. The order matters: the neighbour search takes the next entry as
// the longer time base and the one before as the shorter.
constexpr double kTimeBases[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2,
                                 5,     10,    20,    50,   100,  200,  500, 1000, 2000, 5000};
constexpr double kDefaultTimeBaseMs = 10;

}  // namespace

// This text is also the key by which the current time base is found in the list, so the list and
// the setting must both be formatted here.
std::string ZeroSpanControl::timeBaseText(double ms) { return zeroSpanText("%g", ms); }

void ZeroSpanControl::fillTimeBaseList() {
  timeBaseList.clear();
  for (double t : kTimeBases) timeBaseList.push_back(timeBaseText(t));
}

// Returns -1 when zero span is not possible with this device or setup, -2 when the SA does not
// start, -3 when the span change fails and -4 when the processing check has switched zero span off
// again. The last two come after the SA settings were saved and overridden.
int ZeroSpanControl::startZeroSpan() {
  if (!m_.rxDevice || m_.rxDevice->getDeviceCategory() != kCategorySDR || !m_.s_.sa().rSAProcThread || !m_.saProc ||
      !m_.saProc->exists() || m_.state.saImageFilterOn())
    return -1;
  if (m_.s_.sa().ZeroSpanMode == kZeroSpanFFT) {
    // The FFT mode tunes a quarter frame of bins below the centre: that LO
    // must be one the device can reach.
    const int64_t size = m_.s_.sa().FFTSizeZS > 0 ? m_.s_.sa().FFTSizeZS : 1;
    const int64_t div = m_.s_.sa().ZeroSpanBinDiv > 0 ? m_.s_.sa().ZeroSpanBinDiv : 1;
    // The bin width is a whole number, truncated before it is multiplied. A rate of 10000000 with
    // 1000 bins gives 10000 per bin, so 250 bins put the LO 2500000 below the centre, or 1250000
    // with a divider of 2.
    if (m_.rxDevice->fSA - ((m_.rxDevice->fCampZeroSpan / size) * (size / 4)) / div < m_.rxDevice->fminRX) return -1;
  }
  if (!m_.isSARunning()) {
    // The SA switch is set before the start and taken back if the start fails.
    m_.state.modes.set(ModeSwitch::SA, true);
    if (int r = m_.sa_start(); r != 0) {
      m_.log("sa_start return ", std::to_string(r), -1);
      m_.state.modes.set(ModeSwitch::SA, false);
      return -2;
    }
  }
  // The flag goes up before the span change, because the processing check in there may clear it,
  // and the test after that call reads it again.
  m_.zeroSpanActive = 1;
  m_.screens.zeroSpan.emit({.step = ZeroSpanScreen::Display, .on = true});
  if (m_.trigger) m_.trigger->updateTriggerLabels();
  // The user's values must be saved before the lines below overwrite them. zsStateSaved tells
  // stopZeroSpan that there is something to restore.
  zsSavedSpan = m_.rxDevice->SpanSA;
  zsSavedRnVF = m_.rnVF;
  zsSavedFFTSizeSA = m_.s_.sa().FFTSizeSA;
  zsStateSaved = 1;
  applyTimeBase();
  m_.rnVF = 1;
  m_.s_.sa().FFTSizeSA = m_.s_.sa().FFTSizeZS;
  m_.panel_->refreshReadouts(SAFFTSize);
  m_.acq().resetVFState();
  if (m_.filters) {
    m_.filters->updateVFLabels();
    m_.filters->updateVFReadout();
  }
  // The processing check inside leaves zero span again when the processor
  // cannot take it.
  if (m_.setSpanSA(m_.rxDevice->minSpan) != 0) return -3;
  if (m_.zeroSpanActive) {
    m_.panel_->refreshReadouts(SAFSampLimit);
    updateTimeBaseLabel();
    // The decimation is set first, since the processor limits the bandwidth by the rate. The RBW
    // readout is refreshed once both are settled.
    applyZSDecimation();
    readZSRateFromSAProc();
    m_.panel_->refreshReadouts(SARBWLabel);
    m_.screens.zeroSpan.emit({.step = ZeroSpanScreen::Controls, .on = true});
    followIFLevel();
    return 0;
  }
  m_.log(
      "Time Domain activation failed. Check MaxInstantMSPS in Settings, Extra tab, and possibly increase the value or "
      "set it to the maximum of the device.",
      std::to_string(m_.s_.sa().MaxInstantMSPS), -1);
  return -4;
}

void ZeroSpanControl::stopZeroSpan() {
  // Cleared first, so that restoring the span below already runs as ordinary SA operation.
  m_.zeroSpanActive = 0;
  // The marker units and readouts go back to frequency even when the SA is
  // stopping (its stop leaves zero span after its drive is off); the
  // screen's zoom and titles follow only a running SA.
  m_.screens.zeroSpan.emit({.step = ZeroSpanScreen::Display, .on = false});
  if (m_.isSARunning() && m_.trigger) m_.trigger->updateTriggerLabels();
  // What zero span overrode comes back once.
  if (zsStateSaved) {
    m_.s_.sa().FFTSizeSA = zsSavedFFTSizeSA;
    m_.panel_->refreshReadouts(SAFFTSize);
    m_.rnVF = zsSavedRnVF;
    m_.setSpanSA(zsSavedSpan);
    // The buffer is rebuilt only after the FFT size, rnVF and the span are back.
    if (m_.vfPerChunk) m_.recreateRXBufSA();
    m_.acq().resetVFState();
    if (m_.filters) {
      m_.filters->updateVFLabels();
      m_.filters->updateVFReadout();
    }
    // Without this, a second stop would write the old saved values over settings changed since.
    zsStateSaved = 0;
  }
  m_.panel_->refreshReadouts(SAFSampLimit);
  m_.screens.zeroSpan.emit({.step = ZeroSpanScreen::Controls, .on = false});
}

// Also releases the zero span switch, which stopZeroSpan leaves alone. Does nothing when zero span
// is not active, so it can be called at any time.
void ZeroSpanControl::leaveZeroSpan() {
  if (!m_.zeroSpanActive) return;
  stopZeroSpan();
  m_.state.modes.set(ModeSwitch::ZeroSpan, false);
}

void ZeroSpanControl::SBZeroSpanClick(bool down) {
  if (!down) {
    stopZeroSpan();
    return;
  }
  // Full band and the NF start exclude zero span, and startZeroSpan is not even tried while one of
  // them is on. In each of these cases the switch is released.
  if (m_.state.modes.on(ModeSwitch::FullBand) || m_.state.modes.on(ModeSwitch::NFStart) || startZeroSpan() != 0) {
    m_.state.modes.set(ModeSwitch::ZeroSpan, false);
    return;
  }
  m_.screens.zeroSpan.emit({.step = ZeroSpanScreen::Tab});
}


// Returns -1 without a device. The count includes both ends of the time axis, hence the added 1.
int ZeroSpanControl::timeBaseToPoints(double ms) {
  if (!m_.rxDevice) return -1;
  const double rate = static_cast<double>(m_.rxDevice->fCampZeroSpan);
  // One point per sample: 10 ms at a rate of 1000000 gives 10001 points.
  if (m_.s_.sa().ZeroSpanMode != kZeroSpanFFT) return static_cast<int>(std::trunc(ms * 0.001 * rate + 1));
  // One point per FFT frame.
  const double size = m_.s_.sa().FFTSizeZS > 0 ? m_.s_.sa().FFTSizeZS : 1;
  // With frames of 1000 samples, the same 10 ms at 1000000 gives 11 points.
  return static_cast<int>(std::trunc(ms * 0.001 * rate / size + 1));
}

void ZeroSpanControl::applyTimeBase() {
  m_.zsPoints = timeBaseToPoints(m_.s_.sa().ZStimebase);
  // The point count depends on the rate, the mode and the FFT size, so a time base that fitted
  // before may not fit after one of them changes. The default then replaces the setting itself,
  // not just the point count.
  if (m_.zsPoints < m_.s_.sa().MinSAZeroSpanResolution || m_.zsPoints > m_.s_.sa().MaxSAZeroSpanResolution) {
    m_.s_.sa().ZStimebase = kDefaultTimeBaseMs;
    m_.zsPoints = timeBaseToPoints(kDefaultTimeBaseMs);
  }
  // Without a device there is no time axis at all.
  if (m_.zsPoints < 0) m_.zsPoints = 0;
}

namespace {

// The list entry next to the time base in force (dir +1 longer, -1 shorter),
// or -1 when it is not an entry or at an end.
int neighbourTimeBase(const std::vector<std::string>& list, const std::string& now, int dir) {
  for (size_t i = 0; i < list.size(); ++i) {
    // Compared as text, so rounding in the number cannot make an entry miss its match.
    if (list[i] != now) continue;
    const long j = static_cast<long>(i) + dir;
    // In the standard list "10" has index 12, so +1 gives 13, which is "20", and -1 gives 11,
    // which is "5". The index is signed, so a step down from entry 0 gives -1 and does not wrap
    // around.
    return j >= 0 && j < static_cast<long>(list.size()) ? static_cast<int>(j) : -1;
  }
  return -1;
}

}  // namespace

// The setting and the point count change only once all tests have passed; on false both are as
// before. Unlike applyTimeBase, a step that does not fit is refused and not replaced by the
// default.
bool ZeroSpanControl::stepTimeBase(int dir) {
  MainSettings& s = m_.s_;
  if (!m_.isSARunning()) return false;
  if (timeBaseList.empty()) fillTimeBaseList();
  const int j = neighbourTimeBase(timeBaseList, timeBaseText(s.sa().ZStimebase), dir);
  if (j < 0) return false;
  const double tb = std::strtod(timeBaseList[static_cast<size_t>(j)].c_str(), nullptr);
  const int points = timeBaseToPoints(tb);
  if (points < s.sa().MinSAZeroSpanResolution || points > s.sa().MaxSAZeroSpanResolution) return false;
  m_.zsPoints = points;
  s.sa().ZStimebase = tb;
  return true;
}

bool ZeroSpanControl::nextLongerTimeBase() { return stepTimeBase(1); }
bool ZeroSpanControl::nextShorterTimeBase() { return stepTimeBase(-1); }

void ZeroSpanControl::stepZSTimeBase(int dir) {
  // Counted for each knob event, even one that then makes no step.
  timeBaseAccel_.count(m_.knobAccel);
  if (dir != 1 && dir != -1) return;
  // Only events for which tick() returns true move the time base.
  if (!timeBaseEvents_.tick()) return;
  // Clockwise shortens the time base.
  if (dir > 0) {
    if (!nextShorterTimeBase()) return;
    m_.respanSA(125, 115, 125, false);
  } else {
    if (!nextLongerTimeBase()) return;
    m_.respanSA(126, 116, 126, false);
  }
  updateTimeBaseLabel();
}

// Takes seconds, where timeBaseText takes milliseconds: 0.01 gives "10ms", 0.00025 gives "250us"
// and 0.0000005 gives "500ns". Times of a second or more stay in milliseconds.
std::string ZeroSpanControl::timeBaseLabel(double t) {
  if (t < 1e-6) return zeroSpanText("%.0fns", t * 1e9);
  if (t >= 0.001) return zeroSpanText("%.0fms", t * 1000);
  return zeroSpanText("%.0fus", t * 1e6);
}

// The label comes from the frame time and the point count in use, not from the time base setting,
// so it can differ from the list entry.
void ZeroSpanControl::updateTimeBaseLabel() { m_.screens.zeroSpan.emit(
      {.step = ZeroSpanScreen::TimeBase, .text = timeBaseLabel(m_.getFrameTimeSA() * m_.saPointCount)}); }

bool ZeroSpanControl::incZeroSpanStep() {
  if (!m_.isSARunning()) return false;
  if (m_.s_.sa().ZeroSpanMode == kZeroSpanFFT) {
    // At most a quarter of the FFT size, and at least 1: a size of 1024 allows up to 256 bins.
    const int top = std::max(1, m_.s_.sa().FFTSizeZS / 4);
    if (m_.s_.sa().ZeroSpanNBin >= top) {
      // Also pulls back a bin count that became too large when the FFT size was reduced.
      m_.s_.sa().ZeroSpanNBin = top;
      return false;
    }
    m_.s_.sa().ZeroSpanNBin = std::min(top, m_.s_.sa().ZeroSpanNBin + 1);
    return true;
  }
  // The processor clamps the bandwidth to what the rate allows.
  m_.s_.sa().ZSIFBwZS += static_cast<int64_t>(m_.knobAccel) * m_.s_.sa().IFBwZSStep;
  return true;
}

bool ZeroSpanControl::decZeroSpanStep() {
  if (!m_.isSARunning()) return false;
  if (m_.s_.sa().ZeroSpanMode == kZeroSpanFFT) {
    if (m_.s_.sa().ZeroSpanNBin <= 1) {
      m_.s_.sa().ZeroSpanNBin = 1;
      return false;
    }
    m_.s_.sa().ZeroSpanNBin = std::max(1, m_.s_.sa().ZeroSpanNBin - 1);
    return true;
  }
  const int64_t step = static_cast<int64_t>(m_.knobAccel) * m_.s_.sa().IFBwZSStep;
  // The bandwidth never goes below one step here, and a step that would do so is refused whole.
  // With a step of 1000, an acceleration of 5 and a bandwidth of 5500, only 500 would remain, so
  // nothing changes.
  if (m_.s_.sa().ZSIFBwZS - step < m_.s_.sa().IFBwZSStep) return false;
  m_.s_.sa().ZSIFBwZS -= step;
  return true;
}

bool ZeroSpanControl::stepZSRate(bool up) {
  sdrdevice* d = m_.rxDevice;
  if (!d) return false;
  const int64_t step = d->ZeroSpanSamplingRateStep;
  // At the device's limit the rate stays there and the call still returns true.
  d->fCampZeroSpan = up ? std::min(d->fCampZeroSpan + step, d->maxSamplingRate)
                        : std::max(d->fCampZeroSpan - step, d->minSamplingRate);
  // The point count follows from the rate, so it is worked out again at once; this may put the
  // time base back to its default.
  applyTimeBase();
  return true;
}

bool ZeroSpanControl::raiseZSSampleRate() { return stepZSRate(true); }
bool ZeroSpanControl::lowerZSSampleRate() { return stepZSRate(false); }

void ZeroSpanControl::readZSRateFromSAProc() {
  if (!m_.saProc || !m_.saProc->exists()) return;
  // The setting is 64 bits wide and the processor takes an int, so the value is limited first
  // instead of being cut off by the cast.
  int bw = static_cast<int>(std::clamp<int64_t>(m_.s_.sa().ZSIFBwZS, 0, INT32_MAX));
  // The setting takes over bw only when the processor accepted the call.
  if (m_.saProc->setZeroSpanBandwidth(bw) == 0) m_.s_.sa().ZSIFBwZS = bw;
}

void ZeroSpanControl::applyZSDecimation() {
  if (m_.saProc && m_.saProc->exists()) m_.saProc->setZeroSpanDecimation(m_.s_.sa().fDecimIFZS);
}

void ZeroSpanControl::CBZeroSpanTypeChange(int index) {
  m_.s_.sa().ZeroSpanType = index;
  // When the SA is not running the choice is only stored.
  if (m_.isSARunning()) {
    m_.screens.zeroSpan.emit({.step = ZeroSpanScreen::Display, .on = m_.zeroSpanActive != 0});
    m_.proc.SAProcPushParams();
  }
  if (m_.trigger) m_.trigger->updateTriggerLabels();
}

void ZeroSpanControl::CBZeroSpanModeChange(int index) {
  m_.s_.sa().ZeroSpanMode = index;
  m_.screens.zeroSpan.emit(
      {.step = ZeroSpanScreen::Decimation, .on = index == kZeroSpanZeroIF || index == kZeroSpanIFDemod});
  // The mode decides whether a point is a sample or an FFT frame, so the count must be renewed
  // before the respan uses it.
  applyTimeBase();
  m_.respanSA(125, 115, 125, false);
  if (m_.isSARunning()) {
    updateTimeBaseLabel();
    m_.screens.sa.emit(SAScreen::Title);
    if (m_.zeroSpanActive) followIFLevel();
  }
}

void ZeroSpanControl::followIFLevel() {
  if (m_.s_.sa().ZeroSpanMode == kZeroSpanZeroIF || m_.s_.sa().ZeroSpanMode == kZeroSpanIFDemod)
    m_.screens.zeroSpan.emit({.step = ZeroSpanScreen::FollowLevel, .on = true});
}

void ZeroSpanControl::CBZeroSpanfDecimIFChange(const std::string& item) {
  if (m_.s_.sa().ZeroSpanMode != kZeroSpanZeroIF && m_.s_.sa().ZeroSpanMode != kZeroSpanIFDemod) return;
  char* end = nullptr;
  const long v = std::strtol(item.c_str(), &end, 10);
  // The whole text must be a positive decimal number: "8" is taken, while "8x", "0" and an empty
  // text are ignored and the old decimation stays.
  if (item.empty() || *end != '\0' || v <= 0) return;
  m_.s_.sa().fDecimIFZS = static_cast<int>(v);
  // A value chosen while the SA is stopped reaches the processor at the next startZeroSpan.
  if (!m_.isSARunning()) return;
  applyZSDecimation();
  readZSRateFromSAProc();
  // After a failed check the labels and the display are left alone.
  if (m_.checkErrFunc(155, m_.SAProcCheck(155)) != 0) return;
  updateTimeBaseLabel();
  m_.panel_->refreshReadouts(SARBWLabel);
  m_.screens.zeroSpan.emit({.step = ZeroSpanScreen::Display, .on = m_.zeroSpanActive != 0});
}
