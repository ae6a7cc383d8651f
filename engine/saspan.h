#pragma once
// The rules that couple the SA span, the per-chunk sample-rate limit, the
// chunk count, the sample rate, the FFT size and the resolution bandwidth.
// Free of devices and windows: the engine feeds them its fields and the RX
// device's figures and applies the results.
#include <cstdint>
#include <functional>
#include <vector>

// The selectable SA FFT sizes, smallest first.
const std::vector<int>& fftSizeList();

// Lower and upper bound of the SA sample rate for the RX device.
struct SampleRateBounds {
  int64_t min = 0;
  int64_t max = 0;
};
int64_t clampSampleRateSA(int64_t rate, const SampleRateBounds& b);

// Layout of one sweep as derived from the span and the rate limit.
struct SpanLayout {
  int nspan = 1;
  int64_t SampleSA = 0;
  double SASDivRett = 1.0;
  // The span the device is set back to (sweep devices with one chunk), else
  // the span given.
  int64_t SpanSA = 0;
  // The re-centre is due at the next housekeeping tick.
  bool restartNow = false;
};

// SDR receivers: a chunk is SampleSA / ratio wide. rateOffset is added to
// the rate before clamping (slight offset under rectangular windowing).
// adjust, when given, may replace the rate by one the device really runs
// at; a non-zero result aborts with that code (layout left as computed so far).
int layoutSpanSDR(int64_t span, int64_t fCampLimitSA, double ratio, int64_t rateOffset, const SampleRateBounds& b,
                  const std::function<int(int64_t&)>& adjust, SpanLayout& out);

// Sweep analyzers and spectrometers: a chunk is half the sample rate.
SpanLayout layoutSpanSweep(int64_t span, int64_t fCampLimitSA, const SampleRateBounds& b);

// The FFT size to run so that one display cycle carries at most
// maxBinDisplayData bins, counting the live trace and each hold trace.
// reduced tells whether the user's size had to give way.
int displayBoundFFTSize(int fftSize, int nspan, bool maxHold, bool minHold, int maxBinDisplayData, bool& reduced);

// The per-chunk sample-rate limit. With the limit uncoupled from the span,
// the user's limit is rounded down to the device step (written back).
struct RateLimitInputs {
  int64_t span = 0;
  double spanFactor = 2.0;
  bool coupled = true;
  int64_t step = 1'000'000;
  int64_t rateMax = 60'000'000;
  int64_t rateMin = 200'000;
};
int64_t calcRateLimitSA(const RateLimitInputs& in, int64_t& userLimit);

// An SA FFT size the engine accepts: 128..65536, not above the user's
// maximum, and not above half the device's buffer limit when it has one.
bool isValidSAFFTSize(int size, int maxFFTSizeSA, int maxFFTSizeRX);
// A TSA FFT size the engine accepts: 512..65536.
bool isValidTSAFFTSize(int size);
// trunc(log2(size)).
int fftOrder(int size);

// Read-outs. order is the FFT order of the SA transform.
double frameTimeSA(int64_t SampleSA, int order, int zeroSpanMode, int fDecimIFZS);
int64_t rbwSA(int64_t SampleSA, int order);
int64_t bandwidthSA(int64_t SampleSA, int order, int zeroSpanMode, int64_t ZSIFBwZS, int ZeroSpanNBin);
