/*
 * Builds the captions and mouse-over hints of the RBW, rate-limit and FFT-size read-outs from
 * plain values, keeping no state. Each function picks its wording by device category, zero span
 * and mode; frequencies in the RBW label go through formatFreqAuto, and FFT sizes in the read-out
 * through sizeText.
 */
#include "engine/rbwtexts.h"

#include "base/numformat.h"
#include "devices/devicecategory.h"
#include "dsp/saprocargs.h"

namespace {
constexpr auto& cPrintf = numformat::printf;
}

std::string formatFreqAuto(int64_t hz) {
  const double f = static_cast<double>(hz);
  // The unit is chosen before rounding, so 999,999 Hz reads "1000.0 kHz" and not "1.0 MHz".
  if (f >= 1e9) return cPrintf("%.1f GHz", f / 1e9);
  if (f >= 1e6) return cPrintf("%.1f MHz", f / 1e6);
  if (f < 1000) return cPrintf("%.1f Hz", f);
  return cPrintf("%.1f kHz", f / 1e3);
}

Readout rbwLabel(int category, bool zeroSpan, int64_t SampleSA, int64_t rbwOrBandwidth) {
  // Tested before zero span, so a sweep analyser shows RBW in either case. The division drops
  // fractions: a rate of 250,500 gives 125 kHz.
  if (category == kCategorySweepAnalyser)
    return {cPrintf("RBW:%lld kHz", (long long)(SampleSA / 2 / 1000)), "Resolution Bandwidth"};
  if (zeroSpan) return {"BW:" + formatFreqAuto(rbwOrBandwidth), "Bandwidth"};
  return {"RBW:" + formatFreqAuto(rbwOrBandwidth), "Resolution Bandwidth"};
}

FSampLimitReadout fSampLimitReadout(bool zeroSpan, int64_t fCampZeroSpan, int64_t fCampLimitSA) {
  if (zeroSpan) return {cPrintf("%.1f", fCampZeroSpan * 1e-6), "MSPS", "Zero Span sampling rate"};
  // From 10 MSPS on the decimals are cut, not rounded: 12,500,000 reads "12", while 2,400,000
  // reads "2.4".
  const std::string v = fCampLimitSA < 10000000 ? cPrintf("%.1f", fCampLimitSA * 1e-6)
                                                : cPrintf("%lld", (long long)(fCampLimitSA / 1000000));
  return {v, "MSample L.", "Maximum sampling rate of each SA chunk"};
}

namespace {
// "%dK", or "512" below 1024.
std::string sizeText(int size) { return size < 1024 ? std::string("512") : cPrintf("%dK", size / 1024); }
}  // namespace

FFTSizeReadout fftSizeReadout(bool zeroSpan, int zeroSpanMode, int ZeroSpanNBin, int FFTSizeSA, int runningSize) {
  if (zeroSpan)
    return {zeroSpanMode == kZeroSpanFFT ? cPrintf("%d\nbin", ZeroSpanNBin) : std::string(), "BW", "Zero Span bandwidth"};
  std::string v = sizeText(FFTSizeSA);
  // The size in use is added only when it differs from the setting: 4096 set and 2048 running
  // gives "4K" with "(2K)" on a second line.
  if (runningSize != 0 && runningSize != FFTSizeSA) v += "\n(" + sizeText(runningSize) + ")";
  return {v, "FFT KSize", "FFT size of each SA chunk"};
}

std::string rbwHint(const RBWHintInputs& in) {
  const std::string click =
      in.saControlSet == 0 ? "Click to switch to extended controls" : "Click to switch to simple control";
  // Without a running SA there are no figures to report, so just the click advice remains.
  if (!in.saRunning) return click;
  if (in.category == kCategorySweepAnalyser)
    return cPrintf("Resolution Bandwidth %lld kHz\nNumber of steps %d", (long long)(in.SampleSA / 2 / 1000), in.nspan);
  // Sizes below 1024 all read "512", as in the read-out; larger ones are cut to whole K.
  const std::string t = in.FFTSizeSA < 1024 ? std::string("512") : cPrintf("%d K", in.FFTSizeSA / 1024);
  const double msps = in.SampleSA * 1e-6;
  const long long bw = in.rbwOrBandwidth;
  if (in.zeroSpan) {
    if (in.zeroSpanMode == kZeroSpanFFT)
      return cPrintf("Bandwidth %lld Hz\nSampling rate %.1f MSPS\nTime Resolution %d\nFFT size %s\n\n%s", bw, msps,
                    in.zsPoints, t.c_str(), click.c_str());
    if (in.zeroSpanMode == kZeroSpanZeroIF || in.zeroSpanMode == kZeroSpanIFDemod)
      return cPrintf("Bandwidth %lld Hz\nSampling rate %.1f MSPS\nTime Resolution %d\n\n%s", bw, msps, in.zsPoints,
                    click.c_str());
    // Reached only in zero span with a mode other than the three handled above.
    return "?";
  }
  return cPrintf("Resolution Bandwidth %lld Hz\nSampling rate %.1f MSPS\nFFT size %s\nNumber of chunks %d\n\n%s", bw,
                msps, t.c_str(), in.nspan, click.c_str());
}
