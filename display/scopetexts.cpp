/*
 * Computes the numbers behind the scope's axes and formats them as titles, division widths and
 * tick labels. saXAxisSetup gathers the data maximum, end ticks, precision and base text of the SA
 * axis; the visible range and span then scale the zoomed data range by that maximum. The finished
 * pieces meet in xAxisLabel, and padXAxisLabel steadies the length of the result. State that must
 * last between calls, such as the remembered title width, belongs to the caller.
 */
#include "display/scopetexts.h"

#include <cmath>
#include <cstdio>

#include "base/parseargument.h"
#include "display/unittexts.h"

namespace scopetexts {

using numformat::formatN;
using numformat::printf;

namespace {
std::string unit(const UnitContext& u, int64_t factor) {
  return unittexts::formatUnitText(u.deviceCategory, u.zeroSpan, factor);
}
}  // namespace

bool divisionTestPasses(double gridMin, double gridMax) { return (gridMax - gridMin) * 0.1 * 1e6 > gridMax; }

double xAxisDataMaxSA(int sRxBufferSA, double ratioSA, double SASDivRett, int nspan) {
  double m = 1.0;
  // For an FFT size of 1024, ratio 2, division ratio 1 and 3 chunks this is 512 * 3 - 1 = 1535. A
  // zero ratio skips the division and leaves 1.
  if (ratioSA != 0 && SASDivRett != 0) m = sRxBufferSA / ratioSA / SASDivRett * nspan - 1;
  return m < 1.0 ? 1.0 : m;
}

double zeroSpanRightTickMs(double frameTimeSeconds, int saPointCount) {
  return frameTimeSeconds * saPointCount * 1000.0;
}

XAxisBase saXAxisBase(const UnitContext& u, int64_t SampleSA, double ratioSA, double SASDivRett, int64_t fSAMin,
                      int64_t fSAMax, int64_t fStartSA, int64_t fStopSA) {
  // The same factor serves both axes: it selects MHz for frequency and ms for time, whose base
  // unit is the nanosecond.
  const std::string mega = unit(u, 1000000);
  if (u.zeroSpan) return {"Time (" + mega + ")", false};
  double halfD = 0;
  // Half the usable bandwidth in Hz: a sample rate of 10000000 with ratio 2 and division ratio 1
  // widens the device range by 2500000 on each side.
  if (ratioSA != 0 && SASDivRett != 0) halfD = static_cast<double>(SampleSA) / (ratioSA * 2) / SASDivRett;
  const auto half = static_cast<int64_t>(std::trunc(halfD));
  if (fSAMin - half <= fStartSA && fStopSA <= fSAMax + half) return {mega, false};
  return {"(" + mega + ") Out of range!", true};
}

SAXAxisSetup saXAxisSetup(const SAXAxisInputs& in) {
  SAXAxisSetup s;
  if (in.units.zeroSpan) {
    s.dataMax = in.saPointCount - 1;
    s.leftTick = 0;
    s.rightTick = zeroSpanRightTickMs(in.frameTimeSeconds, in.saPointCount);
  } else {
    s.dataMax = xAxisDataMaxSA(in.sRxBufferSA, in.ratioSA, in.SASDivRett, in.nspan);
    // Frequencies come in Hz, while the ticks are in MHz.
    s.leftTick = static_cast<double>(in.fStartSA) * 1e-6;
    s.rightTick = static_cast<double>(in.fStopSA) * 1e-6;
  }
  s.fixedPrecision = in.SAXScaleMode == 1;
  s.precision = s.fixedPrecision ? in.XAxisScalePrec : 3;
  s.base = saXAxisBase(in.units, in.SampleSA, in.ratioSA, in.SASDivRett, in.fSAMin, in.fSAMax, in.fStartSA,
                       in.fStopSA);
  return s;
}

std::pair<double, double> xGridRange(bool zeroSpan, double zoomMin, double zoomMax, double leftTick, double rightTick,
                                     int64_t fStartSA) {
  if (zeroSpan) {
    // A negative zoom edge cannot lie on a time axis that starts at 0, so the full axis is used.
    if (zoomMin < 0) return {leftTick, rightTick};
    return {zoomMin, zoomMax};
  }
  // Compared in Hz, since the zoom edges are in MHz. A zoom that begins below the start frequency
  // does not fit the present axis, so the full tick range replaces it.
  if (static_cast<double>(fStartSA) > zoomMin * 1e6) return {leftTick, rightTick};
  return {zoomMin, zoomMax};
}

int fitXAxisFontSize(int scopeWidth, double rightTick, std::optional<int> fixedPrecision) {
  if (!fixedPrecision) return 8;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", rightTick);
  const int L = static_cast<int>(std::string(buf).size());
  // L already counts one decimal, so adding the precision less one gives the length of the label
  // as drawn. "2400.0" with precision 3 makes 8 characters and a divisor of 80; a width of 800
  // then gives size 10, and 1200 is cut from 15 to 12.
  const int divisor = (L + *fixedPrecision - 1) * 10;
  if (divisor <= 0) return 12;
  const int size = scopeWidth / divisor;
  return size > 12 ? 12 : size;
}

double visibleSpanHz(double curMin, double curMax, int64_t SpanSA, double xDataMax) {
  if (xDataMax == 0) return 0;
  // A data range of 0 to 250 out of 1000 over a 10 MHz span shows 2.5 MHz.
  return static_cast<float>((curMax - curMin) * (static_cast<double>(SpanSA) / xDataMax));
}

std::string visibleSpanText(double span, const UnitContext& u, const numformat::Separators& seps) {
  const double a = std::fabs(span);
  if (a >= 1000000) return formatN(span * 1e-6, 1, seps) + " " + unit(u, 1000000);
  // kHz starts at 100000 and not at 1000, so 50000 is still written out in Hz.
  if (a >= 100000) return formatN(span * 1e-3, 0, seps) + " " + unit(u, 1000);
  return formatN(span, 0, seps) + " " + unit(u, 1);
}

std::pair<std::string, std::string> xDivisionParts(double v, const UnitContext& u,
                                                   const numformat::Separators& seps) {
  const double a = std::fabs(v);
  // A spectrometer skips the time rows even in zero span and uses the thresholds below.
  if (u.zeroSpan && u.deviceCategory != kCategorySpectrometer) {
    // Nanoseconds on the time axis.
    if (a >= 1e9) return {formatN(v * 1e-9, 1, seps), unit(u, 1000000000)};
    if (a >= 1e6) return {formatN(v * 1e-6, 1, seps), unit(u, 1000000)};
    if (a >= 1000) return {formatN(v * 1e-3, 0, seps), unit(u, 1000)};
    return {formatN(v, 0, seps), unit(u, 1)};
  }
  if (a >= 1000000) {
    const double m = v * 1e-6;
    // The decimal is dropped when the fraction is under a tenth: 2.05 MHz prints as "2", 2.5 MHz
    // as "2.5".
    const int dec = (m - std::trunc(m) >= 0.1) ? 1 : 0;
    return {formatN(m, dec, seps), unit(u, 1000000)};
  }
  if (a >= 100000) return {formatN(v * 1e-3, 0, seps), unit(u, 1000)};
  return {formatN(v, 0, seps), unit(u, 1)};
}

std::string xDivisionText(bool saRunning, double gridMin, double gridMax, std::optional<double> stepValue,
                          const UnitContext& u, const numformat::Separators& seps) {
  // The test applies just to the running SA and comes before the check for a missing step, so "no
  // div" wins over an empty text.
  if (saRunning && !divisionTestPasses(gridMin, gridMax)) return "no div";
  if (!stepValue) return "";
  const auto [value, un] = xDivisionParts(static_cast<float>(*stepValue), u, seps);
  return value + " " + un + "/div";
}

double xAxisDivisionValue(std::optional<double> step, int64_t xAxisScale) {
  if (!step) return -1;
  return static_cast<float>(*step * static_cast<double>(xAxisScale));
}

std::string yDivisionText(std::optional<double> step, const std::optional<std::string>& unitText) {
  if (!step || !unitText) return "";
  return printf("%.4g %s/div", *step, unitText->c_str());
}

std::pair<double, double> visibleXRange(double curMin, double curMax, double leftTick, double rightTick,
                                        double xDataMax) {
  const double d = static_cast<float>(rightTick - leftTick);
  // Tick units per data point. Ticks 90 to 110 over 1000 points give 0.02, so point 250 lies at
  // 95. With a zero data maximum both edges fall on leftTick.
  const double per = xDataMax != 0 ? d / xDataMax : 0;
  return {curMin * per + leftTick, curMax * per + leftTick};
}

std::string visibleRangeText(double left, double right, const std::string& u, const numformat::Separators& seps) {
  return "VRange: " + formatN(left, 0, seps) + " " + u + " " + formatN(right, 0, seps) + " " + u;
}

int bytesPerSample(bool hasDevice, int sampleFullScale) {
  // The limits are inclusive: 256 gives 2 bytes, 65536 gives 4 and 65537 gives 8. Without a device
  // the smallest size is assumed.
  if (!hasDevice || sampleFullScale <= 256) return 2;
  if (sampleFullScale <= 65536) return 4;
  return 8;
}

double sampleUsePercent(int64_t samplesPerCycle, double cyclePeriodMs, int64_t SampleSA, int bps) {
  // Bytes taken per cycle against bytes delivered in one cycle period.
  const double taken = static_cast<double>(samplesPerCycle) * bps * 1000.0;
  const double delivered = cyclePeriodMs * static_cast<double>(SampleSA) * bps;
  // With no period or rate there is nothing to divide by, and full use is reported.
  if (delivered <= 0) return 100.0;
  const double su = 100.0 * taken / delivered;
  return su > 100.0 ? 100.0 : su;
}

std::string xAxisLabel(const XLabelInputs& in) {
  const char* b = in.base.c_str();
  const char* vs = in.visibleSpan.c_str();
  const char* dv = in.division.c_str();
  if (in.saRunning) {
    // Until both times are known, the title falls through to the short form without timing.
    if (in.cyclePeriodMs > 0 && in.cycleTimeMs > 0) {
      if (in.hasDevice && (in.deviceCategory == kCategorySweepAnalyser || in.deviceCategory == kCategorySpectrometer))
        return printf("%s - VSpan: %s - %s - Sweep Time: %.2fms", b, vs, dv, in.cycleTimeMs);
      // Once timing is known, categories other than SDR and the two handled above get an empty
      // title.
      if (!in.hasDevice || in.deviceCategory != kCategorySDR) return "";
      const char* mode = in.nspan >= 2 ? "Swept-mode" : "";
      // With a trigger the title leaves out sample use and overruns, whatever their values.
      if (in.triggerLineOrExt) {
        if (in.zeroSpan) return printf("%s - %s - CT: %.3fms %s", b, dv, in.cycleTimeMs, mode);
        return printf("%s - VSpan: %s - %s - CT: %.3fms %s", b, vs, dv, in.cycleTimeMs, mode);
      }
      if (in.overruns != 0) {
        if (in.zeroSpan)
          return printf("%s - %s - CT: %.3fms - SU: %.2f%% OF: %d %s", b, dv, in.cycleTimeMs, in.sampleUse,
                        in.overruns, mode);
        return printf("%s - VSpan: %s - %s - CT: %.3fms - SU: %.2f%% OF: %d %s", b, vs, dv, in.cycleTimeMs,
                      in.sampleUse, in.overruns, mode);
      }
      if (in.zeroSpan) return printf("%s - %s - CT: %.3fms - SU: %.2f%% %s", b, dv, in.cycleTimeMs, in.sampleUse, mode);
      return printf("%s - VSpan: %s - %s - CT: %.3fms - SU: %.2f%% %s", b, vs, dv, in.cycleTimeMs, in.sampleUse,
                    mode);
    }
    if (in.zeroSpan) return printf("%s - %s", b, dv);
    return printf("%s - VSpan: %s - %s", b, vs, dv);
  }
  if (!in.tsaRunning && !in.scanShown) return in.base;
  return in.base + " - " + in.visibleRange + " - " + in.division;
}

std::string padXAxisLabel(const std::string& label, int& width) {
  const int L = static_cast<int>(label.size());
  if (L > width) width = L;
  // A remembered width of 40 pads a label of 38 or 39 characters to 40, but one of 37 resets the
  // width to 37. Small changes in the digits thus keep the length, while a really shorter title
  // takes effect.
  if (L <= width - 3) width = L;
  if (L < width) return label + std::string(static_cast<size_t>(width - L), ' ');
  return label;
}

std::string xAxis2Label(bool tsaRunningOrScanShown, const std::string& base, const std::string& range2) {
  if (tsaRunningOrScanShown) return base + " - " + range2;
  return base;
}

std::array<std::string, 3> yAxisLabels(bool active, const std::array<std::string, 3>& bases,
                                       const std::string& yDivision, const std::string& extra0,
                                       const std::string& extra1) {
  if (!active) return bases;
  return {bases[0] + " - " + yDivision, bases[1] + " - " + extra0, bases[2] + " - " + extra1};
}

std::string extWaterfallTimeLabel(const std::vector<std::string>& lineStamps, int sampleCount, double value) {
  // Counts back from sampleCount: with 100 samples, a tick at 98.7 reads stamp 2, and a tick at
  // 100 reads stamp 0. Larger ticks give a negative index and "?".
  const long idx = static_cast<long>(sampleCount) - static_cast<long>(std::trunc(value));
  if (idx < 0 || idx >= static_cast<long>(lineStamps.size())) return "?";
  FieldBuffers<32, 256> f;
  parseargument p;
  const int n = p.splitFields(lineStamps[static_cast<size_t>(idx)].c_str(), f.fields(), 32, 256, ' ', 1);
  if (n == 3) return f[0];
  return std::string(14, ' ');
}

}  // namespace scopetexts
