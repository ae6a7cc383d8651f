#pragma once
// Marker texts: the frequency text of every label, the label layouts, the
// delta of the current marker to the reference marker, and the readouts of
// a point of the Smith chart. Numbers carry the screen's separators.
#include <cstdint>
#include <optional>
#include <string>

#include "base/numformat.h"

namespace markertext {

// An integer grouped by three digits ("%.0n" of an exact 64-bit value).
std::string groupedInt(int64_t v, const numformat::Separators& seps);
// hz / divisor as 64-bit integers (truncating), grouped; divisor < 1 counts as 1.
std::string frequencyText(int64_t hz, int64_t divisor, const numformat::Separators& seps);
// "%.Nf" with the decimal separator and no grouping.
std::string fixed(double v, int decimals, const numformat::Separators& seps);

// Label placement of the point t of n: right-top in the first quarter,
// left-top in the last, top-centre between (integer quarters).
enum class LabelAnchor { LeftTop = 0, RightTop = 3, TopCenter = 6 };
LabelAnchor labelAnchor(int t, int n);

// The phase difference current − reference wrapped into [−180, 180).
double phaseDiffDeg(double current, double reference);

// SA label: "%s %s %s / %.2f %s" with a label, "%s %s / %.2f %s" without;
// " (delta)" appended when delta is not empty.
std::string saMarkerLabel(const std::string& label, const std::string& freqText, const std::string& freqUnit,
                          double level, const std::string& measureUnit, const std::string& delta,
                          const numformat::Separators& seps);
// TSA label: "%s %s %s / %s %.2f%s" (label, frequency, unit, slot label, value, unit of the quantity).
std::string tsaMarkerLabel(const std::string& label, const std::string& freqText, const std::string& freqUnit,
                           const std::string& slotLabel, double value, const std::string& quantityUnit,
                           const std::string& delta, const numformat::Separators& seps);
// VNA text: "%s %s %s / %s %s" (label, frequency, unit, short name, readout).
std::string vnaMarkerText(const std::string& label, const std::string& freqText, const std::string& freqUnit,
                          const std::string& shortName, const std::string& readout, const std::string& delta);

// The Smith chart readout of a reflection coefficient at frequency f (Hz).
struct VNAReadout {
  double first = 0, second = 0;
  std::string unitText, readout;
};
// resistance and reactance come from the VNA processor's formulas.
VNAReadout vnaReadout(int code, double re, double im, double resistance, double reactance, double f,
                      const numformat::Separators& seps);

// What the delta needs of the reference and the current row (nullopt: missing).
struct DeltaRow {
  std::optional<int64_t> lockFrequency;
  std::optional<double> value, secondValue;
};
// The unit of a difference of two values in unit: two levels on a dB scale
// ("dBm", "dBuV", "dBm/Hz") differ by a ratio, in dB; other units stay.
std::string deltaUnitText(const std::string& unit);
// SA: "%.0n %s / %.2f %s"; empty when any value is missing.
std::string saDeltaText(const DeltaRow& current, const DeltaRow& reference, int64_t divisor,
                        const std::string& freqUnit, const std::string& measureUnit,
                        const numformat::Separators& seps);
// TSA by quantity code (2: wrapped phase; 100: OHM; 101: re and im; 0..7 the unit).
std::string tsaDeltaText(const DeltaRow& current, const DeltaRow& reference, std::optional<int> iunit,
                         const std::string& unit, int64_t divisor, const std::string& freqUnit,
                         const numformat::Separators& seps);

}  // namespace markertext
