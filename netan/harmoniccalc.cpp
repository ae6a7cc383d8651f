/*
 * Computes the harmonic-tracking worksheet in one pass and turns it into display text.
 * harmonicCalc derives both oscillators from the target divided by the harmonic factor, then the
 * fundamentals and harmonics from those oscillators; harmonicCalcLines formats the result through
 * groupedHz. Nothing is kept between calls, and hFactor must not be 0 because integer divisions
 * use it.
 */
#include "netan/harmoniccalc.h"

#include <cmath>

HarmonicCalcResult harmonicCalc(const HarmonicCalcInput& in) {
  HarmonicCalcResult r;
  const int h = in.hFactor;
  const double t = in.txOffset / h, rx = in.rxOffset / h;
  // 3rd and 7th take the offsets above, 5th and 9th below; the integer
  // division truncates before the offsets are added.
  const bool above = h == 3 || h == 7;
  const double c = (above ? double(in.cw / h) : -double(in.cw / h)) + t;
  const double o = (above ? double(in.offsetLO / h) : -double(in.offsetLO / h)) + rx;
  r.fundamental = in.freq / h;
  r.rxLO = r.fundamental + o;
  r.txLO = r.fundamental + c;
  r.rxF = double(in.offsetLO) + r.rxLO;
  r.txF = double(in.cw) + r.txLO;
  if (above) {
    // Multiplying by h undoes the division, so with whole quotients rxH is freq plus rxOffset:
    // freq 3000, offsetLO 30, rxOffset 0 and h 3 give rxLO 1010 and rxH 3000.
    r.rxH = h * r.rxLO - double(in.offsetLO);
    r.txH = h * r.txLO - double(in.cw);
  } else {
    r.rxH = h * r.rxLO + double(in.offsetLO);
    r.txH = h * r.txLO + double(in.cw);
  }
  r.bandwidth = in.window / 2 + in.offsetLO;
  r.usable = in.samplingTSA / 4;
  return r;
}

std::string groupedHz(double v, const std::string& separator) {
  const double rounded = std::round(v);
  std::string digits = std::to_string(static_cast<long long>(std::fabs(rounded)));
  std::string out;
  const size_t n = digits.size();
  // A separator goes in wherever a multiple of three digits remains: for 1234567, before indexes 1
  // and 4. The sign is added afterwards, so it never shifts the groups.
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return rounded < 0 ? "-" + out : out;
}

std::vector<std::string> harmonicCalcLines(const HarmonicCalcResult& r, const std::string& sep) {
  auto hz = [&sep](double v) { return groupedHz(v, sep) + "Hz"; };
  return {"---------------------",
          "Local oscillators",
          "TX=" + hz(r.txLO) + " RX=" + hz(r.rxLO) + " Diff=" + hz(std::fabs(r.rxLO - r.txLO)),
          "",
          "Fundamental frequencies",
          "TX=" + hz(r.txF) + " RX=" + hz(r.rxF) + " Diff=" + hz(std::fabs(r.rxF - r.txF)),
          "",
          "Bandwidth requirements",
          hz(double(r.bandwidth)) + " of " + hz(double(r.usable)),
          "",
          "Harmonic results",
          "TX=" + hz(r.txH) + " RX=" + hz(r.rxH)};
}
