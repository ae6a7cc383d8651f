// The RTL-SDR's stored settings, the values it puts into the device base,
// and its answers to the capability questions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/deviceregistry.h"
#include "rtlsdrfixture.h"
#include "support/testenv.h"

using namespace mvtest;

namespace {

// Adds nothing to the shared fixture: the empty derived class gives these tests a suite name of
// their own, while the device, store and log helpers come from RtlSdrTest and its header.
class RtlSdrSettings : public RtlSdrTest {};

// Walks a table with one row per pair of model and direct sampling setting. The columns hold the
// values that differ between rows; the long run of checks after them is the same for each row, so
// a wrong shared constant is reported once per row, marked by the trace text.
TEST_F(RtlSdrSettings, BaseValuesOfEveryModel) {
  struct Case {
    int model, directSampling;
    double ratio;
    // minSpan follows from the default lowest rate of 230'000 divided by the row's ratio, with the
    // fraction dropped: 230'000 / 1.5 gives 153'333, and 230'000 / 2.0 gives 115'000.
    int64_t minSpan, fminRX, fmaxRX;
    int windowTSA, zeroSpanStep;
  };
  const Case cases[] = {
      {1, 0, 1.5, 153'333, 20'000'000, 1'500'000'000, 6, 7000},
      {1, 2, 1.5, 153'333, 500'000, 28'800'000, 0, 7000},
      {11, 0, 1.5, 153'333, 20'000'000, 1'500'000'000, 6, 7000},
      {12, 0, 2.0, 115'000, 20'000'000, 1'500'000'000, 0, 100'000},
      // The E4000 dongle without its own direct-sampling path is never set to one.
      {13, 1, 1.5, 153'333, 20'000'000, 1'500'000'000, 6, 7000},
      {15, 1, 2.0, 115'000, 500'000, 28'800'000, 0, 100'000},
      {35, 0, 1.5, 153'333, 20'000'000, 1'500'000'000, 6, 7000},
  };
  // A stored step shows which models read it.
  store()->writeInteger("settings\\device_1", "ZeroSpanSamplingRateStep", 7000);
  // Models 12 and 15 get a stored step of 7000 as well, yet their rows expect 100'000. Without
  // this entry such a row could not tell a model that ignores the stored value from one that found
  // nothing stored.
  for (int m : {11, 12, 13, 15, 35})
    store()->writeInteger(sdrdevice::deviceSection(m), "ZeroSpanSamplingRateStep", 7000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " direct sampling " << c.directSampling);
    rtlsdrdevice& d = make(rtl(c.model, c.directSampling));
    EXPECT_EQ(d.rateToSpanRatio, c.ratio);
    EXPECT_EQ(d.minSpan, c.minSpan);
    EXPECT_EQ(d.fminRX, c.fminRX);
    EXPECT_EQ(d.fmaxRX, c.fmaxRX);
    EXPECT_EQ(d.fminSA, c.fminRX);
    EXPECT_EQ(d.fmaxSA, c.fmaxRX);
    // Both defaults cover the whole receive range. For 20'000'000 to 1'500'000'000 the span is
    // 1'480'000'000 and the centre 20'000'000 + 740'000'000 = 760'000'000; with direct sampling,
    // 500'000 to 28'800'000 gives 28'300'000 and 14'650'000.
    EXPECT_EQ(d.defaultSpanSA, c.fmaxRX - c.fminRX);
    EXPECT_EQ(d.defaultCenterSA, c.fminRX + (c.fmaxRX - c.fminRX) / 2);
    EXPECT_EQ(d.SpanSAFullBand, d.defaultSpanSA);
    EXPECT_EQ(d.fSAFullBand, d.defaultCenterSA);
    EXPECT_EQ(d.WindowTypeTSA, c.windowTSA);
    EXPECT_EQ(d.ZeroSpanSamplingRateStep, c.zeroSpanStep);

    // From here on the expected values depend neither on the model nor on the sampling path.
    EXPECT_EQ(d.stabilizeBuffers, 1);
    EXPECT_EQ(d.minRXBufferSize, 2048);
    EXPECT_EQ(d.minSamplingRate, 915'000);
    EXPECT_EQ(d.maxSamplingRate, 2'400'000);
    EXPECT_EQ(d.minSamplingRateDefault, 230'000);
    EXPECT_EQ(d.maxSpan, 100'000'000);
    EXPECT_EQ(d.samplingRateStep, 100'000);
    EXPECT_EQ(d.RXGainStep, 1.0);
    EXPECT_EQ(d.XOCorrMin, -8000);
    EXPECT_EQ(d.XOCorrMax, 8000);
    EXPECT_EQ(d.XOCorrLabel, "Freq Correction");
    EXPECT_EQ(d.XOCorrUnitLabel, "ppm");
    EXPECT_EQ(d.connStringLabel, "Device ID override");
    EXPECT_EQ(d.maxConnStringLength, 32);
    EXPECT_EQ(d.iqEditRange[0].min, -100.0);
    EXPECT_EQ(d.iqEditRange[0].max, 100.0);
    EXPECT_EQ(d.iqEditRange[0].decimals, 3);
    EXPECT_EQ(d.toneLevelMin, -90.0);
    EXPECT_EQ(d.toneLevelMax, 0.0);
    EXPECT_EQ(d.TSAParamPriority, 10);
    // The transmit and generator limits are filled in as well, although the dongle answers 0 to
    // canTX() in FixedAnswersOfAReceiveOnlyDongle.
    EXPECT_EQ(d.fminTX, 47'000'000);
    EXPECT_EQ(d.fmaxTX, 6'000'000'000);
    EXPECT_EQ(d.fminGEN, 50'000'000);
    EXPECT_EQ(d.TXAttMin, -89.0);
    EXPECT_EQ(d.TXAttMax, 0.0);
    EXPECT_EQ(d.TXLevelAt0dB, 10.0);
    EXPECT_EQ(d.TXFullScale, 256);
    EXPECT_EQ(d.RXFullScale, 256);
    EXPECT_EQ(d.spanToRateFactor, 2.0);
  }
}

// The converter offset is subtracted from both receive limits, so a negative one moves the range
// up: 20'000'000 + 125'000'000 = 145'000'000 and 1'500'000'000 + 125'000'000 = 1'625'000'000. The
// transmit converter is a separate value and stays 0.
TEST_F(RtlSdrSettings, TheRXConverterMovesTheRangeAtBothEnds) {
  rtlsdrdevice& d = make(rtl(1).withConverter(-125'000'000));
  EXPECT_EQ(d.fminRX, 145'000'000);
  EXPECT_EQ(d.fmaxRX, 1'625'000'000);
  EXPECT_EQ(d.getRXConverter(), -125'000'000);
  EXPECT_EQ(d.getTXConverter(), 0);
}

// Reads both level arrays through refGainIndex(), the base's lookup from FFT size to array index,
// so an error in either the index or the table shows here. The two single values that do not
// depend on an FFT size are checked afterwards.
TEST_F(RtlSdrSettings, TheLevelTableByFFTSizeWithItsOdd512Row) {
  rtlsdrdevice& d = make();
  struct Row {
    int fft;
    double manual, automatic;
  };
  // From 1024 on the manual level falls by 6 with each doubling, from -126 to -162. The automatic
  // column has no such rule: its steps are 10, 6, 6, 6, 3 and 5, so the values have to be listed
  // rather than computed. The 512 row lies 6 above its neighbours in both columns. The size 100 is
  // no power of two and stands for sizes without a row of their own.
  const Row rows[] = {{100, -126, -50},   {128, -126, -50},   {256, -126, -50},   {512, -120, -44},
                      {1024, -126, -50},  {2048, -132, -60},  {4096, -138, -66},  {8192, -144, -72},
                      {16384, -150, -78}, {32768, -156, -81}, {65536, -162, -86}};
  for (const Row& r : rows) {
    EXPECT_EQ(d.refGainSA[sdrdevice::refGainIndex(r.fft)], r.manual) << r.fft;
    EXPECT_EQ(d.refGainAutoSA[sdrdevice::refGainIndex(r.fft)], r.automatic) << r.fft;
  }
  EXPECT_EQ(d.refGainTSA, -62.0);
  EXPECT_EQ(d.refGainAutoTSA, 13.0);
}

// Expects the store to hold nothing for these models, so the fields show the driver's defaults.
// The table holds the noise-figure values that vary; the rest must be equal for the four models.
TEST_F(RtlSdrSettings, DefaultsOfTheStoredValuesByModel) {
  struct Case {
    int model;
    double nfMaxGain, nfPerDb, nfBw, nfMaxRXGain;
  };
  const Case cases[] = {
      {1, 34.6, 0.66, 1'320'000, 51.0},
      {11, 30.6, 0.44, 1'320'000, 51.0},
      {35, 34.6, 0.66, 1'320'000, 51.0},
      // Models without noise-figure values keep the base's.
      {12, 40.0, 0.4, 1'000'000, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    rtlsdrdevice& d = make(rtl(c.model));
    EXPECT_EQ(d.NFMaxDUTGainAtMaxRXGainRef, c.nfMaxGain);
    EXPECT_EQ(d.NFMaxDUTGainAtMaxRXGainRefPerdB, c.nfPerDb);
    EXPECT_EQ(d.NFMaxDUTGainAtMaxRXGainRefBw, c.nfBw);
    EXPECT_EQ(d.NFMaxRXGainRef, c.nfMaxRXGain);

    EXPECT_EQ(d.I_Offset, -0.4);
    EXPECT_EQ(d.Q_Offset, -0.4);
    EXPECT_EQ(d.fSA, 432'000'000);
    EXPECT_EQ(d.SpanSA, 1'000'000);
    EXPECT_EQ(d.RXGainSA, 0.0);
    EXPECT_EQ(d.fCampZeroSpan, 2'400'000);
    EXPECT_EQ(d.SAProcThreadFFTQueueSizeZS, 15);
    EXPECT_EQ(d.SAProcThreadFFTQueueSize, 15);
    EXPECT_TRUE(d.SAProcThreadFFTDropData);
    EXPECT_EQ(d.SAProcThreadMinBufSize, 2048);
    // Copies the fields next to their expected values, so one loop can compare them. A failure
    // prints just the index, counted from 0 along the rows: 0 is HfOffsetLO, 3 is fBandwidthRXTSAH
    // and 18 is nlettureTSA.
    const std::pair<int32_t, int> tracking[] = {
        {d.HfOffsetLO, 300'000},        {d.HfCW, 600'000},           {d.fBandwidthRXTSA, 2'400'000},
        {d.fBandwidthRXTSAH, 2'400'000}, {d.fBandwidthTXTSA, 2'400'000}, {d.fBandwidthTXTSAH, 2'400'000},
        {d.HfSamplingTSA, 2'400'000},    {d.HFFTSizeTSA, 1024},       {d.fOffsetLO, 300'000},
        {d.fCW, 600'000},                {d.fWindow, 50'000},         {d.fBandwidth, 2'400'000},
        {d.fSamplingTSA, 2'400'000},     {d.FFTSizeTSA, 1024},        {d.fBandwidthTSALSB, 56'000'000},
        {d.fSamplingTSALSB, 60'000'000}, {d.fOffsetLOTSALSB, 22'000'000}, {d.fWindowTSALSB, 500'000},
        {d.nlettureTSA, 8},              {d.nlettureTSAEF, 2},        {d.nlettureVNA, 8},
    };
    for (size_t i = 0; i < std::size(tracking); ++i) EXPECT_EQ(tracking[i].first, tracking[i].second) << i;
    EXPECT_TRUE(d.E4000OffsetTuning);
    EXPECT_EQ(d.E4000OffsetTuningRatio, 80.0);
  }
}

// Each sampling path keeps its own values under its own names, in the user's
// store only; the defaults file never reaches them.
TEST_F(RtlSdrSettings, EachSamplingPathReadsAndSavesItsOwnKeys) {
  struct Case {
    int directSampling;
    const char *iKey, *otherIKey, *centreKey;
    int64_t centreDefault;
    double offsetDefault;
  };
  const Case cases[] = {{0, "I_Offset", "I_OffsetDS", "fSA", 432'000'000, -0.4},
                        {2, "I_OffsetDS", "I_Offset", "fSADS", 3'500'000, -0.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directSampling);
    // Both rounds use the section of model 1. Without the clearing, the second round would find
    // the 5.5 that the first one wrote under I_OffsetDS, which is now its own key, and the check
    // for the default of -0.9 would fail.
    clearStore();
    {
      rtlsdrdevice& d = make(rtl(1, c.directSampling));
      EXPECT_EQ(d.I_Offset, c.offsetDefault);
      EXPECT_EQ(d.Q_Offset, c.offsetDefault);
      EXPECT_EQ(d.fSA, c.centreDefault);
    }
    store()->writeFloat("settings\\device_1", c.otherIKey, 5.5);
    // The file offers two values for the same section. The offset of 7.5 must be ignored, while
    // fBandwidth must arrive as 1'234'567; the second proves that the file was found and read, so
    // the offset check cannot pass just because the file was missed.
    writeFile(altDefaultsPath(), std::string("[settings\\device_1]\r\n") + c.iKey + "=7.5\r\nfBandwidth=1234567\r\n");
    rtlsdrdevice& d = make(rtl(1, c.directSampling));
    // Still the default: neither the other path's 5.5 nor the 7.5 from the defaults file got in.
    EXPECT_EQ(d.I_Offset, c.offsetDefault);
    EXPECT_EQ(d.fBandwidth, 1'234'567);

    // The six values differ from one another, so a value saved under the wrong key is noticed.
    d.setRXIQOffset(1.25, -2.5);
    d.fSA = 7'000'001;
    d.SpanSA = 300'000;
    d.RXGainSA = 12.0;
    d.fCampZeroSpan = 1'000'000;
    // This call does the saving, so it has to come after the assignments and before the reads
    // below.
    d.disconnessione();
    auto st = store();
    const std::string s = "settings\\device_1";
    // The reads fall back to 0, which is none of the expected values, so a missing key fails the
    // check.
    EXPECT_EQ(st->readFloat(s, c.iKey, 0), 1.25);
    EXPECT_EQ(st->readFloat(s, c.otherIKey, 0), 5.5);
    EXPECT_EQ(st->readFloat(s, c.centreKey, 0), 7'000'001.0);
    // The direct sampling path appends DS to the same base names: Q_Offset becomes Q_OffsetDS.
    const std::string suffix = c.directSampling ? "DS" : "";
    EXPECT_EQ(st->readFloat(s, "Q_Offset" + suffix, 0), -2.5);
    EXPECT_EQ(st->readFloat(s, "SpanSA" + suffix, 0), 300'000.0);
    EXPECT_EQ(st->readFloat(s, "RXGainSA" + suffix, 0), 12.0);
    EXPECT_EQ(st->readFloat(s, "fCampZeroSpan" + suffix, 0), 1'000'000.0);
    // The defaults file is never written.
    EXPECT_EQ(readFile(altDefaultsPath()),
              std::string("[settings\\device_1]\r\n") + c.iKey + "=7.5\r\nfBandwidth=1234567\r\n");
    // Left in place, the file would go on offering its fBandwidth to the next device of model 1
    // that reads it.
    std::filesystem::remove(altDefaultsPath());
  }
}

// Settings are filed under the model number, not under the serial number or the place in the
// listing. The value saved by device 0 is therefore what device 1, another dongle of model 1,
// starts with, while model 11 has a section of its own and keeps the default.
TEST_F(RtlSdrSettings, DonglesOfOneModelShareTheirValuesAndOtherModelsNot) {
  {
    rtlsdrdevice& a = make(rtl(1).described("Device 0:  Realtek, RTL2838UHIDIR, SN: 00000001"));
    a.fSA = 145'000'000;
    a.disconnessione();
  }
  EXPECT_EQ(make(rtl(1).described("Device 1:  Realtek, RTL2838UHIDIR, SN: 00000002")).fSA, 145'000'000);
  EXPECT_EQ(make(rtl(11)).fSA, 432'000'000);
}

// Puts unusable values in the store before the device is built and checks two kinds of repair. A
// number that is far too large or not a number gives the default, as for fSA and I_Offset; one
// that is merely out of range is moved to the nearest limit, as for nlettureTSA and
// E4000OffsetTuningRatio.
TEST_F(RtlSdrSettings, HostileStoredValuesStayWithinWhatTheFieldsHold) {
  auto st = store();
  const std::string s = "settings\\device_1";
  // Far beyond the largest 64-bit integer, about 9.2e18; converting such a double to an integer
  // without a check is undefined in C++.
  st->writeFloat(s, "fSA", 1e300);
  st->writeString(s, "I_Offset", "nan");
  st->writeInteger(s, "SAProcThreadMinBufSize", -5);
  st->writeInteger(s, "SAProcThreadFFTQueueSize", 0);
  st->writeInteger(s, "nlettureTSA", 0);
  st->writeInteger(s, "E4000OffsetTuningRatio", 5000);
  rtlsdrdevice& d = make();
  EXPECT_EQ(d.fSA, 432'000'000);
  EXPECT_EQ(d.I_Offset, -0.4);
  // These two checks ask for a size of at least 1 and leave open which value the driver picks.
  EXPECT_GE(d.SAProcThreadMinBufSize, 1);
  EXPECT_GE(d.SAProcThreadFFTQueueSize, 1);
  // The limit and not the default: 0 becomes 1 instead of 8, and in the next check 5000 becomes
  // 100 instead of 80.
  EXPECT_EQ(d.nlettureTSA, 1);
  EXPECT_EQ(d.E4000OffsetTuningRatio, 100.0);
}

// ---------------------------------------------------------------- capability answers

TEST_F(RtlSdrSettings, FixedAnswersOfAReceiveOnlyDongle) {
  rtlsdrdevice& d = make();
  // Each row wraps one call in a function returning double, so that yes/no answers, error codes
  // and frequencies fit one table and one loop. Nothing is called while the table is built; the
  // lambdas run in the loop below it, in row order.
  struct Answer {
    const char* name;
    std::function<double()> ask;
    double expected;
  };
  // Output arguments for the calls. The lambdas capture them by reference, so they must outlive
  // the loop; apart from text, the rows do not look at what is written there.
  std::string text;
  double a = 0, b = 0;
  int64_t lo = 0, hi = 0;
  uint32_t reg = 0;
  std::complex<double> c[1];
  double x[1] = {}, y[1] = {};
  // In the yes/no rows 1 means true and 0 false, and many operations that a receive-only dongle
  // cannot do answer -1. Some rows return counts or identifiers instead, such as 10 for
  // getReadRetries. The getSNDevice row folds two checks into one: it yields 1 if the call
  // succeeds or leaves text behind.
  const Answer answers[] = {
      {"canRX", [&] { return d.canRX(); }, 1},
      {"hasFullBand", [&] { return d.hasFullBand(); }, 1},
      {"isSharedSamplingRate", [&] { return d.isSharedSamplingRate(); }, 1},
      {"isXOCorrEditable", [&] { return d.isXOCorrEditable(); }, 1},
      {"hasRXGainMode", [&] { return d.hasRXGainMode(); }, 1},
      {"hasSAMode", [&] { return d.hasSAMode(); }, 1},
      {"allowsTrigger", [&] { return d.allowsTrigger(); }, 1},
      {"isFreqEditable", [&] { return d.isFreqEditable(); }, 1},
      {"isSpanEditable", [&] { return d.isSpanEditable(); }, 1},
      {"canTX", [&] { return d.canTX(); }, 0},
      {"hasNoRXConverter", [&] { return d.hasNoRXConverter(); }, 0},
      {"hasNoTXConverter", [&] { return d.hasNoTXConverter(); }, 0},
      {"isRefFreqEditable", [&] { return d.isRefFreqEditable(); }, 0},
      {"hasTXModulation", [&] { return d.hasTXModulation(); }, 0},
      {"hasTXAtt", [&] { return d.hasTXAtt(); }, 0},
      {"getDeviceCategory", [&] { return d.getDeviceCategory(); }, 0},
      {"isVFOShared", [&] { return d.isVFOShared(); }, 0},
      {"isHalfDuplex", [&] { return d.isHalfDuplex(); }, 0},
      {"hasTrackingGenerator", [&] { return d.hasTrackingGenerator(); }, 0},
      {"hasXOCorrTX", [&] { return d.hasXOCorrTX(); }, 0},
      {"hasSecondChannel", [&] { return d.hasSecondChannel(); }, 0},
      {"startRX", [&] { return d.startRX(); }, 0},
      {"stopRX", [&] { return d.stopRX(); }, 0},
      {"spareFlag", [&] { return d.spareFlag(); }, 0},
      {"hasFixedValueDDS", [&] { return d.hasFixedValueDDS(); }, 0},
      {"hasExtModStream", [&] { return d.hasExtModStream(); }, 0},
      {"isExtModRunning", [&] { return d.isExtModRunning(); }, 0},
      {"hasCredential", [&] { return d.hasCredential(); }, 0},
      {"stopTX", [&] { return d.stopTX(); }, 0},
      {"hasBufferOptimize", [&] { return d.hasBufferOptimize(); }, 0},
      {"hasAutoTXCalib", [&] { return d.hasAutoTXCalib(); }, 0},
      {"hasTX", [&] { return d.hasTX(); }, 0},
      {"hasHarmonicMode", [&] { return d.hasHarmonicMode(); }, 0},
      {"hasRXIQOffsetHi", [&] { return d.hasRXIQOffsetHi(); }, 0},
      {"getTXChannels", [&] { return d.getTXChannels(); }, 0},
      {"startOverrunCount", [&] { return d.startOverrunCount(); }, 0},
      {"stopOverrunCount", [&] { return d.stopOverrunCount(); }, 0},
      {"isTXThreadDead", [&] { return d.isTXThreadDead(); }, 0},
      {"usrpFlag", [&] { return d.usrpFlag(); }, 0},
      {"hasTXPanel", [&] { return d.hasTXPanel(); }, 0},
      {"hasBothOnBoard", [&] { return d.hasBothOnBoard(); }, 0},
      {"getOverrunCount", [&] { return d.getOverrunCount(); }, 0},
      {"hasMaxRateOption", [&] { return d.hasMaxRateOption(); }, 0},
      {"setDetectorOffset", [&] { return d.setDetectorOffset(1.0); }, 0},
      {"sendIQ", [&] { return d.sendIQ({}); }, -1},
      {"destroyTXbuf", [&] { return d.destroyTXbuf(); }, -1},
      {"readInputs", [&] { return d.readInputs(a, b); }, -1},
      {"checkTSCVMode", [&] { return d.checkTSCVMode(1); }, -1},
      {"setAmp", [&] { return d.setAmp(true); }, -1},
      {"extModStart", [&] { return d.extModStart("f", 0, false, 0); }, -1},
      {"getTXIQOffset", [&] { return d.getTXIQOffset(a, b); }, -1},
      {"getTXCalib", [&] { return d.getTXCalib(a, b); }, -1},
      {"setTXIQOffset", [&] { return d.setTXIQOffset(a, b); }, -1},
      {"setTXCalib", [&] { return d.setTXCalib(a, b); }, -1},
      {"startRXSweep", [&] { return d.startRXSweep(1, 1, 1); }, -1},
      {"readInputsSweep", [&] { return d.readInputsSweep(x, y); }, -1},
      {"getfLOTX", [&] { return static_cast<double>(d.getfLOTX()); }, -1},
      {"getTXDeviceFreq", [&] { return static_cast<double>(d.getTXDeviceFreq(100'000'000)); }, -1},
      {"startTX", [&] { return d.startTX(); }, -1},
      {"getRXIQOffsetHi", [&] { return d.getRXIQOffsetHi(a, b); }, -1},
      {"setRXIQOffsetHi", [&] { return d.setRXIQOffsetHi(a, b); }, -1},
      {"setRXCalib", [&] { return d.setRXCalib(0, 0, 1, 1); }, -1},
      {"readRX2Ch", [&] { return d.readRX2Ch(x, y, x, y, 1, false); }, -1},
      {"setRXCalibCh2nd", [&] { return d.setRXCalibCh2nd(0, 0, 1, 1); }, -1},
      {"set_rf_bandwidthCh2nd", [&] { return d.set_rf_bandwidthCh2nd(1, false); }, -1},
      {"setRXGainCh2nd", [&] { return d.setRXGainCh2nd(1); }, -1},
      {"setRXGainModeCh2nd", [&] { return d.setRXGainModeCh2nd("manual"); }, -1},
      {"setCWCh2nd", [&] { return d.setCWCh2nd(1, 0, 0, 1, 1); }, -1},
      {"donoffCWCh2nd", [&] { return d.donoffCWCh2nd(true); }, -1},
      {"setTXAttCh2nd", [&] { return d.setTXAttCh2nd(0); }, -1},
      {"sendIQCh2nd", [&] { return d.sendIQCh2nd({}, {}); }, -1},
      {"enable2ndChannel", [&] { return d.enable2ndChannel(true); }, -1},
      {"getTXPort", [&] { return d.getTXPort(); }, -1},
      {"getRXPort2", [&] { return d.getRXPort2(); }, -1},
      {"getTXPort2", [&] { return d.getTXPort2(); }, -1},
      {"readRXComplex2Ch", [&] { return d.readRXComplex2Ch(c, c, 1); }, -1},
      {"readSpectrum", [&] { return d.readSpectrum(x, &lo, 1); }, -1},
      {"setIntegrationTime", [&] { return d.setIntegrationTime(10); }, -1},
      {"setCalibMode", [&] { return d.setCalibMode("manual"); }, -1},
      {"readRXAsync", [&] { return d.readRXAsync(x, y, 1, false); }, -1},
      {"saveGENState", [&] { return d.saveGENState(1); }, -1},
      {"getGENState", [&] { return d.getGENState(); }, -1},
      {"isTXSettled", [&] { return d.isTXSettled(); }, 2},
      {"getRXChannels", [&] { return d.getRXChannels(); }, 1},
      {"getReadRetries", [&] { return d.getReadRetries(); }, 10},
      {"getLevelFactor", [&] { return d.getLevelFactor(); }, -1},
      {"getDeviceTypeId", [&] { return d.getDeviceTypeId(); }, 6},
      {"getRXPort", [&] { return d.getRXPort(); }, 1},
      {"offCWDDS", [&] { return d.offCWDDS(); }, 0},
      {"setfLOTX", [&] { return d.setfLOTX(100'000'000); }, -1},
      {"setCW", [&] { return d.setCW(1000, 0, 0, 1, 1); }, -1},
      {"donoffCW", [&] { return d.donoffCW(true); }, -1},
      {"setTXOutput", [&] { return d.setTXOutput(1); }, -1},
      {"getRXGainRangeFromFreqRange", [&] { return d.getRXGainRangeFromFreqRange(1, 2, a, b); }, 0},
      {"getSARXGainRangeFromFreqRange", [&] { return d.getSARXGainRangeFromFreqRange(1, 2, a, b); }, 0},
      {"TXBufReady", [&] { return d.TXBufReady(); }, 0},
      {"createTXbuf", [&] { return d.createTXbuf(1024, true); }, -1},
      {"newextmodthread", [&] { return d.newextmodthread("f", 0, false, 0) != nullptr; }, 0},
      {"getTemp", [&] { return d.getTemp(a, b, a, b); }, 0},
      {"setTXAtt", [&] { return d.setTXAtt(-10); }, -1},
      {"getSNDevice", [&] { return d.getSNDevice(text) || !text.empty(); }, 0},
      {"modreg", [&] { return d.modreg(1, 2, 3); }, -1},
      {"modregb", [&] { return d.modregb(1, "x", 3); }, -1},
      {"device_reg_read", [&] { return d.device_reg_read(1, reg); }, -1},
      {"device_reg_write", [&] { return d.device_reg_write(1, 2); }, -1},
      {"getDDSfSamplingRange", [&] { return d.getDDSfSamplingRange(lo, hi); }, 0},
      {"restoreCalibMode", [&] { return d.restoreCalibMode(); }, 0},
  };
  // Here x is the table row and hides the array x; the lambdas still use the array they captured.
  // The log checks that follow depend on this loop, which makes the calls that write those lines.
  for (const Answer& x : answers) EXPECT_EQ(x.ask(), x.expected) << x.name;
  // The operations without a unit behind them log their name.
  for (const char* op : {" offCWDDS()", " setCW()", " donoffCW()", " getRXGainRangeFromFreqRange()", " TXBufReady()",
                         " createTXbuf()", " newextmodthread()", " getTemp()", " setTXAtt()", " getSNDevice()",
                         " modreg()", " modregb()", " device_reg_read()", " device_reg_write()",
                         " getDDSfSamplingRange()"})
    EXPECT_TRUE(logged(std::string("RTL-SDR V3") + op)) << op;
  // setfLOTX() is checked apart from the others because its line also carries the requested
  // frequency as detail, and the level 20.
  EXPECT_TRUE(logs.has({"RTL-SDR V3 setfLOTX()", "100000000", 20}));

  // The sampling range is the base's, also without a dongle.
  ASSERT_TRUE(d.getfSamplingRange(lo, hi));
  EXPECT_EQ(lo, 915'000);
  EXPECT_EQ(hi, 2'400'000);
}

// The two abilities are independent: model 15 has both, 12 just the E4000, models 1, 11 and 14
// just direct sampling, 13 and 35 neither. Offset tuning needs an E4000 as well as the
// E4000OffsetTuning switch, which is on by default, so its first answer equals hasE4000().
TEST_F(RtlSdrSettings, AnswersByModel) {
  struct Case {
    int model;
    const char* name;
    bool e4000, directSampling;
  };
  const Case cases[] = {{1, "RTL-SDR V3", false, true},
                        {11, "NESDR SMArt", false, true},
                        {12, "NESDR SMArt XTR", true, false},
                        {13, "nano three", false, false},
                        {14, "Generic RTL2832/r820t", false, true},
                        {15, "Generic RTL2832/E4000", true, true},
                        {35, "RTL-SDR V4", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    rtlsdrdevice& d = make(rtl(c.model));
    EXPECT_EQ(d.getModelName(), c.name);
    EXPECT_EQ(d.getModelIndex(), c.model);
    EXPECT_EQ(d.hasE4000(), c.e4000);
    EXPECT_EQ(d.isE4000OffsetTuning(), c.e4000);
    EXPECT_EQ(d.hasDirectSampling(), c.directSampling);
    d.E4000OffsetTuning = false;
    EXPECT_FALSE(d.isE4000OffsetTuning());
  }
  EXPECT_EQ(make(rtl(20)).getModelName(), "unknown");
  // The port follows the sampling path: 2 here, against 1 for the default dongle in
  // FixedAnswersOfAReceiveOnlyDongle.
  EXPECT_EQ(make(rtl(15, 2)).getRXPort(), 2);
}

TEST_F(RtlSdrSettings, AnswersWithoutADongle) {
  rtlsdrdevice& d = make();
  // Starts non-empty, so the check below shows that a failed call clears the string.
  std::string serial = "x";
  double i = 0, q = 0;
  uint8_t v[2] = {};
  EXPECT_FALSE(d.isConnected());
  EXPECT_FALSE(d.RXbufReady());
  EXPECT_FALSE(d.hasRXGain());
  EXPECT_EQ(d.getBiasAntenna(), -1);
  EXPECT_EQ(d.getCDeviceDesc(), "");
  EXPECT_FALSE(d.getSerial(serial));
  EXPECT_EQ(serial, "");
  // The calls run while this array is initialised, one after the other, and each must fail with -1
  // because no dongle is open. The loop afterwards merely compares the collected results.
  const std::pair<const char*, int> needsTheDongle[] = {
      {"createRXbuf", d.createRXbuf(4096, 1)},
      {"bufferStabilize", d.bufferStabilize()},
      {"readRX", d.readRX(&i, &q, 1, false)},
      {"set_sampling_frequency", d.set_sampling_frequency(2'400'000, 0)},
      {"get_sampling_frequency", static_cast<int>(d.get_sampling_frequency(d.fSA, false))},
      {"set_rf_bandwidth", d.set_rf_bandwidth(2'000'000, false)},
      {"setfLORX", d.setfLORX(100'000'000)},
      {"getfLORX", static_cast<int>(d.getfLORX())},
      {"setfLORXSAAsync", d.setfLORXSAAsync(100'000'000, false)},
      {"setRXGain", d.setRXGain(10)},
      {"setRXGainMode", d.setRXGainMode("manual")},
      {"biasAntenna", d.biasAntenna(true)},
      {"readDemodReg", d.readDemodReg(0, 6, v, 1)},
      {"writeDemodReg", d.writeDemodReg(0, 6, 0x80, 1)},
      {"writeRTLReg", d.writeRTLReg(0x80)},
  };
  for (const auto& [name, r] : needsTheDongle) EXPECT_EQ(r, -1) << name;
  // The offsets and the ppm value are kept without one.
  EXPECT_EQ(d.setRXIQOffset(0.5, -0.5), 0);
  ASSERT_EQ(d.getRXIQOffset(i, q), 0);
  EXPECT_EQ(i, 0.5);
  EXPECT_EQ(q, -0.5);
  d.setXOCorr(0);
  EXPECT_EQ(d.setXOCorrection(), 0);
}

// The span the dongle can deliver: a span whose rate falls in the gap below
// the lowest rate is widened to the nearest rate either side.
TEST_F(RtlSdrSettings, SpansInTheRateGapAreMovedOutOfIt) {
  struct Case {
    int model;
    int64_t span, delivered;
  };
  // The rate is span times ratio. For model 1, with ratio 1.5, 200'000 gives 300'000 and stays;
  // 201'000 gives 301'500 and goes down to 230'000 / 1.5 = 153'333; 250'000 gives 375'000 and goes
  // up to 915'000 / 1.5 = 610'000. A rate of exactly 915'000 stays. Model 12, with ratio 2.0,
  // meets the same rates at other spans: 150'000 stays, 150'001 becomes 115'000 and 200'000
  // becomes 457'500.
  const Case cases[] = {
      {1, 250'000, 610'000},  {1, 201'000, 153'333}, {1, 200'000, 200'000}, {1, 610'000, 610'000},
      {1, 1'000'000, 1'000'000},
      {12, 200'000, 457'500}, {12, 150'001, 115'000}, {12, 150'000, 150'000}, {12, 460'000, 460'000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(make(rtl(c.model)).adjustSpanToRate(c.span), c.delivered) << c.model << " " << c.span;
}

TEST_F(RtlSdrSettings, TheRegistryBuildsTheDongleForItsModels) {
  // Goes through the whole registry and picks the entries by device class, so a model registered
  // for this driver later is covered without a change here. The registry's name and the one the
  // built device reports must agree.
  for (int m = 0; m < modelCount; ++m) {
    const DeviceRegistration& r = *registration(m);
    if (r.deviceClass != DeviceClass::rtlsdr) continue;
    SCOPED_TRACE(m);
    ASSERT_TRUE(r.built());
    auto d = r.build(context(rtl(m)));
    EXPECT_NE(dynamic_cast<rtlsdrdevice*>(d.get()), nullptr);
    EXPECT_EQ(d->getModelName(), r.name);
  }
}

}  // namespace
