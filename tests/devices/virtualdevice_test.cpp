/*
 * Exercises the simulated device without hardware: its noise, the pacing of reads, the choice of a
 * unit, frequency limits, transmit calls and the values it stores between runs. Most tests build
 * the device with makeVirtualDevice, whose arguments fill the context it is constructed from, and
 * then look at its public fields or at the log lines gathered by a DeviceLogCapture. The pacing
 * tests measure time on a fake clock that has to exist before the device does. The tests that
 * store values use configuration numbers of their own, cleared before and after, because a later
 * device reads back what an earlier one left.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <cmath>
#include <complex>
#include <vector>

#include "devices/logcapture.h"
#include "devices/virtualdevice.h"
#include "settings/cfg.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "support/fakeclock.h"
#include "support/testdevices.h"

using mvtest::DeviceLogCapture;
using mvtest::LoggedLine;

namespace {

// A fake clock that also counts how the pacing waits.
class CountingClock : public mvtest::FakeClock {
 public:
  void relax() override {
    ++relaxes;
    FakeClock::relax();
  }
  void sleepNs(int64_t ns) override {
    ++sleeps;
    FakeClock::sleepNs(ns);
  }
  // The pacing test sets relaxes back to 0 before each read, so its limit applies to a single
  // read. sleeps runs on over the whole test.
  int relaxes = 0;
  int sleeps = 0;
};

struct Made {
  DeviceLogCapture cap;
  std::unique_ptr<Virtualdevice> dev;
};

// A null cap gives the device a null log sink. Tests that do pass a capture declare it before the
// device, so that it is destroyed after it.
std::unique_ptr<Virtualdevice> makeVirtualDevice(DeviceLogCapture* cap, const std::string& desc = "ID 1",
                                          const std::string& override_ = "", int32_t xo = 0, int32_t defaultUnit = 1,
                                          int64_t rxConv = 0, int64_t txConv = 0, int config = 0) {
  // Model index 20 has the limits and stored section that the tests below expect. Index 21, used
  // further down, has only the base limits.
  DeviceContext c = mvtest::testContext(20, config, cap ? cap->sink() : nullptr);
  c.descriptor = desc;
  c.connectionOverride = override_;
  c.xoCorrection = xo;
  c.defaultUnit = defaultUnit;
  c.rxConverter = rxConv;
  c.txConverter = txConv;
  return std::make_unique<Virtualdevice>(c);
}

// A configuration's stored device values and defaults file, empty while the
// test runs and removed after it, so a repeated run starts the same way.
class FreshVirtualConfiguration {
 public:
  // Works out the paths of both files for this configuration number and clears them at once, so
  // leftovers of an interrupted run have no effect. Create it before the first device of that
  // configuration, since a device takes its stored values when it is constructed.
  explicit FreshVirtualConfiguration(int config)
      : hive_(registry::hiveFile(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt_" + std::to_string(config))),
        altDefaults_(folders::personal() + "/miravolt/settings/altdefcfg_" + std::to_string(config) + ".ini") {
    clear();
  }
  ~FreshVirtualConfiguration() { clear(); }

 private:
  void clear() {
    registry::forgetAll();
    // With an error code, remove does not throw on failure, and a missing file is no error at all.
    // That matters because clear also runs in the destructor.
    std::error_code ec;
    std::filesystem::remove(hive_, ec);
    std::filesystem::remove(altDefaults_, ec);
  }
  std::string hive_, altDefaults_;
};

}  // namespace

TEST(VirtualDevice, NoiseComponentsAreUniformOverMinusFourToThree) {
  auto dev = makeVirtualDevice(nullptr);
  dev->connect();
  ASSERT_EQ(dev->createRXbuf(8192, 0), 0);  // rate 0: unpaced
  // This gives 64 cells an expected 1000 samples each. It is also far more than the buffer of
  // 8192, so one read has to deliver more than a buffer's length.
  constexpr int kN = 64'000;
  std::vector<std::complex<double>> s(kN);
  ASSERT_EQ(dev->readRXComplex(s.data(), kN), 0);
  std::vector<double> I(kN), Q(kN);
  ASSERT_EQ(dev->readRX(I.data(), Q.data(), kN, true), 0);

  // Joint (I, Q) histogram: 64 cells must be filled evenly, which also
  // catches a quadrature value tied to its in-phase value.
  auto check = [](const char* what, auto component) {
    std::array<int, 64> cells{};
    double sum = 0.0;
    for (int k = 0; k < kN; ++k) {
      const double i = component(k, 0), q = component(k, 1);
      ASSERT_TRUE(i == std::floor(i) && i >= -4 && i <= 3) << what << " I " << i;
      ASSERT_TRUE(q == std::floor(q) && q >= -4 && q <= 3) << what << " Q " << q;
      ++cells[static_cast<int>(i + 4) * 8 + static_cast<int>(q + 4)];
      sum += i + q;
    }
    double chi2 = 0.0;
    const double expect = kN / 64.0;
    // A cell with 1100 samples instead of 1000 adds 10 to the sum. If Q always equalled I, eight
    // cells would hold about 8000 each and the rest none, giving about 448,000.
    for (int c : cells) chi2 += (c - expect) * (c - expect) / expect;
    EXPECT_LT(chi2, 130.0) << what;  // 63 degrees of freedom; p < 1e-6 above this
    EXPECT_NEAR(sum / (2.0 * kN), -0.5, 0.03) << what;
  };
  check("complex", [&](int k, int part) { return part == 0 ? s[k].real() : s[k].imag(); });
  check("pairs", [&](int k, int part) { return part == 0 ? I[k] : Q[k]; });

  // Odd counts end exactly where asked.
  std::vector<std::complex<double>> guard(14, {99.0, 99.0});
  dev->readRXComplex(guard.data(), 13);
  // The noise stays within -4 to 3, so 99 can only be the initial fill. The element after the
  // thirteenth must keep it and the thirteenth itself must lose it.
  EXPECT_EQ(guard[13], std::complex<double>(99.0, 99.0));
  EXPECT_NE(guard[12], std::complex<double>(99.0, 99.0));
}

TEST(VirtualDevice, ReadsArePacedToTheSamplingRateWithoutSpinningThePeriod) {
  // The clock is not handed to the device, so it has to be in place before the device is made.
  // Declared first, it is also destroyed last.
  CountingClock clk;
  auto dev = makeVirtualDevice(nullptr);
  dev->connect();
  dev->set_sampling_frequency(2'048'000, 0);
  ASSERT_EQ(dev->createRXbuf(2048, 0), 0);
  // 2048 samples at 2,048,000 per second last exactly 1000 microseconds.
  EXPECT_EQ(dev->readPeriodUs, 1000);

  std::vector<std::complex<double>> s(2048);
  int64_t last = clk.monotonicNs();
  for (int r = 0; r < 5; ++r) {
    clk.relaxes = 0;
    dev->readRXComplex(s.data(), 2048);
    const int64_t now = clk.monotonicNs();
    // Deadlines are measured from the end of the previous read. Too early would break the rate;
    // more than 10 microseconds late would let the delay build up from read to read.
    EXPECT_GE(now - last, 1'000'000) << "read " << r;
    EXPECT_LT(now - last, 1'010'000) << "read " << r;  // delivered right at the deadline
    // Spinning is left for the last stretch only; a whole-period spin would relax ~1000 times.
    EXPECT_LT(clk.relaxes, 300) << "read " << r;
    last = now;
  }
  // Together with the limit on relaxes, this shows that most of the period is spent asleep.
  EXPECT_GT(clk.sleeps, 0);

  // Time the caller spends between reads is lost, not made up.
  clk.advanceMs(5);
  const int64_t before = clk.monotonicNs();
  dev->readRXComplex(s.data(), 2048);
  // The deadline passed during the 5 ms, so this read returns almost at once.
  EXPECT_LT(clk.monotonicNs() - before, 10'000);
  dev->readRXComplex(s.data(), 2048);
  // The second read waits a full period again. If the lost time were made up, it would return at
  // once too, because several periods had gone by.
  EXPECT_GE(clk.monotonicNs() - before, 1'000'000);
}

TEST(VirtualDevice, BufferBeforeAnyRateReadsUnpaced) {
  CountingClock clk;
  auto dev = makeVirtualDevice(nullptr);
  dev->connect();  // rate 0 until set_sampling_frequency
  ASSERT_EQ(dev->createRXbuf(4096, 0), 0);
  EXPECT_EQ(dev->readPeriodUs, 0);
  std::vector<double> I(4096), Q(4096);
  const int64_t before = clk.monotonicNs();
  for (int r = 0; r < 3; ++r) EXPECT_EQ(dev->readRX(I.data(), Q.data(), 4096, false), 0);
  // With a period of 0 the reads must neither sleep nor spin, so the fake clock has to stand
  // exactly where it was.
  EXPECT_EQ(clk.monotonicNs(), before);
}

TEST(VirtualDevice, SmallBufferRaisedToMinimumAndLogged) {
  struct Case {
    int32_t minimum, asked, got, periodUs;
  };
  // 2048 is the class's own minimum; 512 stands for a driver with another one.
  for (Case c : {Case{2048, 1000, 2048, 1000}, Case{512, 100, 512, 250}, Case{512, 4096, 4096, 2000}}) {
    DeviceLogCapture cap;
    auto dev = makeVirtualDevice(&cap);
    dev->minRXBufferSize = c.minimum;
    dev->set_sampling_frequency(2'048'000, 0);
    // Drops the lines logged by the construction and the rate change, so the exact comparison
    // below sees those of createRXbuf alone.
    cap.clear();
    ASSERT_EQ(dev->createRXbuf(c.asked, 3), 0);
    EXPECT_TRUE(dev->RXbufReady());
    EXPECT_EQ(dev->rxBufferLength, 2 * c.got);
    EXPECT_EQ(dev->readPeriodUs, c.periodUs);
    std::vector<LoggedLine> want = {{"Virtual Device createRXbuf()", std::to_string(c.asked), 10}};
    if (c.got != c.asked) want.push_back({"Virtual Device createRXbuf() to", std::to_string(c.got), 10});
    EXPECT_EQ(cap.lines(), want) << c.asked;
    dev->destroyRXbuf();
    EXPECT_FALSE(dev->RXbufReady());
  }
}

TEST(VirtualDevice, ConnectChoosesUnitFromDescriptorOrOverride) {
  struct Case {
    const char* desc;
    const char* override_;
    int32_t defaultUnit;
    int32_t want;
  };
  const Case cases[] = {
      {"ID 1", "", 1, 1},   // the list entry itself names no unit: default
      {"ID 1", "", 3, 3},   // ... whatever the default is
      {"ID7 x", "", 3, 7},  // digits right after "ID" ending at a blank
      {"ID 1", "5", 3, 5},  // the override wins
      {"ID 1", "usb:1", 3, 3},
      {"", "", 4, 4},
  };
  for (const Case& c : cases) {
    DeviceLogCapture cap;
    auto dev = makeVirtualDevice(&cap, c.desc, c.override_, 0, c.defaultUnit);
    cap.clear();
    ASSERT_EQ(dev->connect(), 0);
    EXPECT_EQ(dev->unitId, c.want) << c.desc << " / " << c.override_;
    EXPECT_TRUE(dev->isConnected());
    const std::string n = std::to_string(c.want);
    // The log mentions the override whenever one was given, even if no unit could be read from it:
    // "usb:1" connects to the default unit 3 and still gets the longer line.
    const std::string connecting = *c.override_ ? "Connecting to Virtual Device " + n + " (Connection string override)"
                                                : "Connecting to Virtual Device " + n;
    const std::vector<LoggedLine> want = {{"Virtual Device Connection", "", 10},
                                          {connecting, "", 0},
                                          {"Successfull connection to Virtual Device " + n, "", 0}};
    EXPECT_EQ(cap.lines(), want) << c.desc << " / " << c.override_;
  }
}

TEST(VirtualDevice, UnitNumberFromDescriptor) {
  struct Case {
    const char* text;
    bool found;
    int32_t number;
  };
  // Digits count only if they follow "ID" directly and a blank ends them, so "ID5" fails for want
  // of the blank and "ID 1" because of it. Where "ID" occurs without such a number, the output is
  // set to -1.
  const Case cases[] = {{"ID12 unit", true, 12}, {"ID 1", false, -1}, {"ID5", false, -1},
                        {"IDx y", false, -1},    {"dev ID3 z", true, 3}, {"ID-1 z", false, -1}};
  for (const Case& c : cases) {
    int32_t n = 77;
    EXPECT_EQ(Virtualdevice::getIDfromdeviceDesc(c.text, n), c.found) << c.text;
    EXPECT_EQ(n, c.number) << c.text;
  }
  int32_t untouched = 77;
  EXPECT_FALSE(Virtualdevice::getIDfromdeviceDesc("none here", untouched));
  // Without any "ID" in the text the output keeps its old value, unlike the failures above, which
  // set it to -1. Callers should rely on the return value.
  EXPECT_EQ(untouched, 77);
}

TEST(VirtualDevice, ListsOneUnit) {
  auto dev = makeVirtualDevice(nullptr);
  // The old entry shows that listing replaces the list and does not add to it.
  dev->deviceList = {"stale"};
  EXPECT_EQ(dev->listDevices(), 1);
  EXPECT_EQ(dev->deviceList, std::vector<std::string>{"ID 1"});
}

TEST(VirtualDevice, FrequencyLimitsAndXOCorrection) {
  auto dev = makeVirtualDevice(nullptr, "ID 1", "", 10);
  dev->connect();
  EXPECT_EQ(dev->getfLORX(), -1);
  EXPECT_EQ(dev->getfLOTX(), -1);

  struct RxCase {
    int64_t f;
    int want;
  };
  for (RxCase c : {RxCase{999'999, -1}, RxCase{1'000'000, 0}, RxCase{99'000'000'000, 0}}) {
    // A known frequency is set before each case, so a refused one can be seen to leave it in
    // place.
    dev->setfLORX(432'000'000);
    EXPECT_EQ(dev->setfLORX(c.f), c.want) << c.f;
    // The device was made with a correction of 10, yet the receive side reads back exactly what
    // was set. The correction shows up on the transmit side below.
    EXPECT_EQ(dev->getfLORX(), c.want == 0 ? c.f : 432'000'000) << c.f;
  }

  EXPECT_EQ(dev->setfLOTX(432'300'000), 0);
  // 432.3 MHz holds ten whole steps of 40 MHz (10.8, cut to 10), and 10 times 10 Hz is 100 Hz. At
  // 30 MHz there is no whole step, so nothing is added.
  EXPECT_EQ(dev->getfLOTX(), 432'300'100);  // ten whole 40 MHz steps of 10 Hz
  EXPECT_EQ(dev->setfLOTX(30'000'000), 0);
  EXPECT_EQ(dev->getfLOTX(), 30'000'000);
  EXPECT_EQ(dev->setfLOTX(999'999), -1);
  EXPECT_EQ(dev->getfLOTX(), 30'000'000);
  EXPECT_EQ(dev->getTXDeviceFreq(432'300'000), 432'300'100);
}

TEST(VirtualDevice, ConvertersShiftTheLimits) {
  auto none = makeVirtualDevice(nullptr);
  EXPECT_EQ(none->fminRX, 1'000'000);
  EXPECT_EQ(none->fmaxRX, 99'000'000'000);
  EXPECT_EQ(none->fminTX, 1'000'000);
  EXPECT_EQ(none->fmaxTX, 99'000'000'000);
  EXPECT_EQ(none->maxSpan, 98'999'000'000);
  // The default centre is the lower limit plus half the span: 1 MHz + 49,499.5 MHz = 49,500.5 MHz.
  EXPECT_EQ(none->defaultCenterSA, 1'000'000 + 98'999'000'000 / 2);

  auto tx = makeVirtualDevice(nullptr, "ID 1", "", 0, 1, 0, 1'000'000'000);
  // The converter's 1 GHz is added to the device's own minimum of 1 MHz. Callers use the shifted
  // frequencies, so 1.5 GHz is accepted and reaches the device as 500 MHz, while 900 MHz lies
  // under the limit.
  EXPECT_EQ(tx->fminTX, 1'001'000'000);
  EXPECT_EQ(tx->fminGEN, 1'001'000'000);
  EXPECT_EQ(tx->setfLOTX(1'500'000'000), 0);
  EXPECT_EQ(tx->getfLOTX(), 500'000'000);  // the device frequency
  EXPECT_EQ(tx->setfLOTX(900'000'000), -1);
}

TEST(VirtualDevice, UnknownModelKeepsBaseLimits) {
  Virtualdevice dev(mvtest::testContext(21));
  EXPECT_EQ(dev.getModelName(), "Unknown Virtual Device");
  EXPECT_EQ(dev.fminRX, 1000);
  EXPECT_EQ(dev.fmaxRX, 1'000'000);
  EXPECT_EQ(dev.fmaxTX, 1'000'000);
}

TEST(VirtualDevice, SamplingRateCannotBeReadBack) {
  auto dev = makeVirtualDevice(nullptr);
  dev->set_sampling_frequency(2'048'000, 0);
  int64_t rate = 55;
  EXPECT_EQ(dev->get_sampling_frequency(rate, false), -1);
  // A failed read must leave the caller's variable as it was.
  EXPECT_EQ(rate, 55);
}

TEST(VirtualDevice, ReferenceGainsPerFFTSize) {
  auto dev = makeVirtualDevice(nullptr);
  struct Case {
    int32_t fft;
    double manual, automatic;
  };
  // The last row, 3000, is not a power of two like the others. It checks that refGainIndex still
  // returns a usable index for such a size.
  const Case cases[] = {{512, -120.0, -44.0}, {1024, -126.0, -50.0}, {2048, -132.0, -60.0},
                        {65536, -162.0, -86.0}, {3000, -95.0, -50.0}};
  for (const Case& c : cases) {
    const int i = sdrdevice::refGainIndex(c.fft);
    EXPECT_EQ(dev->refGainSA[i], c.manual) << c.fft;
    EXPECT_EQ(dev->refGainAutoSA[i], c.automatic) << c.fft;
  }
}

TEST(VirtualDevice, TransmitAcceptedAndDiscarded) {
  auto dev = makeVirtualDevice(nullptr);
  dev->connect();
  EXPECT_FALSE(dev->TXBufReady());
  ASSERT_EQ(dev->createTXbuf(1000, true), 0);
  EXPECT_TRUE(dev->TXBufReady());
  EXPECT_EQ(dev->txBufferLength, 2000);
  std::vector<std::complex<double>> iq(1000, {100.0, -100.0});
  EXPECT_EQ(dev->sendIQ(iq), 0);
  EXPECT_EQ(dev->donoffCW(true), 0);
  EXPECT_EQ(dev->setTXOutput(0), 0);
  // There is no modulation worker for this device, so callers must expect a null pointer here.
  EXPECT_EQ(dev->newextmodthread("x.raw", 0, false, 0), nullptr);
  EXPECT_EQ(dev->destroyTXbuf(), 0);
  EXPECT_FALSE(dev->TXBufReady());
}

TEST(VirtualDevice, StartUpValuesRoundTrip) {
  constexpr int kConfig = 5;  // a key of its own, shared with no other test
  FreshVirtualConfiguration fresh(kConfig);
  {
    auto dev = makeVirtualDevice(nullptr, "ID 1", "", 0, 1, 0, 0, kConfig);
    EXPECT_EQ(dev->fSA, 432'000'000);
    EXPECT_EQ(dev->fGEN, 432'300'000);
    EXPECT_EQ(dev->TXAttGEN, -50.0);
    dev->connect();
    dev->fSA = 100'000'000;
    dev->RXGainSA = 12.5;
    dev->SpanSA = 2'000'000;
    dev->fGEN = 145'000'000;
    dev->TXAttGEN = -20.5;
    dev->fCampZeroSpan = 3'000'000;
    // The values have to be stored by the time this device is gone, since the next one reads them
    // in its constructor. The block makes sure that the first is destroyed before the second is
    // built.
    dev->disconnessione();
    EXPECT_FALSE(dev->isConnected());
  }
  auto again = makeVirtualDevice(nullptr, "ID 1", "", 0, 1, 0, 0, kConfig);
  EXPECT_EQ(again->fSA, 100'000'000);
  EXPECT_EQ(again->RXGainSA, 12.5);
  EXPECT_EQ(again->SpanSA, 2'000'000);
  EXPECT_EQ(again->fGEN, 145'000'000);
  EXPECT_EQ(again->TXAttGEN, -20.5);
  EXPECT_EQ(again->fCampZeroSpan, 3'000'000);

  // Frequencies stored as doubles come back truncated toward zero.
  cfg store(HKEY_CURRENT_USER, again->registryKey);
  store.writeFloat(sdrdevice::deviceSection(20), "fSA", 433'920'000.9);
  // A new device is needed to see the stored value, because an existing one keeps what it read
  // when it was constructed.
  EXPECT_EQ(makeVirtualDevice(nullptr, "ID 1", "", 0, 1, 0, 0, kConfig)->fSA, 433'920'000);
}

TEST(VirtualDevice, DefaultsFileSupersedesAcquisitionKeysOnly) {
  namespace fs = std::filesystem;
  constexpr int kConfig = 6;
  FreshVirtualConfiguration fresh(kConfig);
  fs::create_directories(fs::path(folders::personal()) / "miravolt" / "settings");
  const std::string section = sdrdevice::deviceSection(20);
  // The probe shows the built-in defaults and supplies the registry key and file name that the
  // stores below need. It is built before anything is stored, so its values cannot come from
  // either place.
  auto probe = makeVirtualDevice(nullptr, "ID 1", "", 0, 1, 0, 0, kConfig);
  EXPECT_EQ(probe->FFTSizeTSA, 1024);
  EXPECT_TRUE(probe->SAProcThreadFFTDropData);

  cfg registryStore(HKEY_CURRENT_USER, probe->registryKey);
  // Default, registry and file hold different sizes, 1024, 4096 and 2048, so the value a device
  // ends up with tells where it was read.
  registryStore.writeInteger(section, "FFTSizeTSA", 4096);
  registryStore.writeFloat(section, "fSA", 50'000'000.0);
  cfg iniStore(HKEY_CURRENT_USER, probe->registryKey);
  // Setting iniPath turns this store to the file. Without it, the writes below would replace the
  // registry values just stored under the same key.
  iniStore.iniPath = probe->altDefaultsFile;
  iniStore.writeInteger(section, "FFTSizeTSA", 2048);
  iniStore.writeBool(section, "SAProcThreadFFTDropData", false);
  iniStore.writeFloat(section, "fSA", 1'000'000.0);

  auto dev = makeVirtualDevice(nullptr, "ID 1", "", 0, 1, 0, 0, kConfig);
  EXPECT_EQ(dev->FFTSizeTSA, 2048);               // from the file
  EXPECT_FALSE(dev->SAProcThreadFFTDropData);     // from the file
  EXPECT_EQ(dev->fSA, 50'000'000);                // start-up values always from the registry
  EXPECT_TRUE(dev->settingsStore->iniPath.empty());  // back in registry mode afterwards
  EXPECT_EQ(probe->altDefaultsFile, folders::personal() + "/miravolt/settings/altdefcfg_6.ini");
}
