// What the Airspy and Airspy HF+ drivers keep in their settings sections,
// the values they give the device base, and their fixed answers.
#include <gtest/gtest.h>

#include "airspyfixture.h"

using namespace mvtest;

namespace {

class AirspySettings : public AirspyTest {};

// Makes each model without connecting it and checks the fields it starts with. Columns of Case
// hold what differs between the models; the literals in the loop must hold for both.
TEST_F(AirspySettings, FreshDefaultsOfEachModel) {
  struct Case {
    int model;
    int32_t hfCW, bandwidth, nlettureTSAEF;
    double nfMaxRXGainRef;
    int64_t maxRate, minRate;
    double ratio;
  };
  const Case cases[] = {
      {32, 1'500'000, 6'000'000, 2, 62.0, 6'000'000, 1'500'000, 1.5},
      // The R2 leaves the base's values of the keys it does not read.
      {33, 2'000'000, 8'000'000, 1, -1.0, 10'000'000, 1'250'000, 1.25},
  };
  // The R2 does not read this key, whatever the section holds.
  store()->writeFloat(sdrdevice::deviceSection(33), "NFMaxRXGainRef", 50.0);
  // By now the store holds 50.0 for model 33, so that row's -1.0 would fail if the driver did read
  // the key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    airspydevice& d = makeSpy(c.model);
    EXPECT_EQ(d.HfCW, c.hfCW);
    EXPECT_EQ(d.fBandwidth, c.bandwidth);
    EXPECT_EQ(d.nlettureTSAEF, c.nlettureTSAEF);
    EXPECT_EQ(d.NFMaxRXGainRef, c.nfMaxRXGainRef);
    EXPECT_EQ(d.closedevsafems, 2000);
    EXPECT_EQ(d.bufrefillTimeout, 1000);
    EXPECT_EQ(d.VGAsetAGC, 15);
    EXPECT_EQ(d.fSA, 432'000'000);
    EXPECT_EQ(d.fCampZeroSpan, 4'000'000);
    EXPECT_EQ(d.maxSamplingRate, c.maxRate);
    EXPECT_EQ(d.minSamplingRate, c.minRate);
    EXPECT_EQ(d.rateToSpanRatio, c.ratio);
    // Both rows fit this span: the lowest rate over the ratio is 1,500,000 / 1.5 for model 32 and
    // 1,250,000 / 1.25 for model 33, each 1,000,000.
    EXPECT_EQ(d.minSpan, 1'000'000);
    EXPECT_EQ(d.fminRX, 24'000'000);
    EXPECT_EQ(d.fmaxRX, 1'700'000'000);
    EXPECT_EQ(d.getRefClock(), 24'000'000);
    // One string carries all the modes, split by a carriage return, so their order and the
    // separator are part of what is checked.
    EXPECT_EQ(d.gainModes, "manual\rLNA+Mixer AGC");
    EXPECT_EQ(d.XOCorrLabel, "Freq Correction");
    EXPECT_EQ(d.XOCorrUnitLabel, "Hz");
    EXPECT_EQ(d.connStringLabel, "Device SN override");
    EXPECT_EQ(d.refGainSA[sdrdevice::refGainIndex(512)], -62.0);
    EXPECT_EQ(d.refGainAutoSA[sdrdevice::refGainIndex(512)], 14.0);
    EXPECT_EQ(d.refGainSA[sdrdevice::refGainIndex(65536)], -104.0);
  }
}

// Puts different values for the same key in the store and in the file, so the value the device
// ends up with tells which source it read.
TEST_F(AirspySettings, TheAlternativeDefaultsFileServesAllButTheLastUsedValues) {
  const std::string s = sdrdevice::deviceSection(32);
  store()->writeFloat(s, "I_Offset", 0.25);
  store()->writeInteger(s, "VGAsetAGC", 3);
  // Written before the device is made, because the fields are checked straight after that, with no
  // connection in between. I_Offset=9 must lose to the store's 0.25, while VGAsetAGC=7 must win
  // over the store's 3.
  writeFile(altDefaultsPath(), "[" + s + "]\nI_Offset=9\nVGAsetAGC=7\nPathNameCustomRXGainTable=mine.xml\n");
  airspydevice& d = makeSpy(32);
  double i = 0, q = 0;
  d.getRXIQOffset(i, q);
  EXPECT_EQ(i, 0.25);
  EXPECT_EQ(d.VGAsetAGC, 7);
  // The bare file name in the defaults file comes out joined to the settings folder.
  EXPECT_EQ(d.customGainTablePath, (settingsFolder() / "mine.xml").string());

  // The HF+ likewise: its settle time from the file, its centre from the store.
  const std::string h = sdrdevice::deviceSection(44);
  writeFile(altDefaultsPath(), "[" + h + "]\nSleepAfterSetFreq=100\nfSA=5\n");
  airspyhfdevice& hfd = makeHF();
  EXPECT_EQ(hfd.SleepAfterSetFreq, 100);
  // The file's 5 is ignored and the test stored no centre for model 44, so the built-in 10,000,000
  // remains.
  EXPECT_EQ(hfd.fSA, 10'000'000);
}

// First checks how the stored value becomes a path, then which table a connection loads. A bare
// name is joined to the settings folder and an absolute path is kept as it is.
TEST_F(AirspySettings, CustomGainTablePaths) {
  const std::string folder = (settingsFolder() / "").string();
  struct Case {
    const char* value;
    std::string path;
  };
  const Case cases[] = {
      {"custom.xml", folder + "custom.xml"},
      {"/opt/tables/custom.xml", "/opt/tables/custom.xml"},
      {"", folder},
  };
  // The key is stored before makeSpy in each pass, since the path is checked on a device that has
  // only been made.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    store()->writeString(sdrdevice::deviceSection(33), "PathNameCustomRXGainTable", c.value);
    EXPECT_EQ(makeSpy(33).customGainTablePath, c.path);
  }
  // The bare folder is no table: connection falls back to the standard one.
  ASSERT_EQ(spy->connect(), 0);
  // The wording of the log line, "standard" here and "custom" below, is what tells which table was
  // chosen.
  EXPECT_TRUE(logs.has({"Loading standard RX gain table ", (settingsFolder() / "AirspyR860_RX_SGT.xml").string(), 1}));

  // A custom table in the folder is preferred.
  writeFile(settingsFolder() / "custom.xml", airspyGainTableXml());
  // The setting has to be stored before the new device is made; the device from the loop keeps the
  // path it already has.
  store()->writeString(sdrdevice::deviceSection(33), "PathNameCustomRXGainTable", "custom.xml");
  ASSERT_EQ(makeSpy(33).connect(), 0);
  EXPECT_TRUE(logs.has({"Loading custom RX gain table ", (settingsFolder() / "custom.xml").string(), 1}));
}

// Changes the fields of a connected device, disconnects it and reads its section back from the
// store.
TEST_F(AirspySettings, DisconnectionSavesTheLastUsedValues) {
  struct Case {
    int model;
    double iStored;  // what an I offset of 0.5 (as the panel sets it) is stored as
  };
  // The HF+ stores a thousandth of the offset set on it, so 0.5 is kept as 0.0005; the R2 stores
  // 0.5 unchanged.
  for (const Case c : {Case{33, 0.5}, Case{44, 0.0005}}) {
    SCOPED_TRACE(c.model);
    // The two helpers return different device classes, so one branch is cast to the base to give
    // the conditional a single type.
    sdrdevice* d = c.model == 44 ? static_cast<sdrdevice*>(&connectedHF()) : &connectedSpy(c.model);
    if (c.model == 44)
      hf->closedevsafems = 0;
    else
      spy->closedevsafems = 0;
    d->fSA = 432'000'000;
    d->SpanSA = 2'000'000;
    d->RXGainSA = 12.5;
    d->fCampZeroSpan = 3'000'000;
    d->setRXIQOffset(0.5, -0.5);
    d->disconnessione();
    auto st = store();
    const std::string s = sdrdevice::deviceSection(c.model);
    // The fallback 0 differs from every value set above, so a key that was not written fails
    // instead of passing by its default.
    EXPECT_EQ(st->readFloat(s, "fSA", 0), 432000000.0);
    EXPECT_EQ(st->readFloat(s, "SpanSA", 0), 2000000.0);
    EXPECT_EQ(st->readFloat(s, "RXGainSA", 0), 12.5);
    EXPECT_EQ(st->readFloat(s, "fCampZeroSpan", 0), 3000000.0);
    // Compared with a few units of rounding allowed, because the scaling by a thousand need not
    // land exactly on 0.0005.
    EXPECT_DOUBLE_EQ(st->readFloat(s, "I_Offset", 0), c.iStored);
    EXPECT_DOUBLE_EQ(st->readFloat(s, "Q_Offset", 0), -c.iStored);
  }
}

// The first part looks at a device that was only made; the frequency range, the default span and
// centre and the highest gain are checked on a connected one.
TEST_F(AirspySettings, HFPlusFreshDefaultsAndRanges) {
  airspyhfdevice& d = makeHF();
  EXPECT_EQ(d.fSA, 10'000'000);
  EXPECT_EQ(d.SpanSA, 729'000);
  EXPECT_EQ(d.RXGainSA, 36.0);
  EXPECT_EQ(d.bufrefillTimeout, 1000);
  EXPECT_EQ(d.closedevsafems, 3000);
  EXPECT_EQ(d.MinNoiseTh, 5e-07);
  EXPECT_EQ(d.SleepAfterSetFreq, 64);
  EXPECT_EQ(d.WindowTypeTSA, 6);
  EXPECT_EQ(d.minSamplingRate, 192'000);
  EXPECT_EQ(d.maxSamplingRate, 912'000);
  // This is 0.8 of the lowest rate: 0.8 * 192,000 = 153,600.
  EXPECT_EQ(d.minSpan, 153'600);
  EXPECT_EQ(d.maxSpan, 260'000'000);
  EXPECT_EQ(d.RXGainStep, 6.0);
  EXPECT_EQ(d.gainModes, "manual\rAGC Low\rAGC High");
  EXPECT_EQ(d.XOCorrLabel, "Calibration");
  EXPECT_EQ(d.XOCorrUnitLabel, "ppb");
  EXPECT_EQ(d.XOCorrMin, -1'000'000);
  EXPECT_EQ(d.refGainSA[sdrdevice::refGainIndex(512)], -32.0);
  EXPECT_EQ(d.refGainAutoSA[sdrdevice::refGainIndex(512)], 44.0);
  // 3000 is not a power of two, yet refGainIndex accepts it and leads to a different entry from
  // that of 512: 38.0 instead of 44.0.
  EXPECT_EQ(d.refGainAutoSA[sdrdevice::refGainIndex(3000)], 38.0);

  // The checks below go through hf, the connected device, and no longer through d.
  connectedHF();
  EXPECT_EQ(hf->fminRX, 77'000);
  EXPECT_EQ(hf->fmaxRX, 260'000'000);
  EXPECT_EQ(hf->defaultSpanSA, 260'000'000 - 77'000);
  // Middle of the tuning range: 77,000 + 259,923,000 / 2 = 130,038,500 Hz.
  EXPECT_EQ(hf->defaultCenterSA, 77'000 + (260'000'000 - 77'000) / 2);
  EXPECT_EQ(hf->RXGainMax, 54.0);
}

// Asks through the base class, on devices that are never connected, so these answers must not
// depend on an open unit.
TEST_F(AirspySettings, FixedAnswers) {
  struct Case {
    int model;
    int32_t typeId;
    bool noiseInject;
  };
  for (const Case c : {Case{32, 4, false}, Case{33, 4, false}, Case{44, 5, true}}) {
    SCOPED_TRACE(c.model);
    std::unique_ptr<sdrdevice> owned;
    if (c.model == 44)
      owned = std::make_unique<airspyhfdevice>(context(c.model));
    else
      owned = std::make_unique<airspydevice>(context(c.model));
    sdrdevice& d = *owned;
    EXPECT_EQ(d.getDeviceTypeId(), c.typeId);
    EXPECT_EQ(d.getDeviceCategory(), 0);
    EXPECT_EQ(d.hasNoiseInject(), c.noiseInject);
    // The answers are gathered in a list before the loop runs, so a failure names the model but
    // not the call. Split the list up to find which one changed.
    for (bool yes : {d.canRX(), d.hasFullBand(), d.isSharedSamplingRate(), d.isXOCorrEditable(), d.hasRXGain(),
                     d.hasRXGainMode(), d.hasSAMode(), d.allowsTrigger(), d.isFreqEditable(), d.isSpanEditable()})
      EXPECT_TRUE(yes);
    for (bool no : {d.canTX(), d.hasTX(), d.hasTXModulation(), d.hasSecondChannel(), d.isRefFreqEditable(),
                    d.hasE4000(), d.hasRXIQOffsetHi(), d.hasTrackingGenerator()})
      EXPECT_FALSE(no);
    EXPECT_EQ(d.getRXChannels(), 1);
    EXPECT_EQ(d.getTXChannels(), 0);
    EXPECT_EQ(d.getRXPort(), 1);
    EXPECT_EQ(d.getReadRetries(), 10);
    EXPECT_EQ(d.isTXSettled(), 2);
    EXPECT_EQ(d.getfLOTX(), -1);
    // The transmit calls refuse with -1, in line with canTX() being false and the count of TX
    // channels being 0.
    EXPECT_EQ(d.setCW(1000, 0, 0, 1, 1), -1);
    EXPECT_EQ(d.createTXbuf(1024, true), -1);
    EXPECT_EQ(d.getBiasAntenna(), -1);
    // Starts non-empty to show that the call clears the string as well as returning false.
    std::string sn = "x";
    EXPECT_FALSE(d.getSNDevice(sn));
    EXPECT_EQ(sn, "");
  }
}

}  // namespace
