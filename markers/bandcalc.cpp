#include "markers/bandcalc.h"

#include <cmath>

#include "devices/curvecorr.h"
#include "dsp/factortables.h"
#include "dsp/scanpoint.h"

bool findBandPoints(std::span<const ScanPoint> points, int64_t centre, int64_t half, int& first, int& last) {
  first = last = -1;
  for (size_t i = 0; i < points.size(); ++i) {
    const int64_t f = points[i].frequency;
    if (f - half < centre && centre < f + half) {
      if (first < 0) first = int(i);
      last = int(i);
    }
  }
  return first >= 0;
}

namespace {

bool validRange(const BandSweep& s, int first, int last) {
  return first >= 0 && last >= first && size_t(last) < s.points.size();
}

// Sum of the linear powers of first .. last-1; false when a point's level is
// not absolute.
bool bandPowerSum(const BandSweep& s, int first, int last, double& sum) {
  sum = 0;
  for (int i = first; i < last; ++i) {
    const ScanPoint& p = s.points[size_t(i)];
    if (!p.gainManual) return false;
    sum += std::pow(10.0, (s.holdDown ? p.held : p.level) / 10.0);
  }
  return true;
}

}  // namespace

int calcBandChannelPower(const BandSweep& sweep, int first, int last, double& out) {
  if (!sweep.haveRXDevice || !(sweep.enbw > 0) || !validRange(sweep, first, last)) return -1;
  double sum = 0;
  if (!bandPowerSum(sweep, first, last, sum) || sum == 0) return -1;
  const double r = 10.0 * std::log10(sum / sweep.enbw);
  if (!std::isfinite(r)) return -1;
  out = r;
  return 0;
}

int calcBandPSD(const BandSweep& sweep, int first, int last, double& out) {
  if (!sweep.haveRXDevice || !(sweep.enbw > 0) || !validRange(sweep, first, last)) return -1;
  double sum = 0;
  if (!bandPowerSum(sweep, first, last, sum) || sum == 0) return -1;
  const double width = double(sweep.points[size_t(last)].frequency - sweep.points[size_t(first)].frequency);
  const double r = 10.0 * std::log10(sum / sweep.enbw / width);
  if (!std::isfinite(r)) return -1;
  out = r;
  return 0;
}

int calcBandPowerDensity(const BandSweep& sweep, const PowerDensitySettings& pd, int first, int last, int mode,
                         double& out) {
  if (!sweep.haveRXDevice) return -1;
  if (!(sweep.enbw > 0)) return -2;
  if (!validRange(sweep, first, last)) return -1;
  double sum = 0;
  for (int i = first; i < last; ++i) {
    const ScanPoint& p = sweep.points[size_t(i)];
    if (p.frequency == 0) continue;  // not filled yet
    if (!p.gainManual) return -1;
    double level = sweep.holdDown ? p.held : p.level;
    if (mode == kCalcIrradianceMaxHold && sweep.maxHoldDown) level = p.maxHold;
    if (level == pd.outOfScaledB) continue;  // no reading at this point
    double term = std::pow(10.0, (level + pd.XMLmwm2_input - p.antennaFactor + p.cableFactor) / 10.0) / sweep.enbw;
    if (mode != kCalcPower) term *= p.fourPiOverLambda2;
    sum += term * (1.0 - pd.XMLmwm2_of);
  }
  sum += pd.mW_m2_offset;
  if (sum < 0) sum = 0;
  if (sum != 0 && pd.uWm2Curve) sum = correctPowerDensity(*pd.uWm2Curve, sum);
  if (!std::isfinite(sum)) return -3;
  out = sum;
  return 0;
}

double irradianceToFieldStrength(double mWm2) { return mWm2 >= 0 ? std::sqrt(mWm2 * 0.3767) : 0.0; }

namespace {

// The block logic shared by both averages; toSum and fromMean convert
// between the published unit and the summed one.
template <class ToSum, class FromMean>
double blockAverage(MarkerAverage& a, double x, ToSum toSum, FromMean fromMean) {
  if (a.n < 2) return x;
  const double prev = a.published.value_or(x);
  if (a.count == -1) {
    a.count = 1;
    a.sum = toSum(x);
    return x;
  }
  a.sum += toSum(x);
  a.count += 1;
  if (a.count < a.n) return prev;
  const double r = fromMean(a.sum / a.count);
  a.count = 1;
  a.sum = toSum(x);
  return r;
}

}  // namespace

double avgMarkerValue(MarkerAverage& a, double x) {
  return blockAverage(a, x, [](double v) { return v; }, [](double v) { return v; });
}

double avgMarkerValuePower(MarkerAverage& a, double x) {
  return blockAverage(
      a, x, [](double v) { return std::pow(10.0, v / 10.0); }, [](double v) { return 10.0 * std::log10(v); });
}

double peakMarkerValue(MarkerPeak& p, double x) {
  if (p.n < 2) {
    p.peak = x;
    return x;
  }
  if (p.count == -1) {
    p.count = 1;
    p.peak = x;
    return x;
  }
  const double prev = p.peak.value_or(x);
  if (p.count >= p.n || x > prev) {
    p.count = 1;
    p.peak = x;
    return x;
  }
  p.count += 1;
  return prev;
}

double peakHoldMarkerValue(MarkerPeak& p, double x) {
  const double h = std::max(p.peakHold.value_or(x), x);
  p.peakHold = h;
  return h;
}
