#include "settings/mainsettings_tsa.h"
#include "devices/serial/controllerbox.h"
#include "netan/vnaelab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

#include "settings/framesvc.h"
#include "bridgerig.h"
#include "peers/fakeserialport.h"

using namespace mvtest;
using cplx = std::complex<double>;

namespace {

constexpr cplx j{0, 1};

// What the processor holds for a point before any calibration: the ratio of
// the measurement to the reference channel, turned a quarter by its
// reading formula. Calibration takes the turn out with the bridge's terms.
cplx rawReading(const VNARig& r, int64_t f) { return j * r.rxDev.bridge(f).measured(r.rxDev.dut(f)); }

}  // namespace

// ------------------------------------------------------------ whole sweeps

TEST(VNAElab, SweepOnTheBridgeReadsEachPointsRatio) {
  VNARig r;
  r.rxDev.dut = [](int64_t) { return gammaOf(25.0); };
  r.start();
  EXPECT_EQ(r.sweep(), 1);
  EXPECT_EQ(pendingMathErrorCode().load(), 0);
  EXPECT_EQ(r.tsa.tsaPointFill, 21);
  ASSERT_EQ(r.modes.tx.scan.text.tsaScanLines.size(), 21u);
  for (int i = 0; i < 21; ++i) {
    const TSAPoint& p = r.modes.tx.scan.tsaPoints[size_t(i)];
    const int64_t f = 100'000'000 + i * 5'000'000;
    EXPECT_EQ(p.frequency, f);
    const cplx want = rawReading(r, f);
    EXPECT_NEAR(std::abs(r.value(0, i) - want), 0.0, 1e-6 * std::abs(want)) << "point " << i;
    // Trace 1 and 2 of the format are the real and imaginary part of CH1.
    EXPECT_DOUBLE_EQ(p.level[0], r.proc.getRe(0, i));
    EXPECT_DOUBLE_EQ(p.level[3], r.proc.getIm(0, i));
    EXPECT_DOUBLE_EQ(p.reCompleted, r.proc.getRe(0, i));
  }
  char line[96];
  std::snprintf(line, sizeof line, "100000000;%.4f;%.4f;%.4f", r.proc.getRe(0, 0), r.proc.getIm(0, 0), 0.0);
  EXPECT_EQ(r.modes.tx.scan.text.tsaScanLines[0], line);
  // Once a sweep is complete the next one goes to the live slots and lines.
  r.modes.tx.scan.tsaScanCompleted = 1;
  EXPECT_EQ(r.sweep(), 1);
  EXPECT_EQ(r.modes.tx.scan.text.tsaScanLinesLive.size(), 21u);
  EXPECT_DOUBLE_EQ(r.modes.tx.scan.tsaPoints[4].level[1], r.proc.getRe(0, 4));
}

TEST(VNAElab, DeviceFailuresEndThePoint) {
  {
    VNARig r;
    r.start();
    r.rxDev.readError = -7;
    EXPECT_EQ(r.vna.VNAElab(), -7);
  }
  {
    VNARig r;
    r.start();
    r.rx = nullptr;
    EXPECT_EQ(r.vna.VNAElab(), -1);
  }
  {
    VNARig r;
    r.start();
    r.rxDev.connected = false;
    EXPECT_EQ(r.vna.VNAElab(), -1);
  }
}

// With the box's RF switch every point is measured in both directions, each
// with its own switch command and reads.
TEST(VNAElab, TheSwitchMeasuresBothRowsOfEveryPoint) {
  VNARig r(5);
  FakeSerialPort box;
  ASSERT_EQ(box.open(), 0);
  ControllerBox boxLink(r.s, box);
  boxLink.setFirmwareVersion(50);
  r.vna.box = &boxLink;
  r.s.tsa().VNASWInterface = 1;
  r.rxDev.nlettureVNA = 2;
  r.start();
  r.rxDev.reads = 0;
  EXPECT_EQ(r.sweep(), 1);
  EXPECT_EQ(r.rxDev.reads, 5 * 2 * 2);
  std::string perPoint("\x9A\xA4\x9B\xA4");
  std::string all;
  for (int i = 0; i < 5; ++i) all += perPoint;
  EXPECT_EQ(box.state()->written, all);
  for (int i = 0; i < 5; ++i) {
    const cplx want = rawReading(r, 100'000'000 + i * 25'000'000);
    EXPECT_NEAR(std::abs(r.value(0, i) - want), 0.0, 1e-6) << i;
    EXPECT_NEAR(std::abs(r.value(1, i) - want), 0.0, 1e-6) << i;
  }
  // Without an open port there is no switch: one direction, trace 1's row.
  box.close();
  r.formats.vnaDirection = 0;
  r.rxDev.reads = 0;
  EXPECT_EQ(r.sweep(), 1);
  EXPECT_EQ(r.rxDev.reads, 5 * 2);
}

// ------------------------------------------------------------ the bins

// A reading needs both blocks' tone bins inside the spectrum; a block pair
// without them gives no reading, never the components of an earlier block.
TEST(VNAElab, ABinOutsideTheSpectrumGivesNoReading) {
  struct {
    const char* name;
    int binMeasurement, binReference;
    bool reading;
  } cases[] = {
      {"both inside", 3, 3, true},
      {"measurement at the bin count", 8, 3, false},
      {"reference at the bin count", 3, 8, false},
      {"measurement beyond", 40, 3, false},
      {"no bin found (-1)", -1, 3, false},
      {"reference below zero", 3, -1, false},
  };
  cplx bins[8];
  for (int k = 0; k < 8; ++k) bins[k] = cplx(0.1 * k, 0.05 * k + 0.3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VNARig r(2);
    r.proc.setPointCount(2);
    r.modes.tx.scan.tsaStepIndex = 0;
    // A good pair at point 0 leaves its components behind.
    r.tsa.peakBin = 2;
    r.tsa.tsaChannel = 0;
    r.vna.SLGenericComplexTSAFFTOutUSBProcessData(bins, 8);
    r.tsa.tsaChannel = 1;
    r.vna.SLGenericComplexTSAFFTOutUSBProcessData(bins, 8);
    ASSERT_EQ(r.proc.finishPoint(0, 0, 1'000'000), 0);
    // Point 1 with the case's bins.
    r.modes.tx.scan.tsaStepIndex = 1;
    r.tsa.peakBin = c.binMeasurement;
    r.tsa.tsaChannel = 0;
    r.vna.SLGenericComplexTSAFFTOutUSBProcessData(bins, 8);
    r.tsa.peakBin = c.binReference;
    r.tsa.tsaChannel = 1;
    r.vna.SLGenericComplexTSAFFTOutUSBProcessData(bins, 8);
    EXPECT_EQ(r.proc.finishPoint(0, 1, 2'000'000), c.reading ? 0 : VNAProc::errNoReading);
    EXPECT_EQ(pendingMathErrorCode().load(), 0);
  }
}

// The processor's refusal cannot travel back through the chain: it waits
// for the housekeeping, which stops the mode with its code.
TEST(VNAElab, AProcessorErrorInsideTheCallbackIsPosted) {
  VNARig r(2);  // the processor has no tables yet
  cplx bins[4] = {0, {0.3, 0.1}, 0, 0};
  r.tsa.peakBin = 1;
  r.tsa.tsaChannel = 0;
  r.vna.SLGenericComplexTSAFFTOutUSBProcessData(bins, 4);
  r.tsa.tsaChannel = 1;
  r.vna.SLGenericComplexTSAFFTOutUSBProcessData(bins, 4);
  EXPECT_EQ(takeMathErrorCode(), VNAProc::errNoPointTable);
}

// The lower-sideband chain was fed Q as real input: its bin's parts swap.
TEST(VNAElab, TheLowerSidebandChainSwapsTheParts) {
  VNARig r(1);
  r.proc.setPointCount(1);
  const cplx meas(0.3, -0.2), ref(0.5, 0.4);
  cplx binsM[4] = {0, meas, 0, 0}, binsR[4] = {0, ref, 0, 0};
  r.tsa.peakBin = 1;
  r.tsa.tsaChannel = 0;
  r.vna.SLGenericComplexTSAFFTOutLSBProcessData(binsM, 4);
  r.tsa.tsaChannel = 1;
  r.vna.SLGenericComplexTSAFFTOutLSBProcessData(binsR, 4);
  EXPECT_DOUBLE_EQ(r.vna.vnaCh1X, meas.imag());
  EXPECT_DOUBLE_EQ(r.vna.vnaCh1Y, meas.real());
  EXPECT_DOUBLE_EQ(r.vna.vnaCh2X, ref.imag());
  EXPECT_DOUBLE_EQ(r.vna.vnaCh2Y, ref.real());
}

// The third harmonic's mixing product is mirrored: its reading takes the
// components crossed, which conjugates the ratio.
TEST(VNAElab, ComponentOrderFollowsTheHarmonic) {
  enum Order { Straight, Crossed, None };
  struct {
    const char* name;
    int h;
    bool fundamentalPreferred;
    int64_t fmaxRX;
    Order order;
  } cases[] = {
      {"fundamental", 1, false, 6'000'000'000, Straight},
      {"fifth", 5, false, 6'000'000'000, Straight},
      {"third", 3, false, 6'000'000'000, Crossed},
      {"third, fundamental preferred and received", 3, true, 6'000'000'000, Straight},
      {"third, fundamental preferred but beyond the receiver", 3, true, 100'000'000, Crossed},
      {"seventh", 7, false, 6'000'000'000, None},
  };
  const cplx meas(0.3, -0.2), ref(0.5, 0.4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VNARig r(1);
    r.proc.setPointCount(1);
    r.s.tsa().hFactor = c.h;
    r.s.tsa().TSAFundamentalPreferred = c.fundamentalPreferred;
    r.rxDev.fmaxRX = c.fmaxRX;
    r.modes.tx.scan.tsaFreq = 1'000'000'000;
    r.modes.tx.scan.tsaStepIndex = 0;
    r.vna.vnaCh1X = meas.real(), r.vna.vnaCh1Y = meas.imag();
    r.vna.vnaCh2X = ref.real(), r.vna.vnaCh2Y = ref.imag();
    EXPECT_EQ(r.vna.addVNAReading(), 0);
    const int finished = r.proc.finishPoint(0, 0, 1);
    if (c.order == None) {
      EXPECT_EQ(finished, VNAProc::errNoReading);
      continue;
    }
    ASSERT_EQ(finished, 0);
    const cplx ratio = r.value(0, 0) / j;
    const cplx want = c.order == Straight ? meas / ref : std::conj(meas / ref);
    EXPECT_NEAR(std::abs(ratio - want), 0.0, 1e-12);
  }
}

// ------------------------------------------------------------ frequencies and records

TEST(VNAElab, PointRXFrequencyByScanMethod) {
  struct {
    const char* name;
    int method, h, mult;
    int64_t rxOffset, f, want;
  } cases[] = {
      {"fundamental", 0, 1, 1, 0, 1'000'000'000, 1'000'000'000},
      {"RX offset", 0, 1, 1, 10'700'000, 100'000'000, 110'700'000},
      {"multiplier 3", 2, 1, 3, 0, 1'000'000'000, 3'000'000'000},
      {"multiplier with an offset: the offset wins", 2, 1, 3, 5'000'000, 1'000'000'000, 1'005'000'000},
      {"third harmonic", 3, 3, 1, 0, 1'000'000'000, 3'000'000'000},
      {"fifth harmonic with RX offset", 4, 5, 1, 1'000'000, 100'000'000, 505'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainSettings s;
    s.tsa().FTXRXOffset = c.method;
    s.tsa().hFactor = c.h;
    s.tsa().fRXMultOffset = c.mult;
    s.tsa().fRXOffset = c.rxOffset;
    EXPECT_EQ(vnaPointRXFrequency(s, c.f), c.want);
  }
}

TEST(VNAElab, ExportLineAndRecordFrequencyByScanMethod) {
  struct {
    const char* name;
    int method, h, mult;
    int64_t txOffset, rxOffset;
    const char* line;
    int64_t record;
  } cases[] = {
      {"harmonic with offsets", 3, 3, 1, 2'000'000, 1'000'000, "306000000;303000000;", 303'000'000},
      {"harmonic", 4, 5, 1, 0, 0, "500000000;", 500'000'000},
      {"offsets", 0, 1, 1, 2'000'000, 0, "102000000;100000000;", 100'000'000},
      {"fundamental", 1, 1, 1, 0, 0, "100000000;", 100'000'000},
      {"multiplier", 2, 1, 4, 0, 0, "100000000;400000000;", 400'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VNARig r(1);
    r.modes.tx.scan.allocate(1);
    r.proc.setPointCount(1);
    r.s.tsa().FTXRXOffset = c.method;
    r.s.tsa().hFactor = c.h;
    r.s.tsa().fRXMultOffset = c.mult;
    r.s.tsa().fTXOffset = c.txOffset;
    r.s.tsa().fRXOffset = c.rxOffset;
    r.modes.tx.scan.tsaFreq = 100'000'000;
    r.modes.tx.scan.tsaStepIndex = 0;
    r.tsa.tsaPointFill = 0;
    EXPECT_EQ(r.vna.finishVNAPoint(), 0);
    ASSERT_EQ(r.modes.tx.scan.text.tsaScanLines.size(), 1u);
    EXPECT_EQ(r.modes.tx.scan.text.tsaScanLines[0], std::string(c.line) + "0.0000;0.0000;0.0000");
    EXPECT_EQ(r.modes.tx.scan.tsaPoints[0].frequency, c.record);
    EXPECT_EQ(r.tsa.tsaPointFill, 1);
  }
}
