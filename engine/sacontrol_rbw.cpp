// The RBW, sample-rate limit, FFT-size and sample-rate offset knobs of the
// SA. Each change that alters the sweep layout pauses the threaded
// processor, recomputes the layout and resumes it.
#include <algorithm>
#include <cmath>

#include "settings/mainsettings_sa.h"
#include "devices/sdrdevice.h"
#include "settings/mainsettings.h"
#include "engine/modecontrol.h"
#include "engine/saspan.h"

// The limit moves by the device's rate step times the acceleration; the
// user's uncoupled limit follows.
bool SAControl::stepCampLimitSA(bool up) {
  sdrdevice* d = m_.rxDevice;
  if (!d) return false;
  const int64_t step = static_cast<int64_t>(d->samplingRateStep) * m_.knobAccel;
  SALayout& l = m_.layout_;
  const int64_t v = up ? l.fCampLimitSA + step : l.fCampLimitSA - step;
  if (up ? (v > 2 * d->SpanSA || v > d->maxSamplingRate) : v < d->minSamplingRate) return false;
  l.fCampLimitSA = m_.s_.sa().fCampLimitSA = v;
  m_.log("fCampLimitSA", std::to_string(v), 10);
  return true;
}

// The next size of the list up or down, 0 when there is none; the device's
// limit is twice the largest size it takes.
int SAControl::neighbourFFTSize(bool larger) const {
  const std::vector<int>& list = fftSizeList();
  const auto it = std::find(list.begin(), list.end(), m_.s_.sa().FFTSizeSA);
  if (it == list.end()) return 0;
  if (!larger) return it == list.begin() ? 0 : *(it - 1);
  if (it + 1 == list.end()) return 0;
  const int next = *(it + 1);
  const sdrdevice* d = m_.rxDevice;
  if (next > m_.s_.sa().MaxFFTSizeSA || !d || (d->maxFFTBuffer != 0 && d->maxFFTBuffer < 2 * next)) return 0;
  return next;
}

// Up: a higher rate limit first; at its end an SDR shortens the FFT on
// every fourth call. Down: a lower limit, then a longer FFT.
bool SAControl::stepRBWBy(bool up) {
  if (stepCampLimitSA(up)) return true;
  if (!m_.rxDevice || m_.rxDevice->getDeviceCategory() != kCategorySDR) return false;
  if (!(up ? rbwUpCalls_ : rbwDownCalls_).tick()) return false;
  const int next = neighbourFFTSize(!up);
  if (next == 0) return false;
  m_.s_.sa().FFTSizeSA = next;
  m_.keepFFTSizeSA = true;
  return true;
}

// Zero span: the RBW and FFT-size knobs step the zero-span bandwidth; the
// processor takes it without a restart.
void SAControl::stepZeroSpanBandwidth(bool up) {
  if (!(up ? m_.zeroSpan.incZeroSpanStep() : m_.zeroSpan.decZeroSpanStep())) return;
  if (m_.s_.sa().ZeroSpanMode == kZeroSpanFFT) {
    m_.proc.SAProcPushParams();
    m_.panel_->refreshReadouts(SAFFTSize);
  } else {
    m_.zeroSpan.readZSRateFromSAProc();
  }
  m_.panel_->refreshReadouts(SARBWLabel);
  m_.screens.sa.emit(SAScreen::Title);
}

void SAControl::stepRBW(int dir) {
  if (dir != 1 && dir != -1) return;
  if (!rbwEvents_.tick()) return;
  if (m_.zeroSpanActive) {
    stepZeroSpanBandwidth(dir > 0);
    return;
  }
  const int code = dir > 0 ? 129 : 130;
  if (!stepRBWBy(dir > 0)) return;
  m_.panel_->refreshReadouts(SAFSampLimit);
  m_.panel_->refreshReadouts(SAFFTSize);
  m_.respanSA(code, code - 10, code, false);
  m_.panel_->refreshReadouts(SARBWLabel);
}

void SAControl::mKnobRBWStep(int dir) {
  stepRBW(dir);
  rbwAccel_.count(m_.knobAccel);
}

void SAControl::mKnobRBW_PStep(int dir) {
  if (!m_.isSARunning()) return;
  if ((dir == 1 || dir == -1) && rbwTwinEvents_.tick()) {
    const bool up = dir > 0;
    if (m_.zeroSpanActive) {
      stepZeroSpanBandwidth(up);
    } else if (stepRBWBy(up)) {
      m_.panel_->refreshReadouts(SAFSampLimit);
      m_.panel_->refreshReadouts(SAFFTSize);
      const int code = up ? 136 : 137;
      m_.respanSA(code, up ? 119 : 120, code, true);
      // The label follows the new layout, as the panel's own knob does.
      m_.panel_->refreshReadouts(SARBWLabel);
    }
  }
  rbwTwinAccel_.count(m_.knobAccel);
}

void SAControl::mKnobFSampLimitStep(int dir) {
  limitAccel_.count(m_.knobAccel);
  if (dir != 1 && dir != -1) return;
  if (!limitEvents_.tick()) return;
  const bool up = dir > 0;
  const int stopCode = up ? 125 : 126, updateCode = up ? 115 : 116;
  if (m_.zeroSpanActive) {
    if (!(up ? m_.zeroSpan.raiseZSSampleRate() : m_.zeroSpan.lowerZSSampleRate())) return;
    m_.respanSA(stopCode, updateCode, stopCode, false);
    m_.panel_->refreshReadouts(SAFSampLimit);
    m_.zeroSpan.updateTimeBaseLabel();
    return;
  }
  if (!stepCampLimitSA(up)) return;
  m_.panel_->refreshReadouts(SAFSampLimit);
  m_.respanSA(stopCode, updateCode, stopCode, false);
  m_.panel_->refreshReadouts(SARBWLabel);
}

void SAControl::mKnobFFTSizeStep(int dir) {
  fftAccel_.count(m_.knobAccel);
  if (dir != 1 && dir != -1) return;
  if (!fftEvents_.tick()) return;
  if (m_.zeroSpanActive) {
    stepZeroSpanBandwidth(dir > 0);
    return;
  }
  if (const int next = neighbourFFTSize(dir > 0); next != 0) setFFTSize(next);
}

int SAControl::stepSampleSAOffset(int dir) {
  const double step = 100.0 * m_.knobAccel;
  int64_t& offset = m_.fSampleOffsetSA;
  if (dir == 1)
    offset = std::min<int64_t>(static_cast<int64_t>(std::trunc(offset + step)), 100000);
  else if (dir == -1)
    offset = std::max<int64_t>(static_cast<int64_t>(std::trunc(offset - step)), 0);
  offsetAccel_.count(m_.knobAccel);
  m_.panel_->refreshReadouts(SASampleOffset);
  return m_.respanSA(133, 111, 133, false);
}

// A sweep analyzer toggles between its highest and lowest rate.
void SAControl::LRBWvDblClick() {
  sdrdevice* d = m_.rxDevice;
  if (!d || d->getDeviceCategory() != kCategorySweepAnalyser) return;
  SALayout& l = m_.layout_;
  l.fCampLimitSA = l.fCampLimitSA == d->maxSamplingRate ? d->minSamplingRate : d->maxSamplingRate;
  m_.panel_->refreshReadouts(SAFSampLimit);
  m_.panel_->refreshReadouts(SAFFTSize);
  m_.respanSA(131, 119, 131, false);
  m_.panel_->refreshReadouts(SARBWLabel);
}
