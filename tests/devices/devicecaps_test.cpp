/*
 * Checks how importDeviceCaps carries the values of an RX and a TX device into ImportedCaps and
 * the settings. Each test fills the devices and settings of a fixture, runs the import and reads
 * back both sides, because the call changes the settings as well as the caps. The later tests
 * cover the limits it puts on buffer and FFT sizes and the order in which it calls the recompute
 * callbacks.
 */
#include <gtest/gtest.h>

#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "devices/devicecaps.h"
#include "settings/mainsettings.h"
#include "peers/fakedevice.h"
#include "peers/logcapture.h"

using mvtest::FakeDevice;

namespace {

// The pointers in f refer to rx and tx of the same object, so a Pair must stay where it was built;
// a copy would still import from the first one's devices.
struct Pair {
  FakeDevice rx{20}, tx{20};
  ActiveDevices f;
  MainSettings s;
  ImportedCaps caps;
  Pair() {
    f.rxDevice = &rx;
    f.txDevice = &tx;
    s.gen().highminOffCGEN = 1000;
    s.sa().FFTSizeSA = 1024;
    s.markerSAFile = "sa.mkr";
    s.markerSPMFile = "spm.mkr";
  }
  int import(bool dual = false) {
    CapsRecompute none;
    return importDeviceCaps(f, dual, s, caps, none);
  }
  int import(CapsRecompute& e) { return importDeviceCaps(f, false, s, caps, e); }
};

}  // namespace

TEST(DeviceCaps, MissingDeviceFails) {
  Pair p;
  p.f.txDevice = nullptr;
  EXPECT_EQ(p.import(), -1);
  EXPECT_EQ(p.caps.capsImported, 0);
}

TEST(DeviceCaps, SampleRateDeviceByCategoryAndPriority) {
  // A category of 0 on one side alone wins whatever the priorities: 0/3 with priorities 9 and 0
  // gives rx. When both are 0 the lower priority number wins, so 5 against 2 gives tx, and a tie
  // goes to rx. Without a 0 the result here is none, except that 3/2 gives rx while 2/3 does not.
  struct Case {
    int R, T, prioR, prioT;
    const char* expected;  // "rx", "tx" or "none"
  } cases[] = {
      {0, 0, 0, 0, "rx"}, {0, 0, 5, 2, "tx"}, {0, 0, 2, 5, "rx"}, {1, 0, 0, 0, "tx"}, {0, 1, 0, 0, "rx"},
      {2, 0, 0, 0, "tx"}, {0, 3, 9, 0, "rx"}, {2, 3, 0, 0, "none"}, {1, 1, 0, 0, "none"}, {4, 3, 0, 0, "none"},
      {4, 0, 3, 1, "tx"}, {3, 2, 0, 0, "rx"},
  };
  for (const auto& c : cases) {
    Pair p;
    p.rx.category = c.R;
    p.tx.category = c.T;
    p.rx.TSAParamPriority = c.prioR;
    p.tx.TSAParamPriority = c.prioT;
    p.rx.fCW = 111;
    p.tx.fCW = 222;
    p.s.tsa().fCW = 333;
    ASSERT_EQ(p.import(), 0);
    std::string got = p.f.sampleRateDevice == &p.rx ? "rx" : p.f.sampleRateDevice == &p.tx ? "tx" : "none";
    EXPECT_EQ(got, c.expected) << c.R << "/" << c.T << " prio " << c.prioR << "/" << c.prioT;
    int cw = got == "rx" ? 111 : got == "tx" ? 222 : 333;  // no device: the settings keep their value
    EXPECT_EQ(p.s.tsa().fCW, cw);
    EXPECT_EQ(p.caps.fCWImported, cw);
  }
}

TEST(DeviceCaps, SingleOrDualParameterSet) {
  // The _DDSync fields replace the plain ones only in dual mode; the unequal values show which set
  // was read.
  for (bool dual : {false, true}) {
    Pair p;
    p.rx.fSamplingTSA = 2000000;
    p.rx.fSamplingTSA_DDSync = 4000000;
    p.rx.HFFTSizeTSA = 512;
    p.rx.HFFTSizeTSA_DDSync = 2048;
    p.rx.fWindowTSALSB = 777;
    p.rx.WindowTypeTSA = 3;
    ASSERT_EQ(p.import(dual), 0);
    EXPECT_EQ(p.s.tsa().fSamplingTSA, dual ? 4000000 : 2000000);
    EXPECT_EQ(p.s.tsa().HFFTSizeTSA, dual ? 2048 : 512);
    EXPECT_EQ(p.s.tsa().fWindowTSALSB, 777);  // common to both sets
    EXPECT_EQ(p.s.tsa().WindowTypeTSA, 3);
  }
}

TEST(DeviceCaps, TxBufferSizeNeverDividesByAnEditedZero) {
  // A divisor above zero is used as it stands: 61440000 / 3 = 20480000. Zero or a negative one
  // gives 61440, the same as dividing by 1000, and a log line that names the setting. In the last
  // case 2^32 + 7 loses its upper bits and leaves 7.
  struct Case {
    int divisor;
    int64_t maxRate;
    int32_t expected;
    bool logged;
  } cases[] = {
      {1000, 61440000, 61440, false},
      {3, 61440000, 20480000, false},
      {0, 61440000, 61440, true},
      {-5, 61440000, 61440, true},
      {1, (int64_t(1) << 32) + 7, 7, false},  // kept in 32 bits
  };
  for (const auto& c : cases) {
    mvtest::LogCapture log;
    Pair p;
    p.s.gen().highminOffCGEN = c.divisor;
    p.tx.maxSamplingRate = c.maxRate;
    ASSERT_EQ(p.import(), 0);
    EXPECT_EQ(p.caps.sTXBuffer, c.expected) << c.divisor;
    EXPECT_EQ(p.caps.txBlockLength, 1024);
    EXPECT_EQ(log.hasSubstring("highminOffCGEN"), c.logged) << c.divisor;
    EXPECT_TRUE(log.has("sTXBuffer(" + std::to_string(c.expected) + ")"));
  }
}

TEST(DeviceCaps, RangesBuffersAndSpectrometer) {
  Pair p;
  p.rx.minRXBufferSize = 4096;
  p.rx.minSamplingRate = 250000;
  p.rx.RXGainMin = -3;
  p.rx.RXGainMax = 71;
  p.tx.fminTXTSA = 70000000;
  // Beyond 32 bits, so the limit must stay 64-bit all the way into txTSARange.
  p.tx.fmaxTXTSA = 6000000000;
  // The FFT size is held to half of this buffer, so the 1024 set below comes back as 512.
  p.rx.maxFFTBuffer = 1024;
  p.s.sa().FFTSizeSA = 1024;
  ASSERT_EQ(p.import(), 0);
  EXPECT_EQ(p.caps.rxBlockLength, 4096);
  EXPECT_EQ(p.caps.MinCamp, 250000);
  EXPECT_EQ(p.caps.saRXGainRange[0], -3);
  EXPECT_EQ(p.caps.tsaRXGainRange[1], 71);
  EXPECT_EQ(p.caps.txTSARange[1], 6000000000);
  EXPECT_EQ(p.caps.capsImported, 1);
  EXPECT_EQ(p.s.sa().FFTSizeSA, 512);
  EXPECT_EQ(p.caps.activeSAMarkerFile, "sa.mkr");
  // Half the buffer already above the size: unchanged.
  p.s.sa().FFTSizeSA = 256;
  ASSERT_EQ(p.import(), 0);
  EXPECT_EQ(p.s.sa().FFTSizeSA, 256);

  // Category 4 switches to the other marker file and copies the device's full scale into the
  // settings.
  p.rx.category = 4;
  p.rx.RXFullScale = 65535;
  ASSERT_EQ(p.import(), 0);
  EXPECT_EQ(p.caps.activeSAMarkerFile, "spm.mkr");
  EXPECT_EQ(p.s.sa().genericMaxValueSPM, 65535.0);
}

TEST(DeviceCaps, EngineRecomputesInOrderAndOffsetModeOnlyWhenNonZero) {
  for (int64_t clamped : {int64_t(0), int64_t(5000)}) {
    Pair p;
    struct Recorder : CapsRecompute {
      std::vector<std::string> calls;
      int64_t clamped = 0;
      void normalizeOffsetMultiplier() override { calls.push_back("normalize"); }
      void calcTSARangeForScanMethod() override { calls.push_back("range"); }
      void calcfStep() override { calls.push_back("step"); }
      void calcHarmonicFreqLimits(const ImportedCaps& caps) override {
        EXPECT_EQ(caps.capsImported, 1);  // limits follow the imported ranges
        calls.push_back("harmonic");
      }
      // The result is stored in fOffset in both rounds, 0 included; only a non-zero one leads on
      // to applyOffsetMode.
      int64_t clampOffsetToTSARange(int64_t) override {
        calls.push_back("clamp");
        return clamped;
      }
      void applyOffsetMode() override { calls.push_back("offset"); }
    } e;
    e.clamped = clamped;
    std::vector<std::string>& calls = e.calls;
    ASSERT_EQ(p.import(e), 0);
    std::vector<std::string> expected{"normalize", "range", "step", "harmonic", "clamp"};
    if (clamped) expected.push_back("offset");
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(p.s.tsa().fOffset, clamped);
  }
}
