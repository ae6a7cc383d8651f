// The SA sweep layout: span, rate limit, chunks, sample rate, FFT size.
#include <cmath>
#include <cstdio>

#include "base/numformat.h"
#include "settings/mainsettings_sa.h"
#include "base/levellog.h"
#include "settings/mainsettings.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "devices/offsetmode.h"

namespace {

// For these models adjustfSamplebyDev sets the wanted rate and reads back the one the device took.
bool hasDiscreteRates(int m) { return m == 27 || m == 29 || m == 32 || m == 33 || m == 44; }

}  // namespace

// Returns the first error even if later steps succeed. Without stopAtFailure, SAProcCheck still
// runs after a failed update, so the processor gets its restart; with it, a failed stop or update
// returns before that.
int ModeControl::respanSA(int stopCode, int updateCode, int checkCode, bool stopAtFailure) {
  int first = 0;
  const auto step = [&](int code, int result) {
    const int r = checkErrFunc(code, result);
    if (r != 0 && first == 0) first = r;
    return r == 0 || !stopAtFailure;
  };
  if (!step(stopCode, SAProcStop(stopCode))) return first;
  if (!step(updateCode, updateSpanSA())) return first;
  step(checkCode, SAProcCheck(checkCode));
  return first;
}

SampleRateBounds ModeControl::sampleRateBoundsSA() {
  SampleRateBounds b;
  if (!rxDevice) return b;
  // Outside zero span, and unless the span is shown in MHz, the SA keeps to
  // the device's lowest SA rate; both come from the same device figure here.
  b.min = rxDevice->minSamplingRate;
  b.max = rxDevice->maxSamplingRate;
  return b;
}

// The rate is both input and result: if 2000000 is asked for and the device reports 1920000, the
// caller goes on with 1920000. While the SA is stopped, or for models without discrete rates, it
// stays as it was and the result is 0. On an error it is also left unchanged.
int ModeControl::adjustfSamplebyDev(int64_t& rate) {
  if (!rxDevice || !hasDiscreteRates(rxDevice->getModelIndex()) || !isSARunning()) return 0;
  if (int r = setSampSA(rate); r != 0) {
    log("setSampSA (adjustfSamplebyDev) return ", std::to_string(r), -1);
    return r;
  }
  int64_t actual = 0;
  if (int r = rxDevice->get_sampling_frequency(actual, false); r != 0) return r;
  if (actual != rate) {
    rate = actual;
    log("adjustfSamplebyDev to", std::to_string(rate), 10);
  }
  return 0;
}

// The result goes to layout_ only, so the user's own limit in the settings survives coupling.
// setSpanSA calls this before updateSpanSA, which builds its chunks from the new limit.
void ModeControl::calcfCampLimitSA() {
  if (!rxDevice) return;
  RateLimitInputs in;
  in.span = rxDevice->SpanSA;
  in.spanFactor = rxDevice->spanToRateFactor;
  in.coupled = s_.sa().SpanCoupled;
  in.step = rxDevice->samplingRateStep;
  in.rateMax = rxDevice->maxSamplingRate;
  in.rateMin = rxDevice->minSamplingRate;
  layout_.fCampLimitSA = calcRateLimitSA(in, s_.sa().fCampLimitSA);
  panel_->refreshReadouts(SAFSampLimit);
}

// Zero span has its own path. Sweep analysers and spectrometers get a layout without FFT sizing or
// receive buffers; other devices go through layoutSpanSDR and applyRunningLayout. With the SA
// stopped, the layout is still stored, but the points are not rebuilt.
int ModeControl::updateSpanSA() {
  if (zeroSpanActive) return updateSpanSAZS();
  if (!rxDevice) return -1;
  sdrdevice& d = *rxDevice;
  log(numformat::printf("updateSpanSA SampleSA %lld SpanSA %lld fCampLimitSA %lld", (long long)layout_.SampleSA, (long long)d.SpanSA,
          (long long)layout_.fCampLimitSA),
      "", 10);
  panel_->refreshReadouts(SAFreqKnobStep);
  const int category = d.getDeviceCategory();
  const SampleRateBounds bounds = sampleRateBoundsSA();

  if (category == kCategorySweepAnalyser || category == kCategorySpectrometer) {
    const SpanLayout l = layoutSpanSweep(d.SpanSA, layout_.fCampLimitSA, bounds);
    layout_.nspan = l.nspan;
    layout_.SampleSA = l.SampleSA;
    if (l.restartNow) {
      // The layout may settle on another span than the one asked for, and the device record must
      // follow it.
      d.SpanSA = l.SpanSA;
      log(numformat::printf("SampleSA to %lld, SpanSA to %lld", (long long)layout_.SampleSA, (long long)d.SpanSA), "", 10);
      // A deadline of 0 ms is due at once. A sweep analyser running its own sweep gets none.
      if (category == kCategorySpectrometer || !s_.sa().SSAUseEXTSweep) saRestartDeadline = clock_.deadlineMs(0);
    } else {
      log(numformat::printf("SampleSA to %lld", (long long)layout_.SampleSA), "", 10);
    }
    acq().setTimerSAFast();
    log(numformat::printf("updateSpanSA SampleSA %lld nspan %d", (long long)layout_.SampleSA, layout_.nspan), "", 10);
    if (isSARunning()) {
      // allocSAPoints derives the point count from this length, so it must be set first. The gains
      // come from entry 0, not from an entry chosen by FFT size as in changeFFTSizeSA.
      layout_.sRxBufferSA = 2;
      layout_.refGainSA = d.refGainSA[0];
      layout_.refGainAutoSA = d.refGainAutoSA[0];
      calcStartStopSA();
      points.allocSAPoints();
      screens.span.emit({.sweepDevice = true});
    }
    return 0;
  }

  const int64_t offset = state.sa.on(SAOption::RectWindowing) ? fSampleOffsetSA : 0;
  SpanLayout l;
  // The callback lets the layout work with the rate the device really takes, so with discrete
  // rates this call can already retune a running device. On failure only nspan and SampleSA are
  // taken over; withSpan is not reached.
  const int r = layoutSpanSDR(d.SpanSA, layout_.fCampLimitSA, d.rateToSpanRatio, offset, bounds,
                              [this](int64_t& rate) { return adjustfSamplebyDev(rate); }, l);
  layout_.nspan = l.nspan;
  layout_.SampleSA = l.SampleSA;
  if (r != 0) return r;
  layout_ = withSpan(layout_, l);
  log(numformat::printf("SampleSA to %lld, SASDivRett to %.3f", (long long)layout_.SampleSA, layout_.SASDivRett), "", 10);
  if (l.restartNow) saRestartDeadline = clock_.deadlineMs(0);

  bool reduced = false;
  // The reduced size stays local. The setting keeps the user's choice, and the next call starts
  // from it again, so a layout with fewer chunks can return to the full size.
  const int size = displayBoundFFTSize(s_.sa().FFTSizeSA, layout_.nspan, state.sa.on(SAOption::MaxHold),
                                       state.sa.on(SAOption::MinHold), s_.sa().maxBinDisplayData, reduced);
  if (reduced)
    log("The running FFT size has decreased due to the display data size threshold exceeding", std::to_string(size),
        -3);
  acq().setTimerSAFast();
  log(numformat::printf("updateSpanSA SampleSA %lld nspan %d", (long long)layout_.SampleSA, layout_.nspan), "", 10);
  return applyRunningLayout(size);
}

// The order matters: the FFT size and its buffer come first, then the sample rate, then the
// chains, and last the points, whose count and times depend on all of these. An error returns at
// once and leaves the previous points in place.
int ModeControl::applyRunningLayout(int fftSize) {
  if (!isSARunning()) return 0;
  if (int e = changeFFTSizeSA(fftSize); e != 0) return e;
  if (int e = setSampSA(layout_.SampleSA); e != 0) {
    log("setSampSA return ", std::to_string(e), -1);
    return e;
  }
  acq().startChains();
  calcStartStopSA();
  points.allocSAPoints();
  screens.span.emit({.sweepDevice = false});
  return 0;
}

int ModeControl::changeFFTSizeSA(int size) {
  if (!rxDevice) return -1;
  log("changeFFTSizeSA", std::to_string(size), 10);
  // An invalid size is refused before layout_ or the buffer is touched.
  if (!isValidSAFFTSize(size, s_.sa().MaxFFTSizeSA, rxDevice->maxFFTBuffer)) {
    log("Invalid SA FFT size", std::to_string(size), -1);
    return -1;
  }
  const int entry = sdrdevice::refGainIndex(size);
  const SALayout next = withFFTSize(layout_, size, rxDevice->refGainSA[entry], rxDevice->refGainAutoSA[entry]);
  // The RX buffer is made for the new frame before anything else changes.
  layout_.sRxBufferSA = next.sRxBufferSA;
  log("sRxBufferSA", std::to_string(layout_.sRxBufferSA), 10);
  if (recreateRXBufSA() != 0) return -2;
  layout_ = next;
  log(numformat::printf("sFFT=%d refGainSA=%f refGainAutoSA=%f", size, layout_.refGainSA, layout_.refGainAutoSA), "", 10);
  acq().setFFTOrder(layout_.saFFTOrder);
  panel_->refreshReadouts(SAFFTSize);
  return 0;
}

int ModeControl::recreateRXBufSA() {
  if (!rxDevice || rxDevice->getDeviceCategory() != kCategorySDR || !isSARunning()) return 0;
  // The buffer is not replaced under a running processor, and this still counts as success.
  // Callers therefore stop it first, as respanSA does with SAProcStop before updateSpanSA.
  if (saProc && saProc->isRunning()) return 0;
  rxDevice->destroyRXbuf();
  // With vfPerChunk one buffer holds rnVF frames: a length of 4096 and rnVF of 3 give 12288.
  return rxDevice->createRXbuf2Ch(vfPerChunk ? layout_.sRxBufferSA * rnVF : layout_.sRxBufferSA);
}

// The IF modes of zero span count only while zero span is on.
double ModeControl::getFrameTimeSA() {
  return frameTimeSA(layout_.SampleSA, layout_.saFFTOrder, zeroSpanActive ? s_.sa().ZeroSpanMode : 0,
                     s_.sa().fDecimIFZS);
}
int64_t ModeControl::getRBWSA() { return rbwSA(layout_.SampleSA, layout_.saFFTOrder); }
int64_t ModeControl::getBandwidthSA() {
  return bandwidthSA(layout_.SampleSA, layout_.saFFTOrder, zeroSpanActive ? s_.sa().ZeroSpanMode : 0, s_.sa().ZSIFBwZS,
                     s_.sa().ZeroSpanNBin);
}

// Zero span has a single undivided chunk, so the rate comes straight from fCampZeroSpan and not
// from span and rate limit.
int ModeControl::updateSpanSAZS() {
  if (!rxDevice) return -1;
  sdrdevice& d = *rxDevice;
  log(numformat::printf("updateSpanSAZS SampleSA %lld fCampZeroSpan %lld", (long long)layout_.SampleSA, (long long)d.fCampZeroSpan),
      "", 10);
  panel_->refreshReadouts(SAFreqKnobStep);
  layout_.nspan = 1;
  layout_.SASDivRett = 1.0;
  const int64_t offset = state.sa.on(SAOption::RectWindowing) ? fSampleOffsetSA : 0;
  // The bounds are applied before the device is asked; the rate it reports back is used as it is.
  int64_t rate = clampSampleRateSA(d.fCampZeroSpan + offset, sampleRateBoundsSA());
  if (int r = adjustfSamplebyDev(rate); r != 0) return r;
  // Stored only after the device step succeeded, so an error keeps the former sample rate.
  layout_.SampleSA = rate;
  log(numformat::printf("SampleSA to %lld", (long long)layout_.SampleSA), "", 10);
  saRestartDeadline = clock_.deadlineMs(0);
  acq().setTimerSAFast();
  log(numformat::printf("updateSpanSA SampleSA %lld", (long long)layout_.SampleSA), "", 10);
  // The FFT size from the settings is used directly, without the display data bound of the SDR
  // path.
  return applyRunningLayout(s_.sa().FFTSizeSA);
}
