/*
 * Carries out the analyser's commands by writing the wanted value into the device or the settings
 * and then having mode control put it in force. A value command checks its preconditions, limits
 * the value, stores and shows it, and then runs the steps that can fail, returning at the first
 * failure with the stored value left in place. Knob steps for centre and span instead store the
 * value at once and arm a deadline, so that a fast turn does not restart the sweep at every click.
 * Full band saves the user's settings in mode control on entry and writes them back on leaving.
 */
#include "engine/sacontrol.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "devices/deviceadapt.h"
#include "devices/devicecategory.h"
#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"
#include "engine/safilters.h"
#include "engine/saspan.h"
#include "dsp/videofilter.h"

int SAControl::setCentre(int64_t f) {
  sdrdevice* d = m_.rxDevice;
  if (!d || !d->isFreqEditable() || !d->isSpanEditable() || f <= 0) return kRefused;
  // A centre chosen by hand or by a marker ends the full band.
  if (m_.fullBandActive) {
    // This has to run before the new centre is stored, because leaving full band puts the saved
    // centre back and would overwrite it.
    leaveFullBand();
    m_.state.modes.set(ModeSwitch::FullBand, false);
  }
  // The inner max keeps the upper bound from falling below the lower one, for which std::clamp is
  // undefined.
  d->fSA = std::clamp(f, d->fminSA, std::max(d->fminSA, d->fmaxSA));
  m_.panel_->showValue(SAPanelValue::Centre, static_cast<double>(d->fSA));
  // The span limit depends on the centre just stored and may narrow the span, so it comes before
  // the retune.
  if (m_.checkErrFunc(101, m_.limitSpanSAToDeviceRange()) != 0) return kLimitFailed;
  if (m_.checkErrFunc(102, m_.applyCenterSA()) != 0) return kApplyFailed;
  m_.rebuildScanPoints();
  return kDone;
}

int SAControl::setSpan(int64_t span) {
  sdrdevice* d = m_.rxDevice;
  if (!d || !d->isSpanEditable() || span <= 0) return kRefused;
  span = std::clamp(span, d->minSpan, std::max(d->minSpan, d->maxSpan));
  // Rounding follows the clamp, so the device only sees a span inside its limits. The value is
  // shown here and again at the end, since the limit step may narrow it in between.
  d->SpanSA = d->adjustSpanToRate(span);
  m_.panel_->showValue(SAPanelValue::Span, static_cast<double>(d->SpanSA));
  if (m_.checkErrFunc(104, m_.limitSpanSAToDeviceRange()) != 0) return kLimitFailed;
  m_.calcfCampLimitSA();
  if (m_.respanSA(132, 105, 132, true) != 0) return kApplyFailed;
  m_.panel_->showValue(SAPanelValue::Span, static_cast<double>(d->SpanSA));
  return kDone;
}

int SAControl::setRXGain(double g) {
  sdrdevice* d = m_.rxDevice;
  if (!d) return kRefused;
  if (!d->isConnected()) return kLimitFailed;
  double lo = d->RXGainMin, hi = d->RXGainMax;
  // The gain range known for the sweep replaces the device's whole range only when it is not
  // empty.
  if (m_.saRXGainMax > m_.saRXGainMin) {
    lo = m_.saRXGainMin;
    hi = m_.saRXGainMax;
  }
  // Not a number has to be caught first, since its comparisons are all false and std::clamp would
  // pass it through.
  g = std::isnan(g) ? lo : std::clamp(g, lo, std::max(lo, hi));
  d->RXGainSA = g;
  m_.panel_->showValue(SAPanelValue::RXGain, g);
  if (m_.isSARunning() && m_.saGainManual && d->hasRXGain() && m_.checkErrFunc(103, d->setRXGain(g)) != 0)
    return kApplyFailed;
  m_.screens.sa.emit(SAScreen::Title);
  m_.points.buildScanPoints();
  m_.points.calcSACorrectionRef();
  m_.proc.SAProcPushParams();
  m_.points.SAProcPushScanPoints();
  return kDone;
}

int SAControl::setFFTSize(int size) {
  sdrdevice* d = m_.rxDevice;
  const std::vector<int>& list = fftSizeList();
  if (!d || m_.zeroSpanActive || std::find(list.begin(), list.end(), size) == list.end() ||
      !isValidSAFFTSize(size, m_.s_.sa().MaxFFTSizeSA, d->maxFFTBuffer))
    return kRefused;
  // Compared before the setting is overwritten, as the direction selects the codes handed to
  // respanSA.
  const bool larger = size > m_.s_.sa().FFTSizeSA;
  m_.s_.sa().FFTSizeSA = size;
  m_.keepFFTSizeSA = true;
  m_.panel_->refreshReadouts(SAFFTSize);
  const int r = m_.respanSA(larger ? 127 : 128, larger ? 117 : 118, larger ? 127 : 128, false);
  m_.panel_->refreshReadouts(SARBWLabel);
  return r == 0 ? kDone : kApplyFailed;
}

int SAControl::setRBW(int64_t hz) {
  if (!m_.rxDevice || m_.zeroSpanActive || hz <= 0) return kRefused;
  const int64_t rate = m_.layout().SampleSA;
  int best = 0;
  int64_t bestGap = 0;
  for (int size : fftSizeList()) {
    if (!isValidSAFFTSize(size, m_.s_.sa().MaxFFTSizeSA, m_.rxDevice->maxFFTBuffer)) continue;
    const int64_t gap = std::llabs(rbwSA(rate, fftOrder(size)) - hz);
    // The strict comparison lets the earlier size in the list win a tie. With gaps of 400, 100 and
    // 100 Hz the second size is taken.
    if (best == 0 || gap < bestGap) {
      best = size;
      bestGap = gap;
    }
  }
  if (best == 0) return kRefused;
  // A size already in force needs no restart of the sweep.
  if (best == m_.s_.sa().FFTSizeSA) return kDone;
  return setFFTSize(best);
}

int SAControl::start() {
  if (m_.isSARunning()) return kDone;
  if (!isSACapableRXDevice()) return kRefused;
  // The switch goes on before the start and is taken back if sa_start fails, so it does not stay
  // on over a stopped analyser.
  m_.state.modes.set(ModeSwitch::SA, true);
  const int r = m_.sa_start();
  if (r != 0) {
    m_.log("sa_start return ", std::to_string(r), -1);
    m_.state.modes.set(ModeSwitch::SA, false);
  }
  return r;
}

int SAControl::stop() {
  if (!m_.isSARunning()) return kDone;
  return m_.sa_stop();
}

void SAControl::stepCentre(int dir, int64_t knobStep, bool noFeedthroughGap) {
  sdrdevice* d = m_.rxDevice;
  if (!d) return;
  // With an acceleration of 3 and a knob step of 1000 Hz, one click moves the centre by 3000 Hz,
  // stopping at the range end.
  const int64_t step = static_cast<int64_t>(m_.knobAccel) * knobStep;
  if (dir == 1) d->fSA = std::min(d->fSA + step, d->fmaxSA);
  if (dir == -1) d->fSA = std::max(d->fSA - step, d->fminSA);
  // The full re-centre comes once, 200 ms after the last turn.
  m_.saRestartDeadline = m_.clock_.deadlineMs(200);
  m_.panel_->showValue(SAPanelValue::Centre, static_cast<double>(d->fSA));
  m_.screens.sa.emit(SAScreen::Title);
  // A span within one chunk can follow the knob at once.
  if ((noFeedthroughGap || m_.fLOOffsetSA != 0) && d->getDeviceCategory() != kCategorySweepAnalyser &&
      m_.layout().nspan == 1 && !m_.s_.sa().RXHarmonicFilter)
    m_.tuneRXSA(d->fSA);
  m_.rebuildScanPoints();
}

void SAControl::stepSpan(int dir, int64_t unit) {
  sdrdevice* d = m_.rxDevice;
  if (!d) return;
  if (dir == 1) d->SpanSA = std::min(d->SpanSA + unit, d->maxSpan);
  if (dir == -1) d->SpanSA = std::max(d->SpanSA - unit, d->minSpan);
  d->SpanSA = d->adjustSpanToRate(d->SpanSA);
  // Every further turn sets the deadline anew, so the span is applied only after the knob has
  // rested for a second.
  m_.spanApplyDeadline = m_.clock_.deadlineMs(1000);
  m_.panel_->showValue(SAPanelValue::Span, static_cast<double>(d->SpanSA));
  m_.screens.sa.emit(SAScreen::Title);
}

int SAControl::stepRXGain(int dir) {
  sdrdevice* d = m_.rxDevice;
  if (!d) return kRefused;
  if (dir != 1 && dir != -1) return kDone;
  return setRXGain(d->RXGainSA + dir * d->RXGainStep);
}

void SAControl::applySwitch() {
  if (m_.state.modes.on(ModeSwitch::SA)) {
    if (int r = m_.sa_start(); r != 0) {
      m_.log("sa_start return ", std::to_string(r), -1);
      m_.state.modes.set(ModeSwitch::SA, false);
    }
  } else if (m_.isSARunning()) {
    m_.sa_stop();
  } else {
    m_.state.modes.set(ModeSwitch::SA, true);
  }
}

// The device rules themselves live with the devices.
bool SAControl::isSACapableRXDevice() { return ::isSACapableRXDevice(m_.rxDevice); }

void SAControl::enterFullBand() {
  // A device without a full band has no centre and span for it.
  if (!m_.rxDevice || !m_.rxDevice->hasFullBand() || m_.rxDevice->SpanSAFullBand <= 0) return;
  // The user's values are saved before anything below replaces them.
  m_.fullBandSavedCenter = m_.rxDevice->fSA;
  m_.fullBandSavedSpan = m_.rxDevice->SpanSA;
  m_.fullBandSavedFFTSize = m_.s_.sa().FFTSizeSA;
  m_.fullBandSavedRnVF = m_.rnVF;
  m_.fullBandSavedVFType = m_.s_.sa().VFType;
  m_.fullBandActive = 1;
  m_.rnVF = 2;
  m_.s_.sa().VFType = kVFPeakHold;
  if (m_.filters) m_.filters->showVideoFilter();
  m_.setCenterSA(m_.rxDevice->fSAFullBand);
  m_.s_.sa().FFTSizeSA = 512;
  m_.panel_->refreshReadouts(SAFFTSize);
  m_.setSpanSA(m_.rxDevice->SpanSAFullBand);
  m_.panel_->enableControls(SAPanelControls::Freq, false);
}

// Does nothing but unlock the controls when full band is not active. The flag is cleared last, so
// the centre and span calls still run with full band marked active.
void SAControl::leaveFullBand() {
  if (m_.fullBandActive) {
    m_.setCenterSA(m_.fullBandSavedCenter);
    // The FFT size goes back before the span is set, the same order as on entry.
    m_.s_.sa().FFTSizeSA = m_.fullBandSavedFFTSize;
    m_.panel_->refreshReadouts(SAFFTSize);
    m_.setSpanSA(m_.fullBandSavedSpan);
    m_.rnVF = m_.fullBandSavedRnVF;
    m_.s_.sa().VFType = m_.fullBandSavedVFType;
    // The receive buffers are rebuilt only after the filter count and type are restored.
    if (m_.vfPerChunk) m_.recreateRXBufSA();
    if (m_.filters) m_.filters->showVideoFilter();
    m_.fullBandActive = 0;
  }
  m_.panel_->enableControls(SAPanelControls::Freq, true);
}
