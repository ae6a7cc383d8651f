#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_tsa.h"
#include "engine/tsaelab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/modecontrol.h"
#include "trackingrig.h"

using namespace mvtest;

namespace {

// ------------------------------------------------------------ whole sweeps

TEST(TSAElab, SweepOnTheTrackingPairReadsTheDUTResponse) {
  struct {
    const char* name;
    double (*gain)(int64_t);
    bool filter;
  } cases[] = {
      {"flat", [](int64_t) { return 0.0; }, false},
      {"10 dB slope over the range", [](int64_t f) { return -10.0 * double(f - 100'000'000) / 100e6; }, false},
      {"20 dB loss", [](int64_t) { return -20.0; }, false},
      // The filter's second read, a quarter of the rate higher, sees the
      // tone at its mirror frequency: a clean tone keeps its level.
      {"flat, unwanted-components filter on", [](int64_t) { return 0.0; }, true},
      {"10 dB slope, filter on", [](int64_t f) { return -10.0 * double(f - 100'000'000) / 100e6; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.s.tsa().TSAEFEnable = c.filter;
    p.rxDev.dutGainDb = c.gain;
    p.start();
    const double out = p.txDev.outputLevelDbm();
    int r = 0, calls = 0;
    while ((r = p.elab.TSAElab()) == 0 && calls < 100) ++calls;
    EXPECT_EQ(r, 1);
    EXPECT_EQ(calls, 49);  // points 0..48 returned 0, point 49 ended the sweep
    EXPECT_EQ(p.modes.tx.scan.tsaStepIndex, 50);
    ASSERT_EQ(p.text().tsaScanLines.size(), 50u);
    EXPECT_EQ(p.elab.tsaPointFill, 50);
    for (int i = 0; i < 50; ++i) {
      const TSAPoint& pt = p.modes.tx.scan.tsaPoints[size_t(i)];
      EXPECT_EQ(pt.frequency, 100'000'000 + i * p.step());
      EXPECT_NEAR(pt.level[0], out + c.gain(pt.frequency), 0.05) << "point " << i;
    }
    char first[64];
    std::snprintf(first, sizeof first, "100000000;%.4f", p.modes.tx.scan.tsaPoints[0].level[0]);
    EXPECT_EQ(p.text().tsaScanLines[0], first);
  }
}

// With the filter each read is paired with one taken with the receiver
// moved; the move depends on the harmonic factor.
TEST(TSAElab, UnwantedFilterReadsEachPointTwiceWithTheReceiverMoved) {
  Pair p(3);
  p.s.tsa().TSAEFEnable = true;
  p.rxDev.nlettureTSAEF = 2;
  p.start();
  const int64_t lo = p.rxDev.rxLO;
  p.rxDev.tunings.clear();
  EXPECT_EQ(p.elab.TSAElab(), 0);
  EXPECT_EQ(p.rxDev.reads, 4);
  // Up a quarter of 8 MS/s and back, twice, then the next point.
  ASSERT_EQ(p.rxDev.tunings.size(), 5u);
  EXPECT_EQ(p.rxDev.tunings[0], lo + 2'000'000);
  EXPECT_EQ(p.rxDev.tunings[1], lo);
  EXPECT_EQ(p.rxDev.tunings[3], lo);
  EXPECT_EQ(p.rxDev.tunings[4], lo + p.step());
}

TEST(TSAElab, UnwantedFilterShiftByHarmonic) {
  struct {
    const char* name;
    int h;
    bool fundamentalPreferred;
    int64_t point, saved, fmax;
    int result;
    int64_t expected;
  } cases[] = {
      {"fundamental: a quarter of the rate up", 1, true, 100'000'000, 1'000'000'000, 6'000'000'000, 0, 1'002'000'000},
      {"third: a sixth of the rate down", 3, false, 100'000'000, 1'000'000'000, 6'000'000'000, 0, 998'666'667},
      {"fifth: a tenth of the rate up", 5, false, 100'000'000, 1'000'000'000, 6'000'000'000, 0, 1'000'800'000},
      {"third, fundamental preferred and in range: half the rate up", 3, true, 100'000'000, 1'000'000'000,
       6'000'000'000, 0, 1'004'000'000},
      {"third, preferred but the harmonic beyond the receiver", 3, true, 2'500'000'000, 1'000'000'000,
       6'000'000'000, 0, 998'666'667},
      {"the move beyond the receiver's top", 1, true, 100'000'000, 5'999'000'000, 6'000'000'000, -1, 5'999'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.start();
    p.s.tsa().hFactor = c.h;
    p.s.tsa().TSAFundamentalPreferred = c.fundamentalPreferred;
    p.modes.tx.tsaSampleRateRX = 8'000'000;
    p.modes.tx.scan.tsaFreq = c.point;
    p.rxDev.fmaxRX = c.fmax;
    p.rxDev.rxLO = c.saved;
    EXPECT_EQ(p.elab.shiftLOForEF(1), c.result);
    EXPECT_EQ(p.rxDev.rxLO, c.expected);
    EXPECT_EQ(p.elab.shiftLOForEF(0), 0);
    EXPECT_EQ(p.rxDev.rxLO, c.saved);
  }
}

TEST(TSAElab, LowerSidebandPathFindsTheMirroredTone) {
  Pair p(5);
  p.modes.tx.scan.startFreqTSA = 10'000'000;
  p.modes.tx.scan.stopFreqTSA = 20'000'000;
  p.rxDev.fminRXTSA = 70'000'000;  // the low band: every point on the LSB path
  p.start();
  ASSERT_EQ(p.modes.tx.tsaLOPath, 2);
  const double out = p.txDev.outputLevelDbm();
  int r;
  while ((r = p.elab.TSAElab()) == 0) {}
  EXPECT_EQ(r, 1);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(p.modes.tx.scan.tsaPoints[size_t(i)].level[0], out, 0.5) << i;
}

TEST(TSAElab, DeviceFailures) {
  {
    Pair p;
    p.start();
    p.rxDev.readError = -7;
    EXPECT_EQ(p.elab.TSAElab(), -7);
    EXPECT_EQ(p.modes.tx.scan.tsaStepIndex, 0);
  }
  {
    Pair p;
    p.start();
    p.rxDev.connected = false;
    EXPECT_EQ(p.elab.TSAElab(), -1);
  }
  {
    // The filter's retune refused: the point goes on with single reads.
    Pair p;
    p.s.tsa().TSAEFEnable = true;
    p.rxDev.nlettureTSAEF = 2;
    p.start();
    p.rxDev.failAt["setfLORX"] = -3;
    EXPECT_EQ(p.elab.TSAElab(), -4);  // and the next point's tuning fails too
    EXPECT_EQ(p.rxDev.reads, 2);
    EXPECT_EQ(p.text().tsaScanLines.size(), 1u);
  }
}

// ---------------------------------------------------------------- levels

TEST(TSAElab, ReadsOfAPointAverageInLinearPower) {
  Pair p;
  p.rxDev.nlettureTSA = 3;
  p.modes.tx.scan.allocate(50);
  for (double l : {-10.0, -10.0, -40.0}) p.elab.accumulateTSAPower(l);
  p.elab.finishTSAPoint();
  EXPECT_NEAR(p.modes.tx.scan.tsaPoints[0].level[0], -11.76, 0.005);
  EXPECT_EQ(p.elab.tsaPowerSumCh1, 0);
  // A read count of 0 from a device file counts as one read.
  p.rxDev.nlettureTSA = 0;
  p.elab.accumulateTSAPower(-10);
  p.elab.finishTSAPoint();
  EXPECT_NEAR(p.modes.tx.scan.tsaPoints[1].level[0], -10, 1e-9);
}

TEST(TSAElab, SearchWindowsOfBothPaths) {
  Pair p;
  p.start();
  // 8 MS/s over 1024 bins: 7812.5 Hz a bin; 1 MHz +- 50 kHz.
  EXPECT_EQ(p.elab.tsa_CW_start_bufferRXUSB, 121);
  EXPECT_EQ(p.elab.tsa_CW_stop_bufferRXUSB, 134);
  // 60 MS/s: 2 MHz + 250 kHz - 22 MHz and 2 MHz - 22 MHz - 250 kHz.
  EXPECT_EQ(p.elab.tsa_CW_start_bufferRXLSB, -337);
  EXPECT_EQ(p.elab.tsa_CW_stop_bufferRXLSB, -345);
}

TEST(TSAElab, LevelSearchStaysInsideTheSpectrum) {
  const double ref = windowReference(10);
  struct {
    const char* name;
    int start, end;
    double expected;
  } cases[] = {
      {"window past the spectrum: nothing seen", 600, 700, -1000 + ref},
      {"window starting below bin 0 is cut there", -5, 3, -3 + ref},
      {"window ending past the spectrum is cut there", 8, 40, -8 + ref},
      {"first of equal maxima", 4, 7, -4 + ref},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.start();
    std::vector<double> spectrum = {-3, -9, -9, -9, -4, -6, -4, -9, -8, -9};
    p.elab.tsa_CW_start_bufferRXUSB = c.start;
    p.elab.tsa_CW_stop_bufferRXUSB = c.end;
    p.elab.SLGenericRealTSAProcProcessData(spectrum.data(), int(spectrum.size()));
    EXPECT_NEAR(10 * std::log10(p.elab.tsaPowerSumCh1), c.expected, 1e-9);
  }
}

// A two-device sweep hands the XO discipline the first channel's tone on the
// upper-sideband path while the filter is off; a new path restarts it.
TEST(TSAElab, ToneSearchFeedsTheXODisciplineOfATwoDeviceSweep) {
  const double ref = windowReference(10);
  const std::vector<double> spectrum = {-9, -3, -9, -7, -4, -6, -9, -8, -9, -2};
  struct {
    const char* name;
    int devices, channel;
    bool filter, lowerSideband;
    int start, end;
    bool fed;
    int peak;
    double right, left;
  } cases[] = {
      {"peak inside the window: both neighbours", 1, 0, false, false, 2, 7, true, 4, -6, -7},
      {"peak on the window's first bin: its own level on the left", 1, 0, false, false, 1, 4, true, 1, -9, -3},
      {"peak on the spectrum's last bin: its own level on the right", 2, 0, false, false, 8, 12, true, 9, -2, -9},
      {"one device: nothing to discipline", 0, 0, false, false, 2, 7, false, 0, 0, 0},
      {"second channel", 1, 1, false, false, 2, 7, false, 0, 0, 0},
      {"unwanted-components filter on", 1, 0, true, false, 2, 7, false, 0, 0, 0},
      {"lower-sideband path", 1, 0, false, true, 2, 7, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.start();
    p.s.frame().multdevices = c.devices;
    p.s.tsa().TSAEFEnable = c.filter;
    p.modes.tx.scan.tsaFreq = 123'000'000;
    std::vector<XOToneSearch> seen;
    Subscription sub = p.elab.xoToneSearch.subscribe([&](const XOToneSearch& x) { seen.push_back(x); });
    p.elab.tsaChannel = c.channel;
    if (c.lowerSideband) {
      p.elab.tsa_CW_start_bufferRXLSB = -c.start;
      p.elab.tsa_CW_stop_bufferRXLSB = -c.end;
      p.elab.SLGenericRealTSAProc2ProcessData(spectrum.data(), int(spectrum.size()));
    } else {
      p.elab.tsa_CW_start_bufferRXUSB = c.start;
      p.elab.tsa_CW_stop_bufferRXUSB = c.end;
      p.elab.SLGenericRealTSAProcProcessData(spectrum.data(), int(spectrum.size()));
    }
    ASSERT_EQ(seen.size(), c.fed ? 1u : 0u);
    if (!c.fed) continue;
    const XOToneSearch& x = seen[0];
    EXPECT_FALSE(x.init);
    EXPECT_EQ(x.peakBin, c.peak);
    EXPECT_EQ(x.levelRight, c.right);
    EXPECT_EQ(x.levelLeft, c.left);
    EXPECT_NEAR(x.peakLevel, spectrum[size_t(c.peak)] + ref, 1e-9);
    EXPECT_EQ(x.sweepFreq, 123'000'000);
  }

  // A new receive path: the bin data of the discipline's restart.
  Pair p;
  p.start();
  p.s.frame().multdevices = 1;
  std::vector<XOToneSearch> seen;
  Subscription sub = p.elab.xoToneSearch.subscribe([&](const XOToneSearch& x) { seen.push_back(x); });
  p.elab.newReceivePath();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].init);
  EXPECT_EQ(seen[0].rxSampleRate, 8'000'000);
  EXPECT_EQ(seen[0].rxBufferSize, 1024);
  EXPECT_EQ(seen[0].windowStart, 121);
  EXPECT_EQ(seen[0].windowEnd, 134);
  p.s.frame().multdevices = 0;
  p.elab.newReceivePath();
  EXPECT_EQ(seen.size(), 1u);
}

TEST(TSAElab, UnwantedFilterKeepsWhatBothReadsAgreeOn) {
  Pair p;
  p.start();
  p.s.tsa().TSARXHFDiscriminatorLevel = 1.0;
  std::vector<double> seen;
  // Look at the combined spectrum through a window covering it all.
  const int n = 8;
  p.elab.tsa_CW_start_bufferRXUSB = 0;
  p.elab.tsa_CW_stop_bufferRXUSB = n;
  std::vector<double> first = {-60, -60, -60, -20, -20, -20, -60, -60};
  // The second read, mirrored: second[n - k] meets first[k].
  std::vector<double> second(n, -50);
  second[7] = -10;        // bin 7, in the top quarter, keeps the second read
  second[n - 3] = -20.5;  // bin 3 agrees within 1 dB: keeps the first (-20)
  second[n - 4] = -30;    // bin 4 differs by 10 dB: keeps the lower
  second[n - 5] = -21;    // bin 5 differs by exactly 1 dB: keeps the lower
  p.elab.tsaEFState = 1;
  p.elab.SLGenericRealTSAProcEFProcessData(first.data(), n);
  EXPECT_EQ(p.elab.tsaPowerSumCh1, 0);  // the first read of a pair is only kept
  p.elab.tsaEFState = 2;
  p.elab.SLGenericRealTSAProcEFProcessData(second.data(), n);
  // The top quarter (bins 6 and 7, just below the LO) keeps the second
  // read: the loudest bin is the second read's bin 7.
  EXPECT_NEAR(10 * std::log10(p.elab.tsaPowerSumCh1), -10 + windowReference(10), 1e-9);
  EXPECT_EQ(p.elab.peakBin, 7);
  // Elsewhere the agreeing bin 3 is the loudest.
  p.elab.tsaPowerSumCh1 = 0;
  p.elab.tsa_CW_stop_bufferRXUSB = 6;
  p.elab.tsaEFState = 1;
  p.elab.SLGenericRealTSAProcEFProcessData(first.data(), n);
  p.elab.tsaEFState = 2;
  p.elab.SLGenericRealTSAProcEFProcessData(second.data(), n);
  EXPECT_NEAR(10 * std::log10(p.elab.tsaPowerSumCh1), -20 + windowReference(10), 1e-9);
  EXPECT_EQ(p.elab.peakBin, 3);
}

// ---------------------------------------------------------------- records

TEST(TSAElab, ExportLinesByScanMethod) {
  struct {
    const char* name;
    int method, h;
    int64_t txOff, rxOff;
    int mult;
    const char* line;
    int64_t recordF;
  } cases[] = {
      {"plain", 0, 1, 0, 0, 1, "1000;-12.5000", 1000},
      {"offsets", 1, 1, 10, 20, 1, "1010;1020;-12.5000", 1020},
      {"multiplier", 2, 1, 0, 0, 3, "1000;3000;-12.5000", 3000},
      {"harmonic", 3, 3, 0, 0, 1, "3000;-12.5000", 3000},
      {"harmonic with offsets", 4, 3, 10, 20, 1, "3030;3060;-12.5000", 3060},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.s.tsa().FTXRXOffset = c.method;
    p.s.tsa().hFactor = c.h;
    p.s.tsa().fTXOffset = c.txOff;
    p.s.tsa().fRXOffset = c.rxOff;
    p.s.tsa().fRXMultOffset = c.mult;
    p.modes.tx.scan.allocate(2);
    p.modes.tx.scan.tsaFreq = 1000;
    p.elab.accumulateTSAPower(-12.5);
    p.elab.finishTSAPoint();
    ASSERT_EQ(p.text().tsaScanLines.size(), 1u);
    EXPECT_EQ(p.text().tsaScanLines[0], c.line);
    EXPECT_EQ(p.modes.tx.scan.tsaPoints[0].frequency, c.recordF);
  }
  // After the first sweep the live slot and the live lines take the point.
  Pair p;
  p.modes.tx.scan.allocate(2);
  p.modes.tx.scan.tsaScanCompleted = 1;
  p.elab.accumulateTSAPower(-3);
  p.elab.finishTSAPoint();
  EXPECT_EQ(p.text().tsaScanLines.size(), 0u);
  EXPECT_EQ(p.text().tsaScanLinesLive.size(), 1u);
  EXPECT_NEAR(p.modes.tx.scan.tsaPoints[0].level[1], -3, 1e-9);
  EXPECT_EQ(p.modes.tx.scan.tsaPoints[0].level[0], 0);
}

TEST(TSAElab, ReturnLossAsVSWR) {
  EXPECT_NEAR(dBToVSWR(-20), 1.222, 0.0005);
  EXPECT_NEAR(dBToVSWR(-6.0206), 3.0, 0.001);
  // Losses above the -0.174 dB cap read as the cap: (c + 1) / (c - 1) with
  // c = 10^(0.174 / 20).
  for (double dB : {-0.174, -0.1, -0.0001, 0.0, 3.0}) EXPECT_NEAR(dBToVSWR(dB), 99.841, 0.0005) << dB;
  EXPECT_LT(dBToVSWR(-0.2), 99.841);
}

}  // namespace
