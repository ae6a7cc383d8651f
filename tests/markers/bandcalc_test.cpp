#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "devices/curvecorr.h"
#include "dsp/scanpoint.h"
#include "markers/bandcalc.h"

namespace {

// n calibrated points from f0 in steps of step Hz, every level at dBm.
std::vector<ScanPoint> points(int n, int64_t f0, int64_t step, double dBm) {
  std::vector<ScanPoint> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    ScanPoint& p = v[size_t(i)];
    p.frequency = f0 + i * step;
    p.level = p.held = p.maxHold = dBm;
    p.gainManual = true;
    p.fourPiOverLambda2 = 1.0;
  }
  return v;
}

BandSweep sweepOf(const std::vector<ScanPoint>& p, double enbw = 1.0) {
  BandSweep s;
  s.points = p;
  s.haveRXDevice = true;
  s.enbw = enbw;
  return s;
}

double dB(double mW) { return 10 * std::log10(mW); }

}  // namespace

TEST(BandPoints, TheBandTakesThePointsStrictlyWithinHalfItsSpan) {
  const auto p = points(11, 1'000'000, 1000, -50);  // 1.000 .. 1.010 MHz
  struct Case {
    int64_t centre, half;
    bool found;
    int first, last;
  } cases[] = {
      {1'005'000, 5000, true, 1, 9},    // the points exactly 5 kHz away are outside
      {1'005'000, 5001, true, 0, 10},
      {1'005'000, 500, true, 5, 5},     // a single point
      {1'005'500, 500, false, -1, -1},  // between two points, both exactly 500 Hz away
      {999'000, 1500, true, 0, 0},      // overlapping the start
      {2'000'000, 1000, false, -1, -1},
  };
  for (const Case& c : cases) {
    int first = 7, last = 7;
    EXPECT_EQ(findBandPoints(p, c.centre, c.half, first, last), c.found) << c.centre << " " << c.half;
    EXPECT_EQ(first, c.first) << c.centre << " " << c.half;
    EXPECT_EQ(last, c.last) << c.centre << " " << c.half;
  }
}

// The last in-band point closes the band and is not summed.
TEST(BandChannelPower, SumsFirstUpToButNotIncludingLastOverTheENBW) {
  auto p = points(5, 100'000'000, 1000, -40);  // 1e-4 mW each
  p[4].level = 30;                             // 1 W: would dominate if summed
  double cp = 0;
  ASSERT_EQ(calcBandChannelPower(sweepOf(p), 1, 4, cp), 0);
  EXPECT_NEAR(cp, dB(3e-4), 1e-12);
  ASSERT_EQ(calcBandChannelPower(sweepOf(p), 0, 1, cp), 0);  // a two-point band: only the first
  EXPECT_NEAR(cp, -40.0, 1e-12);
  double rect = 0, flat = 0;
  ASSERT_EQ(calcBandChannelPower(sweepOf(p, 1.0), 0, 4, rect), 0);
  ASSERT_EQ(calcBandChannelPower(sweepOf(p, 3.77), 0, 4, flat), 0);
  EXPECT_NEAR(flat - rect, -5.763, 0.001);  // 10 log10 3.77
}

TEST(BandChannelPower, TheHoldButtonReadsTheHeldTrace) {
  auto p = points(3, 100'000'000, 1000, -40);
  for (auto& q : p) q.held = -20;
  BandSweep s = sweepOf(p);
  s.holdDown = true;
  double cp = 0;
  ASSERT_EQ(calcBandChannelPower(s, 0, 2, cp), 0);
  EXPECT_NEAR(cp, dB(2e-2), 1e-12);
}

TEST(BandPSD, ElevenPointsOneKilohertzApartGiveTenBinsPerTenKilohertz) {
  const auto p = points(11, 100'000'000, 1000, -60);
  double psd = 0;
  ASSERT_EQ(calcBandPSD(sweepOf(p, 2.155), 0, 10, psd), 0);
  EXPECT_NEAR(psd, dB(10 * 1e-6 / 2.155 / 10'000.0), 1e-12);
}

TEST(BandPowers, CasesWithoutAResult) {
  auto p = points(5, 100'000'000, 1000, -40);
  struct Case {
    const char* name;
    BandSweep sweep;
    int first, last;
    int cp, psd, density;
  };
  auto uncalibrated = p;
  uncalibrated[2].gainManual = false;
  BandSweep noDevice = sweepOf(p);
  noDevice.haveRXDevice = false;
  std::vector<Case> cases = {
      {"single point", sweepOf(p), 2, 2, -1, -1, 0},
      {"no RX device", noDevice, 0, 4, -1, -1, -1},
      {"window without ENBW", sweepOf(p, -1), 0, 4, -1, -1, -2},
      {"RX gain not manual", sweepOf(uncalibrated), 0, 4, -1, -1, -1},
  };
  for (const Case& c : cases) {
    double v = 12345;
    EXPECT_EQ(calcBandChannelPower(c.sweep, c.first, c.last, v), c.cp) << c.name;
    EXPECT_EQ(calcBandPSD(c.sweep, c.first, c.last, v), c.psd) << c.name;
    EXPECT_EQ(v, 12345) << c.name;  // a failure leaves the output alone
    EXPECT_EQ(calcBandPowerDensity(c.sweep, PowerDensitySettings{}, c.first, c.last, kCalcIrradiance, v), c.density)
        << c.name;
  }
}

TEST(BandPowerDensity, EachPointCountsThroughItsAntennaCableAndAperture) {
  auto p = points(3, 100'000'000, 1'000'000, -30);  // 1e-3 mW
  p[0].antennaFactor = 10;  // gain: /10
  p[0].cableFactor = 3;     // loss: x2 (10^0.3)
  p[0].fourPiOverLambda2 = 0.5;
  p[1].fourPiOverLambda2 = 2.0;
  const double t0 = 1e-3 * std::pow(10.0, (-10 + 3) / 10.0), t1 = 1e-3;
  PowerDensitySettings pd;
  double v = 0;
  ASSERT_EQ(calcBandPowerDensity(sweepOf(p, 2.0), pd, 0, 2, kCalcIrradiance, v), 0);
  EXPECT_NEAR(v, (t0 * 0.5 + t1 * 2.0) / 2.0, 1e-15);
  ASSERT_EQ(calcBandPowerDensity(sweepOf(p, 2.0), pd, 0, 2, kCalcPower, v), 0);  // no aperture in mW
  EXPECT_NEAR(v, (t0 + t1) / 2.0, 1e-15);

  pd.XMLmwm2_input = 10;  // x10 on every level
  pd.XMLmwm2_of = 0.25;   // a quarter off every term
  pd.mW_m2_offset = 1.0;
  ASSERT_EQ(calcBandPowerDensity(sweepOf(p, 2.0), pd, 0, 2, kCalcPower, v), 0);
  EXPECT_NEAR(v, (t0 + t1) * 10 / 2.0 * 0.75 + 1.0, 1e-12);
}

TEST(BandPowerDensity, TracePointsWithoutReadingsAndTheMaxHoldMode) {
  auto p = points(4, 100'000'000, 1'000'000, -30);
  for (auto& q : p) q.maxHold = -20;
  p[1].frequency = 0;       // not built yet: skipped
  p[2].level = -1000;       // no reading: skipped
  p[2].maxHold = -1000;
  PowerDensitySettings pd;
  BandSweep s = sweepOf(p);
  double v = 0;
  ASSERT_EQ(calcBandPowerDensity(s, pd, 0, 3, kCalcIrradianceMaxHold, v), 0);
  EXPECT_NEAR(v, 1e-3, 1e-15);  // MaxHold button up: the live level
  s.maxHoldDown = true;
  ASSERT_EQ(calcBandPowerDensity(s, pd, 0, 3, kCalcIrradianceMaxHold, v), 0);
  EXPECT_NEAR(v, 1e-2, 1e-15);
  ASSERT_EQ(calcBandPowerDensity(s, pd, 0, 3, kCalcIrradiance, v), 0);  // only mode 3 reads MaxHold
  EXPECT_NEAR(v, 1e-3, 1e-15);
}

TEST(BandPowerDensity, TheOffsetFloorsAtZeroAndTheCurveCorrectsOnlyWhatIsLeft) {
  const auto p = points(3, 100'000'000, 1'000'000, 0);  // 1 mW per point
  curvecorr curve;
  curve.addPoint(0, 10);  // +10 dB up to 1 W/m2
  curve.addPoint(1'000'000, 10);
  PowerDensitySettings pd;
  pd.uWm2Curve = &curve;
  double v = 0;
  ASSERT_EQ(calcBandPowerDensity(sweepOf(p), pd, 0, 2, kCalcIrradiance, v), 0);
  EXPECT_NEAR(v, 20.0, 1e-12);
  pd.mW_m2_offset = -5;
  ASSERT_EQ(calcBandPowerDensity(sweepOf(p), pd, 0, 2, kCalcIrradiance, v), 0);
  EXPECT_EQ(v, 0.0);
  // A single point sums nothing: the offset alone, corrected like any sum.
  pd.mW_m2_offset = 0.5;
  ASSERT_EQ(calcBandPowerDensity(sweepOf(p), pd, 1, 1, kCalcIrradiance, v), 0);
  EXPECT_NEAR(v, 5.0, 1e-12);
}

TEST(FieldStrength, FromIrradiance) {
  struct Case {
    double mWm2, Vm;
  } cases[] = {{10.0, 1.941}, {0.0, 0.0}, {-3.0, 0.0}, {1.0, 0.6138}};
  for (const Case& c : cases) EXPECT_NEAR(irradianceToFieldStrength(c.mWm2), c.Vm, 5e-4) << c.mWm2;
}

// Each block shares its first sample with the end of the one before.
TEST(MarkerAverages, BlocksOfNSamplesPublishAtTheirClose) {
  MarkerAverage a;
  a.n = 3;
  std::vector<double> published;
  for (double x : {1, 2, 3, 4, 5, 6, 7}) {
    a.published = avgMarkerValue(a, x);
    published.push_back(*a.published);
  }
  EXPECT_EQ(published, (std::vector<double>{1, 1, 2, 2, 4, 4, 6}));

  MarkerAverage off;
  off.n = 1;
  EXPECT_EQ(avgMarkerValue(off, 9), 9);
  EXPECT_EQ(off.count, -1);  // nothing stored without averaging
}

TEST(MarkerAverages, ThePowerAverageAveragesMilliwatts) {
  MarkerAverage a;
  a.n = 2;
  a.published = avgMarkerValuePower(a, -10);  // 0.1 mW
  EXPECT_DOUBLE_EQ(*a.published, -10);
  a.published = avgMarkerValuePower(a, -20);  // 0.01 mW: the block closes
  EXPECT_NEAR(*a.published, dB(0.055), 1e-12);
  EXPECT_EQ(a.count, 1);
  EXPECT_NEAR(a.sum, 0.01, 1e-15);  // the closing sample opens the next block
}

TEST(MarkerPeaks, AFallingSignalKeepsThePeakForNPeakMinusOneEvaluations) {
  MarkerPeak p;
  p.n = 4;
  std::vector<double> out;
  for (double x : {10, 9, 8, 7, 6, 5, 12, 11}) out.push_back(peakMarkerValue(p, x));
  EXPECT_EQ(out, (std::vector<double>{10, 10, 10, 10, 6, 6, 12, 12}));

  MarkerPeak h;
  h.peakHold = -1;  // reset: the next value above -1 becomes the hold
  EXPECT_EQ(peakHoldMarkerValue(h, -5), -1);
  EXPECT_EQ(peakHoldMarkerValue(h, 3), 3);
  EXPECT_EQ(peakHoldMarkerValue(h, 2), 3);
}
