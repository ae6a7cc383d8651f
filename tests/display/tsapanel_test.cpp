// The tracking-analyzer panel and the scan method: the edges with their
// minimum gap and the unit change, points, the step between points, the TX
// level read-back, the restart after a burst of knob steps, the offset
// split and clamps, the scan-method commands, the start/stop knob steps
// and the sweeper's TX frequency.
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_tsa.h"
#include "display/tsapanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/basicgenerator.h"
#include "engine/modecontrol.h"
#include "engine/modefixture.h"
#include "netan/netcalibration.h"
#include "peers/logcapture.h"
#include "support/fakeclock.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

class TsaFields : public TSAPanelHost {
 public:
  double start = 0, stop = 0, points = 0, gain = 0, gain2 = 0, level = 0, offset = 0;
  int multIndex = 0, multCount = 8;
  double multSlot = 0;
  std::string unit = "MHz";
  // Like the real field, the stop field holds a shown value within its limit.
  double stopMax = 1e12;
  double& slot(TSAField which) {
    switch (which) {
      case TSAField::Start: return start;
      case TSAField::Stop: return stop;
      case TSAField::Points: return points;
      case TSAField::RXGain: return gain;
      case TSAField::RXGainCh2: return gain2;
      case TSAField::TXLevel: return level;
      case TSAField::Offset: return offset;
      case TSAField::MultOffset: break;
    }
    return multSlot;
  }
  double field(TSAField which) override { return which == TSAField::MultOffset ? multIndex : slot(which); }
  void showField(TSAField which, double v) override {
    if (which == TSAField::MultOffset) {
      if (v >= 0 && v < multCount) multIndex = static_cast<int>(v);
    } else {
      slot(which) = which == TSAField::Stop ? std::min(v, stopMax) : v;
    }
  }
  void showText(TSAText which, const std::string& t) override {
    if (which == TSAText::FreqUnit) unit = t;
  }
};

// A TX device whose harmonic options, modulation and the TX frequency asked
// for its LO a test sets and reads.
class TsaTXDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  bool noConverter = true, modulation = true;
  int64_t askedTXFreq = -1;
  std::vector<double> ch2Gains;
  bool hasNoTXConverter() override { return noConverter; }
  bool hasTXModulation() override { return modulation; }
  int64_t getTXDeviceFreq(int64_t f) override {
    askedTXFreq = f;
    return f;
  }
  int setRXGainCh2nd(double g) override {
    ch2Gains.push_back(g);
    return 0;
  }
};

struct TsaRig : ModeFlags {
  FakeClock clock;
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  TsaTXDevice dev{j};
  mvtest::TestDevices devices{&dev, &dev};
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  ModeControl modes{s, devices, knobAccel, fastCycleDisabled};
  TsaFields f;
  TSAPanel panel{s, modes, devices, f};
  int32_t cellula = 0;
  uint64_t deadline = 0;

  TsaRig() {
    engineDefaults(s);
    modes.acquisition = &host;
    host.state = &modes.state;
    modes.corrections = &host;
    modes.folding = &host;
    modes.cellulaState = &cellula;
    modes.tsaRestartDeadline = &deadline;
    TXControl& t = modes.tx;
    t.tsaFreqMin = 70'000'000;
    t.tsaFreqMax = 6'000'000'000;
    t.tsaRXGainMin = 0;
    t.tsaRXGainMax = 70;
    dev.fminRX = dev.fminRXTSA = 1'000'000;
    dev.fmaxRX = 18'000'000'000;
    dev.TXLevelAt0dB = 10;
    dev.TXAttMin = -80;
    dev.TXAttMax = 0;
    s.tsa().TXLevOffset = -2;
    s.tsa().TSAfStart = 100'000'000;
    s.tsa().fEnd = 200'000'000;
    f.start = 100;
    f.stop = 200;
    modes.scanMethod.calcTSARangeForScanMethod();
    t.calcHarmonicFreqLimits();
  }
  // The edges as typed in MHz.
  void typeStart(double mhz) {
    f.start = mhz;
    panel.setStartFreqTSA();
  }
  void typeStop(double mhz) {
    f.stop = mhz;
    panel.setStopFreqTSA();
  }
  const TSAScan& scan() const { return modes.tx.scan; }
};

TEST(TSAPanel, PointsAreHeldWithin50And4096) {
  struct Case {
    double typed;
    int points;
  } cases[] = {{10, 50}, {5000, 4096}, {100.7, 100}, {50, 50}, {4096, 4096}};
  for (const Case& c : cases) {
    TsaRig r;
    r.f.points = c.typed;
    r.panel.applyResTSA();
    EXPECT_EQ(r.s.tsa().fNStep, c.points) << c.typed;
    EXPECT_EQ(r.f.points, c.points) << c.typed;
  }
}

TEST(TSAPanel, StepBetweenPointsIsWholeHertzTruncated) {
  TsaRig r;
  r.typeStop(1100);
  r.typeStart(100);
  r.f.points = 501;
  r.panel.applyResTSA();
  EXPECT_EQ(r.scan().fStep, 2'000'000);
  r.f.points = 500;
  r.panel.applyResTSA();
  EXPECT_EQ(r.scan().fStep, 1'000'000'000 / 499);
}

// The moved edge keeps the minimum span (1 MHz with the MHz unit) by pushing
// the other one; where the device's limit stops the pushed edge, the moved
// one is pulled back.
TEST(TSAPanel, EdgesKeepTheMinimumSpanWhicheverMoves) {
  TsaRig r;
  r.typeStart(300);
  EXPECT_EQ(r.scan().startFreqTSA, 300'000'000);
  EXPECT_EQ(r.scan().stopFreqTSA, 301'000'000);
  EXPECT_EQ(r.s.tsa().fEnd, 301'000'000);
  EXPECT_EQ(r.f.stop, 301);

  r.typeStop(150);
  EXPECT_EQ(r.scan().stopFreqTSA, 150'000'000);
  EXPECT_EQ(r.scan().startFreqTSA, 149'000'000);

  // The stop cannot pass the device's 6 GHz: the start comes back to 5999 MHz.
  r.typeStart(6000);
  EXPECT_EQ(r.scan().stopFreqTSA, 6'000'000'000);
  EXPECT_EQ(r.scan().startFreqTSA, 5'999'000'000);
  EXPECT_EQ(r.f.start, 5999);

  // A stop field that cannot show the pushed stop: the stop takes what it
  // shows and does not push back; the start comes back below it.
  TsaRig n;
  n.f.stopMax = 5000;
  n.typeStart(5500);
  EXPECT_EQ(n.scan().stopFreqTSA, 5'000'000'000);
  EXPECT_EQ(n.scan().startFreqTSA, 4'999'000'000);
}

TEST(TSAPanel, AStartBelowOneMegahertzChangesTheUnitToKilohertz) {
  TsaRig r;
  r.modes.tx.tsaFreqMin = 100'000;
  r.typeStart(0.5);
  r.panel.setStartTSAEdit(r.s.tsa().TSAfStart);
  EXPECT_EQ(r.s.tsa().TSAfFact, 1000);
  EXPECT_EQ(r.f.unit, "kHz");
  EXPECT_EQ(r.f.start, 500);
  EXPECT_EQ(r.f.stop, 200'000);
  EXPECT_EQ(r.scan().startFreqTSA, 500'000);
  EXPECT_EQ(r.scan().stopFreqTSA, 200'000'000);
}

// The TX level field shows output level: attenuation + 10 dBm at 0 dB + the
// -2 dB offset. A level beyond the attenuation range shows the nearest one.
TEST(TSAPanel, TXLevelBeyondTheRangeShowsTheNearestReachableLevel) {
  struct Case {
    double typed, att, shown;
  } cases[] = {{-30, -38, -30}, {28, 0, 8}, {-200, -80, -72}};
  for (const Case& c : cases) {
    TsaRig r;
    r.f.level = c.typed;
    r.panel.applyTXAttTSA();
    EXPECT_DOUBLE_EQ(r.s.tsa().txAtt, c.att) << c.typed;
    EXPECT_DOUBLE_EQ(r.f.level, c.shown) << c.typed;
  }
  TsaRig none;
  none.tx = nullptr;
  EXPECT_EQ(none.panel.getTXAttTSA(), -100);
}

// Turning the points knob quickly: the running TSA stops at the first step
// and the connection machine may start it 200 ms after the last.
TEST(TSAPanel, PointsKnobBurstRestartsTheTSA200msAfterTheLastStep) {
  TsaRig r;
  r.modes.driveTSA(true);  // the TSA runs
  for (int i = 0; i < 5; ++i) {
    r.panel.mKnobResTSAChange(+1);
    if (i == 0) {
      EXPECT_FALSE(r.modes.isTSARunning());
      EXPECT_EQ(r.cellula, 7);
    }
    r.clock.advanceMs(30);
  }
  EXPECT_EQ(r.s.tsa().fNStep, 517);
  EXPECT_EQ(r.f.points, 517);
  r.clock.advanceMs(200 - 30);
  tempo t;
  EXPECT_FALSE(t.expiredMs(r.deadline));
  r.clock.advanceMs(1);
  EXPECT_TRUE(t.expiredMs(r.deadline));
}

TEST(TSAPanel, VNALoopbackSecondChannelKeepsItsOwnGain) {
  for (bool loopback : {false, true}) {
    TsaRig r;
    r.modes.driveTSA(true);
    r.s.tsa().rmultiChMode = 2;
    r.s.tsa().frxGainCh2ndLoopback = loopback;
    r.f.gain = 40;
    r.panel.applyRXGainTSA();
    EXPECT_EQ(r.s.tsa().rxGain, 40);
    EXPECT_EQ(r.dev.ch2Gains, loopback ? std::vector<double>{} : std::vector<double>{40}) << loopback;
  }
}

// ---------------------------------------------------------------- scan method

TEST(ScanMethod, OffsetSplitsByMethod) {
  struct Case {
    int mode, hFactor;
    int64_t rx, tx;
    int mult;
  } cases[] = {
      {0, 1, 10'000'000, 0, 1}, {1, 1, 0, 10'000'000, 1}, {2, 1, 0, 0, 4},
      {3, 3, 3'333'333, 0, 1},  {4, 5, 0, 2'000'000, 1},
  };
  for (const Case& c : cases) {
    TsaRig r;
    r.s.tsa().FTXRXOffset = c.mode;
    r.s.tsa().hFactor = c.hFactor;
    r.s.tsa().fOffset = 10'000'000;
    r.s.tsa().fRXMultOffset = 4;
    r.modes.scanMethod.applyOffsetMode();
    EXPECT_EQ(r.s.tsa().fRXOffset, c.rx) << c.mode;
    EXPECT_EQ(r.s.tsa().fTXOffset, c.tx) << c.mode;
    EXPECT_EQ(r.s.tsa().fRXMultOffset, c.mult) << c.mode;
  }
}

// Each clamp tries the lower edge first; when both edges are violated the
// upper edge's correction is the result.
TEST(ScanMethod, OffsetClampsWithTheUpperBoundWinning) {
  struct Case {
    const char* what;
    int mode;
    int64_t start, stop, offset, result;
  } cases[] = {
      {"inside", 0, 100'000'000, 200'000'000, 5'000'000, 5'000'000},
      {"below", 0, 100'000'000, 200'000'000, -50'000'000, -30'000'000},
      {"above", 1, 100'000'000, 5'990'000'000, 20'000'000, 10'000'000},
      {"both", 0, 50'000'000, 6'050'000'000, 5'000'000, -50'000'000},
  };
  for (const Case& c : cases) {
    TsaRig r;
    r.s.tsa().FTXRXOffset = c.mode;
    r.modes.tx.scan.startFreqTSA = c.start;
    r.modes.tx.scan.stopFreqTSA = c.stop;
    EXPECT_EQ(r.modes.scanMethod.clampOffsetToTSARange(c.offset), c.result) << c.what;
  }
  // Harmonic: the RX side's lowest frequency below, the harmonic maximum above.
  TsaRig h;
  h.s.tsa().FTXRXOffset = 3;
  h.s.tsa().UserHfStart = 10'000'000;
  h.s.tsa().UserHfEnd = 20'000'000;
  h.modes.tx.fMaxHarmonicTX = 25'000'000;
  EXPECT_EQ(h.modes.scanMethod.clampOffsetToTSARange(-5'000'000), -2'000'000);  // 7 MHz LO offset + 1 MHz - 10 MHz
  EXPECT_EQ(h.modes.scanMethod.clampOffsetToTSARange(8'000'000), 5'000'000);
  EXPECT_EQ(h.modes.scanMethod.clampOffsetToTSARange(0), 0);
}

TEST(ScanMethod, MultiplierBeyondTheTXRangeFallsBackToOne) {
  TsaRig r;
  r.modes.tx.scan.stopFreqTSA = 2'000'000'000;
  EXPECT_EQ(r.modes.scanMethod.validateMultOffset(4), 1);
  EXPECT_EQ(r.modes.scanMethod.validateMultOffset(3), 3);
}

TEST(ScanMethod, CommandsLeadFromModeToMode) {
  using C = ScanCommand;
  struct Case {
    C command;
    int from;
    std::optional<int> to;
  } cases[] = {
      {C::Fundamental, 2, 0}, {C::Fundamental, 3, 0}, {C::Fundamental, 4, 1}, {C::Fundamental, 0, {}},
      {C::RXOffset, 1, 0},    {C::RXOffset, 4, 3},    {C::RXOffset, 2, {}},   {C::TXOffset, 0, 1},
      {C::TXOffset, 3, 4},    {C::TXOffset, 2, {}},   {C::Multiplier, 0, 2},  {C::Multiplier, 4, 2},
      {C::Multiplier, 2, {}}, {C::Harmonic3rd, 0, 3}, {C::Harmonic5th, 2, 3}, {C::Harmonic5th, 1, 4},
      {C::Harmonic3rd, 3, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScanMethod::commandTarget(c.command, c.from), c.to) << int(c.command) << " from " << c.from;
}

TEST(ScanMethod, HarmonicCommandsSetTheFactorAndNeedATXWithoutConverter) {
  TsaRig r;
  r.s.tsa().FTXRXOffset = 1;
  r.panel.setScanMethodHarmonic5th();
  EXPECT_EQ(r.s.tsa().FTXRXOffset, 4);
  EXPECT_EQ(r.s.tsa().hFactor, 5);
  EXPECT_EQ(r.scan().startFreqTSA, r.s.tsa().UserHfStart / 5);

  r.panel.setScanMethodHarmonic3rd();
  EXPECT_EQ(r.s.tsa().FTXRXOffset, 4);
  EXPECT_EQ(r.s.tsa().hFactor, 3);

  TsaRig c;
  c.dev.noConverter = false;
  c.panel.setScanMethodHarmonic3rd();
  EXPECT_EQ(c.s.tsa().FTXRXOffset, 0);
  EXPECT_EQ(c.s.tsa().hFactor, 1);
}

// The offset label cycles the methods; the harmonic ones are skipped when
// the TX device has a converter. Every change starts from a zero offset.
TEST(ScanMethod, OffsetLabelCyclesTheMethods) {
  for (bool converter : {false, true}) {
    TsaRig r;
    r.dev.noConverter = !converter;
    r.s.tsa().fOffset = 5'000'000;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
      r.panel.LfOffsetClick();
      seen.push_back(r.s.tsa().FTXRXOffset);
      EXPECT_EQ(r.s.tsa().fOffset, 0);
    }
    EXPECT_EQ(seen, converter ? std::vector<int>({1, 2, 0, 1, 2}) : std::vector<int>({1, 2, 3, 4, 0})) << converter;
  }
}

TEST(ScanMethod, TheSweeperTransmitsAtTheToneShiftedFrequency) {
  struct Case {
    const char* what;
    int h;
    int64_t F, c, fminTX, txFreq;
    int side = 0;
  } cases[] = {
      {"below the TX minimum: upper side", 1, 1'500'000, 1'000'000, 1'000'000, 2'500'000},
      {"room below: lower side", 1, 100'000'000, 1'000'000, 1'000'000, 99'000'000},
      {"unknown sideband: upper side", 1, 100'000'000, 1'000'000, 1'000'000, 101'000'000, 2},
      {"3rd harmonic sent directly", 3, 100'000'000, 2'000'000, 1'000'000, 298'000'000},
  };
  for (const Case& c : cases) {
    TsaRig r;
    r.s.tsa().hFactor = c.h;
    r.dev.fminTX = c.fminTX;
    r.modes.tx.cw.cwOffsetSWE = static_cast<int>(c.c);
    r.modes.tx.cw.cwSideLSB = c.side;
    r.modes.tx.scan.tsaFreq = c.F;
    r.modes.scanMethod.applyGENTXLevel();
    EXPECT_EQ(r.dev.askedTXFreq, c.txFreq) << c.what;
  }
}

// Each sweeper point takes its level through the scan method (the tone side
// and the harmonic), shows its frequency and moves the progress bar.
TEST(ScanMethod, SweeperStepsTakeTheirLevelAndReadOutFromTheScanMethod) {
  struct View : TXPanelView {
    std::vector<std::pair<int, int>> progress;
    int freqShown = 0;
    void showSweepFreq() override { ++freqShown; }
    void showSweepProgress(int index, int max) override { progress.emplace_back(index, max); }
  };
  struct Case {
    int method, h;
    int64_t txFreq;  // asked for the point at 125 MHz
  } cases[] = {
      {0, 1, 125'000'000 - 1'000'000},  // the tone below the point
      {3, 3, 375'000'000 - 1'000'000},  // the third harmonic sent directly
  };
  for (const Case& c : cases) {
    TsaRig r;
    View v;
    r.modes.tx.attachPanel(v);
    r.s.tsa().fTXCalib = true;
    r.s.tsa().fNStep = 5;
    r.s.tsa().FTXRXOffset = c.method;
    r.s.tsa().hFactor = c.h;
    r.s.tsa().UserHfStart = 300'000'000;
    r.s.tsa().UserHfEnd = 600'000'000;
    r.host.press(ModeSwitch::Sweeper);
    ASSERT_EQ(r.modes.sweeper_start(), 0) << c.method;
    r.modes.tx.cw.cwOffsetSWE = 1'000'000;
    r.dev.askedTXFreq = -1;
    ASSERT_EQ(r.modes.tx.gen().sweeperStep(), 0);
    EXPECT_EQ(r.scan().tsaFreq, 125'000'000) << c.method;
    EXPECT_EQ(r.dev.askedTXFreq, c.txFreq) << c.method;
    EXPECT_EQ(v.progress.back(), std::make_pair(1, 4));
    EXPECT_EQ(v.freqShown, 1);
  }
}

// The read-out shows the point's frequency times the harmonic factor, and
// only while a sweep runs.
TEST(TSAPanel, SweepFrequencyReadOut) {
  struct Shown : TsaFields {
    std::string text = "-";
    void showText(TSAText which, const std::string& t) override {
      if (which == TSAText::SweepFreq) text = t;
    }
  };
  TsaRig r;
  Shown f;
  TSAPanel panel{r.s, r.modes, r.devices, f};
  r.modes.tx.scan.tsaFreq = 1'234'567'890;
  panel.showSweepFreq();
  EXPECT_EQ(f.text, "-");
  r.host.press(ModeSwitch::Sweeper);
  ASSERT_EQ(r.modes.sweeper_start(), 0);
  r.modes.tx.scan.tsaFreq = 1'234'567'890;
  panel.showSweepFreq();
  EXPECT_EQ(f.text, "1,234.568");
  r.s.tsa().hFactor = 3;
  panel.showSweepFreq();
  EXPECT_EQ(f.text, "3,703.704");
}

// ---------------------------------------------------------------- start and stop knobs

// One knob step (+1 or -1 position) of each routine near its limits, with a
// step of 1 MHz (acceleration 1) and the minimum span of 1 MHz.
TEST(TSAKnobSteps, LimitTable) {
  enum Which { Start, Stop, StartH, StopH };
  struct Case {
    Which which;
    int dir;
    int64_t start, stop;        // before: fundamental or harmonic edges
    int64_t startAfter, stopAfter;
  } cases[] = {
      {Start, +1, 100'000'000, 200'000'000, 101'000'000, 200'000'000},
      {Start, +1, 199'500'000, 200'000'000, 199'000'000, 200'000'000},  // stop − span
      {Start, -1, 70'500'000, 200'000'000, 70'000'000, 200'000'000},    // device minimum
      {Stop, +1, 100'000'000, 5'999'500'000, 100'000'000, 6'000'000'000},
      {Stop, -1, 100'000'000, 100'500'000, 100'000'000, 101'000'000},   // start + span
      {StartH, +1, 999'500'000, 1'000'000'000, 999'000'000, 1'000'000'000},
      {StartH, -1, 210'500'000, 1'000'000'000, 210'000'000, 1'000'000'000},  // harmonic minimum
      {StopH, +1, 300'000'000, 17'993'500'000, 300'000'000, 17'993'000'000},  // harmonic maximum
      {StopH, -1, 300'000'000, 300'500'000, 300'000'000, 301'000'000},
  };
  for (const Case& c : cases) {
    TsaRig r;
    const bool harmonic = c.which == StartH || c.which == StopH;
    if (harmonic) {
      r.s.tsa().FTXRXOffset = 3;
      r.s.tsa().hFactor = 3;
      r.modes.tx.calcHarmonicFreqLimits();
      r.modes.tx.fMinHarmonicTX = 210'000'000;
      r.s.tsa().UserHfStart = c.start;
      r.s.tsa().UserHfEnd = c.stop;
    } else {
      r.modes.tx.scan.startFreqTSA = c.start;
      r.modes.tx.scan.stopFreqTSA = c.stop;
    }
    const int pos = 50 + c.dir;  // from the last position 50
    switch (c.which) {
      case Start:
        r.panel.stepStartFreqTSAKnob(50, 100);
        r.panel.stepStartFreqTSAKnob(pos, 100);
        break;
      case Stop:
        r.panel.stepStopFreqTSAKnob(50, 100);
        r.panel.stepStopFreqTSAKnob(pos, 100);
        break;
      case StartH:
        r.panel.stepStartFreqTSAKnobHarmonic(50, 100);
        r.panel.stepStartFreqTSAKnobHarmonic(pos, 100);
        break;
      case StopH:
        r.panel.stepStopFreqTSAKnobHarmonic(50, 100);
        r.panel.stepStopFreqTSAKnobHarmonic(pos, 100);
        break;
    }
    const int64_t start = harmonic ? r.s.tsa().UserHfStart : r.scan().startFreqTSA;
    const int64_t stop = harmonic ? r.s.tsa().UserHfEnd : r.scan().stopFreqTSA;
    EXPECT_EQ(start, c.startAfter) << "case " << (&c - cases);
    EXPECT_EQ(stop, c.stopAfter) << "case " << (&c - cases);
    if (harmonic) {
      EXPECT_EQ(c.which == StartH ? r.scan().startFreqTSA : r.scan().stopFreqTSA,
                (c.which == StartH ? c.startAfter : c.stopAfter) / 3);
    } else {
      EXPECT_EQ(r.s.tsa().TSAfStart, c.startAfter);
      EXPECT_EQ(r.s.tsa().fEnd, c.stopAfter);
    }
  }
}

// A jump of half the range or more moves nothing but counts toward the
// acceleration, which stops at 100; the fundamental and harmonic routines
// of one knob remember their own last positions.
TEST(TSAKnobSteps, WrapsCountAccelerationAndEachRoutineKeepsItsPosition) {
  TsaRig r;
  r.panel.stepStartFreqTSAKnob(0, 100);
  const int64_t before = r.scan().startFreqTSA;
  for (int i = 0; i < 5; ++i) r.panel.stepStartFreqTSAKnob(i % 2 ? 0 : 60, 100);
  EXPECT_EQ(r.scan().startFreqTSA, before);
  EXPECT_EQ(r.knobAccel, 2);  // the sixth call

  r.knobAccel = 100;
  for (int i = 0; i < 12; ++i) r.panel.stepStartFreqTSAKnob(0, 100);
  EXPECT_EQ(r.knobAccel, 100);

  // The fundamental routine last saw 40; the harmonic one has seen nothing
  // (0), so position 10 is a step up for it, not a step down.
  TsaRig h;
  h.panel.stepStartFreqTSAKnob(40, 100);
  h.s.tsa().UserHfStart = 300'000'000;
  h.s.tsa().UserHfEnd = 1'000'000'000;
  h.modes.tx.fMaxHarmonicTX = 17'000'000'000;
  h.panel.stepStartFreqTSAKnobHarmonic(10, 100);
  EXPECT_EQ(h.s.tsa().UserHfStart, 301'000'000);
}

// The compact panel's twins move the scan only while it runs or waits for
// its restart, and read their own last positions, not the panel knobs'.
TEST(TSAKnobSteps, CompactTwinsActOnlyOnARunningOrRestartingScan) {
  TsaRig r;
  const int points = r.s.tsa().fNStep;
  r.panel.mKnobSFTSA_PChange(1, 100);
  r.panel.mKnobTFTSA_PChange(99, 100);
  r.panel.mKnobResTSA_PChange(+1);
  EXPECT_EQ(r.scan().startFreqTSA, 100'000'000);
  EXPECT_EQ(r.scan().stopFreqTSA, 200'000'000);
  EXPECT_EQ(r.s.tsa().fNStep, points);

  r.cellula = 7;  // a restart is pending
  r.panel.stepStartFreqTSAKnob(50, 100);  // the panel's knob far from 0
  r.panel.mKnobSFTSA_PChange(1, 100);     // the twin's last position is 0
  EXPECT_EQ(r.scan().startFreqTSA, 100'000'000 + 1'000'000);
  r.panel.mKnobTFTSA_PChange(2, 100);
  EXPECT_EQ(r.scan().stopFreqTSA, 200'000'000 + 1'000'000);
  EXPECT_EQ(r.s.tsa().fEnd, 201'000'000);
  r.panel.mKnobResTSA_PChange(+1);
  EXPECT_EQ(r.s.tsa().fNStep, points + 1);
  EXPECT_EQ(r.f.points, points + 1);

  // In a harmonic method the twin steps the entered harmonic edge.
  r.s.tsa().FTXRXOffset = 3;
  r.s.tsa().hFactor = 3;
  r.s.tsa().UserHfStart = 300'000'000;
  r.s.tsa().UserHfEnd = 1'000'000'000;
  r.modes.tx.fMaxHarmonicTX = 17'000'000'000;
  r.panel.mKnobSFTSA_PChange(2, 100);
  EXPECT_EQ(r.s.tsa().UserHfStart, 301'000'000);
  EXPECT_EQ(r.scan().startFreqTSA, 301'000'000 / 3);
}

// ---------------------------------------------------------------- RBW, window, trigger, carrier off

// The panel's selectors, trigger and carrier buttons as the panel shows them.
struct Selectors : TsaFields {
  tsarbw::Combo rbw, hrbw;
  bool rbwUser = false, hrbwUser = false, windowUser = false;
  int window = -1;
  bool triggerEnabled = false;
  bool levelControls = true;
  void showRBWCombo(bool h, const tsarbw::Combo& c, bool user) override {
    (h ? hrbw : rbw) = c;
    (h ? hrbwUser : rbwUser) = user;
  }
  void showWindowType(int i, bool user) override {
    window = i;
    windowUser = user;
  }
  void enableControls(TSAControls group, bool on) override {
    (group == TSAControls::Trigger ? triggerEnabled : levelControls) = on;
  }
};

struct SelectorRig : TsaRig {
  Selectors sel;
  TSAPanel p{s, modes, devices, sel};
  NetCalibration cal{s, modes.tx.scan, modes.state.tsa};
  bool dual = false;
  SelectorRig() {
    s.tsa().UsrTSARBW = s.tsa().UsrTSAHRBW = s.tsa().UsrTSAWindowType = -1;
    s.tsa().fSamplingTSA = 2'000'000;
    s.tsa().HfSamplingTSA = 8'000'000;
    dev.FFTSizeTSA = 4096;
    dev.HFFTSizeTSA = 1024;
    dev.FFTSizeTSA_DDSync = 512;
    dev.WindowTypeTSA = 3;
    p.attachCalibration(cal);
    devices.sampleRateDevice = &dev;
    p.dualDeviceSync = &dual;
  }
};

TEST(TSARBWSelectors, TheUsersBandwidthTakesTheNearestEntryAndItsFFTSize) {
  SelectorRig r;
  r.s.tsa().FFTSizeTSA = 4096;
  r.s.tsa().UsrTSARBW = 1000;
  r.p.fillTSARBWCombos();
  EXPECT_EQ(r.sel.rbw.items, (std::vector<std::string>{"3906", "1953", "976", "488", "244", "122", "61", "30"}));
  EXPECT_EQ(r.sel.rbw.index, 2);  // 976
  EXPECT_EQ(r.s.tsa().FFTSizeTSA, 2048);
  EXPECT_TRUE(r.sel.rbwUser);
  EXPECT_FALSE(r.sel.hrbwUser);

  // The user's entry is kept over the device's defaults; the default button
  // drops it, and every reset starts the calibrations over.
  r.cal.calibState = r.cal.calibStateTHRU = 2;
  r.s.tsa().fNStep = 77;
  ASSERT_EQ(r.p.resetTSARBW(), 0);
  EXPECT_EQ(r.s.tsa().FFTSizeTSA, 2048);
  EXPECT_EQ(r.s.tsa().HFFTSizeTSA, 1024);
  EXPECT_EQ(r.sel.window, 3);
  EXPECT_EQ(r.cal.calBuf0dB.size(), 77u);
  EXPECT_EQ(r.cal.calibState, 0);
  EXPECT_EQ(r.cal.calibStateTHRU, 0);
  r.p.BTSARBWDefaultClick();
  EXPECT_EQ(r.s.tsa().UsrTSARBW, -1);
  EXPECT_EQ(r.s.tsa().FFTSizeTSA, 4096);
  EXPECT_FALSE(r.sel.rbwUser);

  // A choice in the list becomes the user's bandwidth; the synchronised
  // dual-device set gives other defaults.
  r.dual = true;
  r.p.CBTSARBWChange(1);
  EXPECT_EQ(r.s.tsa().UsrTSARBW, 1953);
  EXPECT_EQ(r.s.tsa().FFTSizeTSA, 1024);
  r.p.BTSARBWDefaultClick();
  EXPECT_EQ(r.s.tsa().FFTSizeTSA, 512);

  r.devices.sampleRateDevice = nullptr;
  mvtest::LogCapture log;
  r.p.BTSARBWDefaultClick();
  EXPECT_TRUE(log.has(">>>> Error resetTSARBW(-1)"));
}

TEST(TSARBWSelectors, WindowChoiceAndAWindowThatCannotBeSelected) {
  SelectorRig r;
  r.p.CBTSAWindowTypeChange(7);
  EXPECT_EQ(r.s.tsa().UsrTSAWindowType, 7);
  EXPECT_EQ(r.s.tsa().WindowTypeTSA, 7);
  EXPECT_EQ(r.sel.window, 7);
  EXPECT_TRUE(r.sel.windowUser);

  mvtest::LogCapture log;
  r.s.tsa().UsrTSAWindowType = 9;  // from a hand-edited file
  r.cal.calibState = r.cal.calibStateTHRU = 2;
  r.s.tsa().fNStep = 77;
  ASSERT_EQ(r.p.resetTSARBW(), 0);
  EXPECT_TRUE(log.has(">>>> Error on setting UsrTSAWindowType(9)"));
  EXPECT_EQ(r.s.tsa().WindowTypeTSA, 3);  // the device's
  EXPECT_FALSE(r.sel.windowUser);
}

// A generator that records the carrier and trigger calls.
class CarrierSpy : public BasicGenerator {
 public:
  using BasicGenerator::BasicGenerator;
  std::vector<std::string> calls;
  int genTXOn() override {
    calls.push_back("on");
    return 0;
  }
  int genTXOff() override {
    calls.push_back("off");
    return 0;
  }
  void latchTrigger(bool carrier) override { calls.push_back(carrier ? "latch+carrier" : "latch"); }
};

TEST(TSATrigger, ManualTriggerAndCarrierOffWhileASweepRuns) {
  SelectorRig r;
  CarrierSpy gen{r.s, r.modes, r.modes.tx, r.devices};
  r.modes.tx.attachGenerator(gen);

  // Nothing runs: the buttons only switch their controls.
  r.modes.state.tsa.set(TSAOption::ManualTrigger, true);
  r.p.SBManualTriggerClick();
  EXPECT_TRUE(r.sel.triggerEnabled);
  r.modes.state.tsa.set(TSAOption::TXOff, true);
  r.p.SBTXTSAOffClick();
  EXPECT_FALSE(r.sel.levelControls);
  EXPECT_TRUE(gen.calls.empty());

  // The TSA runs and waits for the trigger: the user's press lets it go
  // with the carrier on and holds the button down.
  r.modes.driveTSA(true);
  r.modes.state.tsa.set(TSAOption::Trigger, true);
  r.p.SBTriggerClick();
  EXPECT_TRUE(r.modes.state.tsa.on(TSAOption::TriggerHeld));
  EXPECT_EQ(gen.calls, (std::vector<std::string>{"on"}));
  r.p.SBTriggerClick();  // held down: a second press does nothing
  EXPECT_EQ(gen.calls.size(), 1u);
  r.modes.state.tsa.set(TSAOption::ManualTrigger, false);  // leaving manual mode lets a waiting sweep go
  r.p.SBManualTriggerClick();
  EXPECT_FALSE(r.sel.triggerEnabled);
  EXPECT_EQ(gen.calls.back(), "on");
  r.modes.state.tsa.set(TSAOption::TXOff, false);
  r.p.SBTXTSAOffClick();
  EXPECT_TRUE(r.sel.levelControls);
  r.modes.state.tsa.set(TSAOption::TXOff, true);
  r.p.SBTXTSAOffClick();
  EXPECT_EQ(gen.calls, (std::vector<std::string>{"on", "on", "on", "off"}));

  // The sweeper latches its trigger with the carrier instead.
  r.modes.driveTSA(false);
  r.modes.driveSweeper(true);
  r.modes.state.tsa.set(TSAOption::TriggerHeld, false);
  r.p.SBTriggerClick();
  EXPECT_EQ(gen.calls.back(), "latch+carrier");
}

// Whether the receiver takes each edge, and the colour the fields show.
TEST(TSAPanel, EdgeAvailabilityFollowsTheReceiver) {
  struct Shown : TsaFields {
    std::vector<std::pair<bool, bool>> seen;  // (start, available)
    void showFreqAvailability(bool start, bool available) override { seen.emplace_back(start, available); }
  };
  struct Case {
    const char* what;
    int64_t start, stop;
    int method = 0;
    int fCW = 2'000'000, lsbOffset = 22'000'000;
    bool startOk, stopOk;
  } cases[] = {
      {"inside", 100'000'000, 200'000'000, 0, 2'000'000, 22'000'000, true, true},
      {"start at the top, stop at the bottom", 18'000'000'000, 1'000'000, 0, 2'000'000, 22'000'000, false, false},
      {"stop at the top", 100'000'000, 18'000'000'000, 0, 2'000'000, 22'000'000, true, true},
      {"below the lower-sideband reach", 30'000'000, 40'000'000, 0, 50'000'000, 0, false, true},
      {"third harmonic within tuning", 100'000'000, 200'000'000, 3, 2'000'000, 22'000'000, true, true},
  };
  for (const Case& c : cases) {
    TsaRig r;
    Shown f;
    TSAPanel panel{r.s, r.modes, r.devices, f};
    r.s.tsa().FTXRXOffset = c.method;
    r.s.tsa().hFactor = c.method == 3 ? 3 : 1;
    r.s.tsa().fCW = c.fCW;
    r.s.tsa().fOffsetLOTSALSB = c.lsbOffset;
    r.modes.tx.scan.startFreqTSA = c.start;
    r.modes.tx.scan.stopFreqTSA = c.stop;
    panel.showTSAStartFreqAvailability();
    panel.showTSAStopFreqAvailability();
    EXPECT_EQ(f.seen, (std::vector<std::pair<bool, bool>>{{true, c.startOk}, {false, c.stopOk}})) << c.what;
  }
  // A receiver that cannot receive holds nothing against the edges; without
  // a transmitter nothing is shown.
  TsaRig r;
  Shown f;
  TSAPanel panel{r.s, r.modes, r.devices, f};
  r.modes.tx.scan.startFreqTSA = 18'000'000'000;
  r.dev.rx = false;
  panel.showTSAStartFreqAvailability();
  r.dev.tx = false;
  panel.showTSAStartFreqAvailability();
  EXPECT_EQ(f.seen, (std::vector<std::pair<bool, bool>>{{true, true}}));
}

// The unit labels swap kHz and MHz: the limits and both edges follow.
TEST(TSAPanel, UnitLabelSwapsKilohertzAndMegahertz) {
  struct Limits : TsaFields {
    double lo = 0, hi = 0;
    void setFieldLimits(TSAField which, double l, double h) override {
      if (which != TSAField::Start) return;
      lo = l;
      hi = h;
    }
  };
  TsaRig r;
  Limits f;
  TSAPanel panel{r.s, r.modes, r.devices, f};
  f.start = 100;
  f.stop = 200;
  panel.LSTSAFFactClick();
  EXPECT_EQ(r.s.tsa().TSAfFact, 1000);
  EXPECT_EQ(f.unit, "kHz");
  EXPECT_EQ(f.lo, 70'000);
  EXPECT_EQ(f.hi, 6'000'000);
  EXPECT_EQ(f.start, 100'000);
  EXPECT_EQ(f.stop, 200'000);
  EXPECT_EQ(r.scan().startFreqTSA, 100'000'000);
  panel.LSTSAFFactClick();
  EXPECT_EQ(f.unit, "MHz");
  EXPECT_EQ(f.lo, 70);
  EXPECT_EQ(f.start, 100);
  EXPECT_EQ(TSAPanel::freqFactorUnitText(1), "?");
}

}  // namespace
