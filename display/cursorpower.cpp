/*
 * Works out what two cursors on a scan trace frame and what the readout says about it. A Trace
 * limits the points to those in use and picks the held or current level, and both the band search
 * and the power sum read levels only through it. The remaining functions work on plain numbers and
 * text, and no state is kept between calls.
 */
#include "display/cursorpower.h"

#include <algorithm>
#include <cmath>

#include "base/numformat.h"

namespace cursorpower {

size_t Trace::size() const {
  // A negative count must be caught before the cast, which would turn it into a huge size. level()
  // does not check its index, so loops have to stop at this size.
  return count <= 0 ? 0 : std::min(points.size(), static_cast<size_t>(count));
}

std::optional<Band> findSignalBandEdges(const Trace& t, double outOfScaledB) {
  const size_t n = t.size();
  const double none = std::fabs(std::round(outOfScaledB));
  // Both extremes start at the far end: with outOfScaledB -200, mn starts at 200 and mx at -200.
  // If either is still there after the loop, the trace holds no usable data.
  double mn = none, mx = outOfScaledB;
  for (size_t i = 0; i < n; ++i) {
    const double v = t.level(i);
    if (v < mn) mn = v;
    if (v > mx) mx = v;
  }
  if (mx == outOfScaledB || mn == none) return std::nullopt;

  int64_t lower = 0, upper = 0;
  for (double step = mn; step < mx; step += 1.0) {
    // A 1 dB step moves the threshold by half a dB: with a minimum of -100 and a peak of -20 it
    // runs -60, -59.5 and on towards the peak. Only the first stretch above each threshold is
    // measured.
    const double threshold = (step + mx) / 2;
    int64_t f1 = 0, f2 = 0;
    bool above = false;
    for (size_t i = 0; i < n; ++i) {
      const double v = t.level(i);
      if (!above) {
        if (v > threshold) {
          f1 = t.points[i].frequency;
          above = true;
        }
      } else if (v < threshold) {
        f2 = t.points[i].frequency;
        break;
      }
    }
    // A stretch that never falls leaves f2 at 0 and cannot win. On equal widths the earlier, lower
    // threshold is kept.
    if (f2 - f1 > upper - lower) {
      lower = f1;
      upper = f2;
    }
  }
  if (lower == 0 || upper == 0) return std::nullopt;
  return Band{lower, upper};
}

std::optional<Power> calcCursorCPPSD(const Trace& t, double cursor1MHz, double cursor2MHz, double enbw, bool hasRxDevice,
                                     int saPointIndex, const std::function<void(const std::string&)>& log) {
  const double fs = cursor1MHz * 1000000.0, fe = cursor2MHz * 1000000.0;
  // Written as a negation so that a NaN cursor is refused too.
  if (!(fe > fs)) return std::nullopt;
  double s = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const double f = static_cast<double>(t.points[i].frequency);
    if (f >= fs && f <= fe) s += std::pow(10.0, 0.1 * t.level(i));
  }
  if (s == 0 || !hasRxDevice) return std::nullopt;
  if (enbw < 0) return std::nullopt;
  const double perBin = s / enbw;
  // A noise bandwidth of 0 passes the check above and ends here as an infinite quotient.
  if (!(perBin > 0) || !std::isfinite(perBin)) {
    if (log) {
      log(numformat::printf("summw %g", s));
      log(numformat::printf("cSACamp %d", saPointIndex));
      log(numformat::printf("fEndCP %g", fe));
      log(numformat::printf("fStartCP %g", fs));
    }
    return std::nullopt;
  }
  // Two points of -30 dBm sum to 0.002 mW; with enbw 1 and cursors 1 MHz apart, CP is about -26.99
  // and PSD about -86.99.
  return Power{10.0 * std::log10(perBin), 10.0 * std::log10(perBin / (fe - fs))};
}

std::string distanceText(double d, const std::function<std::string(int64_t factor)>& unitText) {
  const double a = std::fabs(d);
  // The larger unit starts at 100000, not 1000, so 99999 Hz still shows in the base unit and
  // 250000 Hz becomes 250 with unitText(1000).
  if (a < 100000) return numformat::formatN(d, 0) + " " + unitText(1);
  if (a < 1000000) return numformat::formatN(d * 0.001, 3) + " " + unitText(1000);
  if (a < 1000000000) return numformat::formatN(d * 0.000001, 6) + " " + unitText(1000000);
  return numformat::formatN(d * 0.000000001, 9) + " " + unitText(1000000000);
}

std::string noPowerText(const std::string& distance) {
  return distance + " - No CP/PSD compute in this RX Gain Mode";
}

std::string powerText(const Power& p, const std::string& measureUnit, const std::string& distance,
                      const std::string& hzUnit) {
  return numformat::printf("CP %.2f %s/%s, PSD %.2f %s/%s", p.cp, measureUnit.c_str(), distance.c_str(), p.psd,
                           measureUnit.c_str(), hzUnit.c_str());
}

void keepCursorsInView(double& cursor1, double& cursor2, double lo, double hi) {
  // For a range of 0 to 160 the margin is 10: cursor 1 is held within 10 to 140 and cursor 2
  // within 20 to 150. Two cursors lost on the same side therefore return one margin apart.
  const double c = (hi - lo) * 0.0625;
  if (cursor1 < lo + c)
    cursor1 = lo + c;
  else if (cursor1 > hi - 2 * c)
    cursor1 = hi - 2 * c;
  if (cursor2 < lo + 2 * c)
    cursor2 = lo + 2 * c;
  else if (cursor2 > hi - c)
    cursor2 = hi - c;
}

bool mouseBetween(double a, double b, double mouseX, double rangeMin, double rangeMax) {
  // With a range of 0 to 100 and cursors at 20 and 40 in either order, positions 15 to 45 count as
  // between.
  const double m = (rangeMax - rangeMin) * 0.05;
  const double left = std::min(a, b), right = std::max(a, b);
  return left <= mouseX + m && right >= mouseX - m;
}

}  // namespace cursorpower
