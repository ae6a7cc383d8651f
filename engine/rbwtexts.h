#pragma once
// Captions and hints of the RBW, sample-rate limit and FFT-size read-outs.
#include <cstdint>
#include <string>

// "%.1f GHz", "%.1f MHz", "%.1f kHz" or "%.1f Hz" by the size of hz.
std::string formatFreqAuto(int64_t hz);

struct Readout {
  std::string caption;
  std::string hint;
};

// The RBW label: a sweep analyzer shows half its rate in kHz; zero span the
// bandwidth ("BW:"), otherwise the RBW.
Readout rbwLabel(int category, bool zeroSpan, int64_t SampleSA, int64_t rbwOrBandwidth);

// The rate-limit read-out: value, unit caption and the knob's hint.
struct FSampLimitReadout {
  std::string value, unit, hint;
};
FSampLimitReadout fSampLimitReadout(bool zeroSpan, int64_t fCampZeroSpan, int64_t fCampLimitSA);

// The FFT-size read-out: value, caption and the knob's hint. runningSize is
// the size the running SA transform uses (0 when the SA does not run).
struct FFTSizeReadout {
  std::string value, caption, hint;
};
FFTSizeReadout fftSizeReadout(bool zeroSpan, int zeroSpanMode, int ZeroSpanNBin, int FFTSizeSA, int runningSize);

// The hint of the RBW label while the mouse is over it.
struct RBWHintInputs {
  int saControlSet = 0;
  bool saRunning = false;
  int category = 0;
  bool zeroSpan = false;
  int zeroSpanMode = 0;
  int64_t SampleSA = 0;
  int64_t rbwOrBandwidth = 0;
  int nspan = 1;
  int zsPoints = 0;
  int FFTSizeSA = 1024;
};
std::string rbwHint(const RBWHintInputs& in);
