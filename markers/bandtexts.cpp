/*
 * Builds the texts of band markers and works out how they are laid out, from plain inputs and
 * without touching tables or the screen. bandMarkerTexts decides between a label at the marker and
 * three measurement lines, and leaves the wording to groupLabel and lines. irradianceGroupTexts
 * does the same for the group totals, and smaller helpers give fonts, places, padding, smoothing
 * and colours. DemodMeter is the part that keeps state between calls: it gathers meter readings
 * over a time window.
 */
#include "markers/bandtexts.h"

#include <algorithm>
#include <cmath>

#include "base/avgcalc.h"
#include "base/numformat.h"
#include "markers/bandcalc.h"

const char* const kUnitCP = "dBm (CP)";
const char* const kUnitPSD = "dBm/Hz (PSD)";
const char* const kUnitIrradiance = "mW/m\u00b2";
const char* const kUnitPower = "mW";
const char* const kUnitNF = "dB";
const char* const kUnitDemod = "-";
// Both a display text and a mark: asFieldStrength compares the unit with it to recognise a failed
// reading.
const char* const kUnitNA = "N/A";

std::string fixed3(double v) {
  numformat::Separators s = numformat::screenSeparators();
  // Keeps the screen's decimal separator but drops the grouping of thousands.
  s.thousands = '\0';
  return numformat::formatN(v, 3, s);
}

namespace {

std::string band(const BandTextInputs& in) { return in.F1 + " " + in.U + " - " + in.F2 + " " + in.U; }
// "%s (%s %s - %s %s) : "
std::string head(const BandTextInputs& in) { return in.Lb + " (" + band(in) + ") : "; }

// A failed reading carries the out-of-scale value, which must not go through the conversion to
// V/m.
bool asFieldStrength(const BandTextInputs& in) { return in.irradianceUnit == 1 && in.T != kUnitNA; }

// The one-line text beside the marker. Demodulation has no case here, because bandMarkerTexts
// deals with it first; a noise-figure marker without a text mode gets an empty label.
std::string groupLabel(const BandTextInputs& in) {
  switch (in.mode) {
    case kCalcCP:
    case kCalcPSD: return head(in) + fixed3(in.A) + " " + in.T;
    case kCalcIrradiance:
    case kCalcIrradianceMaxHold: {
      if (asFieldStrength(in))
        return head(in) + "Irradiance (V/m) A=" + fixed3(irradianceToFieldStrength(in.A)) +
               " I=" + fixed3(irradianceToFieldStrength(in.I)) + " P=" + fixed3(irradianceToFieldStrength(in.P)) +
               " PH=" + fixed3(irradianceToFieldStrength(in.PH));
      return head(in) + "Irradiance (" + in.T + ") A=" + fixed3(in.A) + " I=" + fixed3(in.I) + " P=" + fixed3(in.P) +
             " PH=" + fixed3(in.PH);
    }
    case kCalcPower: return head(in) + "mW I=" + fixed3(in.I) + in.T;
    case kCalcNF:
      if (in.nfMode == NFTextMode::NFA)
        return head(in) + "Gain: " + fixed3(in.A2) + " " + in.T + " NF: " + fixed3(in.A) + " " + in.T;
      if (in.nfMode == NFTextMode::ENR) return head(in) + "ENR: " + fixed3(in.A2) + " " + in.T;
      return "";
  }
  return "";
}

// The three measurement lines. Irradiance gives its first line to the label and needs all three,
// while power and density start with the band. An empty string hides that line in
// showMeasurementCursors.
std::array<std::string, 3> lines(const BandTextInputs& in) {
  switch (in.mode) {
    case kCalcCP:
    case kCalcPSD: return {band(in), in.Lb + " " + fixed3(in.A) + " " + in.T, ""};
    case kCalcIrradiance:
    case kCalcIrradianceMaxHold:
      if (asFieldStrength(in))
        return {in.Lb, band(in),
                "Irradiance (V/m): Average=" + fixed3(irradianceToFieldStrength(in.A)) +
                    " Instant=" + fixed3(irradianceToFieldStrength(in.I)) +
                    " Peak=" + fixed3(irradianceToFieldStrength(in.P)) +
                    " PeakH=" + fixed3(irradianceToFieldStrength(in.PH))};
      return {in.Lb, band(in),
              "Irradiance (" + in.T + "): Average=" + fixed3(in.A) + " Instant=" + fixed3(in.I) +
                  " Peak=" + fixed3(in.P) + " PeakH=" + fixed3(in.PH)};
    case kCalcPower: return {band(in), "Instant " + fixed3(in.I) + " " + in.T, ""};
    case kCalcNF: {
      std::string two;
      if (in.nfMode == NFTextMode::NFA)
        two = in.Lb + " Gain: " + fixed3(in.A2) + " " + in.T + " Noise Figure: " + fixed3(in.A) + " " + in.T;
      else if (in.nfMode == NFTextMode::ENR)
        two = in.Lb + " ENR: " + fixed3(in.A2) + " " + in.T;
      return {band(in), two, in.nfStateText};
    }
    case kCalcDemod:
      // The frequency is in the unit of the readouts, but the bandwidth is the raw span in Hz.
      return {in.Lb + " Freq.=" + in.Fc + " " + in.U + " Bw=" + std::to_string(in.span) + " Hz", demodName(in.demodType),
              in.demodLine3};
  }
  return {};
}

}  // namespace

// Label mode 0 gives the full label, mode 1 the lines for the current marker and the bare ID for
// the others. Any other label mode returns out as constructed.
BandTexts bandMarkerTexts(const BandTextInputs& in) {
  BandTexts out;
  if (in.mode == kCalcDemod) {
    // Always the measurement lines (it is only evaluated as the current marker).
    if (in.labelMode != 0 && in.labelMode != 1) return out;
    // Type 0 has no demodulation to describe, so the marker shows its ID and gives up the cursors.
    if (in.demodType == 0) {
      out.kind = BandTexts::Kind::GroupLabel;
      out.groupLabel = std::to_string(in.id);
      out.hideOwnedCursors = true;
      return out;
    }
    out.kind = BandTexts::Kind::Lines;
    out.lines = lines(in);
    return out;
  }
  if (in.labelMode == 0) {
    out.kind = BandTexts::Kind::GroupLabel;
    out.groupLabel = groupLabel(in);
  } else if (in.labelMode == 1) {
    if (in.current) {
      out.kind = BandTexts::Kind::Lines;
      out.lines = lines(in);
    } else {
      out.kind = BandTexts::Kind::GroupLabel;
      out.groupLabel = std::to_string(in.id);
      // A marker that is no longer current gives its cursors back; hideMarkerCursors ignores this
      // if another marker has taken them over.
      out.hideOwnedCursors = true;
    }
  }
  return out;
}

std::string nfStateText(int state, double maxDUTGain, int gainStep, int gainSteps) {
  const std::string g = numformat::printf("%.2f", maxDUTGain);
  // Used by the adaptive states 34 to 37, as in "3/8". A state without a case gives an empty text.
  const std::string steps = std::to_string(gainStep) + "/" + std::to_string(gainSteps);
  switch (state) {
    case 0: return "Idle";
    case 1:
    case 20: return "SYS CAL. Noise Source OFF. Acquiring...";
    case 3: return "SYS CAL. Noise Source OFF. Completed";
    case 4:
    case 21: return "SYS CAL. Noise Source ON. Acquiring...";
    case 6: return "SYS CAL. Noise Source ON. Completed. Max DUT Gain = " + g + " dB";
    case 7:
    case 22:
    case 25: return "DUT measuring. Noise Source OFF. Max DUT gain = " + g + " dB. Acquiring...";
    case 9: return "DUT measuring. Noise Source OFF. Completed. Max DUT gain = " + g + " dB";
    case 10:
    case 23: return "DUT measuring. Noise Source ON. Max DUT gain = " + g + " dB. Acquiring...";
    case 12: return "DUT measuring. Noise Source ON. Completed. Max DUT gain = " + g + " dB";
    case 30: return "Search for minimum RX Gain. Noise Source OFF. Acquiring...";
    case 31: return "Search for minimum RX Gain. Noise Source ON. Acquiring...";
    case 34: return "SYS CAL adaptive. Noise Source OFF. Acquiring " + steps + "...";
    case 35: return "SYS CAL adaptive. Noise Source ON. Acquiring " + steps + "...";
    case 36: return "DUT measuring adaptive, gain " + steps + ". NS OFF. Max DUT gain = " + g + " dB. Acquiring...";
    case 37: return "DUT measuring adaptive, gain " + steps + ". NS ON. Max DUT gain = " + g + " dB. Acquiring...";
    case 1000: return "Math error!";
    case 1001: return "Noise drive error!";
    case 1002: return "Min gain finding error!";
  }
  return "";
}

std::string demodName(int demodType) {
  switch (demodType) {
    case 1: return "AM demodulation";
    case 2: return "Narrow FM demodulation with filter and 530uS de-emphasis";
    case 3: return "FM demodulation";
    case 4: return "FM demodulation with 50uS de-emphasis";
    case 5: return "FM demodulation with 75uS de-emphasis";
    case 6: return "LSB demodulation";
    case 7: return "USB demodulation";
  }
  return "";
}

// AM reads just negTune, which carries its percentage. Type 2 is shown in Hz and types 3 to 5 in
// kHz, so 75000 becomes 75kHz there. Other types, the sidebands among them, have no meter text.
std::string demodMeterText(int demodType, double absolute, double negTune, double posTune, double negAC,
                           double posAC) {
  switch (demodType) {
    case 1: return numformat::printf("Modulation percent %.1f", negTune);
    case 2:
      return numformat::printf("Abs=%.0fHz Neg.Tune=%.0fHz Pos.Tune=%.0fHz Neg.AC=%.0fHz Pos.AC=%.0fHz", absolute,
                               negTune, posTune, negAC, posAC);
    case 3:
    case 4:
    case 5:
      return numformat::printf("Abs=%.0fkHz Neg.Tune=%.0fkHz Pos.Tune=%.0fkHz Neg.AC=%.0fkHz Pos.AC=%.0fkHz",
                               absolute * 0.001, negTune * 0.001, posTune * 0.001, negAC * 0.001, posAC * 0.001);
  }
  return "";
}

// Gives the texts of the first mode, in rising order, that has an updated average cell and
// something to say; later modes are not looked at. Nothing is returned if a group is missing or no
// mode qualifies, and the caller then hides the labels.
std::optional<GroupLabelTexts> irradianceGroupTexts(const IrradianceGroupInputs& in) {
  if (!in.averages || !in.instants || !in.peaks) return std::nullopt;
  // The smallest of the three counts keeps each index valid in all the groups.
  const int cells = std::min({in.averages->cellCount(), in.instants->cellCount(), in.peaks->cellCount()});
  for (int i = 0; i <= 5 && i < cells; ++i) {
    if (!in.averages->isUpdated(i)) continue;
    GroupLabelTexts t;
    t.mode = i;
    if ((i == kCalcIrradiance || i == kCalcIrradianceMaxHold) && in.irradianceActive) {
      const bool vm = in.irradianceUnit == 1;
      auto conv = [vm](double v) { return vm ? irradianceToFieldStrength(v) : v; };
      t.text1 = std::string(vm ? "Irradiance (V/m)" : "Irradiance (mW/m\u00b2)") +
                ": Average=" + fixed3(conv(in.averages->getValue(i))) +
                " Instant=" + fixed3(conv(in.instants->getValue(i))) + " Peak=" + fixed3(conv(in.peaks->getValue(i)));
      // The same limit as in getMaxIrradiancePeakHold: -1 and below is no reading.
      if (in.topPeakHold && *in.topPeakHold > -1)
        t.text2 = "Top Peak-Hold=" + fixed3(conv(*in.topPeakHold)) + " " + in.topPeakHoldLabel;
    } else if (i == kCalcPower) {
      t.text1 = "mW: Instant=" + fixed3(in.instants->getValue(i));
    }
    // An updated cell can still have no text, such as irradiance while it is switched off, and the
    // search then goes on.
    if (!t.text1.empty()) return t;
  }
  return std::nullopt;
}

BandLabelFonts bandLabelFonts(int windowHeight, int markersFontSize) {
  BandLabelFonts f{markersFontSize, 8};
  // The taller limit must be tested first, since such a window passes the second test too.
  if (windowHeight >= 1083) f = {20, 16};
  else if (windowHeight >= 883) f = {16, 12};
  // The user's size is a lower bound for the labels: height 900 with size 18 gives 18 for the
  // labels and 12 for the lines.
  f.labelFont = std::max(f.labelFont, markersFontSize);
  return f;
}

BandLabelPlaces bandLabelPlaces(double yTop, double yBottom) {
  // Offsets scale with the axis: from 0 down to -210, h is 210 and the labels stand at -7 and -15.
  const double h = yTop - yBottom;
  return {yTop - h / 30.0, yTop - h / 14.0};
}

// Blanks that shift the lines when the band lies near an end of the axis. With the axis from 100
// to 200, cursors at 188 and 192 and a longest line of 30, the centre is at 90 percent and
// trailing becomes (90 - 70) * 2 + 30 = 70. Between 30 and 70 percent there is no padding.
LinePadding measurementLinePadding(double x2, double x3, double xMin, double xMax, int longest, bool zoomed) {
  LinePadding p;
  if (zoomed) return p;
  const double r = (xMax - xMin) * 0.01;
  const double g = (x3 - x2) * 0.5 + x2 - xMin;
  // Stops an empty axis from dividing by zero, and a centre at or left of the axis start. Written
  // as a negation, it catches NaN as well.
  if (!(g > 0 && r > 0)) return p;
  const double q = g / r;  // the band's centre in percent of the axis
  if (q > 70) p.trailing = int(std::trunc((q - 70) * 2 + longest));
  else if (q < 30) p.leading = int(std::trunc((30 - q) * 2 + longest));
  return p;
}

// Moves the shown value d towards target by at most one step, or jumps there if the gap exceeds
// the window. With step 0.1 and window 1, 10 moves to 10.1 for a target of 10.5, but straight to
// 12 for a target of 12.
double smoothNFField(double d, double target, double step, double window) {
  if (std::isnan(target)) return -1000;
  if (d + window < target || d - window > target) return target;
  // The max here and the min below stop the last step from overshooting the target.
  if (d > target) return std::max(d - step, target);
  if (d < target) return std::min(d + step, target);
  return d;
}

// With a maximum of 30, a gain of 31 is red, 28 to 30 yellow and 27 lime. In ENR mode with a
// harmonic receiver, lime gives way to yellow. A maximum of 0 means there is no limit to compare
// with.
NFFieldColour nfFieldColour(double gain, double maxDUTGain, bool enrMode, bool harmonicReceiver) {
  if (std::isnan(gain) || maxDUTGain == 0) return NFFieldColour::Unchanged;
  if (gain > maxDUTGain) return NFFieldColour::Red;
  if (gain < maxDUTGain - 2) return enrMode && harmonicReceiver ? NFFieldColour::Yellow : NFFieldColour::Lime;
  return NFFieldColour::Yellow;
}

void DemodMeter::reset() {
  holds_ = {};
  sums_ = {};
  count_ = 0;
  // With a deadline of 0 the next step counts as expired: it reports at once and opens a full
  // window.
  deadline_ = 0;
}

// Meter mode 1 holds the maximum of each value over a window, mode 2 takes the mean, and other
// modes pass the reading through. Until the window ends, shown is the current reading.
DemodMeter::Output DemodMeter::step(const Values& current, int meterMode, int64_t nowMs, int meterSeconds, bool am) {
  const bool integrating = meterMode == 1 || meterMode == 2;
  // Fixed before the reading is added, so the reading that ends a window is still part of its
  // result.
  const bool expired = nowMs >= deadline_;
  Output out;
  out.shown = current;
  if (meterMode == 1) {
    for (size_t k = 0; k < 5; ++k) holds_[k] = std::max(holds_[k], current[k]);
    if (expired) {
      out.shown = holds_;
      holds_ = {};
    }
  } else if (meterMode == 2) {
    for (size_t k = 0; k < 5; ++k) sums_[k] += current[k];
    ++count_;
    if (expired) {
      // The count is at least 1 here, as it was just raised. Readings of 10, 20 and 30 give 20.
      for (size_t k = 0; k < 5; ++k) out.shown[k] = sums_[k] / count_;
      sums_ = {};
      count_ = 0;
    }
  }
  // AM has one value, its modulation (carried as Neg.Tune): first of each five.
  auto meterFive = [am](const Values& v) { return am ? Values{v[1], 0, 0, 0, 0} : v; };
  const Values cur = meterFive(current), first = meterFive(out.shown);
  for (size_t k = 0; k < 5; ++k) {
    // Without integration the first five places carry the live values and the last five are not
    // set.
    if (!integrating) {
      out.meter[k] = cur[k];
      continue;
    }
    out.meter[k] = expired ? first[k] : (k == 0 ? -1.0 : 0.0);  // -1: the meter keeps its integrated display
    out.meter[5 + k] = cur[k];
  }
  // The next window runs from this call and not from the old deadline: 2 seconds at 5000 ms gives
  // 7000. It moves in every meter mode.
  if (expired) deadline_ = nowMs + int64_t(meterSeconds) * 1000;
  return out;
}
