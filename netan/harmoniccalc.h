#pragma once
// The worksheet of the harmonic tracking mode: for a target frequency and
// an odd harmonic factor, the two local oscillators, the two fundamentals,
// the bandwidth requirement and the harmonic results, as the lines the
// calculator window lists.
#include <cstdint>
#include <string>
#include <vector>

struct HarmonicCalcInput {
  double freq = 0;       // target, Hz
  int hFactor = 3;       // 3, 5, 7 or 9
  int64_t cw = 0;        // HfCW
  int64_t offsetLO = 0;  // HfOffsetLO
  double txOffset = 0, rxOffset = 0;
  int64_t window = 0;       // fWindow
  int64_t samplingTSA = 0;  // HfSamplingTSA
};

struct HarmonicCalcResult {
  double fundamental = 0, txLO = 0, rxLO = 0, txF = 0, rxF = 0, txH = 0, rxH = 0;
  int64_t bandwidth = 0, usable = 0;
};

HarmonicCalcResult harmonicCalc(const HarmonicCalcInput& in);

// A number with no decimals, rounded, its thousands grouped by `separator`.
std::string groupedHz(double v, const std::string& separator);

// The twelve lines of one calculation, in the window's order.
std::vector<std::string> harmonicCalcLines(const HarmonicCalcResult& r, const std::string& separator);
