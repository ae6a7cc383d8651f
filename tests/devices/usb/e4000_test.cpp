#include "devices/usb/e4000.h"

#include <gtest/gtest.h>

#include "devices/usb/rtlaccess.h"
#include "devices/usb/rtldongle.h"

using mvtest::FakeTuner;

namespace {

class E4000 : public mvtest::RtlDongleTest {
 protected:
  void SetUp() override { openDongle(FakeTuner::E4000); }
  int lnaReg() const { return dongle->tunerReg(0x14) & 0x0f; }
  int mixerReg() const { return dongle->tunerReg(0x15) & 0x01; }
};

TEST_F(E4000, StartUpLeavesAutomaticGainAndTheNarrowIfFilters) {
  EXPECT_EQ(dongle->tunerReg(0x1a) & 0x0f, 9);  // LNA gain automatic
  EXPECT_EQ(dongle->tunerReg(0x20) & 0x01, 1);  // mixer gain automatic
  // IF stages 6, 0, 0, 0 dB and 9, 9 dB.
  EXPECT_EQ(dongle->tunerReg(0x16), 0x01);
  EXPECT_EQ(dongle->tunerReg(0x17), 0x12);
  // Mixer filter 1.9 MHz and RC filter 1.0 MHz; channel filter 2.15 MHz, enabled.
  EXPECT_EQ(dongle->tunerReg(0x11), 0xff);
  EXPECT_EQ(dongle->tunerReg(0x12), 0x1f);
  EXPECT_EQ(dev->e4k.pll.fosc, 28'800'000u);

  ASSERT_EQ(zrtlsetGainMode(dev, 1), 0);
  EXPECT_EQ(dongle->tunerReg(0x1a) & 0x0f, 0);
  EXPECT_EQ(dongle->tunerReg(0x20) & 0x01, 0);
}

TEST_F(E4000, GainSplitsIntoMixerAndLnaSteps) {
  struct Case {
    int gain, lna, mixer;
  };
  const Case cases[] = {{-10, 0, 0}, {15, 1, 0},   {40, 4, 0},   {65, 5, 0},   {90, 6, 0},
                        {115, 7, 0}, {140, 8, 0},  {165, 9, 0},  {190, 10, 0}, {215, 11, 0},
                        {240, 12, 0}, {290, 13, 0}, {340, 14, 0}, {420, 14, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    EXPECT_EQ(zrtlsetGain(dev, c.gain), 0);
    EXPECT_EQ(lnaReg(), c.lna);
    EXPECT_EQ(mixerReg(), c.mixer);
  }
  // 345 asks the LNA for 22.5 dB, which it does not have: the mixer stays.
  ASSERT_EQ(zrtlsetGain(dev, 420), 0);
  EXPECT_EQ(zrtlsetGain(dev, 345), -1);
  EXPECT_EQ(dev->tunerGain, 0);
  EXPECT_EQ(mixerReg(), 1);
  EXPECT_EQ(lnaReg(), 14);
}

TEST_F(E4000, PllRowsAndTheLBandBoundary) {
  struct Case {
    uint32_t hz;
    uint8_t rReg;
    int band;
    int rfFilter;
  };
  // The first row bound is exclusive; 1,135,000,086 Hz is the first request
  // whose reachable LO is at or above 1135 MHz.
  const Case cases[] = {
      {72'399'999, 0x0f, 0, 0},     {72'400'000, 0x0e, 0, 0},   {200'000'000, 0x0b, 1, 0},
      {1'135'000'085, 0x01, 2, 15}, {1'135'000'086, 0x01, 3, 0}, {1'500'000'000, 0x00, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    ASSERT_EQ(zrtlsetFreq(dev, c.hz), 0);
    EXPECT_EQ(dongle->tunerReg(0x0d), c.rReg);
    EXPECT_EQ(dev->e4k.band, c.band);
    EXPECT_EQ((dongle->tunerReg(0x07) >> 1) & 0x03, c.band);
    EXPECT_EQ(dongle->tunerReg(0x78), c.band == 3 ? 0x00 : 0x03);
    EXPECT_EQ(dongle->tunerReg(0x10) & 0x0f, c.rfFilter);
  }
  // 100 MHz: R = 32, VCO 3.2 GHz = 111 × 28.8 MHz + 7281/65536 of it.
  ASSERT_EQ(zrtlsetFreq(dev, 100'000'000), 0);
  EXPECT_EQ(dongle->tunerReg(0x09), 111);
  EXPECT_EQ(dongle->tunerReg(0x0a) | dongle->tunerReg(0x0b) << 8, 7281);
  EXPECT_EQ(dev->e4k.pll.flo, 99'999'989u);
}

TEST_F(E4000, LostLockAndABadReferenceFailTheTune) {
  dongle->pllLocks = false;
  EXPECT_EQ(zrtlsetFreq(dev, 100'000'000), -1);
  EXPECT_EQ(zrtlGetCenterFreq(dev), 0u);
  dongle->pllLocks = true;
  // +50,000 ppm puts the reference at 30.24 MHz, past the PLL's 30 MHz.
  zrtlsetFreqCorrection(dev, 50'000);
  EXPECT_EQ(zrtlsetFreq(dev, 100'000'000), -19);
}

TEST_F(E4000, BandwidthPicksTheNearestOfEachFilter) {
  ASSERT_EQ(zrtlsetBW(dev, 2'400'000), 0);
  EXPECT_EQ(dongle->tunerReg(0x11) >> 4, 14);    // mixer 2.3 MHz
  EXPECT_EQ(dongle->tunerReg(0x11) & 0x0f, 12);  // RC 2.6 MHz
  EXPECT_EQ(dongle->tunerReg(0x12) & 0x1f, 26);  // channel 2.4 MHz
  EXPECT_EQ(dev->tunerBandwidth, 2'400'000u);
}

}  // namespace
