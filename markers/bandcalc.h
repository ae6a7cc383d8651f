#pragma once
// The arithmetic of the band markers: which points a band covers, channel
// power, power spectral density and power density (irradiance or received
// power) over them, a marker's block averages and peaks, and the conversion
// of irradiance to field strength. Plain functions over the sweep's points
// and small state records, so that each rule is tested on synthetic points.
#include <cstdint>
#include <optional>
#include <span>

struct ScanPoint;
class curvecorr;

// What a band computation reads of the sweep and of the instrument.
struct BandSweep {
  std::span<const ScanPoint> points;
  bool haveRXDevice = false;
  double enbw = -1;          // noise bandwidth of the window in bins (getWindowENBW)
  bool holdDown = false;     // Hold: the held trace instead of the live one
  bool maxHoldDown = false;  // MaxHold: the irradiance-from-MaxHold mode reads that trace
};

// The power-density settings (modes 2 to 4).
struct PowerDensitySettings {
  double outOfScaledB = -1000;      // a point at this level has no reading
  double XMLmwm2_input = 0;         // dB added to every level
  double XMLmwm2_of = 0;            // fraction removed from every point's term
  double mW_m2_offset = 0;          // added to the sum
  const curvecorr* uWm2Curve = nullptr;  // correction over the result in uW/m2; none: 0 dB
};

// Band calculation modes (a marker's CalcMode).
enum BandCalcMode : int {
  kCalcCP = 0,
  kCalcPSD = 1,
  kCalcIrradiance = 2,         // live or held trace
  kCalcIrradianceMaxHold = 3,  // MaxHold trace while MaxHold is on
  kCalcPower = 4,              // received power in mW
  kCalcNF = 5,
  kCalcDemod = 6,
};

// The points inside the band of half-width half centred on centre: those
// with f - half < centre < f + half. False when none is; else first and
// last are the lowest and highest such index.
bool findBandPoints(std::span<const ScanPoint> points, int64_t centre, int64_t half, int& first, int& last);

// Sums run over first .. last-1 (the last in-band point closes the band).
// 0 and the value in out; -1 when no RX device, a window without ENBW, a
// point whose level is not calibrated (RX gain not "manual"), a zero sum, or
// a result that is not a number.
int calcBandChannelPower(const BandSweep& sweep, int first, int last, double& out);  // dBm
int calcBandPSD(const BandSweep& sweep, int first, int last, double& out);           // dBm/Hz

// Modes 2 and 3 give mW/m2 (through each point's aperture 4 pi / lambda^2),
// mode 4 mW, after each point's antenna gain and cable loss. 0 and the
// value; -1 no RX device or an uncalibrated point, -2 a window without
// ENBW, -3 a result that is not a number.
int calcBandPowerDensity(const BandSweep& sweep, const PowerDensitySettings& pd, int first, int last, int mode,
                         double& out);

// Field strength in V/m of a power density in mW/m2 (376.7 ohm free space);
// 0 for a negative density.
double irradianceToFieldStrength(double mWm2);

// ---- A marker's averages and peaks, as its row keeps them ----

// One block average (the first, dBm, or the second, ValueII).
struct MarkerAverage {
  int n = 0;                         // NAvg: samples per block; below 2 no averaging
  int count = -1;                    // CAvg; -1 when null or reset
  double sum = 0;                    // VAvg
  std::optional<double> published;   // the value published last (read only here)
};
// Blocks of n samples whose closing sample also opens the next block;
// between closes the last published value stays.
double avgMarkerValue(MarkerAverage& a, double x);
// The same in linear power: x and the result in dB.
double avgMarkerValuePower(MarkerAverage& a, double x);

struct MarkerPeak {
  int n = 0;                        // NPeak: evaluations a peak is kept
  int count = -1;                   // CPeak; -1 when null or reset
  std::optional<double> peak;       // Peak
  std::optional<double> peakHold;   // PeakH
};
// A peak stays for n-1 evaluations unless exceeded, then the current value
// takes over.
double peakMarkerValue(MarkerPeak& p, double x);
double peakHoldMarkerValue(MarkerPeak& p, double x);
