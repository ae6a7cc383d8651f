/*
 * Drives the RTL2832U access layer over a fake bus and checks the returned codes together with the
 * register writes that the simulated dongle logs in order. Expected writes are built with three
 * small helpers, and I2C traffic is filtered out where only the dongle's own registers matter.
 * Refused calls are often paired with a look at the old state or at an empty log, to show that
 * nothing was changed. Tests that open several boards keep their own handle and close it
 * themselves, while the others leave dev to the fixture. The last two tests use no fake dongle:
 * one passes null handles, the other uses the system's libusb.
 */
#include "devices/usb/rtlaccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/usb/rtldongle.h"

using mvtest::FakeRtl2832;
using mvtest::FakeRtlOp;
using mvtest::FakeTuner;
using mvtest::FakeUsbBus;
using mvtest::FakeUsbDevice;

namespace {

using Op = FakeRtlOp;
using Bytes = std::vector<uint8_t>;

// Builders for expected USB, system and demodulator writes. Only the demodulator's registers are
// paged, so the other two fill in page 0.
Op U(uint16_t a, Bytes b) { return {Op::Usb, a, 0, std::move(b)}; }
Op S(uint16_t a, Bytes b) { return {Op::Sys, a, 0, std::move(b)}; }
Op D(uint8_t page, uint16_t a, Bytes b) { return {Op::Demod, a, page, std::move(b)}; }

// Keeps the remaining operations in their order, so the result can still be compared as a
// sequence.
std::vector<Op> withoutI2c(const std::vector<Op>& ops) {
  std::vector<Op> out;
  for (const Op& op : ops)
    if (op.kind != Op::I2cWrite && op.kind != Op::I2cRead) out.push_back(op);
  return out;
}

// Reads consecutive registers upwards, so a value stored high byte first compares as one list in
// reading order.
Bytes demodBytes(const FakeRtl2832& d, int page, int from, int count) {
  Bytes b;
  for (int i = 0; i < count; ++i) b.push_back(d.demod(page, from + i));
  return b;
}

class RtlAccess : public mvtest::RtlDongleTest {};

TEST_F(RtlAccess, OpenBringsTheBasebandUpInOrderWithTheFir) {
  dongle = plug({FakeTuner::E4000});
  ASSERT_EQ(zrtlOpen(&dev, 0, bus, sink()), 0);
  // The first write only finds out whether the dongle answers; if it fails the dongle is reset, as
  // AStuckDongleIsResetAtOpen shows. That is why the same write appears twice here and the reset
  // count stays 0. Further on, register 0x01 of page 1 gets 0x14 and then 0x10, which raises and
  // drops bit 2.
  std::vector<Op> expected = {
      U(0x2000, {0x09}),  // the dummy write
      U(0x2000, {0x09}), U(0x2158, {0x00, 0x02}), U(0x2148, {0x10, 0x02}),
      S(0x300b, {0x22}), S(0x3000, {0xe8}),
      D(1, 0x01, {0x14}), D(1, 0x01, {0x10}), D(1, 0x15, {0x00}), D(1, 0x16, {0x00, 0x00}),
      D(1, 0x16, {0x00}), D(1, 0x17, {0x00}), D(1, 0x18, {0x00}), D(1, 0x19, {0x00}), D(1, 0x1a, {0x00}),
      D(1, 0x1b, {0x00})};
  // The default FIR: eight 8-bit taps, then eight 12-bit taps packed in pairs.
  const Bytes fir = {0xca, 0xdc, 0xd7, 0xd8, 0xe0, 0xf2, 0x0e, 0x35, 0x06, 0x50,
                     0x9c, 0x0d, 0x71, 0x11, 0x14, 0x71, 0x74, 0x19, 0x41, 0xa5};
  // Eight taps of one byte and four pairs of three bytes give 20 registers. The first pair, 0x06
  // 0x50 0x9c, unpacks to 0x065 and 0x09c, that is 101 and 156.
  for (int i = 0; i < 20; ++i) expected.push_back(D(1, static_cast<uint16_t>(0x1c + i), {fir[i]}));
  for (const Op& op : {D(0, 0x19, {0x05}), D(1, 0x93, {0xf0}), D(1, 0x94, {0x0f}), D(1, 0x11, {0x00}),
                       D(1, 0x04, {0x00}), D(0, 0x61, {0x60}), D(0, 0x06, {0x80}), D(1, 0xb1, {0x1b}),
                       D(0, 0x0d, {0x83}), D(0, 0x18, {0x10}), D(1, 0x01, {0x18})})
    expected.push_back(op);
  std::vector<Op> ops = withoutI2c(dongle->ops);
  // Only the head of the log is compared, as the writes that follow depend on the tuner. The size
  // has to be asserted first, because resize would pad a short log with empty operations.
  ASSERT_GE(ops.size(), expected.size());
  ops.resize(expected.size());
  EXPECT_EQ(ops, expected);
  EXPECT_FALSE(dongle->repeaterOn());
  EXPECT_EQ(dongle->resets, 0);
}

TEST_F(RtlAccess, ProbeFindsEachTunerInOrderAndPulsesTheResetLineWhenNoneAnswers) {
  struct Case {
    const char* name;
    FakeRtl2832::Board board;
    int type;
    std::vector<uint16_t> probed;
    uint32_t tunerClock;
  };
  FakeRtl2832::Board v4 = v4Board();
  // Probing stops at the first tuner that answers, so the address list grows with the tuner's
  // place in the order. The two R828D boards differ only in their clock: the V4 feeds the tuner
  // 28.8 MHz, the other board 16 MHz.
  const Case cases[] = {
      {"E4000", {FakeTuner::E4000}, kTunerE4000, {0xc8}, 28'800'000},
      {"R820T", {FakeTuner::R820T}, kTunerR820T, {0xc8, 0x34}, 28'800'000},
      {"R828D", {FakeTuner::R828D}, kTunerR828D, {0xc8, 0x34, 0x74}, 16'000'000},
      {"R828D on the V4", v4, kTunerR828D, {0xc8, 0x34, 0x74}, 28'800'000},
      {"no tuner", {FakeTuner::None}, kTunerNone, {0xc8, 0x34, 0x74}, 28'800'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus->devices.clear();
    auto d = plug(c.board);
    zrtlDevice* h = nullptr;
    ASSERT_EQ(zrtlOpen(&h, 0, bus), 0);
    EXPECT_EQ(zrtlGetTunerType(h), c.type);
    EXPECT_EQ(zrtlGetTunerClock(h), c.tunerClock);
    std::vector<uint16_t> probed;
    // Repeated messages to one address collapse into one entry, so setting up the tuner that was
    // found adds nothing to the list.
    for (const Op& op : d->i2cWrites())
      if (probed.empty() || probed.back() != op.addr) probed.push_back(op.addr);
    EXPECT_EQ(probed, c.probed);
    // The reset pulse on GPIO 4: output enabled, then high, then low.
    const std::vector<Op> pulse = {S(0x3004, {0x00}), S(0x3003, {0x10}), S(0x3001, {0x10}), S(0x3001, {0x00})};
    auto sys = withoutI2c(d->ops);
    // With only system writes left, the search finds the pulse only if its four writes directly
    // follow one another.
    sys.erase(std::remove_if(sys.begin(), sys.end(), [](const Op& op) { return op.kind != Op::Sys; }), sys.end());
    bool pulsed = std::search(sys.begin(), sys.end(), pulse.begin(), pulse.end()) != sys.end();
    EXPECT_EQ(pulsed, c.type == kTunerNone);
    if (c.type == kTunerR820T || c.type == kTunerR828D) {
      // These tuners deliver their signal at an IF, so the zero-IF value 0x1b from the bring-up
      // has become 0x1a.
      EXPECT_EQ(d->demod(1, 0xb1), 0x1a);
      EXPECT_EQ(d->demod(0, 0x08), 0x4d);
      EXPECT_EQ(d->demod(1, 0x15), 0x01);
    }
    EXPECT_FALSE(d->repeaterOn());
    // h is local to the case, so the fixture cannot close it; the counts after the loop depend on
    // this close.
    zrtlClose(h);
  }
  EXPECT_EQ(bus->liveHandles, 0);
  EXPECT_EQ(bus->liveContexts, 0);
}

TEST_F(RtlAccess, SampleRatesOutsideTheAcceptedSetAreRefused) {
  openDongle(FakeTuner::E4000);
  // The resampling ratio is crystal × 2^22 / rate. Here 28.8 MHz / 2.4 MS/s is 12, and 12 × 2^22
  // is 0x03000000, the four bytes checked below.
  ASSERT_EQ(zrtlsetSampleRate(dev, 2'400'000), 0);
  // 2.4 MS/s is an exact ratio of the 28.8 MHz crystal.
  EXPECT_EQ(demodBytes(*dongle, 1, 0x9f, 4), (Bytes{0x03, 0x00, 0x00, 0x00}));
  EXPECT_EQ(zrtlGetSampleRate(dev), 2'400'000u);
  // The values sit on both sides of each limit: accepted rates lie above 225'000 up to 300'000 and
  // above 900'000 up to 3'200'000.
  const std::pair<uint32_t, int> cases[] = {{225'000, -19},   {225'001, 0},    {300'000, 0},
                                            {300'001, -19},   {900'000, -19},  {900'001, 0},
                                            {3'200'000, 0},   {3'200'001, -19}};
  for (auto [rate, result] : cases) {
    SCOPED_TRACE(rate);
    // Returns to a known rate before each case, so a refused rate has to leave 2.4 MS/s and not
    // the result of the case before.
    ASSERT_EQ(zrtlsetSampleRate(dev, 2'400'000), 0);
    EXPECT_EQ(zrtlsetSampleRate(dev, rate), result);
    // The ratio is stored rounded, so an accepted rate may read back up to 1 Hz off.
    if (result)
      EXPECT_EQ(zrtlGetSampleRate(dev), 2'400'000u);
    else
      EXPECT_NEAR(zrtlGetSampleRate(dev), rate, 1.0);
  }
}

TEST_F(RtlAccess, PpmCorrectionIsAppliedOnceAndRetunes) {
  openDongle(FakeTuner::E4000);
  ASSERT_EQ(zrtlsetFreq(dev, 100'000'000), 0);
  // A fresh dongle already has a correction of 0, and -2 reports that nothing changes.
  EXPECT_EQ(zrtlsetFreqCorrection(dev, 0), -2);
  EXPECT_EQ(zrtlsetFreqCorrection(dev, 50), 0);
  // The correction is a negated 14-bit fraction of 2^24: 50 × 2^24 / 10^6 is 838 when cut to a
  // whole number, and -838 in 14 bits is 0x3cba, with the low byte in 0x3f.
  EXPECT_EQ(dongle->demod(1, 0x3f), 0xba);
  EXPECT_EQ(dongle->demod(1, 0x3e), 0x3c);
  // 28'800'000 × (1 + 50 / 10^6) is 28'801'440. The tuner's PLL has to calculate with the same
  // corrected clock, while the wanted frequency stays as it was.
  EXPECT_EQ(zrtlGetTunerClock(dev), 28'801'440u);
  EXPECT_EQ(dev->e4k.pll.fosc, 28'801'440u);
  EXPECT_EQ(dev->e4k.pll.intendedFlo, 100'000'000u);
  EXPECT_EQ(zrtlGetCenterFreq(dev), 100'000'000u);
  dongle->clearOps();
  EXPECT_EQ(zrtlsetFreqCorrection(dev, 50), -2);
  EXPECT_TRUE(dongle->ops.empty());
}

TEST_F(RtlAccess, OffsetTuningTakesItsRatioOfHalfTheRateWithinZeroToHundredPercent) {
  openDongle(FakeTuner::E4000);
  ASSERT_EQ(zrtlsetSampleRate(dev, 2'400'000), 0);
  ASSERT_EQ(zrtlsetFreq(dev, 100'000'000), 0);
  // Half the rate is 1.2 MHz: 80 percent gives 960 kHz, 150 is held at 100 percent and -5 at 0.
  const std::pair<int, uint32_t> cases[] = {{80, 960'000}, {150, 1'200'000}, {-5, 0}};
  for (auto [ratio, ifHz] : cases) {
    SCOPED_TRACE(ratio);
    ASSERT_EQ(zrtlsetOffsetTuningRatio(dev, ratio), 0);
    EXPECT_EQ(zrtlsetOffsetTuning(dev, 1), 0);
    EXPECT_EQ(dev->offsetHz, ifHz);
    // The tuner is set below the wanted frequency by the offset, so 80 percent puts it at 99.04
    // MHz.
    EXPECT_EQ(dev->e4k.pll.intendedFlo, 100'000'000u - ifHz);
  }
  zrtlsetOffsetTuningRatio(dev, 80);
  zrtlsetOffsetTuning(dev, 1);
  EXPECT_EQ(zrtlGetOffsetTuning(dev), 1);
  // The demodulator takes the offset back out: 960'000 × 2^22 / 28'800'000 is 139810, and 2^22 -
  // 139810 is 0x3dddde.
  EXPECT_EQ(demodBytes(*dongle, 1, 0x19, 3), (Bytes{0x3d, 0xdd, 0xde}));
  // The tuner's filters follow twice the IF, 1.92 MHz: mixer 15, RC 13, channel 31.
  EXPECT_EQ(dongle->tunerReg(0x11), 0xfd);
  EXPECT_EQ(dongle->tunerReg(0x12) & 0x1f, 31);
  EXPECT_EQ(zrtlsetOffsetTuning(dev, 0), 0);
  EXPECT_EQ(zrtlGetOffsetTuning(dev), 0);
  EXPECT_EQ(dev->e4k.pll.intendedFlo, 100'000'000u);

  ASSERT_EQ(zrtlSetDirectSampling(dev, 1), 0);
  // Direct sampling bypasses the tuner, so there is no LO left to offset, and the refusal has its
  // own code.
  EXPECT_EQ(zrtlsetOffsetTuning(dev, 1), -3);
}

TEST_F(RtlAccess, OffsetTuningIsRefusedOnTheR82xx) {
  openDongle(FakeTuner::R820T);
  EXPECT_EQ(zrtlsetOffsetTuning(dev, 1), -2);
  EXPECT_EQ(zrtlGetOffsetTuning(dev), 0);
}

TEST_F(RtlAccess, WithoutATunerTuningFailsAndGainsAreNoOps) {
  openDongle(FakeTuner::None);
  EXPECT_EQ(zrtlsetFreq(dev, 100'000'000), -1);
  EXPECT_EQ(zrtlGetCenterFreq(dev), 0u);
  EXPECT_EQ(zrtlsetGain(dev, 200), 0);
  EXPECT_EQ(zrtlsetGainMode(dev, 1), 0);
  EXPECT_EQ(zrtlsetBW(dev, 1'000'000), 0);
  // The rate is made in the demodulator, so it can be set without a tuner.
  EXPECT_EQ(zrtlsetSampleRate(dev, 1'024'000), 0);
}

TEST_F(RtlAccess, FrequenciesBeyondThirtyTwoBitsAreRefusedAndLogged) {
  openDongle(FakeTuner::E4000);
  ASSERT_EQ(zrtlsetFreq(dev, 100'000'000), 0);
  dongle->clearOps();
  // Cut to 32 bits this value would be 100 MHz, a frequency the dongle accepts, so the range has
  // to be checked at full width.
  EXPECT_EQ(zrtlsetFreq(dev, 4'294'967'296ull + 100'000'000), -1);
  EXPECT_TRUE(logged("zrtlsetFreq", -1));
  EXPECT_TRUE(dongle->ops.empty());
  EXPECT_EQ(zrtlGetCenterFreq(dev), 100'000'000u);
}

TEST_F(RtlAccess, ReadsStreamAfterTheFifoResetAndAStalledReadTimesOut) {
  openDongle(FakeTuner::R820T);
  ASSERT_EQ(zrtlsetSampleRate(dev, 2'400'000), 0);
  std::vector<uint8_t> buf(262'144);
  // Starts at a value no read reports, so the 0 below proves that a failed read stores its count
  // too.
  int n = -1;
  // Endpoint A is held in reset from the open until the FIFO is cleared.
  EXPECT_EQ(zrtlReadSync(dev, buf.data(), static_cast<int>(buf.size()), &n), -2);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(zrtlResetBuf(dev), 0);
  ASSERT_EQ(zrtlReadSync(dev, buf.data(), static_cast<int>(buf.size()), &n), 0);
  EXPECT_EQ(n, static_cast<int>(buf.size()));
  EXPECT_EQ(buf[0], 0);
  // The fake's samples count up in bytes, and byte 257 is 1 after the wrap at 256.
  EXPECT_EQ(buf[257], 1);

  dongle->stalled = true;
  EXPECT_EQ(zrtlReadSync(dev, buf.data(), static_cast<int>(buf.size()), &n), -2);
  EXPECT_EQ(n, 0);
  // A finite time-out, and one that a flowing dongle never reaches: 256 KiB
  // take 55 ms at 2.4 MS/s, and 583 ms at the lowest rate.
  EXPECT_GT(dongle->lastBulkTimeoutMs, 55u);
  EXPECT_LE(dongle->lastBulkTimeoutMs, 2'000u);
  // The lowest accepted rate. The buffer holds 131072 samples of two bytes, which last 583 ms
  // here, so the time-out has to exceed that.
  ASSERT_EQ(zrtlsetSampleRate(dev, 225'001), 0);
  // The dongle is still stalled, so the result says nothing new; only the time-out passed to the
  // bus is of interest.
  zrtlReadSync(dev, buf.data(), static_cast<int>(buf.size()), &n);
  EXPECT_GT(dongle->lastBulkTimeoutMs, 583u);
  EXPECT_LE(dongle->lastBulkTimeoutMs, 5'000u);
}

TEST_F(RtlAccess, AKernelDriverIsDetachedForTheClaimAndGetsTheDongleBack) {
  dongle = plug({FakeTuner::R820T});
  dongle->kernelDriverBound = true;
  ASSERT_EQ(zrtlOpen(&dev, 0, bus, sink()), 0);
  EXPECT_EQ(dev->kernelDriverSeen, 1);
  EXPECT_TRUE(logged("kernel driver", 0));
  EXPECT_FALSE(dongle->kernelDriverBound);
  EXPECT_EQ(zrtlClose(dev), 0);
  // The fixture closes the handle left in dev, so it is cleared here; the failed open below is
  // also expected to leave it null.
  dev = nullptr;
  EXPECT_TRUE(dongle->kernelDriverBound);

  // Where libusb cannot detach, the claim fails and nothing is left open.
  logs.clear();
  bus->autoDetachSupported = false;
  EXPECT_EQ(zrtlOpen(&dev, 0, bus, sink()), kUsbErrorBusy);
  EXPECT_EQ(dev, nullptr);
  EXPECT_TRUE(logged("kernel driver", -1));
  EXPECT_EQ(bus->liveHandles, 0);
  EXPECT_EQ(bus->liveContexts, 0);
}

TEST_F(RtlAccess, EnumerationCountsKnownDonglesOnly) {
  auto other = std::make_shared<FakeUsbDevice>();
  other->descriptor = {0x1d50, 0x6089, 1, 2, 3};
  // A device with foreign IDs stands first on the bus, so indexes must count the dongles and not
  // the devices.
  bus->devices.push_back(other);
  FakeRtl2832::Board a{FakeTuner::R820T, 0x2832, "Realtek", "RTL2832U", "A1"};
  FakeRtl2832::Board b{FakeTuner::E4000, 0x2838, "Generic", "RTL2838", "B2"};
  auto first = plug(a);
  auto second = plug(b);

  EXPECT_EQ(zrtlGetDeviceCount(*bus), 2u);
  // Names follow the USB IDs and not the strings in the device: the second dongle calls itself
  // RTL2838 but is listed as RTL2832U_OEM.
  EXPECT_EQ(zrtlGetDeviceName(*bus, 0), "RTL2832U");
  EXPECT_EQ(zrtlGetDeviceName(*bus, 1), "RTL2832U_OEM");
  EXPECT_EQ(zrtlGetDeviceName(*bus, 2), "");
  std::string m = "x", p = "x", s = "x";
  EXPECT_EQ(zrtlGetDeviceUSBStrings(*bus, 1, &m, &p, &s), 0);
  EXPECT_EQ(m + "|" + p + "|" + s, "Generic|RTL2838|B2");
  m = "untouched";
  // An index past the end counts as success and leaves the strings alone, and null is accepted for
  // strings the caller does not want.
  EXPECT_EQ(zrtlGetDeviceUSBStrings(*bus, 2, &m, nullptr, nullptr), 0);
  EXPECT_EQ(m, "untouched");
  // The codes tell the failures apart: -1 for a null serial, -3 when no dongle matches, and -2,
  // checked further down, when the bus has no dongle at all.
  EXPECT_EQ(zrtlGetIndexBySerial(*bus, nullptr), -1);
  EXPECT_EQ(zrtlGetIndexBySerial(*bus, "B2"), 1);
  EXPECT_EQ(zrtlGetIndexBySerial(*bus, "C3"), -3);

  ASSERT_EQ(zrtlOpen(&dev, 1, bus), 0);
  EXPECT_EQ(zrtlGetTunerType(dev), kTunerE4000);
  EXPECT_EQ(second->opens, 1);
  EXPECT_EQ(first->opens, 0);
  zrtlDevice* none = nullptr;
  EXPECT_EQ(zrtlOpen(&none, 2, bus), -1);
  EXPECT_EQ(none, nullptr);
  // The device references taken for listing must be given back, also by the open that failed.
  EXPECT_EQ(bus->listedRefs, 0);

  FakeUsbBus empty;
  EXPECT_EQ(zrtlGetIndexBySerial(empty, "B2"), -2);
  empty.devices = bus->devices;
  // The dongles are present now but the library does not start, and the count is still 0: a caller
  // cannot tell this from an empty bus.
  empty.initResult = kUsbErrorOther;
  EXPECT_EQ(zrtlGetDeviceCount(empty), 0u);
  EXPECT_EQ(zrtlGetDeviceName(empty, 0), "");
}

TEST_F(RtlAccess, AStuckDongleIsResetAtOpen) {
  dongle = plug({FakeTuner::R820T});
  // The fake keeps the hook after the test body, when the fixture closes the
  // dongle, so the hook owns its state.
  dongle->failWrite = [failed = false](const FakeRtlOp& op) mutable {
    // Fails just the first write to 0x2000, so the same write goes through after the reset.
    // Returning true makes the write fail.
    if (failed || op.kind != Op::Usb || op.addr != 0x2000) return false;
    failed = true;
    return true;
  };
  ASSERT_EQ(zrtlOpen(&dev, 0, bus), 0);
  EXPECT_EQ(dongle->resets, 1);
  EXPECT_EQ(zrtlGetTunerType(dev), kTunerR820T);
}

TEST_F(RtlAccess, CloseSendsTheTunerToStandbyAndSwitchesTheDemodulatorOff) {
  openDongle(FakeTuner::E4000);
  zrtlSetDemodGain(dev, 0x30);
  dongle->clearOps();
  ASSERT_EQ(zrtlClose(dev), 0);
  dev = nullptr;
  auto ops = withoutI2c(dongle->ops);
  // The close begins by writing the bring-up's 0x10 to this register, and its last write takes
  // 0x3000 from 0xe8 to 0x20. Switching off comes last because the tuner is reached through the
  // demodulator and must get its standby writes first.
  EXPECT_EQ(ops.front(), D(0, 0x18, {0x10}));
  EXPECT_EQ(ops.back(), S(0x3000, {0x20}));
  EXPECT_EQ(dongle->tunerReg(0x00) & 0x02, 0);  // E4000 standby
  EXPECT_FALSE(dongle->claimed);
  EXPECT_EQ(bus->liveHandles, 0);
  EXPECT_EQ(bus->liveContexts, 0);
}

TEST_F(RtlAccess, DirectSamplingBypassesTheTunerAndReturnsToIt) {
  openDongle(FakeTuner::R820T);
  ASSERT_EQ(zrtlsetFreq(dev, 100'000'000), 0);
  ASSERT_EQ(zrtlSetDirectSampling(dev, 2), 0);
  EXPECT_EQ(zrtlGetDirectSampling(dev), 2);
  // Differs from the normal 0x80 in bit 4, which selects the other ADC input for mode 2.
  EXPECT_EQ(dongle->demod(0, 0x06), 0x90);
  EXPECT_EQ(dongle->demod(0, 0x08), 0x4d);
  EXPECT_EQ(dongle->demod(1, 0x15), 0x00);
  EXPECT_EQ(dongle->demod(1, 0xb1), 0x1a);
  EXPECT_EQ(dongle->tunerReg(0x06), 0xb1);  // R82xx standby
  dongle->clearOps();
  // The frequency is now the demodulator's IF; the tuner is left alone.
  ASSERT_EQ(zrtlsetFreq(dev, 14'200'000), 0);
  EXPECT_TRUE(dongle->i2cWrites().empty());
  // 14'200'000 × 2^22 / 28'800'000 is 2068024, and 2^22 minus that is 0x2071c8.
  EXPECT_EQ(demodBytes(*dongle, 1, 0x19, 3), (Bytes{0x20, 0x71, 0xc8}));

  // Set while the tuner is bypassed, this frequency still has to reach the tuner when direct
  // sampling ends, as the LO check below shows.
  ASSERT_EQ(zrtlsetFreq(dev, 100'000'000), 0);

  ASSERT_EQ(zrtlSetDirectSampling(dev, 0), 0);
  EXPECT_EQ(dongle->demod(0, 0x06), 0x80);
  EXPECT_EQ(dongle->demod(1, 0x15), 0x01);
  EXPECT_EQ(demodBytes(*dongle, 1, 0x19, 3), (Bytes{0x38, 0x11, 0x12}));  // 3.57 MHz again
  EXPECT_NE(dongle->tunerReg(0x06), 0xb1);
  EXPECT_NEAR(dongle->r82xxLoHz(), 100'000'000 + 3'570'000, 500.0);
  EXPECT_EQ(zrtlSetDirectSampling(dev, 3), -19);
}

TEST_F(RtlAccess, AgcBiasTeeAndRawDemodulatorAccess) {
  openDongle(FakeTuner::R820T);
  ASSERT_EQ(zrtlSetDemodGain(dev, 0x30), 0);
  ASSERT_EQ(zrtlSetAGCMode(dev, 1), 0);
  // Bit 5 is added to the 0x05 from the bring-up. This is the last write, so the demodulator gain,
  // checked next, went back to 0x10 before the AGC came on.
  EXPECT_EQ(withoutI2c(dongle->ops).back(), D(0, 0x19, {0x25}));
  EXPECT_EQ(dongle->demod(0, 0x18), 0x10);
  ASSERT_EQ(zrtlSetAGCMode(dev, 0), 0);
  EXPECT_EQ(dongle->demod(0, 0x19), 0x05);

  ASSERT_EQ(zrtlSetBiasTee(dev, 1), 0);
  EXPECT_TRUE(dongle->gpio(0));
  // The pin drives the bias tee only as an output: its bit is set in the enable register 0x3003
  // and clear in the direction register 0x3004.
  EXPECT_EQ(dongle->sys(0x3003) & 0x01, 0x01);
  EXPECT_EQ(dongle->sys(0x3004) & 0x01, 0x00);
  ASSERT_EQ(zrtlSetBiasTee(dev, 0), 0);
  EXPECT_FALSE(dongle->gpio(0));

  // Written high byte first, read back as data[0] + 256 × data[1].
  ASSERT_EQ(zrtlWriteDemodReg(dev, 1, 0x9f, 0x1234, 2), 0);
  // 0x1234 goes out as 0x12, 0x34 and reads back as 0x12 + 256 × 0x34, so a value read with two
  // bytes must be swapped before it is written again.
  EXPECT_EQ(zrtlReadDemodReg(dev, 1, 0x9f, 2), 0x3412);
  EXPECT_EQ(zrtlReadDemodReg(dev, 1, 0x9f, 1), 0x12);
  // Registers are one or two bytes wide; a longer value is refused, not sent.
  dongle->clearOps();
  EXPECT_EQ(zrtlWriteDemodReg(dev, 1, 0x9f, 0x1234, 3), -1);
  EXPECT_TRUE(dongle->ops.empty());
}

// Needs no fixture, as no bus is involved. Most calls answer -1, the unsigned getters and the
// tuner type 0, and the model check 0 for no match.
TEST(RtlAccessNull, ANullHandleIsRefused) {
  uint8_t buf[4];
  int n = 0;
  EXPECT_EQ(zrtlClose(nullptr), -1);
  EXPECT_EQ(zrtlsetFreq(nullptr, 1), -1);
  EXPECT_EQ(zrtlGetCenterFreq(nullptr), 0u);
  EXPECT_EQ(zrtlsetFreqCorrection(nullptr, 1), -1);
  EXPECT_EQ(zrtlGetTunerType(nullptr), 0);
  EXPECT_EQ(zrtlsetBW(nullptr, 1), -1);
  EXPECT_EQ(zrtlsetGain(nullptr, 1), -1);
  EXPECT_EQ(zrtlsetGainMode(nullptr, 1), -1);
  EXPECT_EQ(zrtlsetSampleRate(nullptr, 2'400'000), -1);
  EXPECT_EQ(zrtlGetSampleRate(nullptr), 0u);
  EXPECT_EQ(zrtlsetOffsetTuning(nullptr, 1), -1);
  EXPECT_EQ(zrtlGetOffsetTuning(nullptr), -1);
  EXPECT_EQ(zrtlsetOffsetTuningRatio(nullptr, 1), -1);
  EXPECT_EQ(zrtlSetDirectSampling(nullptr, 1), -1);
  EXPECT_EQ(zrtlSetAGCMode(nullptr, 1), -1);
  EXPECT_EQ(zrtlGetTunerClock(nullptr), 0u);
  EXPECT_EQ(zrtlResetBuf(nullptr), -1);
  EXPECT_EQ(zrtlReadSync(nullptr, buf, 4, &n), -1);
  EXPECT_EQ(zrtlWriteDemodReg(nullptr, 0, 0, 0, 1), -1);
  // Shares its value with a two-byte register full of ones, so 0xffff alone does not prove a
  // failure.
  EXPECT_EQ(zrtlReadDemodReg(nullptr, 0, 0, 1), 0xffff);
  EXPECT_EQ(zrtlSetGPIO(nullptr, 0, 1), -1);
  EXPECT_EQ(zrtlIsDongleModel(nullptr, "a", "b"), 0);
  EXPECT_EQ(zrtlI2CWrite(nullptr, 0x34, buf, 1), -1);
  EXPECT_EQ(zrtlI2CRead(nullptr, 0x34, buf, 1), -1);
}

// The system's libusb on a machine without dongles: listing finds none and
// every call returns at once.
TEST(RtlAccessLibusb, ListsNoDongleAndReturnsCleanly) {
  auto usb = makeLibUsbBackend();
  EXPECT_EQ(zrtlGetDeviceCount(*usb), 0u);
  EXPECT_EQ(zrtlGetDeviceName(*usb, 0), "");
  std::string serial = "untouched";
  EXPECT_EQ(zrtlGetDeviceUSBStrings(*usb, 0, nullptr, nullptr, &serial), 0);
  EXPECT_EQ(serial, "untouched");
  // The same codes as from the fake bus without dongles: -2 for a serial and, below, -1 for an
  // open past the end.
  EXPECT_EQ(zrtlGetIndexBySerial(*usb, "00000001"), -2);
  zrtlDevice* dev = nullptr;
  EXPECT_EQ(zrtlOpen(&dev, 0, usb), -1);
  EXPECT_EQ(dev, nullptr);
}

}  // namespace
