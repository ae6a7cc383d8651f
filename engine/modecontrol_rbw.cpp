// The RBW, sample-rate limit, FFT-size and sample-rate offset knobs of the
// SA. Each change that alters the sweep layout pauses the threaded
// processor, recomputes the layout and resumes it.
#include <algorithm>
#include <cmath>

#include "devices/sdrdevice.h"
#include "engine/modecontrol.h"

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

// The limit moves by the device's rate step times the acceleration; the
// user's uncoupled limit follows.
bool ModeControl::stepCampLimitSA(bool up) {
  if (!rxDevice) return false;
  const int64_t step = static_cast<int64_t>(rxDevice->samplingRateStep) * knobAccel;
  const int64_t v = up ? layout_.fCampLimitSA + step : layout_.fCampLimitSA - step;
  if (up ? (v > 2 * rxDevice->SpanSA || v > rxDevice->maxSamplingRate) : v < rxDevice->minSamplingRate) return false;
  layout_.fCampLimitSA = s_.fCampLimitSA = v;
  log("fCampLimitSA", std::to_string(v), 10);
  return true;
}

bool ModeControl::raiseCampLimitSA() { return stepCampLimitSA(true); }
bool ModeControl::lowerCampLimitSA() { return stepCampLimitSA(false); }

bool ModeControl::nextLargerFFTSize() {
  const std::vector<int>& list = fftSizeList();
  const auto it = std::find(list.begin(), list.end(), s_.FFTSizeSA);
  if (it == list.end() || it + 1 == list.end()) return false;
  const int next = *(it + 1);
  // The device's limit is twice the largest size it takes.
  if (next > s_.MaxFFTSizeSA || !rxDevice || (rxDevice->maxFFTBuffer != 0 && rxDevice->maxFFTBuffer < 2 * next))
    return false;
  s_.FFTSizeSA = next;
  return true;
}

bool ModeControl::nextSmallerFFTSize() {
  const std::vector<int>& list = fftSizeList();
  const auto it = std::find(list.begin(), list.end(), s_.FFTSizeSA);
  if (it == list.end() || it == list.begin()) return false;
  s_.FFTSizeSA = *(it - 1);
  return true;
}

// Up: a higher rate limit first; at its end an SDR shortens the FFT on
// every fourth call. Down: a lower limit, then a longer FFT.
bool ModeControl::stepRBWBy(bool up) {
  if (stepCampLimitSA(up)) return true;
  if (!rxDevice || rxDevice->getDeviceCategory() != kCategorySDR) return false;
  if (!(up ? rbwUpCalls_ : rbwDownCalls_).tick()) return false;
  if (!(up ? nextSmallerFFTSize() : nextLargerFFTSize())) return false;
  keepFFTSizeSA = true;
  return true;
}

bool ModeControl::stepRBWUp() { return stepRBWBy(true); }
bool ModeControl::stepRBWDown() { return stepRBWBy(false); }

// Zero span: the RBW and FFT-size knobs step the zero-span bandwidth; the
// processor takes it without a restart.
void ModeControl::stepZeroSpanBandwidth(bool up) {
  if (!(up ? incZeroSpanStep() : decZeroSpanStep())) return;
  if (s_.ZeroSpanMode == kZeroSpanFFT) {
    SAProcPushParams();
    panel_->updateFFTSizeReadout();
  } else {
    readZSRateFromSAProc();
  }
  panel_->updateRBWLabel();
  host_.updateScopeTitle();
}

void ModeControl::stepRBW(int dir) {
  if (dir != 1 && dir != -1) return;
  if (!rbwEvents_.tick()) return;
  if (zeroSpanActive) {
    stepZeroSpanBandwidth(dir > 0);
    return;
  }
  const int code = dir > 0 ? 129 : 130;
  if (!(dir > 0 ? stepRBWUp() : stepRBWDown())) return;
  panel_->updateFSampLimitReadout();
  panel_->updateFFTSizeReadout();
  respanSA(code, code - 10, code, false);
  panel_->updateRBWLabel();
}

void ModeControl::mKnobRBWStep(int dir) {
  stepRBW(dir);
  rbwAccel_.count(knobAccel);
}

void ModeControl::mKnobRBW_PStep(int dir) {
  if (!isSARunning()) return;
  if ((dir == 1 || dir == -1) && rbwTwinEvents_.tick()) {
    const bool up = dir > 0;
    if (zeroSpanActive) {
      stepZeroSpanBandwidth(up);
    } else if (up ? stepRBWUp() : stepRBWDown()) {
      panel_->updateFSampLimitReadout();
      panel_->updateFFTSizeReadout();
      const int code = up ? 136 : 137;
      respanSA(code, up ? 119 : 120, code, true);
      // The label follows the new layout, as the panel's own knob does.
      panel_->updateRBWLabel();
    }
  }
  rbwTwinAccel_.count(knobAccel);
}

void ModeControl::mKnobFSampLimitStep(int dir) {
  limitAccel_.count(knobAccel);
  if (dir != 1 && dir != -1) return;
  if (!limitEvents_.tick()) return;
  const bool up = dir > 0;
  const int stopCode = up ? 125 : 126, updateCode = up ? 115 : 116;
  if (zeroSpanActive) {
    if (!(up ? raiseZSSampleRate() : lowerZSSampleRate())) return;
    respanSA(stopCode, updateCode, stopCode, false);
    panel_->updateFSampLimitReadout();
    updateTimeBaseLabel();
    return;
  }
  if (!(up ? raiseCampLimitSA() : lowerCampLimitSA())) return;
  panel_->updateFSampLimitReadout();
  respanSA(stopCode, updateCode, stopCode, false);
  panel_->updateRBWLabel();
}

void ModeControl::mKnobFFTSizeStep(int dir) {
  fftAccel_.count(knobAccel);
  if (dir != 1 && dir != -1) return;
  if (!fftEvents_.tick()) return;
  const bool up = dir > 0;
  if (zeroSpanActive) {
    stepZeroSpanBandwidth(up);
    return;
  }
  if (!(up ? nextLargerFFTSize() : nextSmallerFFTSize())) return;
  keepFFTSizeSA = true;
  panel_->updateFFTSizeReadout();
  respanSA(up ? 127 : 128, up ? 117 : 118, up ? 127 : 128, false);
  panel_->updateRBWLabel();
}

int ModeControl::stepSampleSAOffset(int dir) {
  const double step = 100.0 * knobAccel;
  if (dir == 1)
    fSampleOffsetSA = std::min<int64_t>(static_cast<int64_t>(std::trunc(fSampleOffsetSA + step)), 100000);
  else if (dir == -1)
    fSampleOffsetSA = std::max<int64_t>(static_cast<int64_t>(std::trunc(fSampleOffsetSA - step)), 0);
  offsetAccel_.count(knobAccel);
  panel_->updateSampleSAOffsetControls();
  return respanSA(133, 111, 133, false);
}

// A sweep analyzer toggles between its highest and lowest rate.
void ModeControl::LRBWvDblClick() {
  if (!rxDevice || rxDevice->getDeviceCategory() != kCategorySweepAnalyser) return;
  layout_.fCampLimitSA =
      layout_.fCampLimitSA == rxDevice->maxSamplingRate ? rxDevice->minSamplingRate : rxDevice->maxSamplingRate;
  panel_->updateFSampLimitReadout();
  panel_->updateFFTSizeReadout();
  respanSA(131, 119, 131, false);
  panel_->updateRBWLabel();
}
