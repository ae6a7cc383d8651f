/*
 * Builds the marker texts from plain values, without access to tables or screen. Label functions
 * join a common head of label, frequency and unit with the value, and append a delta text in
 * brackets when there is one. The delta functions take two rows and return an empty text when a
 * needed value is missing, which the label functions then leave out.
 */
#include "markers/markerreadouts.h"

#include <cmath>
#include <numbers>

namespace markertext {

std::string groupedInt(int64_t v, const numformat::Separators& seps) {
  // Digits of the magnitude, without overflow at the most negative value.
  uint64_t m = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string digits = std::to_string(m);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out += digits[i];
    const size_t left = n - 1 - i;
    // A separator follows a digit when a multiple of three digits is still to come: 1234567 gets
    // one with 6 left and one with 3 left. A '\0' separator turns grouping off.
    if (left > 0 && left % 3 == 0 && seps.thousands != '\0') out += seps.thousands;
  }
  return v < 0 ? "-" + out : out;
}

std::string frequencyText(int64_t hz, int64_t divisor, const numformat::Separators& seps) {
  return groupedInt(hz / (divisor < 1 ? 1 : divisor), seps);
}

std::string fixed(double v, int decimals, const numformat::Separators& seps) {
  return numformat::formatN(v, decimals, numformat::Separators{seps.decimal, '\0'});
}

// For 400 points, 0 to 99 give right-top, 301 and above left-top. Below 4 points the quarter is 0
// and the label stays centred.
LabelAnchor labelAnchor(int t, int n) {
  if (t < n / 4) return LabelAnchor::RightTop;
  if (t > n - n / 4) return LabelAnchor::LeftTop;
  return LabelAnchor::TopCenter;
}

// Works on reference minus current and negates at the end. Current 170 and reference -170 give
// -340, shifted to 20, so the result is -20. A half turn comes out as -180, not 180.
double phaseDiffDeg(double current, double reference) {
  double c = std::fmod(reference - current, 360.0);
  if (c < 0) c += 360.0;
  return c > 180.0 ? -(c - 360.0) : -c;
}

namespace {
std::string withDelta(std::string s, const std::string& delta) {
  if (!delta.empty()) s += " (" + delta + ")";
  return s;
}
std::string head(const std::string& label, const std::string& freqText, const std::string& freqUnit) {
  return label.empty() ? freqText + " " + freqUnit : label + " " + freqText + " " + freqUnit;
}
}  // namespace

std::string saMarkerLabel(const std::string& label, const std::string& freqText, const std::string& freqUnit,
                          double level, const std::string& measureUnit, const std::string& delta,
                          const numformat::Separators& seps) {
  return withDelta(head(label, freqText, freqUnit) + " / " + fixed(level, 2, seps) + " " + measureUnit, delta);
}

std::string tsaMarkerLabel(const std::string& label, const std::string& freqText, const std::string& freqUnit,
                           const std::string& slotLabel, double value, const std::string& quantityUnit,
                           const std::string& delta, const numformat::Separators& seps) {
  return withDelta(head(label, freqText, freqUnit) + " / " + slotLabel + " " + fixed(value, 2, seps) + quantityUnit,
                   delta);
}

std::string vnaMarkerText(const std::string& label, const std::string& freqText, const std::string& freqUnit,
                          const std::string& shortName, const std::string& readout, const std::string& delta) {
  return withDelta(head(label, freqText, freqUnit) + " / " + shortName + " " + readout, delta);
}

VNAReadout vnaReadout(int code, double re, double im, double resistance, double reactance, double f,
                      const numformat::Separators& seps) {
  VNAReadout r;
  const double twoPiF = 2.0 * std::numbers::pi * f;
  // Reactance is turned into the equivalent series part: at 100 MHz, 50 ohms give 79.58 nH and -50
  // ohms give 31.83 pF. Zero reactance takes the inductive branch, so the capacitive formula does
  // not divide by it.
  if (code == 100) {
    r.first = resistance;
    if (reactance >= 0) {
      r.second = reactance / twoPiF * 1e9;
      r.unitText = "OHM+nH";
      r.readout = fixed(r.first, 1, seps) + " OHM " + fixed(r.second, 2, seps) + "nH";
    } else {
      r.second = -1.0 / (twoPiF * reactance) * 1e12;
      r.unitText = "OHM+pF";
      r.readout = fixed(r.first, 1, seps) + " OHM " + fixed(r.second, 2, seps) + "pF";
    }
  } else if (code == 101) {
    r.first = re;
    r.second = im;
    r.unitText = "  j";
    // A negative imaginary part brings its own sign: 0.5 and -0.25 read "0.500000 -0.250000j".
    // Codes other than 100 and 101 leave zeros and empty texts.
    r.readout = fixed(re, 6, seps) + (im > 0 ? " +" : " ") + fixed(im, 6, seps) + "j";
  }
  return r;
}

// Searching backwards from position 0 can match just at the start, so this is a prefix test.
std::string deltaUnitText(const std::string& unit) { return unit.rfind("dB", 0) == 0 ? "dB" : unit; }

std::string saDeltaText(const DeltaRow& cur, const DeltaRow& ref, int64_t divisor, const std::string& freqUnit,
                        const std::string& measureUnit, const numformat::Separators& seps) {
  if (!cur.lockFrequency || !ref.lockFrequency || !cur.value || !ref.value) return "";
  // The subtraction comes before the division: 2100 and 1900 with divisor 1000 give 0, although
  // the two labels show 2 and 1.
  return frequencyText(*cur.lockFrequency - *ref.lockFrequency, divisor, seps) + " " + freqUnit + " / " +
         fixed(*cur.value - *ref.value, 2, seps) + " " + deltaUnitText(measureUnit);
}

std::string tsaDeltaText(const DeltaRow& cur, const DeltaRow& ref, std::optional<int> iunit, const std::string& unit,
                         int64_t divisor, const std::string& freqUnit, const numformat::Separators& seps) {
  if (!iunit || !cur.lockFrequency || !ref.lockFrequency || !cur.value || !ref.value) return "";
  const std::string f = frequencyText(*cur.lockFrequency - *ref.lockFrequency, divisor, seps) + " " + freqUnit;
  const int code = *iunit;
  if (code >= 0 && code <= 7) {
    // Code 2 is wrapped, since a plain difference across the ±180 degree edge would show almost a
    // full turn.
    const double d = code == 2 ? phaseDiffDeg(*cur.value, *ref.value) : *cur.value - *ref.value;
    return f + " / " + fixed(d, 2, seps) + " " + deltaUnitText(unit);
  }
  if (code == 100) return f + " / " + fixed(*cur.value - *ref.value, 2, seps) + " OHM";
  if (code == 101) {
    // The second value is needed by code 101 alone, so its absence does not empty the other texts.
    if (!cur.secondValue || !ref.secondValue) return "";
    return f + " / " + fixed(*cur.value - *ref.value, 2, seps) + " " + fixed(*cur.secondValue - *ref.secondValue, 2, seps) +
           "j";
  }
  return "";
}

}  // namespace markertext
