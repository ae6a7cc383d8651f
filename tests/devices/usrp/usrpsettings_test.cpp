// The USRP's stored settings, the limits and values it puts into the device
// base per model, and what it saves for each role.
#include <gtest/gtest.h>

#include "support/testenv.h"
#include "usrpfixture.h"

using namespace mvtest;

namespace {

class UsrpSettings : public UsrpTest {};

TEST_F(UsrpSettings, LimitsOfEachModel) {
  struct Case {
    const char* what;
    int model;
    // What is asked for; whether the model grants it shows in the harmonic limits.
    bool harmonic;
    int64_t xo;
    int64_t fminRX, fmaxRX, fmaxSAHarmonic, fmaxSA, fminSA, fminRXTSA, fmaxTSA, fminTX, minRate, maxRate;
    int fullScale;
    double gainMax, attMin;
  };
  // The correction moves the limits against the tuning: 2200000000 * 0.9999 = 2199780000, which
  // the correction in tuning brings back to about 2.2 GHz at the device. Three times that is the
  // harmonic limit, 6599340000. The SA start lies a fixed 10 MHz below the RX minimum, and this
  // distance is not scaled: 67993200 - 10000000 = 57993200. The AntSDR stops at 15 GHz, short of
  // three times its 6 GHz.
  const Case cases[] = {
      {"B200mini", 26, false, 0, 50'000'000, 6'000'000'000, 6'000'000'000, 6'000'000'000, 20'000'000, 15'000'000,
       6'000'000'000, 50'000'000, 2'000'000, 60'000'000, 4096, 73.0, -89.0},
      // Harmonic tuning reaches 6.6 GHz, the RX range stays the LO's; the
      // clock's error (100 ppm) moves every limit.
      {"USRP2 harmonic, corrected", 27, true, 1600, 67'993'200, 2'199'780'000, 6'599'340'000, 6'599'340'000,
       57'993'200, 52'993'200, 2'199'780'000, 64'993'500, 2'000'000, 20'000'000, 65536, 38.0, -31.0},
      {"USRP2", 27, false, 0, 68'000'000, 2'200'000'000, 2'200'000'000, 2'200'000'000, 58'000'000, 53'000'000,
       2'200'000'000, 65'000'000, 2'000'000, 20'000'000, 65536, 38.0, -31.0},
      // The CBX-120's TSA floor is below its RX minimum, not below the SA start.
      {"USRP2 CBX-120", 29, false, 0, 1'216'000'000, 6'000'000'000, 6'000'000'000, 6'000'000'000, 1'206'000'000,
       1'211'000'000, 6'000'000'000, 1'216'000'000, 2'000'000, 20'000'000, 65536, 38.0, -31.0},
      {"AntSDR harmonic", 31, true, 0, 50'000'000, 6'000'000'000, 15'000'000'000, 15'000'000'000, 27'600'000,
       22'600'000, 6'000'000'000, 50'000'000, 250'000, 56'000'000, 65536, 73.0, -89.0},
      // Harmonic mode is the AntSDR's and the plain USRP2's only.
      {"B210 asked for harmonics", 34, true, 0, 50'000'000, 6'000'000'000, 6'000'000'000, 6'000'000'000, 20'000'000,
       15'000'000, 6'000'000'000, 50'000'000, 2'000'000, 60'000'000, 4096, 73.0, -89.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsrpArgs a;
    a.model = c.model;
    a.harmonicMode = c.harmonic;
    a.xo = c.xo;
    usrpdevice& d = make(a);
    EXPECT_EQ(d.fminRX, c.fminRX);
    EXPECT_EQ(d.fmaxRX, c.fmaxRX);
    EXPECT_EQ(d.fmaxSAHarmonic, c.fmaxSAHarmonic);
    EXPECT_EQ(d.fmaxSA, c.fmaxSA);
    EXPECT_EQ(d.fminSA, c.fminSA);
    EXPECT_EQ(d.fminRXTSA, c.fminRXTSA);
    EXPECT_EQ(d.fmaxTSA, c.fmaxTSA);
    // The distances of 1 MHz here and 3 MHz for the generator are added after the correction: the
    // corrected USRP2 starts its generator at 64993500 + 3000000 = 67993500.
    EXPECT_EQ(d.fminTSA, c.fminRX + 1'000'000);
    EXPECT_EQ(d.fminTX, c.fminTX);
    EXPECT_EQ(d.fminGEN, c.fminTX + 3'000'000);
    EXPECT_EQ(d.fmaxGEN, d.fmaxTX);
    EXPECT_EQ(d.minSamplingRate, c.minRate);
    EXPECT_EQ(d.minSamplingRateDefault, c.minRate);
    EXPECT_EQ(d.maxSamplingRate, c.maxRate);
    EXPECT_EQ(d.TXFullScale, c.fullScale);
    EXPECT_EQ(d.RXFullScale, c.fullScale);
    EXPECT_EQ(d.RXGainMax, c.gainMax);
    EXPECT_EQ(d.TXAttMin, c.attMin);
    // The default view covers the whole SA range. For the B200mini that is a span of 5980000000
    // around 20000000 + 2990000000 = 3010000000.
    EXPECT_EQ(d.defaultSpanSA, c.fmaxSA - c.fminSA);
    EXPECT_EQ(d.defaultCenterSA, c.fminSA + (c.fmaxSA - c.fminSA) / 2);
    EXPECT_EQ(d.stabilizeBuffers, 4);
    EXPECT_EQ(d.RXKernelBuffers, 3);
    EXPECT_EQ(d.minRXBufferSize, 512);
    EXPECT_EQ(d.TSAParamPriority, 20);
    EXPECT_EQ(d.spanToRateFactor, c.model == 31 ? 1.25 : 2.0);
  }
}

TEST_F(UsrpSettings, LevelTablesAndOptionTexts) {
  struct Case {
    int model;
    double manual3, auto3, tsa, autoTSA, level;
    const char* hint;
  };
  // The two rows differ by the same 6 dB in all four reference gains, while the TX level differs
  // by 10.
  const Case cases[] = {
      {31, -145.3, -70, -88, -56, 10.0, "Adds custom recv_frame_size=131072 to connections args."},
      {29, -151.3, -76, -94, -62, 20.0, "Adds custom recv_frame_size=1472 to connections args."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    UsrpArgs a;
    a.model = c.model;
    usrpdevice& d = make(a);
    EXPECT_EQ(d.refGainSA[3], c.manual3);
    EXPECT_EQ(d.refGainAutoSA[3], c.auto3);
    EXPECT_EQ(d.refGainTSA, c.tsa);
    EXPECT_EQ(d.refGainAutoTSA, c.autoTSA);
    EXPECT_EQ(d.TXLevelAt0dB, c.level);
    // The size in the text depends on the model, so it has to agree with what the real-time option
    // adds to the connection arguments.
    EXPECT_EQ(d.optionHint, c.hint);
    EXPECT_EQ(d.optionCaption, "CM recv frame size");
    EXPECT_EQ(d.connStringLabel, "Connection string args override");
    EXPECT_EQ(d.XOCorrMin, -8000);
    EXPECT_EQ(d.XOCorrUnitLabel, "Hz");
  }
}

TEST_F(UsrpSettings, LastUsedValuesFromTheStoreTheRestFromTheAlternativeDefaults) {
  // The values are written before make(), because the device loads them while it is being built.
  auto st = store();
  st->writeFloat("settings\\device_26", "fSA", 123'456'789.9);
  st->writeInteger("settings\\device_26", "recv_frame_size", 5000);
  st->writeInteger("settings\\device_26", "SAhfactor", 5);
  usrpdevice& plain = make();
  // The stored 123456789.9 loses its fraction. Values that the store lacks, such as fGEN, take
  // their defaults.
  EXPECT_EQ(plain.fSA, 123'456'789);
  EXPECT_EQ(plain.recvFrameSize, 5000);
  EXPECT_EQ(plain.harmonicFactor, 5);
  EXPECT_EQ(plain.fGEN, 432'300'000);
  EXPECT_EQ(plain.extFileBufferSize, 65536);
  EXPECT_EQ(plain.defaultConnection, "type=b200");

  // From here on the file takes the store's place for all but the last-used values: fSA stays at
  // the stored 123456789 despite the file's 1000, while the frame size changes from 5000 to 2000.
  writeFile(altDefaultsPath(), "[settings\\device_26]\r\nfSA=1000\r\nrecv_frame_size=2000\r\nHfCW=777\r\n");
  // This destroys the device behind plain, which must not be used any more.
  usrpdevice& d = make();
  EXPECT_EQ(d.fSA, 123'456'789);
  EXPECT_EQ(d.recvFrameSize, 2000);
  EXPECT_EQ(d.HfCW, 777);
  // The store still holds 5, but it is not a fallback for a key that the file lacks.
  EXPECT_EQ(d.harmonicFactor, 3) << "the file has none: its default";
  // Nothing is left pointing at the file.
  EXPECT_TRUE(d.cfgDevice->iniPath.empty());
}

TEST_F(UsrpSettings, EachRoleSavesItsOwnValues) {
  UsrpArgs tx;
  tx.rxRole = false;
  usrpdevice& t = connected(tx);
  t.fSA = 999;
  t.fGEN = 1'234'567'000;
  // TX offsets are cut to whole numbers towards zero: 12.7 becomes 12 and -3.2 becomes -3, where
  // rounding down would give -4.
  ASSERT_EQ(t.setTXIQOffset(12.7, -3.2), 0);
  t.disconnessione();
  auto st = store();
  // The -1 is the fallback given to the read, so it shows that a TX-only device wrote no fSA.
  EXPECT_EQ(st->readFloat("settings\\device_26", "fSA", -1), -1);
  EXPECT_EQ(st->readFloat("settings\\device_26", "fGEN", -1), 1'234'567'000.0);
  EXPECT_EQ(st->readFloat("settings\\device_26", "TX_I_Offset", -1), 12.0);
  EXPECT_EQ(st->readFloat("settings\\device_26", "TX_Q_Offset", -1), -3.0);

  UsrpArgs rx;
  rx.txRole = false;
  usrpdevice& r = connected(rx);
  EXPECT_EQ(r.fGEN, 1'234'567'000) << "one section per model";
  r.fSA = 100'000'000;
  // A value that must not be saved: without the TX role, the 1234567000 of the first device has to
  // survive in the section both share.
  r.fGEN = 5;
  ASSERT_EQ(r.setRXIQOffset(0.25, -0.5), 0);
  r.disconnessione();
  EXPECT_EQ(st->readFloat("settings\\device_26", "fSA", -1), 100'000'000.0);
  // RX offsets keep their fraction, unlike the TX ones.
  EXPECT_EQ(st->readFloat("settings\\device_26", "Q_Offset", -1), -0.5);
  EXPECT_EQ(st->readFloat("settings\\device_26", "fGEN", -1), 1'234'567'000.0);
}

TEST_F(UsrpSettings, HarmonicModeDropsAPositiveRXConverter) {
  struct Case {
    int model;
    bool harmonic;
    int64_t converter, kept;
  };
  // Harmonic mode drops 5000 but keeps -5000. The last row keeps its 5000 because model 26 does
  // not take on harmonic mode, even when asked.
  const Case cases[] = {{27, true, 5000, 0}, {27, true, -5000, -5000}, {27, false, 5000, 5000}, {26, true, 5000, 5000}};
  for (const Case& c : cases) {
    UsrpArgs a;
    a.model = c.model;
    a.harmonicMode = c.harmonic;
    a.rxConverter = c.converter;
    EXPECT_EQ(make(a).getRXConverter(), c.kept) << c.model << " " << c.converter;
  }
}

}  // namespace
