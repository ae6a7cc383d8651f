/*
 * Checks the R820T and R828D tuner code through the RTL2832U access layer, by reading the
 * simulated tuner's registers and the driver's state after each call. The driver keeps a shadow of
 * the tuner's registers and skips writes that would change nothing, so most checks look at
 * register contents and not at traffic. The tuner mixes down to an IF, so its LO is expected at
 * the wanted frequency plus the IF, with 500 Hz allowed for the steps of the PLL.
 */
#include "devices/usb/r82xx.h"

#include <gtest/gtest.h>

#include <vector>

#include "devices/usb/rtlaccess.h"
#include "devices/usb/rtldongle.h"

using mvtest::FakeRtl2832;
using mvtest::FakeRtlOp;
using mvtest::FakeTuner;

namespace {

class R82xx : public mvtest::RtlDongleTest {};

TEST_F(R82xx, StartUpSendsTheImageInEightByteMessagesAndCalibrates) {
  dongle = plug({FakeTuner::R820T});
  ASSERT_EQ(zrtlOpen(&dev, 0, bus), 0);
  std::vector<FakeRtlOp> image;
  for (const FakeRtlOp& op : dongle->i2cWrites()) {
    // A message is the register address followed by at most seven values.
    EXPECT_LE(op.data.size(), 8u);
    // A one-byte message carries an address and no value, so it is not part of the image.
    if (op.addr == 0x34 && op.data.size() > 1 && image.size() < 5) image.push_back(op);
    // The calibration's finishing write to 0x07 (bit 7 cleared) matches the
    // image already in the shadow, so it is not sent on its own.
    if (op.addr == 0x34 && op.data.size() == 2) {
      EXPECT_NE(op.data[0], 0x07);
    }
  }
  ASSERT_EQ(image.size(), 5u);
  // Each full message covers seven registers, so the start addresses step by 7. Four full messages
  // and a last one with two values make 30 registers, 0x05 to 0x22.
  const uint8_t firsts[] = {0x05, 0x0c, 0x13, 0x1a, 0x21};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(image[i].data[0], firsts[i]);
    EXPECT_EQ(image[i].data.size(), i < 4 ? 8u : 3u);
  }
  EXPECT_EQ(dev->r82xx.filCalCode, 0x05);
  EXPECT_EQ(dongle->tunerReg(0x0a) & 0x1f, 0x15);  // 0x10 | calibration code
  EXPECT_EQ(dev->r82xx.initDone, 1);
  EXPECT_EQ(dev->r82xx.intFreq, 3'570'000u);
}

TEST_F(R82xx, AValueAlreadyInTheShadowIsNotSent) {
  openDongle(FakeTuner::R820T);
  // The first call brings the registers and the shadow to this mode; the repeat is the one under
  // test.
  ASSERT_EQ(zrtlsetGainMode(dev, 0), 0);
  dongle->clearOps();
  ASSERT_EQ(zrtlsetGainMode(dev, 0), 0);
  EXPECT_TRUE(dongle->i2cWrites().empty());
}

TEST_F(R82xx, BandwidthChoosesTheIfAndTheFilter) {
  openDongle(FakeTuner::R820T);
  struct Case {
    uint32_t bw, intFreq;
    uint8_t reg0b;
  };
  // The pair 2'430'000 and 2'430'001 marks an edge: one hertz more moves the IF from 1.815 MHz to
  // 3.57 MHz.
  const Case cases[] = {{2'400'000, 1'815'000, 0x8f}, {2'430'000, 1'815'000, 0x8f}, {2'430'001, 3'570'000, 0x6b},
                        {2'000'000, 1'625'000, 0xaf}, {1'000'000, 1'700'000, 0xeb}, {300'000, 2'125'000, 0xe6},
                        {6'500'000, 4'570'000, 0x2a}, {8'000'000, 4'570'000, 0x0b}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bw);
    ASSERT_EQ(zrtlsetBW(dev, c.bw), 0);
    EXPECT_EQ(dev->r82xx.intFreq, c.intFreq);
    // Bit 4 is masked out, so the test holds for either value of it.
    EXPECT_EQ(dongle->tunerReg(0x0b) & 0xef, c.reg0b);
  }
  // Every rate change follows the rate with the bandwidth, and the
  // demodulator with the IF.
  ASSERT_EQ(zrtlsetBW(dev, 0), 0);
  // With the bandwidth at 0 the rate chooses it, and 2.4 MS/s ends at the same IF as the 2.4 MHz
  // case above.
  ASSERT_EQ(zrtlsetSampleRate(dev, 2'400'000), 0);
  EXPECT_EQ(dev->r82xx.intFreq, 1'815'000u);
  // The three registers hold the negated IF as a 22-bit fraction of the 28.8 MHz crystal:
  // 1'815'000 × 2^22 / 28'800'000 is 264328, and 2^22 - 264328 is 0x3bf778.
  EXPECT_EQ(dongle->demod(1, 0x19), 0x3b);
  EXPECT_EQ(dongle->demod(1, 0x1a), 0xf7);
  EXPECT_EQ(dongle->demod(1, 0x1b), 0x78);
  // A tuned dongle is tuned again to the new IF.
  ASSERT_EQ(zrtlsetFreq(dev, 100'000'000), 0);
  ASSERT_EQ(zrtlsetBW(dev, 8'000'000), 0);
  EXPECT_NEAR(dongle->r82xxLoHz(), 104'570'000, 500.0);
}

TEST_F(R82xx, ManualGainAddsLnaAndMixerStepsInTurn) {
  openDongle(FakeTuner::R820T);
  struct Case {
    int gain, lna, mixer;
  };
  // Steps are added in turn, LNA first, so the LNA index equals the mixer's or is one ahead: gain
  // 1 needs one LNA step, gain 100 needs 4 and 3. At 500 both stand at 15, the top of their four
  // bits.
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {100, 4, 3}, {300, 9, 8}, {500, 15, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    ASSERT_EQ(zrtlsetGain(dev, c.gain), 0);
    EXPECT_EQ(dongle->tunerReg(0x05) & 0x0f, c.lna);
    EXPECT_EQ(dongle->tunerReg(0x07) & 0x0f, c.mixer);
    EXPECT_EQ(dongle->tunerReg(0x05) & 0x10, 0x10);  // LNA manual
    EXPECT_EQ(dongle->tunerReg(0x07) & 0x10, 0x00);  // mixer manual
  }
  ASSERT_EQ(zrtlsetGainMode(dev, 0), 0);
  EXPECT_EQ(dongle->tunerReg(0x05) & 0x10, 0x00);
  EXPECT_EQ(dongle->tunerReg(0x07) & 0x10, 0x10);
}

TEST_F(R82xx, TheV4UpConvertsHfAndSwitchesItsInputsByBand) {
  openDongle(v4Board());
  struct Case {
    uint32_t hz;
    double lo;
    bool notchOpen;  // register 0x17 bit 3
    bool hfInput;    // register 0x06 bit 3
    bool gpio5;
    uint8_t reg05;   // bits 6 and 5
  };
  // Below 28.8 MHz the board shifts the signal up by 28.8 MHz, so 14 MHz is tuned at 42.8 MHz plus
  // the IF. 28.8 MHz itself is no longer shifted but still uses the HF input, so the two limits
  // differ at that one value.
  const Case cases[] = {
      {14'000'000, 14e6 + 28.8e6 + 3.57e6, true, true, false, 0x20},
      {28'800'000, 28.8e6 + 3.57e6, true, true, false, 0x20},
      {100'000'000, 100e6 + 3.57e6, false, false, true, 0x60},
      {150'000'000, 150e6 + 3.57e6, true, false, true, 0x60},
      {400'000'000, 400e6 + 3.57e6, true, false, true, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    ASSERT_EQ(zrtlsetFreq(dev, c.hz), 0);
    EXPECT_NEAR(dongle->r82xxLoHz(), c.lo, 500.0);
    EXPECT_EQ((dongle->tunerReg(0x17) & 0x08) != 0, c.notchOpen);
    EXPECT_EQ((dongle->tunerReg(0x06) & 0x08) != 0, c.hfInput);
    EXPECT_EQ(dongle->gpio(5), c.gpio5);
    EXPECT_EQ(dongle->tunerReg(0x05) & 0x60, c.reg05);
  }
}

TEST_F(R82xx, OtherR828DBoardsSwitchTheirInputAt345MHzAndTheR820TNever) {
  struct Case {
    FakeTuner tuner;
    uint32_t hz;
    uint8_t reg05;
  };
  const Case cases[] = {{FakeTuner::R828D, 100'000'000, 0x60}, {FakeTuner::R828D, 400'000'000, 0x00},
                        {FakeTuner::R828D, 1'500'000'000, 0x00}, {FakeTuner::R820T, 100'000'000, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    // Each case replaces the board, so index 0 names the one just plugged.
    bus->devices.clear();
    auto d = plug({c.tuner});
    zrtlDevice* h = nullptr;
    ASSERT_EQ(zrtlOpen(&h, 0, bus), 0);
    // The R828D runs on a 16 MHz crystal here: the PLL must be programmed for it.
    EXPECT_EQ(zrtlsetFreq(h, c.hz), 0);
    EXPECT_NEAR(d->r82xxLoHz(), c.hz + 3.57e6, 500.0);
    EXPECT_EQ(d->tunerReg(0x05) & 0x60, c.reg05);
    zrtlClose(h);
  }
}

TEST_F(R82xx, AnUnreachableLoFailsAndAnUnlockedPllLeavesTheInputs) {
  openDongle(FakeTuner::R828D);
  // 20 MHz + 3.57 MHz IF is below the lowest VCO divided by 64.
  EXPECT_EQ(zrtlsetFreq(dev, 20'000'000), -1);
  // The LO would be 23.57 MHz, and 64 times that asks for a VCO at 1508.48 MHz.
  EXPECT_TRUE(logged("r82xx_set_freq: failed=-1", -1));
  EXPECT_EQ(zrtlGetCenterFreq(dev), 0u);

  ASSERT_EQ(zrtlsetFreq(dev, 100'000'000), 0);
  // The tune to 100 MHz left the input bits at 0x60, and a locked tune to 400 MHz would clear
  // them. Finding 0x60 afterwards shows that the inputs are switched only after a lock, although
  // the call itself returns 0.
  dongle->pllLocks = false;
  EXPECT_EQ(zrtlsetFreq(dev, 400'000'000), 0);
  EXPECT_EQ(dev->r82xx.hasLock, 0);
  EXPECT_EQ(dongle->tunerReg(0x05) & 0x60, 0x60);
}

}  // namespace
