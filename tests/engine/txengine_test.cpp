/*
 * Checks the transmit side of the engine against a software device: the levels and tones sent, the
 * LO plan, and the start and stop of the generator, sweeper and TSA. A test builds a rig, sets
 * options on the device and in the settings, calls the rig's TXControl or ModeControl, then reads
 * back what the device recorded. The rig shares one set of settings and device pointers with the
 * engine, so a change made through it counts from the next call on. Failures are injected through
 * failAt by operation name, and the loop-back tests read the transmitted samples back through RX.
 */
#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "engine/txcontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/modecontrol.h"
#include "modefixture.h"
#include "peers/logcapture.h"
#include "support/loopbackdevice.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

// The loop-back device with the TX options a test sets.
class TXDevice : public LoopbackDevice {
 public:
  // The overrides read these fields at call time, so a test may change an option between two
  // engine calls on the same rig.
  bool extTXMixer = false, txMultiplier = false;
  int txPort = 1, txPort2 = 2, txChannels = 1;
  bool levelControl = true, reliable = true;
  std::vector<double> levelsCh2;
  bool hasEXTTXMixer() override { return extTXMixer; }
  bool getTXMultiplier() override { return txMultiplier; }
  int32_t getTXPort() override { return txPort; }
  int32_t getTXPort2() override { return txPort2; }
  int32_t getTXChannels() override { return txChannels; }
  bool hasTXAtt() override { return levelControl; }
  bool isTXAttSupported(double) override { return reliable; }
  // The level is recorded before the failure lookup, so a refused call still shows up in
  // levelsCh2. The lookup uses the plain name without a call number: once set, the failure hits
  // every later call too.
  int setTXAttCh2nd(double a) override {
    levelsCh2.push_back(a);
    auto it = failAt.find("setTXAttCh2nd");
    return it == failAt.end() ? 0 : it->second;
  }
  int setCWCh2nd(int32_t, double, double, double, double) override { return 0; }
  int setRXGainModeCh2nd(const std::string&) override { return 0; }
  int setRXGainCh2nd(double) override { return 0; }
  int set_rf_bandwidthCh2nd(int64_t, bool) override { return 0; }
  int donoffCWCh2nd(bool) override { return 0; }
};

// Declaration order matters here: the host needs the journal, the device pair needs dev, and modes
// needs the settings and the pair. rx and tx are references into that pair, so assigning nullptr
// or another device to them changes what the engine itself sees.
struct TxRig : ModeFlags {
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  TXDevice dev;
  mvtest::TestDevices devices{&dev, &dev};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};
  TXControl& t = modes.tx;

  // One host plays both acquisition and corrections. It also gets a pointer to the mode state,
  // which ties the buttons a test presses to the state the engine works on.
  TxRig() {
    engineDefaults(s);
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
  }
};

// ---------------------------------------------------------------- TX level

TEST(TXLevel, CorrectionTypesByTXPath) {
  // The curve values are distinct powers of two, so a wrong total tells which curve was added or
  // left out. With mixer and multiplier the sum is -10 - 32 - 1 - 2 = -45.
  struct {
    const char* name;
    bool mixer, mult;
    int64_t fLO;
    int typeomod, path;
    double expected;
  } cases[] = {
      // Curves: type 0 = 1 dB, type 1 = 2 dB, 100 = 4 dB, 200 = 8, 201 = 16, 202 = 32 everywhere.
      {"plain device: main curve at f and type 1 at the LO", false, false, 100'000'000, 0, 0, -10 - 1 - 2},
      {"external mixer: 200 at f, main curve at the LO", true, false, 100'000'000, 0, 0, -10 - 8 - 1 - 2},
      {"multiplier: 201", false, true, 100'000'000, 0, 0, -10 - 16 - 1 - 2},
      {"mixer and multiplier: 202", true, true, 100'000'000, 0, 0, -10 - 32 - 1 - 2},
      {"mixer and multiplier, no LO: neither LO term", true, true, 0, 0, 0, -10 - 32},
      {"generator NPR: the sample-rate curve too", false, false, 100'000'000, 8, 0, -10 - 1 - 2 - 4},
      {"TSA path: no sample-rate curve", false, false, 100'000'000, 8, 1, -10 - 1 - 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TxRig r;
    for (auto [type, db] : {std::pair{0, 1.0}, {1, 2.0}, {100, 4.0}, {200, 8.0}, {201, 16.0}, {202, 32.0}}) {
      // Two points of equal value make a flat curve from 1 kHz to 10 GHz, so the result depends on
      // which types are applied and not on the frequencies looked up.
      r.t.txCurveCorr.addPointFull(type, 0, 1'000, db, -1000, 1000);
      r.t.txCurveCorr.addPointFull(type, 0, 10'000'000'000, db, -1000, 1000);
    }
    r.dev.extTXMixer = c.mixer;
    r.dev.txMultiplier = c.mult;
    r.s.gen().typeomod = c.typeomod;
    EXPECT_NEAR(r.t.calcTXAtt(1, c.path, c.fLO, 200'000'000, -10), c.expected, 1e-9);
  }
}

// The device range is -80 to 0. Requests of -83 and 5 are moved to the nearer end and still return
// 0, with a log line as the trace of the change. With calibration on, -30 loses the 1.5 dB of the
// curve and goes out as -31.5; with it off, -30 goes out as it is.
TEST(TXLevel, ClampedToTheDeviceRangeAndLogged) {
  struct {
    double level;
    bool calib;
    double sent;
    const char* logged;
  } cases[] = {
      {-83, true, -80, "setTXAtt too low, leveled to (-80.000)"},
      {5, true, 0, "setTXAtt too high, leveled to (0.000)"},
      {-30, true, -30 - 1.5, nullptr},
      {-30, false, -30, nullptr},
  };
  for (const auto& c : cases) {
    TxRig r;
    LogCapture log;
    r.t.txCurveCorr.addPoint(1'000, 1.5);
    r.t.txCurveCorr.addPoint(10'000'000'000, 1.5);
    r.s.tsa().fTXCalib = c.calib;
    r.s.frame().corrdBLOTX = false;
    if (c.logged) r.t.txCurveCorr.clear(0);  // the clamp alone
    ASSERT_EQ(r.t.setTXAtt(0, 100'000'000, c.level), 0);
    ASSERT_EQ(r.dev.levelsSent.size(), 1u);
    EXPECT_DOUBLE_EQ(r.dev.levelsSent[0], c.sent) << c.level;
    if (c.logged) {
      EXPECT_TRUE(log.has(c.logged)) << c.logged;
    }
  }
}

// A device without level control counts as success, because there is nothing to set. A missing
// port or a missing device is an error and gives -1. In none of these cases may a level reach the
// device.
TEST(TXLevel, ResultsWithoutDeviceLevelControlOrPort) {
  TxRig r;
  r.dev.levelControl = false;
  EXPECT_EQ(r.t.setTXAtt(0, 1'000'000, -10), 0);
  EXPECT_EQ(r.t.setTXAttVNA(0, 1'000'000), 0);
  r.dev.levelControl = true;
  r.dev.txPort = -1;
  EXPECT_EQ(r.t.setTXAttTSA(0, 1'000'000, -10), -1);
  r.dev.txPort2 = -1;
  EXPECT_EQ(r.t.setTXAttVNA(0, 1'000'000), -1);
  EXPECT_TRUE(r.dev.levelsSent.empty());
  // Going through the reference takes the device away from the engine as well, not just from the
  // test.
  r.tx = nullptr;
  EXPECT_EQ(r.t.setTXAtt(0, 1'000'000, -10), -1);
  EXPECT_EQ(r.t.setTXAttDirect(-10), -1);
}

// The three calls build on each other, since no setting is reset in between. The last one
// therefore also shows that txCh2ndVNAOff wins over the loopback level, which is still switched on
// at that point.
TEST(TXLevel, VNASecondChannelLevel) {
  TxRig r;
  r.s.tsa().fTXCalib = false;
  r.s.tsa().txAtt = -20;
  r.s.tsa().Ch2ndTXLevOffset = 1;
  r.s.tsa().Ch2ndRXLevOffset = 2;
  r.s.tsa().TXLevOffset = 3;
  r.s.tsa().RXLevOffset = 4;
  r.t.setTXAttVNA(0, 1'000'000);
  r.s.tsa().ftxAttCh2ndLoopback = true;
  r.s.tsa().txAttCh2ndLoopback = -15;
  r.t.setTXAttVNA(0, 1'000'000);
  r.s.tsa().txCh2ndVNAOff = true;
  r.t.setTXAttVNA(0, 1'000'000);
  // -20 - 1 + 2 + 3 + 4; -15 - 10 - 1 - 2 + 4; the lowest level whatever is set.
  EXPECT_EQ(r.dev.levelsCh2, (std::vector<double>{-12, -24, -80}));
}

TEST(RXCorrection, HarmonicTablesReplaceTheMainCurve) {
  // Types 2 and 12 belong to the 3rd harmonic, 3 and 13 to the 5th. Their values are added and
  // replace the main curve: for the 3rd, -50 - 3 - 30 = -83, without the 1 dB of type 0.
  struct {
    const char* name;
    int hFactor;
    bool harmonicTables;
    double h3, h5, expected;
  } cases[] = {
      {"fundamental: main curve", 1, true, 3, 5, -50 - 1},
      {"3rd harmonic: its two tables only", 3, true, 3, 5, -50 - 3 - 30},
      {"5th harmonic: its two tables only", 5, true, 3, 5, -50 - 5 - 50},
      {"3rd harmonic tables summing to 0: main curve", 3, true, 0, 5, -50 - 1},
      {"harmonic tables switched off: main curve", 3, false, 3, 5, -50 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TxRig r;
    r.s.tsa().hFactor = c.hFactor;
    r.s.tsa().harmonicLevelC = c.harmonicTables;
    auto add = [&](int type, double db) {
      for (int64_t f : {int64_t{1'000}, int64_t{10'000'000'000}}) r.t.rxCurveCorr.addPointFull(type, 0, f, db, -1000, 1000);
    };
    add(0, 1);
    add(2, c.h3);
    // The second table must be 0 together with the first, because the fallback to the main curve
    // depends on the sum of the two.
    add(12, c.h3 == 0 ? 0 : 30);
    add(3, c.h5);
    add(13, 50);
    EXPECT_NEAR(r.t.applyRXCorrection(1, 0, 500'000'000, -50), c.expected, 1e-9);
  }
}

TEST(TXLevel, LevelingHints) {
  // The rows also show which hint comes first: a level out of range gives red, and an unreliable
  // device matters for the fundamental. An empty text with lime means there is nothing to warn
  // about.
  struct {
    const char* name;
    double curveDb;
    int typeomod, hFactorGEN;
    bool reliable;
    LevelingIndicator expected;
  } cases[] = {
      {"level beyond the range somewhere", 40, 0, 1, true, {LevelColour::Red, "Unleveled"}},
      {"NPR", 0, 8, 1, true, {LevelColour::Yellow, "Unreliable NPR TX Power"}},
      {"fundamental, reliable", 0, 0, 1, true, {LevelColour::Lime, ""}},
      {"fundamental, unreliable", 0, 0, 1, false, {LevelColour::Yellow, "Unreliable Device TX Power"}},
      {"harmonic output", 0, 0, 3, true, {LevelColour::Yellow, "Fundamental TXPwr"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TxRig r;
    r.t.txCurveCorr.addPoint(1'000, c.curveDb);
    r.t.txCurveCorr.addPoint(10'000'000'000, c.curveDb);
    r.dev.fGEN = 100'000'000;
    // With the 40 dB curve this level becomes -50 - 40 = -90, below the device's -80, which is
    // what turns the first case red. With a 0 dB curve it stays well inside the range.
    r.dev.TXAttGEN = -50;
    r.dev.reliable = c.reliable;
    r.s.gen().typeomod = c.typeomod;
    r.s.gen().hFactorGEN = c.hFactorGEN;
    EXPECT_EQ(r.t.genLevelingIndicator(), c.expected);
  }
  // An empty TX curve never marks a level as unleveled.
  TxRig r;
  // -200 is far below the device's lowest level, yet without curve points the check answers false.
  r.dev.TXAttGEN = -200;
  EXPECT_FALSE(r.t.minmaxCompute(1, -200, 2'000'000, 1'000'000));
}

TEST(TXLevel, FieldLimitsInOutputLevels) {
  struct View : TXPanelView {
    // The start value 99 matches none of the expected numbers, so a callback that was not made
    // fails the test instead of passing by chance.
    double lo = 99, hi = 99, gen = 99, tsa = 99;
    void setTXAttLimits(double a, double b) override {
      lo = a;
      hi = b;
    }
    void showTXAtt(double g, double t) override {
      gen = g;
      tsa = t;
    }
  };
  TxRig r;
  View v;
  r.t.attachPanel(v);
  r.s.tsa().TXLevOffset = -2;
  r.dev.TXAttGEN = -7;
  r.t.setTXAttRanges();
  // The field limits are given as output levels: the device range of -80 to 0 is moved by 10 and
  // by TXLevOffset, here -2, which gives -72 to 8. The levels shown below are the settings
  // themselves, without that shift.
  EXPECT_EQ(v.lo, -80 + 10 - 2);
  EXPECT_EQ(v.hi, 0 + 10 - 2);
  EXPECT_EQ(v.gen, -7);
  EXPECT_EQ(v.tsa, -30);
  // Without level control the stored -7 and -30 have no effect on the device, so the panel gets 0
  // for both.
  r.dev.levelControl = false;
  r.t.setTXAttRanges();
  EXPECT_EQ(v.gen, 0);
  EXPECT_EQ(v.tsa, 0);
}

// ---------------------------------------------------------------- CW tone

TEST(CWTone, PhasesAndAmplitudesSent) {
  // Phases reach the device in thousandths of a degree with the rest cut off, not rounded: 45.6789
  // becomes 45678. The given phases count for a positive tone alone; at 0 Hz the device gets 90
  // and 0 degrees, for a negative tone 90 and 180. The gain is in dB of amplitude, so -6.0206
  // gives 0.5.
  struct {
    int f;
    double phaseQ, phaseI, gainI;
    double a, b, ampI;
  } cases[] = {
      {1'000'000, 12.3456, 45.6789, 0, 45678, 12345, 1.0},
      {0, 12.3, 45.6, 0, 90000, 0, 1.0},
      {-1'000'000, 12.3, 45.6, -6.0206, 90000, 180000, 0.5},
  };
  for (const auto& c : cases) {
    TxRig r;
    ASSERT_EQ(r.t.cw.SetCW(c.f, 0, c.gainI, c.phaseQ, c.phaseI), 0);
    EXPECT_EQ(r.dev.toneHz, c.f);
    EXPECT_EQ(r.dev.tonePhaseA, c.a) << c.f;
    EXPECT_EQ(r.dev.tonePhaseB, c.b) << c.f;
    EXPECT_NEAR(r.dev.toneAmpI, c.ampI, 1e-5);
    EXPECT_NEAR(r.dev.toneAmpQ, 1.0, 1e-12);
    EXPECT_EQ(r.t.cw.cwFreq, c.f);
  }
}

TEST(CWTone, SidebandPhasesAndTheFlipAtTheLowestTXFrequency) {
  TxRig r;
  r.t.cw.cwOffsetGEN = 1'000'000;
  // With the tone 1 MHz above the LO, a carrier at this frequency puts the LO exactly on fminTX.
  // That is the last frequency USB can serve; one hertz less would need an LO below the device's
  // range.
  const int64_t edge = r.dev.fminTX + 1'000'000;
  ASSERT_EQ(r.t.cw.updateCWSideGEN(true, edge), 0);
  EXPECT_EQ(r.t.cw.cwSideLSB, 0);
  EXPECT_EQ(r.dev.tonePhaseA, 90000);  // USB: I 90 degrees
  EXPECT_EQ(r.dev.tonePhaseB, 0);      // Q 0
  // The generator is on: one hertz lower flips to LSB, the carrier going
  // off before the new tone and on again after it.
  r.host.press(ModeSwitch::GEN);
  r.dev.fGEN = edge - 1;
  // The journal has to start empty, or the positions looked up below could belong to the first
  // update.
  r.dev.calls.clear();
  ASSERT_EQ(r.t.cw.updateCWSideGEN(false, edge - 1), 0);
  EXPECT_EQ(r.t.cw.cwSideLSB, 1);
  EXPECT_EQ(r.dev.tonePhaseA, 0);
  EXPECT_EQ(r.dev.tonePhaseB, 90000);
  // Gives the position of the first matching call, or the length of the list if there is none.
  // That is why sendIQ is also compared with the length: together the three checks prove that all
  // three calls were made, and in this order.
  auto at = [&](const std::string& op) {
    return std::find(r.dev.calls.begin(), r.dev.calls.end(), op) - r.dev.calls.begin();
  };
  EXPECT_LT(at("donoffCW(0)"), at("setCW"));
  EXPECT_LT(at("setCW"), at("sendIQ"));
  EXPECT_LT(at("sendIQ"), std::ssize(r.dev.calls));
  EXPECT_TRUE(r.dev.carrierOn());
  EXPECT_EQ(r.dev.rfFrequency(), edge - 1);
  // Staying below keeps LSB without touching the device.
  r.dev.calls.clear();
  ASSERT_EQ(r.t.cw.updateCWSideGEN(false, edge - 5), 0);
  EXPECT_TRUE(r.dev.calls.empty());
  // The TSA reports the flip even while it does not run.
  r.s.tsa().fCW = 2'000'000;
  // With a 2 MHz tone the LO lands 3 MHz above fminTX, so USB fits again and the side goes back
  // from 1 to 0. The return value 1 reports that change, while the generator's update above
  // returns 0 for its own flip.
  EXPECT_EQ(r.t.cw.updateCWSideTSA(false, r.dev.fminTX + 5'000'000), 1);
  EXPECT_EQ(r.t.cw.cwSideLSB, 0);
}

// Of the 66 dB of travel, the ramp has covered 33, 44, 55 and 60 dB at its inner steps, so it
// starts with a big step and gets finer near the target. The way down visits the same levels in
// reverse, leaves out the -14 it starts from and ends at -80. Calibration is off so that the
// device sees the levels unchanged.
TEST(CWTone, RampsSetSevenStepsAndStopOnAFailure) {
  TxRig r;
  r.s.tsa().fTXCalib = false;
  r.dev.TXAttGEN = -14;  // from -80: 66 dB of travel
  ASSERT_EQ(r.t.rampTXOn(), 0);
  const std::vector<double> up{-80, -80 + 33, -80 + 44, -80 + 55, -80 + 60, -14};
  ASSERT_EQ(r.dev.levelsSent.size(), up.size());
  for (size_t i = 0; i < up.size(); ++i) EXPECT_NEAR(r.dev.levelsSent[i], up[i], 1e-9) << i;
  EXPECT_EQ(r.dev.count("setTXOutput(1)"), 1);
  EXPECT_TRUE(r.dev.outputOn);
  r.dev.levelsSent.clear();
  ASSERT_EQ(r.t.rampTXOff(), 0);
  const std::vector<double> down{-80 + 60, -80 + 55, -80 + 44, -80 + 33, -80};
  ASSERT_EQ(r.dev.levelsSent.size(), down.size());
  for (size_t i = 0; i < down.size(); ++i) EXPECT_NEAR(r.dev.levelsSent[i], down[i], 1e-9) << i;
  EXPECT_FALSE(r.dev.outputOn);

  // A level refused halfway up: the ramp ends there, the output goes off
  // again and the code returns; a refused step down leaves the rest undone.
  TxRig f;
  f.s.tsa().fTXCalib = false;
  f.dev.TXAttGEN = -14;
  // The suffix picks the third call of that name; the two before it succeed.
  f.dev.failAt["setTXAtt#3"] = -9;
  EXPECT_EQ(f.t.rampTXOn(), -9);
  EXPECT_EQ(f.dev.count("setTXAtt"), 3);
  EXPECT_FALSE(f.dev.outputOn);
  // Calls are numbered over the device's whole life. Three were used on the way up, so number 5 is
  // the second step down, and the count of 5 proves that no further step followed.
  f.dev.failAt = {{"setTXAtt#5", -7}};
  // The failed ramp has switched the output off, so it is put on by hand to give rampTXOff a live
  // output to start from.
  f.dev.outputOn = true;
  EXPECT_EQ(f.t.rampTXOff(), -7);
  EXPECT_EQ(f.dev.count("setTXAtt"), 5);
}

// ---------------------------------------------------------------- LO plan

TEST(TSAPlan, HarmonicMixerLO) {
  // Odd factors alone are accepted. The 1 MHz tone is taken off the product for 3, 7 and 11 and
  // added for 5 and 9: factor 3 gives 297 - 1 - 2 = 294 MHz, factor 5 gives 495 + 1 - 2 = 494 MHz.
  struct {
    int m;
    int expected;  // 0 tuned, -1 refused
    int64_t lo;
  } cases[] = {
      {3, 0, (100'000'000 - 1'000'000) * 3 - 1'000'000 - 2'000'000},
      {7, 0, (100'000'000 - 1'000'000) * 7 - 1'000'000 - 2'000'000},
      {11, 0, (100'000'000 - 1'000'000) * 11 - 1'000'000 - 2'000'000},
      {5, 0, (100'000'000 - 1'000'000) * 5 + 1'000'000 - 2'000'000},
      {9, 0, (100'000'000 - 1'000'000) * 9 + 1'000'000 - 2'000'000},
      {4, -1, 0},
  };
  for (const auto& c : cases) {
    TxRig r;
    r.t.harmonicMixerMult = c.m;
    r.t.scan.tsaFreq = 100'000'000;
    EXPECT_EQ(r.t.setfLOTXTSA(), c.expected) << c.m;
    if (c.expected == 0) {
      EXPECT_EQ(r.dev.txLO, c.lo) << c.m;
    }
  }
}

TEST(TSAPlan, LowBandPathSwitchesAtTheLimit) {
  TxRig r;
  r.dev.fminRXTSA = 70'000'000;
  r.modes.driveTSA(true);
  // 0 stands for no path chosen yet. It makes the first point report a change and set the path up,
  // whatever its frequency.
  r.t.tsaLOPath = 0;
  struct {
    int64_t f;
    int result, path;
    int64_t rxRate;
  } steps[] = {
      {100'000'000, 1, 1, 8'000'000},  // first point: the normal path set up
      {90'000'000, 0, 1, 8'000'000},   // same path: only retuned
      {60'000'000, 1, 2, 60'000'000},  // below the limit: the low-band path
      {50'000'000, 0, 2, 60'000'000},
      {80'000'000, 1, 1, 8'000'000},  // and back
  };
  for (const auto& st : steps) {
    r.t.scan.tsaFreq = st.f;
    // 1 means the path was changed and the device set up anew, 0 that the LO was merely moved. A
    // caller can tell from it when the RX rate has changed.
    EXPECT_EQ(r.t.setfLOTSA(r.t.rxFreqOfPoint(st.f)), st.result) << st.f;
    EXPECT_EQ(r.t.tsaLOPath, st.path) << st.f;
    EXPECT_EQ(r.dev.rxRate, st.rxRate) << st.f;
    // In the low band the LO sits above the signal: 60 MHz needs 60 + 22 - 2 = 80 MHz, and even 50
    // MHz still gets 70 MHz, the lowest the device tunes to here. An LO above the signal mirrors
    // the spectrum, hence the LSB chains. On the normal path it sits 1 MHz below, so 100 MHz needs
    // 99 MHz.
    const int64_t lo = st.path == 2 ? st.f + 22'000'000 - 2'000'000 : st.f - 1'000'000;
    EXPECT_EQ(r.dev.rxLO, lo) << st.f;
    EXPECT_EQ(r.t.tsaChains, st.path == 2 ? TSAChains::LSB : TSAChains::USB);
  }
}

TEST(TSAPlan, RatesAndHarmonicLimits) {
  TxRig r;
  r.s.tsa().HfCW = 2'000'000;
  // The rate must be at least four times HfCW: 4 x 2 MHz = 8 MHz passes, one hertz less does not.
  EXPECT_TRUE(r.t.isSampHarmonicCompatible(8'000'000));
  EXPECT_FALSE(r.t.isSampHarmonicCompatible(7'999'999));
  r.s.tsa().FTXRXOffset = 4;
  EXPECT_EQ(r.t.getSampTSA(), r.s.tsa().HfSamplingTSA);
  r.s.tsa().FTXRXOffset = 1;
  EXPECT_EQ(r.t.getSampTSA(), r.s.tsa().fSamplingTSA);
  struct Conv : TXDevice {
    bool none = true;
    bool hasNoTXConverter() override { return none; }
  };
  Conv c;
  r.tx = &c;
  c.fmaxGEN = 6'000'000'000;
  r.t.cw.cwOffsetGEN = 1'000'001;
  // Without a TX converter the limit reaches up to the 9th harmonic, 54 GHz less 2 MHz. The odd
  // 1,000,001 Hz offset still takes off exactly 2,000,000. With a converter the device's own 6 GHz
  // is the limit.
  EXPECT_EQ(r.t.getMaxTXFrequencyHarmonic(), 9 * int64_t{6'000'000'000} - 2'000'000);
  c.none = false;
  EXPECT_EQ(r.t.getMaxTXFrequencyHarmonic(), 6'000'000'000);
}

// ---------------------------------------------------------------- modes

TEST(TXModes, TSAStartRefusesAnRXRangeOutsideTheDevice) {
  TxRig r;
  LogCapture log;
  r.host.saDrive = true;
  r.host.press(ModeSwitch::GEN);
  // One hertz beyond the device is enough to be refused.
  r.s.tsa().fEnd = r.dev.fmaxRX + 1;
  EXPECT_EQ(r.modes.tsa_start(), -1);
  EXPECT_TRUE(log.has("Invalid frequency range for RX device"));
  // The range is checked before anything is stopped. A refused start must leave the running SA and
  // generator alone and send nothing to the device.
  EXPECT_TRUE(r.modes.isSARunning());
  EXPECT_TRUE(r.modes.isGENOn());
  EXPECT_TRUE(r.dev.calls.empty());
}

TEST(TXModes, TSARunsDuringItsInitAndLeavesAFreshScanTable) {
  TxRig r;
  // The TSA counts as running already while its init sets the device up.
  bool runningAtGainMode = false;
  // The hook runs in the middle of the init, the one place where the running flag can be seen
  // before tsa_start returns.
  r.dev.onStep = [&](const std::string& op) {
    if (op == "setRXGainMode") runningAtGainMode = r.modes.isTSARunning();
  };
  r.s.tsa().fNStep = 300;
  // A stale mark from an earlier scan: had the start not cleared it, old traces would count as
  // valid for the new points.
  r.t.scan.memTraceValid = 1;
  ASSERT_EQ(r.modes.tsa_start(), 0);
  EXPECT_TRUE(runningAtGainMode);
  EXPECT_EQ(r.t.scan.tsaPointCount(), 300);
  for (const auto& m : r.t.scan.memTraceData) EXPECT_EQ(m.size(), 300u);
  EXPECT_EQ(r.t.scan.memTraceValid, 0);
  EXPECT_TRUE(r.dev.carrierOn());
  EXPECT_TRUE(r.dev.txStarted && r.dev.rxStarted);
  ASSERT_EQ(r.modes.tsa_stop(false), 0);
  EXPECT_FALSE(r.dev.carrierOn());
  // A stop empties the table, so the point count also tells whether a scan is set up.
  EXPECT_EQ(r.t.scan.tsaPointCount(), 0);
}

// Codes of the init, each at the step that fails.
TEST(TXModes, TSAInitCodes) {
  // The device answers -11 in every case, but the caller gets the code of the step, which tells
  // where the init broke off.
  struct {
    const char* op;
    int code;
  } cases[] = {{"setRXGainMode", -3}, {"set_rf_bandwidth", -5}, {"setTXAtt", -6}, {"setfLOTX", -7}, {"startRX", -9}};
  for (const auto& c : cases) {
    TxRig r;
    LogCapture log;
    r.dev.failAt[c.op] = -11;
    // tsa_init is called directly here, so the running state and the scan limits that it relies on
    // are set by hand.
    r.modes.driveTSA(true);
    r.t.scan.startFreqTSA = r.s.tsa().TSAfStart;
    r.t.scan.stopFreqTSA = r.s.tsa().fEnd;
    EXPECT_EQ(r.modes.tsa.tsa_init(), c.code) << c.op;
  }
  TxRig r;
  r.dev.failAt["setfLOTX"] = -11;
  // tsa_start turns the init's own -7 for this step into -4 and takes the running flag back.
  EXPECT_EQ(r.modes.tsa_start(), -4);
  EXPECT_FALSE(r.modes.isTSARunning());
}

// A failing step along a stop or a start never leaves the transmitter on.
TEST(TXModes, FailuresLeaveTheCarrierOff) {
  {
    SCOPED_TRACE("TSA stop with a failing RX stop");
    TxRig r;
    ASSERT_EQ(r.modes.tsa_start(), 0);
    ASSERT_TRUE(r.dev.carrierOn());
    // The stop has to go on after this error: it reports -2, yet the carrier, the TX stream and
    // the running flag must all be off.
    r.dev.failAt["stopRX"] = -5;
    EXPECT_EQ(r.modes.tsa_stop(false), -2);
    EXPECT_FALSE(r.dev.carrierOn());
    EXPECT_FALSE(r.dev.txStarted);
    EXPECT_FALSE(r.modes.isTSARunning());
  }
  {
    SCOPED_TRACE("generator whose carrier does not come on");
    TxRig r;
    LogCapture log;
    // sendIQ is the last step of bringing up the tone, so the TX stream is already going when it
    // fails and has to be undone.
    r.dev.failAt["sendIQ"] = -3;
    r.host.press(ModeSwitch::GEN);
    EXPECT_EQ(r.modes.gen_start(), -5);
    EXPECT_FALSE(r.modes.isGENOn());
    EXPECT_FALSE(r.dev.carrierOn());
    EXPECT_FALSE(r.dev.txStarted);
  }
  {
    SCOPED_TRACE("TSA tone refused on re-apply");
    TxRig r;
    r.dev.failAt["setCW"] = -4;
    EXPECT_EQ(r.t.cw.reapplyCWTSA(), -1);
    EXPECT_FALSE(r.dev.carrierOn());
  }
  {
    SCOPED_TRACE("VNA second channel refused from the level field");
    TxRig r;
    LogCapture log;
    // The second channel is used with this mode and two TX channels together. Its failure is set
    // after the start, so that the start succeeds and the later level change hits the error.
    r.s.tsa().rmultiChMode = 2;
    r.dev.txChannels = 2;
    ASSERT_EQ(r.modes.tsa_start(), 0);
    r.dev.failAt["setTXAttCh2nd"] = -6;
    EXPECT_NE(r.t.applyTXAttTSA(), 0);
    EXPECT_TRUE(log.has(">>>> checkErrFunc n.205, err -6"));
    EXPECT_FALSE(r.modes.isTSARunning());
    EXPECT_FALSE(r.dev.carrierOn());
  }
  {
    SCOPED_TRACE("restart after a failed TSA stop");
    TxRig r;
    LogCapture log;
    // Both begin at 0, and a restart would be announced through them. After a failed stop they
    // must still be 0, or the TSA would be started again on a device in an unknown state.
    int32_t state = 0;
    uint64_t deadline = 0;
    r.modes.cellulaState = &state;
    r.modes.tsaRestartDeadline = &deadline;
    ASSERT_EQ(r.modes.tsa_start(), 0);
    r.dev.failAt["stopTX"] = -2;
    r.modes.tsa.scheduleTSARestart();
    EXPECT_EQ(state, 0);
    EXPECT_EQ(deadline, 0u);
    EXPECT_TRUE(log.has(">>>> tsa_stop return (-1)"));
    EXPECT_FALSE(r.dev.carrierOn());
  }
}

// ---------------------------------------------------------------- loop-back

// Level in dBm and frequency of the strongest component of n samples.
struct Seen {
  double dbm;
  double hz;
};
// A plain DFT over n bins, n x n products, which is fine for the 1024 samples used here. Silence
// gives power 0 and therefore minus infinity dBm.
Seen strongest(LoopbackDevice& d, int n) {
  std::vector<double> re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
  d.readRX(re.data(), im.data(), n, false);
  double best = -1;
  int bestK = 0;
  for (int k = 0; k < n; ++k) {
    std::complex<double> acc = 0;
    for (int i = 0; i < n; ++i)
      acc += std::complex<double>(re[static_cast<size_t>(i)], im[static_cast<size_t>(i)]) * std::polar(1.0, -2 * std::numbers::pi * k * i / n);
    // Dividing by n squared makes the result independent of the length: a tone of amplitude 1 on a
    // bin gives power 1, or 0 dBm.
    const double p = std::norm(acc) / (double(n) * n);
    if (p > best) {
      best = p;
      bestK = k;
    }
  }
  // Bins above the middle are negative frequencies: of 1024 bins, number 1023 is -1.
  const int signedK = bestK > n / 2 ? bestK - n : bestK;
  return {10 * std::log10(best), double(signedK) * double(d.rxRate) / n};
}

TEST(Loopback, GeneratorCarrierAtTheToneOffsetAndTheSetLevel) {
  TxRig r;
  // The device's output is 3 dB high there; its TX curve says so.
  r.dev.response = [](int64_t f) { return std::llabs(f - 433'920'000) < 10'000 ? 3.0 : -40.0; };
  r.t.txCurveCorr.addPoint(400'000'000, 3);
  r.t.txCurveCorr.addPoint(500'000'000, 3);
  r.s.frame().corrdBLOTX = false;
  r.dev.fGEN = 433'920'000;
  // The curve takes off 3 dB and the device adds them again, so -20 stays -20 and the output
  // offset of 10 makes it -10 dBm.
  r.dev.TXAttGEN = -20;  // -10 dBm out
  r.host.press(ModeSwitch::GEN);
  ASSERT_EQ(r.modes.gen_start(), 0);
  EXPECT_TRUE(r.dev.carrierOn());
  EXPECT_EQ(r.dev.rfFrequency(), 433'920'000);
  // With both LOs equal, the received frequency is the tone's own offset from the LO.
  r.dev.rxLO = r.dev.txLO;
  const Seen seen = strongest(r.dev, 1024);
  EXPECT_NEAR(seen.hz, r.t.cw.cwOffsetGEN, 1);
  EXPECT_NEAR(seen.dbm, -10, 1);
  ASSERT_EQ(r.modes.gen_stop(), 0);
  EXPECT_FALSE(r.dev.carrierOn());
  // Stopping also parks the LO at the lowest TX frequency, away from the one just used.
  EXPECT_EQ(r.dev.txLO, r.dev.fminTX);
}

TEST(Loopback, SweeperStepsItsCarrierPointByPoint) {
  TxRig r;
  r.s.tsa().fNStep = 5;
  r.s.tsa().TSAfStart = 100'000'000;
  r.s.tsa().fEnd = 200'000'000;
  r.host.press(ModeSwitch::Sweeper);
  ASSERT_EQ(r.modes.sweeper_start(), 0);
  EXPECT_TRUE(r.modes.isSweeperRunning());
  // The start already stands on the first point. Five points over 100 MHz are 25 MHz apart, so
  // four steps reach the end and the fifth wraps round to the start.
  std::vector<int64_t> seen{r.dev.rfFrequency()};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(r.t.gen().sweeperStep(), 0);
    EXPECT_TRUE(r.dev.carrierOn());
    seen.push_back(r.dev.rfFrequency());
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{100'000'000, 125'000'000, 150'000'000, 175'000'000, 200'000'000,
                                        100'000'000}));
  ASSERT_EQ(r.modes.sweeper_stop(false), 0);
  EXPECT_FALSE(r.dev.carrierOn());
  EXPECT_FALSE(r.host.down(ModeSwitch::Sweeper));
}

// ---------------------------------------------------------------- shared-rate devices

// One device with one rate for RX and TX.
class SharedRateDevice : public TXDevice {
 public:
  bool isSharedSamplingRate() override { return true; }
  int32_t getModelIndex() override { return model; }
  int model = Virtualdevice::kModelIndex;
  std::vector<int> rateDirections;
  // Records the direction before passing the call on, so a test can tell a rate set for both
  // directions at once from one set for a single direction.
  int set_sampling_frequency(int64_t rate, int32_t dir) override {
    rateDirections.push_back(dir);
    return TXDevice::set_sampling_frequency(rate, dir);
  }
  std::vector<int64_t> bandwidths;
  int set_rf_bandwidth(int64_t bw, bool tx) override {
    // TX widths are left out, so the first entry is the RX width even if the generator sets its
    // own.
    if (!tx) bandwidths.push_back(bw);
    return TXDevice::set_rf_bandwidth(bw, tx);
  }
};

struct SharedRig : ModeFlags {
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  SharedRateDevice dev;
  mvtest::TestDevices devices{&dev, &dev};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};

  SharedRig() {
    engineDefaults(s);
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
  }
};

TEST(TXModes, SweeperWithAHarmonicMethodStopsAnSAWhoseRateIsTooLow) {
  // The two rates lie on either side of the 8 MHz border. A harmonic method cannot work with the
  // lower one, and on a device with one shared rate the SA has to give way; at exactly 8 MHz both
  // run side by side.
  struct {
    int64_t saRate;
    bool saAfter;
  } cases[] = {{7'999'999, false}, {8'000'000, true}};
  for (const auto& c : cases) {
    SharedRig r;
    LogCapture log;
    r.s.tsa().FTXRXOffset = 3;
    r.s.tsa().hFactor = 3;
    r.s.tsa().UserHfStart = 300'000'000;
    r.s.tsa().UserHfEnd = 600'000'000;
    r.host.saDrive = true;
    // Set directly, as if the SA had chosen this rate before the sweeper starts.
    r.dev.rxRate = c.saRate;
    ASSERT_EQ(r.modes.sweeper_start(), 0) << c.saRate;
    EXPECT_EQ(r.modes.isSARunning(), c.saAfter) << c.saRate;
    EXPECT_EQ(log.has("sweeper_start, MSPS incompatible(7999999)"), !c.saAfter);
  }
}

// The SA's rate change takes a running generator down on a shared-rate
// device, sets both directions at once and brings it back.
TEST(TXModes, SARateChangeRestartsTheGeneratorOnASharedRateDevice) {
  SharedRig r;
  r.host.press(ModeSwitch::GEN);
  ASSERT_EQ(r.modes.gen_start(), 0);
  r.dev.rateDirections.clear();
  ASSERT_EQ(r.modes.setSampSA(20'000'000), 0);
  // The first rate call after the clear must already cover both directions, which the value 2
  // stands for.
  EXPECT_EQ(r.dev.rateDirections.front(), 2);
  EXPECT_TRUE(r.modes.isGENOn());
  EXPECT_TRUE(r.dev.carrierOn());
  // A HackRF One takes the usable width as its RF bandwidth.
  r.dev.model = 6;
  r.dev.bandwidths.clear();
  ASSERT_EQ(r.modes.setSampSA(20'000'000), 0);
  EXPECT_EQ(r.dev.bandwidths.front(), 20'000'000 / 2);
}

TEST(TXLevel, CorrectionStepsAreLogged) {
  TxRig r;
  LogCapture log;
  r.t.txCurveCorr.addPoint(1'000, 1);
  r.t.txCurveCorr.addPoint(10'000'000'000, 1);
  r.s.tsa().CurveCorrTXIni = "tx.ini";
  // The log names the output frequency, 100 MHz, and not the LO at 90 MHz. Type 1 has no points
  // here, so its result repeats the -11 of the main curve.
  r.t.calcTXAtt(1, 0, 90'000'000, 100'000'000, -10);
  EXPECT_TRUE(log.has("calcTXAtt(100000000)"));
  EXPECT_TRUE(log.has("curvecorr ini (tx.ini)"));
  EXPECT_TRUE(log.has("curvecorr count (2)"));
  EXPECT_TRUE(log.has("calcTXAtt result (-11.000)"));
  EXPECT_TRUE(log.has("calcTXAtt result type 1 (-11.000)"));
}

}  // namespace
