// The Airspy Mini and R2 driver against the fake libairspy: listing,
// connection, rates and the half-rate stage, tuning, gains, bias, console
// and the close guard.
#include <gtest/gtest.h>

#include <limits>

#include "airspyfixture.h"
#include "support/fakeclock.h"

using namespace mvtest;

namespace {

// The empty subclass gives these tests a suite name of their own. The driver under test (spy), its
// log lines and the fake's state come from the fixture, which is built anew for each test.
class Airspy : public AirspyTest {};

TEST_F(Airspy, ListsOnlyTheUnitsOfTheChosenModel) {
  // Units 0x2A and 0x2B have a version text of exactly four fields; 0x2C has three and 0x2D five,
  // and neither is listed. The last two have a good text but a false flag, and they are left out
  // as well.
  fake().units = {
      {0x2A, "AirSpy MINI v1.0.0-rc10-6 2020-05-08"},
      {0x2B, "AirSpy NOS v1.0.0-rc10-6 2020-05-08"},
      {0x2C, "AirSpy MINI v1.0.0-rc10-6"},               // 3 fields
      {0x2D, "AirSpy NOS v1.0.0-rc10-6 2020-05-08 x"},   // 5 fields
      {0x2E, "AirSpy MINI v1.0.0-rc10-6 2020-05-08", false},
      {0x2F, "AirSpy NOS v1.0.0-rc10-6 2020-05-08", true, false},
  };
  // Model 32 takes the unit whose version text says MINI, model 33 the one that says NOS. The list
  // entry joins the serial in hexadecimal with the third field of the text.
  EXPECT_EQ(makeSpy(32).listDevices(), 1);
  EXPECT_EQ(spy->deviceList, std::vector<std::string>{"sn=0x2A fw=v1.0.0-rc10-6"});
  EXPECT_EQ(makeSpy(33).listDevices(), 1);
  EXPECT_EQ(spy->deviceList, std::vector<std::string>{"sn=0x2B fw=v1.0.0-rc10-6"});
  // Every unit opened for its version is closed again.
  EXPECT_EQ(fake().liveHandles.load(), 0);

  // The same driver object still holds the 0x2B entry from the listing above, so the empty
  // deviceList shows that a failed listing drops old results instead of keeping them.
  fake().listResult = -1000;
  EXPECT_EQ(spy->listDevices(), 0);
  EXPECT_TRUE(spy->deviceList.empty());
  EXPECT_TRUE(logs.has({"Airspy init failed, result=-1000, AIRSPY_ERROR_LIBUSB", "", 1}));
}

TEST_F(Airspy, TheConnectionTextChoosesTheUnit) {
  struct Case {
    const char* desc;
    const char* override;
    const char* open;
    const char* message;
  };
  // The serial may be hexadecimal or decimal: 42 is 0x2A. A filled override replaces the
  // description entirely, so 0x2A is opened although the description names 0x2B. A serial that
  // does not parse (zz), or a field with a second equals sign, falls back to the default unit
  // instead of failing the connection.
  const Case cases[] = {
      {"sn=0x2A fw=v1", "", "airspy_open_sn 0x2A", "Connecting to Airspy R2 sn=0x2A"},
      {"sn=42", "", "airspy_open_sn 0x2A", "Connecting to Airspy R2 sn=0x2A"},
      {"sn=0x2B fw=v1", "sn=0x2A", "airspy_open_sn 0x2A",
       "Connecting to Airspy R2 sn=0x2A (Connection string override)"},
      {"fw=v1", "", "airspy_open", "Connecting to Airspy R2 default device"},
      {"", "", "airspy_open", "Connecting to Airspy R2 default device"},
      {"sn=zz fw=v1", "", "airspy_open", "Connecting to Airspy R2 default device"},
      {"sn=0x2A=1", "", "airspy_open", "Connecting to Airspy R2 default device"},
  };
  fake().units = {{0x2A, "AirSpy NOS v1 d"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desc);
    fake().clearCalls();
    logs.clear();
    makeSpy(context(33, c.desc, c.override));
    ASSERT_EQ(spy->connect(), 0);
    // callsOf matches the longer name airspy_open_sn too, so comparing with a one-element list
    // also proves that the driver did not try both ways of opening.
    EXPECT_EQ(fake().callsOf("airspy_open"), std::vector<std::string>{c.open});
    EXPECT_TRUE(logs.has({c.message, "", 0}));
    std::string serial;
    EXPECT_TRUE(spy->getSerial(serial));
    // A unit opened as the default reports serial 0x0, even though the fake's unit carries 0x2A:
    // the driver reports the serial it asked for, not one read back from the unit.
    EXPECT_EQ(serial, std::string(c.open) == "airspy_open" ? "0x0" : "0x2A");
    // No fake clock runs in this test, so the guard time is set to 0 to keep the disconnection
    // from sleeping in real time.
    spy->closedevsafems = 0;
    spy->disconnessione();
    // The string still holds the serial read above; after disconnection the call must return false
    // and also empty it.
    EXPECT_FALSE(spy->getSerial(serial));
    EXPECT_EQ(serial, "");
  }
}

TEST_F(Airspy, ConnectionSetsTheStreamFormatRangesAndGainTable) {
  DeviceContext c = context(33);
  c.xoCorrection = 2400;
  c.rxConverter = 0;
  makeSpy(c);
  ASSERT_EQ(spy->connect(), 0);
  // The list is compared in order and in full, so another airspy_set_ call added to the
  // connection, or a changed order, fails here.
  EXPECT_EQ(fake().callsOf("airspy_set_"),
            (std::vector<std::string>{"airspy_set_sample_type 0", "airspy_set_rf_bias 0", "airspy_set_packing 0"}));
  EXPECT_TRUE(logs.has({"Successfull connection to Airspy R2 default device", "", 0}));
  // The limits move by the reference correction at each end.
  EXPECT_EQ(spy->fminRX, 24'000'000 + 2400);
  // The correction scales with frequency over the 24 MHz reference: 1,700,000,000 / 24,000,000 x
  // 2400 = 170,000. At the lower end the ratio is 1, which leaves 2400 itself.
  EXPECT_EQ(spy->fmaxRX, 1'700'000'000 + 170'000);
  EXPECT_EQ(spy->fminSA, spy->fminRX);
  EXPECT_EQ(spy->fmaxTSA, spy->fmaxRX);
  EXPECT_EQ(spy->defaultSpanSA, spy->fmaxRX - spy->fminRX);
  // With the corrected limits 24,002,400 and 1,700,170,000 the span is 1,676,167,600, and the
  // centre falls at 862,086,200.
  EXPECT_EQ(spy->defaultCenterSA, spy->fminRX + spy->defaultSpanSA / 2);
  EXPECT_EQ(spy->RXGainMin, 0.0);
  // These limits do not follow the loaded table: the fixture's rows end at 21 dB, yet the maximum
  // is 62.
  EXPECT_EQ(spy->RXGainMax, 62.0);
  EXPECT_TRUE(logs.has({"Loading standard RX gain table ", (settingsFolder() / "AirspyR860_RX_SGT.xml").string(), 1}));
  // Connecting neither chooses a rate nor tunes, so both queries answer -1 until a setter has
  // succeeded.
  int64_t rate = 0;
  EXPECT_EQ(spy->get_sampling_frequency(rate, false), -1);
  EXPECT_EQ(spy->getfLORX(), -1);
}

TEST_F(Airspy, FailedConnectionsSayWhyAndLeaveNoUnitBehind) {
  // The unit cannot be opened.
  fake().force("airspy_open", -1000);
  EXPECT_EQ(makeSpy(33).connect(), -1);
  for (const char* line : {"Connection to Airspy R2 failed (returns -1000)", "No SDR devices present?",
                           "Try to select another device with settings utility"})
    EXPECT_TRUE(logs.has({line, "", 0})) << line;
  EXPECT_TRUE(logs.has({"Airspy open failed, result=-1000, AIRSPY_ERROR_LIBUSB", "", 1}));
  EXPECT_FALSE(spy->isConnected());
  fake().unforce("airspy_open");

  // A null handle is caught separately from an error code, under its own log line.
  fake().openGivesNull = true;
  EXPECT_EQ(makeSpy(33).connect(), -1);
  EXPECT_TRUE(logs.has({"device NULL", "", 10}));
  fake().openGivesNull = false;

  // A refused stream format leaves the unit open; disconnection closes it.
  fake().force("airspy_set_packing", -2);
  EXPECT_EQ(makeSpy(33).connect(), -1);
  EXPECT_TRUE(logs.has({"set packing failed: AIRSPY_ERROR_INVALID_PARAM (-2)\n", "", 1}));
  // The refusal comes after the open, and connect() does not undo it. The caller must still
  // disconnect, or the handle stays live.
  EXPECT_EQ(fake().liveHandles.load(), 1);
  spy->closedevsafems = 0;
  spy->disconnessione();
  EXPECT_EQ(fake().liveHandles.load(), 0);
  fake().unforce("airspy_set_packing");

  // Neither gain table loads.
  std::filesystem::remove(settingsFolder() / "AirspyR860_RX_SGT.xml");
  // The fixture empties the settings folder and writes this one table into it, so removing the
  // file leaves the driver with no table to load.
  EXPECT_EQ(makeSpy(33).connect(), -1);
  EXPECT_TRUE(logs.has({"loadStandardRXGainTable return error -2", "", 0}));
  spy->closedevsafems = 0;
  spy->disconnessione();
}

TEST_F(Airspy, RatesChooseTheHardwareRateAndTheHalfRateStage) {
  struct Case {
    int model;
    int64_t request;
    int result;
    const char* hardware;  // the set_samplerate call, "" when none
    int64_t delivered;
  };
  // A model delivers its hardware rates and their halves, and the smallest one not below the
  // request is taken. Model 33 with 10 and 2.5 MHz offers 1.25, 2.5, 5 and 10 MHz, so 3.75 MHz
  // runs the hardware at 10 MHz and halves it to 5. A request above the highest rate, 7 MHz on
  // model 32, goes to the library as it stands. In the last case the low 32 bits are exactly
  // 2,500,000, so a plain cast would have produced a valid rate.
  const Case cases[] = {
      {32, 1'500'000, 0, "airspy_set_samplerate 3000000", 1'500'000},
      {32, 3'000'000, 0, "airspy_set_samplerate 3000000", 3'000'000},
      {32, 4'000'000, 0, "airspy_set_samplerate 6000000", 6'000'000},
      {32, 7'000'000, 0, "airspy_set_samplerate 7000000", 7'000'000},
      {33, 1'250'000, 0, "airspy_set_samplerate 2500000", 1'250'000},
      {33, 2'500'000, 0, "airspy_set_samplerate 2500000", 2'500'000},
      {33, 3'750'000, 0, "airspy_set_samplerate 10000000", 5'000'000},
      {33, 5'000'000, 0, "airspy_set_samplerate 10000000", 5'000'000},
      {33, 8'000'000, 0, "airspy_set_samplerate 10000000", 10'000'000},
      {33, 10'000'000, 0, "airspy_set_samplerate 10000000", 10'000'000},
      // A rate the call cannot carry is refused, not cut to 32 bits.
      {33, int64_t{1} << 32 | 2'500'000, -1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.request);
    // Each case gets a new driver with the model's own rate list. After a refused request no rate
    // has ever been set, which is why the query below expects -1.
    connectedSpy(c.model);
    EXPECT_EQ(spy->set_sampling_frequency(c.request, 0), c.result);
    EXPECT_EQ(fake().callsOf("airspy_set_samplerate"),
              *c.hardware ? std::vector<std::string>{c.hardware} : std::vector<std::string>{});
    int64_t rate = 0;
    EXPECT_EQ(spy->get_sampling_frequency(rate, false), c.result == 0 ? 0 : -1);
    if (c.result == 0) {
      EXPECT_EQ(rate, c.delivered);
    }
  }
}

TEST_F(Airspy, RateFailures) {
  connectedSpy(33);
  // The result tells which step failed: -2 for a direction that is not accepted (1 here, while 0
  // and 2 get further), -3 for the number of rates, -4 for the list itself, and -1 for the rate.
  EXPECT_EQ(spy->set_sampling_frequency(2'500'000, 1), -2);
  fake().force("airspy_get_samplerates_count", -1000);
  EXPECT_EQ(spy->set_sampling_frequency(2'500'000, 0), -3);
  EXPECT_TRUE(logs.has({"get sample rates available failed: AIRSPY_ERROR_LIBUSB (-1000)\n", "", 1}));
  fake().unforce("airspy_get_samplerates_count");
  fake().force("airspy_get_samplerates", -1000);
  EXPECT_EQ(spy->set_sampling_frequency(2'500'000, 2), -4);
  int64_t lo = 0, hi = 0;
  // The range query reads the list from the library as well, so it fails while that call is forced
  // to fail and works again afterwards.
  EXPECT_FALSE(spy->getfSamplingRange(lo, hi));
  fake().unforce("airspy_get_samplerates");
  EXPECT_TRUE(spy->getfSamplingRange(lo, hi));
  // The range holds hardware rates: the lower end is 2.5 MHz, although the half-rate stage can
  // deliver 1.25 MHz.
  EXPECT_EQ(lo, 2'500'000);
  EXPECT_EQ(hi, 10'000'000);

  // A rate list that is not the model's: refused without a word, the rate kept.
  ASSERT_EQ(spy->set_sampling_frequency(2'500'000, 0), 0);
  // This is the list that connectedSpy gives to model 32, offered here to a driver of model 33.
  fake().rates = {6'000'000, 3'000'000};
  fake().clearCalls();
  EXPECT_EQ(spy->set_sampling_frequency(10'000'000, 0), -1);
  EXPECT_TRUE(fake().callsOf("airspy_set_samplerate").empty());
  int64_t rate = 0;
  ASSERT_EQ(spy->get_sampling_frequency(rate, false), 0);
  EXPECT_EQ(rate, 2'500'000);
  // With the proper list back, the next refusal can come from airspy_set_samplerate alone, and
  // that one is logged.
  fake().rates = {10'000'000, 2'500'000};
  fake().force("airspy_set_samplerate", -2);
  EXPECT_EQ(spy->set_sampling_frequency(10'000'000, 0), -1);
  EXPECT_TRUE(logs.has({"set sample rate failed: AIRSPY_ERROR_INVALID_PARAM (-2)\n", "", 1}));
}

TEST_F(Airspy, TuningCorrectsForTheReferenceAndWaitsForTheLock) {
  FakeClock clock;
  struct Case {
    int32_t xo;
    int64_t converter, f;
    const char* call;
  };
  // The first case shifts 100 MHz by 100,000,000 / 24,000,000 x 240 = 1000 Hz. In the last one the
  // converter's 125 MHz is added to the request.
  const Case cases[] = {
      {240, 0, 100'000'000, "airspy_set_freq 100001000"},
      // 100,000,100 / 24 MHz x -240 = -1000.001: toward zero.
      {-240, 0, 100'000'100, "airspy_set_freq 99999100"},
      {0, 125'000'000, 10'000'000, "airspy_set_freq 135000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    DeviceContext ctx = context(33);
    ctx.xoCorrection = c.xo;
    ctx.rxConverter = c.converter;
    makeSpy(ctx);
    ASSERT_EQ(spy->connect(), 0);
    fake().clearCalls();
    // The true argument skips the lock test, as the absence of airspy_r820t_read calls shows.
    EXPECT_EQ(spy->setfLORXSADirect(c.f, true), 0);
    EXPECT_EQ(fake().callsOf("airspy_set_freq"), std::vector<std::string>{c.call});
    EXPECT_TRUE(fake().callsOf("airspy_r820t_read").empty());
    // The frequency is reported as requested, without the reference correction or the converter.
    EXPECT_EQ(spy->getfLORX(), c.f);
  }

  // A unit that locks after a few tests; then one that never does.
  fake().unlockedReads = 5;
  // The driver left by the last case is used from here on, so 125 MHz is still added to each
  // request.
  EXPECT_EQ(spy->setfLORX(200'000'000), 0);
  EXPECT_EQ(spy->getfLORX(), 200'000'000);
  fake().unlockedReads = -1;
  // Time is taken from the fake clock around the call, to measure how long the driver keeps trying
  // before it gives up.
  const int64_t before = clock.monotonicNs();
  EXPECT_EQ(spy->setfLORX(300'000'000), -1);
  EXPECT_EQ(spy->getfLORX(), 200'000'000);
  // Three attempts of about 204 ms each.
  EXPECT_NEAR((clock.monotonicNs() - before) / 1e6, 3 * 204, 30);
  // A register read that fails counts as a failed tune, even though the fake would now report a
  // lock.
  fake().unlockedReads = 0;
  fake().force("airspy_r820t_read", -1000);
  EXPECT_EQ(spy->setfLORX(300'000'000), -1);
  fake().unforce("airspy_r820t_read");

  // A frequency the 32-bit call cannot carry is refused, not wrapped.
  fake().clearCalls();
  // With the converter the sum is 5,125,000,000, above the 32-bit limit of 4,294,967,295. Wrapped,
  // it would have tuned to 830,032,704 Hz without an error.
  EXPECT_EQ(spy->setfLORX(5'000'000'000), -1);
  EXPECT_TRUE(fake().callsOf("airspy_set_freq").empty());
  fake().force("airspy_set_freq", -1000);
  EXPECT_EQ(spy->setfLORX(400'000'000), -1);
  EXPECT_TRUE(logs.has({"set freq failed: AIRSPY_ERROR_LIBUSB (-1000)\n", "", 1}));
  // None of the failures since the 200 MHz tune has changed the recorded frequency.
  EXPECT_EQ(spy->getfLORX(), 200'000'000);
}

TEST_F(Airspy, GainsComeFromTheTableRow) {
  connectedSpy(33);
  // 15.7 and -0.5 truncate toward zero; the first table's row wins whatever the frequency.
  EXPECT_EQ(spy->setRXGain(15.7), 0);
  // 15.7 becomes row 15, where the fixture's formulas give LNA 15 / 2 = 7, mixer 15 % 7 = 1 and
  // VGA 100 + 15 = 115.
  EXPECT_EQ(fake().callsOf("airspy_set_"),
            (std::vector<std::string>{"airspy_set_lna_gain 7", "airspy_set_mixer_gain 1", "airspy_set_vga_gain 115"}));
  fake().clearCalls();
  EXPECT_EQ(spy->setRXGain(-0.5), 0);
  EXPECT_EQ(fake().callsOf("airspy_set_vga_gain"), std::vector<std::string>{"airspy_set_vga_gain 100"});
  fake().clearCalls();
  // No row has 40 dB. The lookup fails before the first stage is sent, so the unit keeps its
  // gains.
  EXPECT_EQ(spy->setRXGain(40), -1);
  EXPECT_TRUE(fake().calls().empty());

  // A refused stage stops there; the stages before it stay set.
  fake().force("airspy_set_mixer_gain", -2);
  EXPECT_EQ(spy->setRXGain(20), -1);
  EXPECT_EQ(fake().callsOf("airspy_set_"),
            (std::vector<std::string>{"airspy_set_lna_gain 10", "airspy_set_mixer_gain 6"}));
  EXPECT_TRUE(logs.has({"set Mixer gain failed: AIRSPY_ERROR_INVALID_PARAM (-2)\n", "", 1}));
  fake().unforce("airspy_set_mixer_gain");

  double lo = 0, hi = 0;
  // This range lies wholly inside the second table, whose rows run from 1 to 21 dB. The one
  // queried last crosses the border at 900 MHz, so no single table covers it and the call returns
  // false.
  EXPECT_TRUE(spy->getRXGainRangeFromFreqRange(900'000'001, 1'000'000'000, lo, hi));
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 21.0);
  EXPECT_FALSE(spy->getRXGainRangeFromFreqRange(800'000'000, 1'000'000'000, lo, hi));
}

TEST_F(Airspy, GainModeSwitchesTheAgcAndReappliesTheManualGain) {
  connectedSpy(33);
  // Before any gain, manual only switches the AGCs off.
  EXPECT_EQ(spy->setRXGainMode("manual"), 0);
  EXPECT_EQ(fake().callsOf("airspy_set_"),
            (std::vector<std::string>{"airspy_set_lna_agc 0", "airspy_set_mixer_agc 0"}));
  fake().clearCalls();
  EXPECT_EQ(spy->setRXGainMode("LNA+Mixer AGC"), 0);
  // The VGA has no AGC switch in this sequence. It gets the fixed value 15, which does not come
  // from the table, before the two AGCs go on.
  EXPECT_EQ(fake().callsOf("airspy_set_"), (std::vector<std::string>{"airspy_set_vga_gain 15", "airspy_set_lna_agc 1",
                                                                      "airspy_set_mixer_agc 1"}));
  ASSERT_EQ(spy->setRXGain(20), 0);
  fake().clearCalls();
  // The gain of 20 dB was set in AGC mode and is remembered. Manual mode first switches both AGCs
  // off and then sends the stages of row 20 again: 10, 6 and 120.
  EXPECT_EQ(spy->setRXGainMode("manual"), 0);
  EXPECT_EQ(fake().callsOf("airspy_set_"),
            (std::vector<std::string>{"airspy_set_lna_agc 0", "airspy_set_mixer_agc 0", "airspy_set_lna_gain 10",
                                      "airspy_set_mixer_gain 6", "airspy_set_vga_gain 120"}));
  fake().force("airspy_set_lna_agc", -2);
  EXPECT_EQ(spy->setRXGainMode("LNA+Mixer AGC"), -1);
  EXPECT_TRUE(logs.has({"set LNA AGC failed: AIRSPY_ERROR_INVALID_PARAM (-2)\n", "", 1}));
}

TEST_F(Airspy, BiasAndConsoleSettings) {
  makeSpy(33);
  // Without a connection both the setter and the query answer -1.
  EXPECT_EQ(spy->biasAntenna(true), -1);
  EXPECT_EQ(spy->getBiasAntenna(), -1);
  connectedSpy(33);
  EXPECT_EQ(spy->getBiasAntenna(), 0);
  EXPECT_EQ(spy->biasAntenna(true), 0);
  EXPECT_EQ(spy->getBiasAntenna(), 1);
  EXPECT_TRUE(logs.has({"airspy DC bias", "on", 10}));
  fake().force("airspy_set_rf_bias", -1000);
  EXPECT_EQ(spy->biasAntenna(false), -1);
  // After a refused change the driver no longer knows the state and reports -1, not the earlier 1.
  EXPECT_EQ(spy->getBiasAntenna(), -1);
  fake().unforce("airspy_set_rf_bias");
  ASSERT_EQ(spy->biasAntenna(false), 0);

  struct Case {
    int32_t flag;
    const char* name;
    int result;
    const char* call;
  };
  // The flag must be 0 and the name must match in full and in letter case. The value 3 reaches the
  // library unchecked, even for on/off settings such as rf_bias.
  const Case cases[] = {
      {0, "lna_gain", 0, "airspy_set_lna_gain 3"},       {0, "vga_gain", 0, "airspy_set_vga_gain 3"},
      {0, "mixer_gain", 0, "airspy_set_mixer_gain 3"},   {0, "lna_agc", 0, "airspy_set_lna_agc 3"},
      {0, "mixer_agc", 0, "airspy_set_mixer_agc 3"},     {0, "linearity_gain", 0, "airspy_set_linearity_gain 3"},
      {0, "sensitivity_gain", 0, "airspy_set_sensitivity_gain 3"}, {0, "rf_bias", 0, "airspy_set_rf_bias 3"},
      {0, "RF_BIAS", -1, ""},                            {1, "rf_bias", -1, ""},
      {0, "lna", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake().clearCalls();
    EXPECT_EQ(spy->modregb(c.flag, c.name, 3), c.result);
    EXPECT_EQ(fake().calls(), *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
  // The console's bias does not change what the driver reports.
  EXPECT_EQ(spy->getBiasAntenna(), 0);
  fake().force("airspy_set_vga_gain", -2);
  // The console passes on the library's own code, -2, where the driver's setters return -1.
  EXPECT_EQ(spy->modregb(0, "vga_gain", 1), -2);
}

TEST_F(Airspy, ClosingWaitsOutTheGuardTimeAfterTheLastStop) {
  FakeClock clock;
  struct Case {
    int64_t afterStopMs;
    int64_t sleptMs;
  };
  // The sleep is what remains of the guard: 2000 - 500 = 1500 ms. From exactly 2000 ms on nothing
  // remains, and an elapsed time of 0 is also expected not to sleep.
  for (const Case c : {Case{0, 0}, Case{500, 1500}, Case{2000, 0}, Case{2500, 0}}) {
    SCOPED_TRACE(c.afterStopMs);
    connectedSpy(33);
    spy->closedevsafems = 2000;
    ASSERT_EQ(spy->startRX(), 0);
    ASSERT_EQ(spy->stopRX(), 0);
    clock.advanceMs(c.afterStopMs);
    // Read after the clock was advanced, so the difference holds just the time spent in the
    // disconnection.
    const int64_t before = clock.monotonicNs();
    spy->disconnessione();
    EXPECT_EQ((clock.monotonicNs() - before) / 1'000'000, c.sleptMs);
    EXPECT_FALSE(spy->isConnected());
    EXPECT_EQ(fake().liveHandles.load(), 0);
  }
}

TEST_F(Airspy, StreamStartAndStopWaitForTheLibrary) {
  FakeClock clock;
  connectedSpy(33);
  EXPECT_EQ(spy->startRX(), 0);
  EXPECT_EQ(fake().calls(), std::vector<std::string>{"airspy_start_rx"});
  EXPECT_EQ(spy->stopRX(), 0);

  // The library accepts the start but the stream never begins, so startRX must give up after its
  // own time limit. The forced code below is the other failure, where the start call itself is
  // refused.
  fake().streamStarts = false;
  EXPECT_EQ(spy->startRX(), -1);
  EXPECT_TRUE(logs.has({"Start RX timeout!!!", "", 1}));
  fake().force("airspy_start_rx", -1000);
  EXPECT_EQ(spy->startRX(), -1);
  EXPECT_TRUE(logs.has({"start RX failed: AIRSPY_ERROR_LIBUSB (-1000)\n", "", 1}));

  // Closing a streaming unit stops its stream first.
  fake().unforce("airspy_start_rx");
  fake().streamStarts = true;
  ASSERT_EQ(spy->startRX(), 0);
  fake().clearCalls();
  spy->disconnessione();
  // The stop must come before the close, and nothing else may be sent in between.
  EXPECT_EQ(fake().calls(), (std::vector<std::string>{"airspy_stop_rx", "airspy_close"}));
}

}  // namespace
