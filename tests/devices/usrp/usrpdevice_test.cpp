// The USRP units over the fake access library: listing, connection, tuning
// with the reference correction and the LO-lock wait, rates, bandwidths,
// gains and the fixed answers.
#include <gtest/gtest.h>

#include "support/fakeclock.h"
#include "usrpfixture.h"

using namespace mvtest;

namespace {

// Adds nothing to the fixture; the name of its own groups these tests apart from the receiving and
// settings ones.
class UsrpDevice : public UsrpTest {};

// The exact comparison of the calls also shows that building a device asks the library nothing:
// make() empties the record before the constructor runs, and one listDevices call is all that may
// follow.
TEST_F(UsrpDevice, ListsTheUnitsOfItsModelFamily) {
  struct Case {
    int model;
    const char* name;
    const char* args;
  };
  const Case cases[] = {
      {26, "USRP B200mini", "type=b200"},
      {27, "USRP2 (N210/2920)", "type=usrp2"},
      {29, "USRP2 (N210/2920) w/CBX-120", "type=usrp2"},
      {31, "AntSDR e200 (UHD)", "type=ant,addr=192.168.1.10"},
      {34, "USRP B210", "type=b200"},
      {37, "USRP B200", "type=b200"},
  };
  fakeEr().units = {"type=b200,serial=1", "type=b200,serial=2"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    forget();
    UsrpArgs a;
    a.model = c.model;
    usrpdevice& d = make(a);
    EXPECT_EQ(d.getModelName(), c.name);
    EXPECT_EQ(d.listDevices(), 2);
    EXPECT_EQ(d.deviceList, fakeEr().units);
    EXPECT_EQ(calls(), std::vector<std::string>{std::string("listDevices 10 1024 ") + c.args});
  }
  // A model outside the family lists nothing and never asks the library.
  forget();
  UsrpArgs other;
  other.model = 20;
  usrpdevice& d = make(other);
  EXPECT_EQ(d.getModelName(), "unknown");
  EXPECT_EQ(d.listDevices(), 0);
  EXPECT_TRUE(d.deviceList.empty());
  EXPECT_TRUE(calls().empty());
}

TEST_F(UsrpDevice, ConnectsWithTheChosenArguments) {
  struct Case {
    const char* what;
    std::string argsOverride;
    bool realTime;
    std::string connectArgs, logLine;
  };
  const Case cases[] = {
      {"description", "", false, "type=b200,serial=31F2A7B",
       "Connecting to USRP B200mini type=b200,serial=31F2A7B"},
      {"override", "type=b200,serial=99", false, "type=b200,serial=99",
       "Connecting to USRP B200mini type=b200,serial=99 (Connection args override)"},
      {"frame size", "", true, "type=b200,serial=31F2A7B,recv_frame_size=131072",
       "Connecting to USRP B200mini type=b200,serial=31F2A7B,recv_frame_size=131072"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakeEr().reset();
    // The fraction is there to be cut off: getRefClock() must give 32000000, where rounding would
    // give 32000001.
    fakeEr().masterClock = 32'000'000.7;
    logs.clear();
    UsrpArgs a;
    a.argsOverride = c.argsOverride;
    a.realTime = c.realTime;
    usrpdevice& d = make(a);
    ASSERT_EQ(d.connect(), 0);
    EXPECT_TRUE(d.isConnected());
    // The whole sequence is compared, so the order counts: clean comes before connect, and the
    // clock and antenna calls follow once there is a connection. A library call added to connect()
    // has to be added here too.
    EXPECT_EQ(calls(), (std::vector<std::string>{"clean", "connect " + c.connectArgs, "getMasterClockRate 0",
                                                 "setRXAntenna RX2 0", "setTXAntenna TX/RX 0"}));
    EXPECT_TRUE(logged(c.logLine, 0));
    EXPECT_TRUE(logged("Successfull connection to USRP B200mini " + c.connectArgs, 0));
    EXPECT_EQ(d.getRefClock(), 32'000'000);
    EXPECT_EQ(d.getAsyncFreq(), -1);
    // The units have one channel each: the second stays off.
    EXPECT_EQ(d.enable2ndChannel(true), -2);
    EXPECT_EQ(d.setRXGainCh2nd(10), -1);
  }
}

// connect() answers -1 whatever the library's code was; the code itself (-3 or -11) is found in
// the log line alone.
TEST_F(UsrpDevice, ConnectionFailuresAreReported) {
  struct Case {
    const char* failing;
    int code;
    bool connectLogged;
  };
  const Case cases[] = {{"clean", -3, false}, {"connect", -11, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    fakeEr().reset();
    fakeEr().fail[c.failing] = c.code;
    logs.clear();
    usrpdevice& d = make();
    EXPECT_EQ(d.connect(), -1);
    EXPECT_FALSE(d.isConnected());
    // A failed clean ends the attempt before connect is tried. The fake notes a call even when it
    // is scripted to fail, so the connect case does find its text.
    EXPECT_EQ(fakeEr().called("connect type=b200,serial=31F2A7B"), c.connectLogged);
    EXPECT_TRUE(logged("Connection to USRP B200mini type=b200,serial=31F2A7B failed, error " + std::to_string(c.code), 0));
    EXPECT_TRUE(logged("No SDR devices present?", 0));
  }
  // A refused antenna fails the connection.
  fakeEr().reset();
  // The reset above dropped the failing connect of the last case. Here the library's connect
  // succeeds, and the later antenna step alone turns the result into -1.
  fakeEr().fail["setTXAntenna"] = -7;
  EXPECT_EQ(make().connect(), -1);
  EXPECT_TRUE(logged("Set TX antenna error", -1));

  // The AntSDR starts at its lowest frequencies.
  fakeEr().reset();
  UsrpArgs ant;
  ant.model = 31;
  usrpdevice& d = make(ant);
  ASSERT_EQ(d.connect(), 0);
  EXPECT_TRUE(fakeEr().called("setRXFreq 50000000.0 0"));
  EXPECT_TRUE(fakeEr().called("setTXFreq 50000000.0 0"));
}

TEST_F(UsrpDevice, TunesWithinItsLimitsAndCorrectsTheReference) {
  UsrpArgs a;
  a.xo = 1600;  // 100 ppm at the default 16 MHz master clock
  a.rxConverter = -10'000'000;
  usrpdevice& d = connected(a);
  // The device frequency: converter added, then the clock's error.
  ASSERT_EQ(d.setfLORX(1'010'000'000), 0);
  EXPECT_EQ(d.getAsyncFreq(), 1'000'100'000);
  EXPECT_EQ(calls(), (std::vector<std::string>{"setRXFreq 1000100000.0 0"}));
  EXPECT_EQ(d.harmonic, 1);
  // Both ends of the range are accepted, one hertz beyond is refused.
  for (int64_t f : {d.fminRX, d.fmaxRX}) EXPECT_EQ(d.setfLORX(f), 0) << f;
  for (int64_t f : {d.fminRX - 1, d.fmaxRX + 1}) {
    SCOPED_TRACE(f);
    forget();
    EXPECT_EQ(d.setfLORX(f), -1);
    // The range check comes before the library, so a refused frequency leaves the tuner where it
    // was.
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(logs.has({"setfLORX out of range", std::to_string(f), -1}));
    EXPECT_TRUE(logs.has({std::to_string(d.fminRX), std::to_string(d.fmaxRX), -1}));
  }
  // TX: converter subtracted, correction added; out of range is silent.
  forget();
  // The TX converter is 0 here, so the correction alone shows: 1000000000 * 1.0001 = 1000100000.
  EXPECT_EQ(d.setfLOTX(1'000'000'000), 0);
  EXPECT_TRUE(fakeEr().called("setTXFreq 1000100000.0 0"));
  EXPECT_EQ(d.getTXDeviceFreq(1'000'000'000), 1'000'100'000);
  EXPECT_EQ(d.setfLOTX(d.fmaxTX + 1), -1);
  // The refused request changed nothing, and the getter reports the corrected device frequency,
  // not the 1000000000 that was asked for.
  EXPECT_EQ(d.getfLOTX(), 1'000'100'000);
}

TEST_F(UsrpDevice, SettlesAfterLongHopsOnly) {
  FakeClock clock;
  usrpdevice& d = connected();
  struct Step {
    int64_t f;
    int64_t waitedMs;
  };
  // The first tuning has nothing to hop from; 200 MHz is still no long hop.
  const Step steps[] = {{100'000'000, 0}, {300'000'000, 0}, {500'000'001, 20}, {400'000'000, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.f);
    const int64_t before = clock.monotonicNs();
    ASSERT_EQ(d.setfLORX(s.f), 0);
    // The wait is measured as the advance of the fake clock; the integer division drops any part
    // of a millisecond.
    EXPECT_EQ((clock.monotonicNs() - before) / 1'000'000, s.waitedMs);
  }
}

TEST_F(UsrpDevice, USRP2WaitsForItsLOsToLock) {
  FakeClock clock;
  UsrpArgs a;
  a.model = 27;
  usrpdevice& d = connected(a);

  // Locked on 50 reads in a row; an unlock starts the count again.
  int reads = 0;
  // Reads 1 to 29 are locked, read 30 is not, and reads 31 to 80 make the 50 in a row: 80 in all.
  fakeEr().loLocked = [&](bool) { return ++reads != 30; };
  EXPECT_EQ(d.setfLORX(100'000'000), 0);
  EXPECT_EQ(reads, 80);

  // Never locked: the wait gives up when its 300 ms have passed.
  fakeEr().loLocked = [&](bool) {
    clock.advanceMs(1);
    return false;
  };
  // The frequency is the one already tuned, so an unchanged frequency does not skip the wait. A
  // timeout is -1 for RX but -4 for TX, and callers can tell them apart from other failures only
  // by these codes.
  EXPECT_EQ(d.setfLORX(100'000'000), -1);
  EXPECT_EQ(d.setfLOTX(100'000'000), -4);
  EXPECT_TRUE(logs.has({"USRP2 (N210/2920) setfLOTX() timeout", "100000000", -1}));

  // A sensor error is passed on.
  fakeEr().fail["getRXSensorBool"] = -9;
  // Unlike a timeout, a failed sensor read keeps the library's own code.
  EXPECT_EQ(d.setfLORX(100'000'000), -9);

  // The single-board units do not wait.
  fakeEr().reset();
  usrpdevice& b = connected();
  EXPECT_EQ(b.setfLORX(100'000'000), 0);
  EXPECT_EQ(fakeEr().sensorReads, 0);
}

TEST_F(UsrpDevice, RatesAreCheckedOnTheSingleBoardUnits) {
  usrpdevice& d = connected();
  // The RX rate is read back after it is set: 1 Hz off is accepted, 2.5 Hz off (9999997.5) is
  // refused, so the tolerance lies between the two.
  fakeEr().rxRateRounding = [](double r) { return r + 1.0; };
  EXPECT_EQ(d.set_sampling_frequency(10'000'000, 0), 0);
  fakeEr().rxRateRounding = [](double r) { return r - 2.5; };
  EXPECT_EQ(d.set_sampling_frequency(10'000'000, 2), -1);
  EXPECT_TRUE(logged("Can't set the sampling frequency 10000000, device returns 9999997.500000", -1));
  forget();
  // The RX rounding of -2.5 Hz is still in force, yet mode 3 succeeds: it sets the TX rate alone,
  // and that is not held against the RX read-back.
  EXPECT_EQ(d.set_sampling_frequency(8'000'000, 3), 0);
  EXPECT_EQ(calls(), std::vector<std::string>{"setTXRate 8000000.0 0"});
  EXPECT_EQ(d.set_sampling_frequency(8'000'000, 7), 0);
  int64_t rate = 0, lo = 0, hi = 0;
  ASSERT_EQ(d.get_sampling_frequency(rate, true), 0);
  EXPECT_EQ(rate, 8'000'000);
  ASSERT_TRUE(d.getDDSfSamplingRange(lo, hi));
  EXPECT_EQ(lo, 1'000'000);
  EXPECT_EQ(hi, 8'000'000);
  ASSERT_TRUE(d.getfSamplingRange(lo, hi));
  // This range is not the one in minSamplingRate and maxSamplingRate, which the settings test
  // expects to be 2 to 60 MHz for this model.
  EXPECT_EQ(lo, 195'313);
  EXPECT_EQ(hi, 61'440'000);
  fakeEr().fail["getTXRate"] = -6;
  EXPECT_EQ(d.get_sampling_frequency(rate, true), -6);

  // The USRP2 takes the rate without read-back and ignores TX rates that
  // follow the analyser.
  fakeEr().reset();
  UsrpArgs a;
  a.model = 29;
  usrpdevice& u = connected(a);
  // An error of 1000 Hz would fail on a single-board unit; here it has to pass unnoticed.
  fakeEr().rxRateRounding = [](double r) { return r - 1000; };
  EXPECT_EQ(u.set_sampling_frequency(10'000'000, 0), 0);
  EXPECT_EQ(u.set_sampling_frequency(10'000'000, 3), 0);
  // One call for two requests: the second, in mode 3, returns 0 without reaching the library.
  EXPECT_EQ(calls(), std::vector<std::string>{"setRXRate 10000000.0 0"});
  fakeEr().fail["setRXRate"] = -2;
  EXPECT_EQ(u.set_sampling_frequency(10'000'000, 0), -1);
  EXPECT_TRUE(logged("set_sampling_frequency error", -1));
}

TEST_F(UsrpDevice, BandwidthOfATransmittingSingleBoardIsTheWidest) {
  struct Case {
    int model;
    bool txRole, tx;
    const char* call;
  };
  // The role decides, not the direction: a B200mini that may transmit gets 56 MHz even for its RX
  // filter. Without the TX role, or on a USRP2, the requested 8 MHz goes through.
  const Case cases[] = {
      {26, true, false, "setRXBandwidth 56000000.0 0"},
      {34, true, true, "setTXBandwidth 56000000.0 0"},
      {26, false, false, "setRXBandwidth 8000000.0 0"},
      {27, true, true, "setTXBandwidth 8000000.0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    fakeEr().reset();
    UsrpArgs a;
    a.model = c.model;
    a.txRole = c.txRole;
    usrpdevice& d = connected(a);
    EXPECT_EQ(d.set_rf_bandwidth(8'000'000, c.tx), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{c.call});
  }
  fakeEr().fail["setRXBandwidth"] = -4;
  // dev is still the USRP2 of the last case; the library's -4 becomes -1.
  EXPECT_EQ(dev->set_rf_bandwidth(8'000'000, false), -1);
}

TEST_F(UsrpDevice, GettersAnswerMinusOneOnALibraryError) {
  usrpdevice& d = connected();
  ASSERT_EQ(d.setfLORX(100'000'000), 0);
  // This good read comes first so that the -1 below can be put down to the scripted error and not
  // to a device that was not tuned.
  EXPECT_EQ(d.getfLORX(), 100'000'000);
  fakeEr().fail["getRXFreq"] = -1234567;
  fakeEr().fail["getTXFreq"] = -15;
  EXPECT_EQ(d.getfLORX(), -1);
  EXPECT_EQ(d.getfLOTX(), -1);
  EXPECT_TRUE(logs.has({"getfLORX error", "-1234567", -1}));
  EXPECT_TRUE(logs.has({"getfLOTX error", "-15", -1}));
}

TEST_F(UsrpDevice, GainsTemperatureAndSerial) {
  usrpdevice& d = connected();
  EXPECT_EQ(d.setRXGain(30.5), 0);
  EXPECT_EQ(d.setRXGainMode("manual"), 0);
  EXPECT_EQ(d.setRXGainMode("AGC"), 0);
  // Attenuation maps to device gain above the lowest attenuation.
  EXPECT_EQ(d.setTXAtt(-50.0), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"setRXGain 30.5 0", "setRXAGC 0 0", "setRXAGC 1 0",
                                               "getTXGainRange 0", "setTXGain 39.0 0"}));
  EXPECT_TRUE(logs.has({"setTXatt gain=39.00)", "-50.000000", 10}));
  fakeEr().fail["setRXGain"] = -21;
  // The RX gain passes the library's code on, while setTXAtt() below reduces its error to -1.
  EXPECT_EQ(d.setRXGain(1), -21);
  fakeEr().fail["getTXGainRange"] = -3;
  EXPECT_EQ(d.setTXAtt(-50.0), -1);

  double min = 0, max = 0, t0 = 0, t1 = 0, t2 = 0, t3 = 0;
  ASSERT_TRUE(d.getRXGainRangeFromFreqRange(0, 0, min, max));
  EXPECT_EQ(max, 76.0);
  ASSERT_TRUE(d.getTemp(t0, t1, t2, t3));
  EXPECT_EQ(t0, 41.5);
  // The unit has one temperature reading, given in the first two values; the other two are not
  // checked.
  EXPECT_EQ(t1, 41.5);
  std::string serial;
  ASSERT_TRUE(d.getSNDevice(serial));
  EXPECT_EQ(serial, "31F2A7B");

  fakeEr().reset();
  UsrpArgs a;
  a.model = 27;
  EXPECT_FALSE(connected(a).getTemp(t0, t1, t2, t3));
}

// The devices are built but not connected, so these answers must come from the model and the
// context, without the library. The harmonic column says what a model is able to do; harmonic mode
// itself is not asked for here.
TEST_F(UsrpDevice, AnswersThatDependOnTheModel) {
  struct Case {
    int model;
    bool sharedRate, harmonic, noRXConv, noTXConv;
  };
  const Case cases[] = {
      {26, true, false, false, true}, {27, false, true, true, true},   {29, false, false, false, false},
      {31, true, true, true, true},   {34, true, false, false, true},  {37, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    UsrpArgs a;
    a.model = c.model;
    usrpdevice& d = make(a);
    EXPECT_EQ(d.isSharedSamplingRate(), c.sharedRate);
    EXPECT_EQ(d.hasHarmonicMode(), c.harmonic);
    EXPECT_EQ(d.hasNoRXConverter(), c.noRXConv);
    EXPECT_EQ(d.hasNoTXConverter(), c.noTXConv);
    // hasSecondChannel() is true although getRXChannels() is 1 and enable2ndChannel() refuses, so
    // it must not be taken as leave to use a second channel.
    EXPECT_TRUE(d.canRX() && d.canTX() && d.hasExtModStream() && d.hasSecondChannel());
    EXPECT_EQ(d.getRXChannels(), 1);
    EXPECT_EQ(d.getReadRetries(), 3);
  }
  // Model 27 answered true to both questions above with converters of 0, so the false answers here
  // come from the 1000 Hz offsets.
  UsrpArgs conv;
  conv.rxConverter = conv.txConverter = 1000;
  conv.model = 27;
  EXPECT_FALSE(make(conv).hasNoRXConverter());
  EXPECT_FALSE(dev->hasNoTXConverter());
}

}  // namespace
