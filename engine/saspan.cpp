/*
 * Derives the sweep layout from the wanted span and the device's rates, and the read-outs that
 * follow from it. The two layout functions split a span that is too wide for one chunk into nspan
 * equal chunks, then choose the sample rate for one chunk and clamp it. The other functions bound
 * the FFT size and the rate limit, and turn rate and FFT order into frame time and bandwidth. All
 * of them work on their arguments, apart from the constant size list.
 */
#include "engine/saspan.h"
#include "dsp/saprocargs.h"

#include <algorithm>
#include <cmath>

const std::vector<int>& fftSizeList() {
  static const std::vector<int> sizes{512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
  return sizes;
}

int64_t clampSampleRateSA(int64_t rate, const SampleRateBounds& b) {
  // The lower bound is applied last, so it wins if the two bounds ever cross.
  if (rate > b.max) rate = b.max;
  if (rate < b.min) rate = b.min;
  return rate;
}

int layoutSpanSDR(int64_t span, int64_t fCampLimitSA, double ratio, int64_t rateOffset, const SampleRateBounds& b,
                  const std::function<int(int64_t&)>& adjust, SpanLayout& out) {
  out.SpanSA = span;
  out.restartNow = false;
  // Loaded settings may hold a span, limit or ratio of 0: every divisor is
  // kept in its range (span at least 1 Hz, the limit within the device's
  // rates, the ratio at least 1) so that no chunk count or ratio becomes
  // infinite.
  if (!(std::isfinite(ratio) && ratio >= 1.0)) ratio = 1.0;
  if (span < 1) span = 1;
  fCampLimitSA = std::clamp(fCampLimitSA, std::max<int64_t>(b.min, 1), std::max<int64_t>({b.max, b.min, 1}));
  const double w = static_cast<double>(fCampLimitSA) / ratio;
  // With a limit of 20 MHz and ratio 2 one chunk holds 10 MHz. A span of 8 MHz then needs one
  // chunk at 16 MHz, and SASDivRett is 16 / 2 / 8 = 1.
  if (static_cast<double>(span) <= w) {
    out.nspan = 1;
    out.SampleSA = clampSampleRateSA(static_cast<int64_t>(static_cast<double>(span) * ratio + double(rateOffset)), b);
    if (adjust) {
      if (int r = adjust(out.SampleSA); r != 0) return r;
    }
    out.SASDivRett = static_cast<double>(out.SampleSA) / ratio / static_cast<double>(span);
    out.restartNow = true;
    return 0;
  }
  const double q = static_cast<double>(span) / w;
  // Rounds up: a span of 25 MHz over chunks of 10 MHz gives 2.5, so 3 chunks.
  out.nspan = static_cast<int>(q) + (q != std::trunc(q) ? 1 : 0);
  out.SampleSA = clampSampleRateSA(
      static_cast<int64_t>(static_cast<double>(span / out.nspan) * ratio + double(rateOffset)), b);
  if (adjust) {
    if (int r = adjust(out.SampleSA); r != 0) return r;
  }
  // Tells how far the chunks together overshoot the span; it rises above 1 when the rate was
  // clamped or adjusted upwards.
  out.SASDivRett = static_cast<double>(out.SampleSA) / ratio * out.nspan / static_cast<double>(span);
  return 0;
}

SpanLayout layoutSpanSweep(int64_t span, int64_t fCampLimitSA, const SampleRateBounds& b) {
  SpanLayout out;
  out.SpanSA = span;
  const int64_t h = fCampLimitSA / 2;
  if (h > 0 && h < span) {
    out.nspan = static_cast<int>(span / h + (span % h != 0 ? 1 : 0));
    out.SampleSA = clampSampleRateSA((span / out.nspan) * 2, b);
  } else {
    out.nspan = 1;
    out.SampleSA = clampSampleRateSA(span * 2, b);
    // With one chunk the span follows the clamped rate, so it can differ from the span asked for.
    out.SpanSA = out.SampleSA / 2;
    out.restartNow = true;
  }
  return out;
}

int displayBoundFFTSize(int fftSize, int nspan, bool maxHold, bool minHold, int maxBinDisplayData, bool& reduced) {
  const int64_t m = 1 + (maxHold ? 1 : 0) + (minHold ? 1 : 0);
  reduced = false;
  if (m * nspan * int64_t(fftSize) <= maxBinDisplayData) return fftSize;
  reduced = true;
  // With both holds on, 4 chunks and a limit of 100000 bins, cap is 100000 / 12 = 8333 and the
  // size becomes 8192. When no listed size lies below cap, 512 is used even if it exceeds the
  // limit.
  const int64_t cap = maxBinDisplayData / (m * std::max(nspan, 1));
  int size = 512;
  for (int s : fftSizeList())
    if (s < cap) size = s;
  return size;
}

int64_t calcRateLimitSA(const RateLimitInputs& in, int64_t& userLimit) {
  int64_t c = static_cast<int64_t>(static_cast<double>(in.span) * in.spanFactor);
  if (!in.coupled) {
    if (in.step > 0) userLimit = (userLimit / in.step) * in.step;
    c = std::min(c, userLimit);
  }
  c = std::min(c, in.rateMax);
  // Applied last, so the device minimum overrides both the span and the user's limit.
  c = std::max(c, in.rateMin);
  return c;
}

bool isValidSAFFTSize(int size, int maxFFTSizeSA, int maxFFTSizeRX) {
  if (size < 128 || size > 65536 || size > maxFFTSizeSA) return false;
  return maxFFTSizeRX <= 0 || size <= maxFFTSizeRX / 2;
}

bool isValidTSAFFTSize(int size) { return size >= 512 && size <= 65536; }

int fftOrder(int size) {
  int order = 0;
  while (size > 1) {
    size >>= 1;
    ++order;
  }
  return order;
}

double frameTimeSA(int64_t SampleSA, int order, int zeroSpanMode, int fDecimIFZS) {
  if (SampleSA <= 0) return 0.0;
  if (zeroSpanMode == kZeroSpanZeroIF || zeroSpanMode == kZeroSpanIFDemod)
    return static_cast<double>(fDecimIFZS) / static_cast<double>(SampleSA);
  // Order 10 at 2.048 MHz gives 1024 / 2048000 s, which is 0.5 ms.
  return std::ldexp(1.0, order) / static_cast<double>(SampleSA);
}

int64_t rbwSA(int64_t SampleSA, int order) { return SampleSA / (int64_t(1) << order); }

int64_t bandwidthSA(int64_t SampleSA, int order, int zeroSpanMode, int64_t ZSIFBwZS, int ZeroSpanNBin) {
  if (zeroSpanMode == kZeroSpanZeroIF || zeroSpanMode == kZeroSpanIFDemod) return ZSIFBwZS;
  return rbwSA(SampleSA, order) * ZeroSpanNBin;
}
