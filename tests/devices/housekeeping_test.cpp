#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "devices/adaptdevice.h"
#include "settings/mainsettings.h"
#include "devices/extmodthreadbase.h"
#include "engine/housekeeping.h"
#include "engine/modestate.h"
#include "support/fakeclock.h"
#include "support/fakemodes.h"
#include "support/testenv.h"

#include <unistd.h>

using mvtest::AdaptDevice;

namespace {

// What the housekeeping did, in order, across the screen and the core fakes.
struct Calls {
  std::map<std::string, int> calls;
  std::vector<std::string> order;
  void hit(const std::string& n) {
    ++calls[n];
    order.push_back(n);
  }
  int n(const std::string& k) const { return calls.count(k) ? calls.at(k) : 0; }
};

// Mode control's deferred SA actions and the connection as the housekeeping reaches them.
struct Core : DeferredSAActions, ConnectionState {
  Calls& c;
  explicit Core(Calls& calls) : c(calls) {}
  bool on = true, procRunning = false;
  int limitResult = 0;
  uint64_t restartDeadline = 0, spanDeadline = 0;
  int knobAccel = 1;

  Pending pendingSA() override { return {restartDeadline, spanDeadline, knobAccel}; }
  int limitSpanSAToDeviceRange() override { return limitResult; }
  int applyCenterSA() override { c.hit("applyCenter"); return 0; }
  void rebuildScanPoints() override { c.hit("rebuild"); }
  void calcfCampLimitSA() override { c.hit("calcfCamp"); }
  int SAProcStop(int) override { return 0; }
  int updateSpanSA() override { return 0; }
  int SAProcCheck(int) override { return 0; }

  bool isPoweredOn() override { return on; }
  bool fastCycleOff() override { return false; }
  bool saProcRunning() override { return procRunning; }
  double saProcFrameTime() override { return 42.5; }
  double saProcRefillTime() override { return 0; }
};

// The window side as a recorder with a few scripted answers: the scope's
// extra channels and the rest from the housekeeping's events.
struct Host : HousekeepingHost {
  Calls& c;
  explicit Host(Calls& calls) : c(calls) {}
  int channels = 9;
  std::vector<bool> emptyChannel = std::vector<bool>(20, false);
  std::vector<std::pair<int, TempLed>> leds;
  std::vector<std::pair<Indicator, IndicatorLook>> looks;
  Subscriptions subs;

  void hit(const std::string& n) { c.hit(n); }

  IndicatorScreen screen;
  IndicatorScreen indicatorScreen() override { return screen; }

  void follow(Housekeeping& hk) {
    subs += hk.tick.subscribe([this](const HousekeepingTick& t) {
      if (t.refreshStatus) hit("status");
    });
    subs += hk.second.subscribe([this](const HousekeepingSecond& s) {
      hit("evalHint");
      if (s.refreshVFReadout) hit("vfReadout");
      if (s.refreshTriggerLabels) hit("triggerLabels");
    });
    subs += hk.deferredSAApplied.subscribe([this](const DeferredSAApplied& a) { hit(a.centre ? "showCenter" : "showSpan"); });
    subs += hk.tempLed.subscribe([this](const TempLedChange& l) { leds.push_back({l.device, l.led}); });
    subs += hk.sessionLost.subscribe([this](const SessionLost& l) { hit("lost" + std::to_string(l.pid)); });
    // The scope's extra channels, as the scan files drop them each second.
    subs += hk.second.subscribe([this](const HousekeepingSecond& s) {
      const EmptyChannelRemoval r = emptyExtraChannel({emptyChannel.begin(), emptyChannel.begin() + channels});
      if (r.index < 0) return;
      hit("delete" + std::to_string(r.index));
      emptyChannel.erase(emptyChannel.begin() + r.index);
      --channels;
      if (r.lastExtra) hit(s.tsaRunning ? "scanFilesOff" : "scanFilesOff+title");
    });
    subs += hk.indicators.subscribe([this](const IndicatorBlock& b) {
      for (int i = 0; i < IndicatorBlock::kCount; ++i)
        if (b.shown[i]) looks.push_back({static_cast<Indicator>(i), b.look[i]});
    });
  }
};

// The store "lockPid" is read from.
struct LockStore : SessionLock::Store {
  int32_t pid = 0;
  int32_t readLockPid() override { return pid; }
  bool writeLockPid(int32_t p) override {
    pid = p;
    return true;
  }
};

struct Rig {
  mvtest::FakeClock clock;
  MainSettings s;
  ActiveDevices dev;
  Calls calls;
  Core core{calls};
  mvtest::FakeModes modes;
  ModeState state;
  Host host{calls};
  LockStore lock;
  SessionLock session{(mvtest::freshDir("housekeeping") / "session.lock").string(), lock};
  std::atomic<int32_t> mathError{0};
  std::vector<std::string> logs;
  Housekeeping hk{s, dev, HousekeepingLinks{modes, core, core, &state}, host};
  AdaptDevice* d1 = nullptr;
  Subscription gpsPolls = hk.gpsPoll.subscribe([this](const GpsPollDue&) { calls.hit("gps"); });

  explicit Rig(int rxCategory = 0) {
    s.frame().tdeltaTemp = 1;
    s.frame().countdeltaTemp = 3;
    s.frame().maxdeltaTemp = 1.0;
    s.frame().deltaErrTemp = 5.0;
    dev.sdrDevice1 = std::make_unique<AdaptDevice>(20, rxCategory);
    d1 = static_cast<AdaptDevice*>(dev.sdrDevice1.get());
    dev.rxDevice = dev.txDevice = d1;
    modes.genStartResult = modes.sweeperStartResult = 0;
    modes.hit = [this](const std::string& n) { calls.hit(n); };
    host.follow(hk);
    session.take();
    hk.mathErrorCode = &mathError;
    hk.sessionLock = &session;
    hk.log = [this](const std::string& t, const std::string& d, int level) {
      logs.push_back(std::to_string(level) + " " + t + d);
    };
  }
  int n(const std::string& k) const { return calls.n(k); }
  // One tick of the 15 ms timer.
  void tick() {
    clock.advanceMs(15);
    hk.idleHousekeeping();
  }
  void run(int ms) {
    for (int t = 0; t < ms; t += 15) tick();
  }
  // Runs ticks until the next one-second block has passed.
  void nextSecond() { run(1005); }
};

class Terminated : public extmodthreadbase {
 public:
  using extmodthreadbase::extmodthreadbase;

 protected:
  void Execute() override {}
};

std::shared_ptr<extmodthreadbase> endedStream() {
  auto t = extmodthreadbase::create<Terminated>(true, "mod.raw", 0, false, 0, 4096, 16, 0, 0, 0, 0);
  t->terminated = true;
  return t;
}

}  // namespace

TEST(Housekeeping, NothingWhilePoweredOff) {
  Rig r;
  r.core.on = false;
  r.mathError = 3;
  r.run(3000);
  EXPECT_TRUE(r.calls.order.empty());
  EXPECT_TRUE(r.modes.stopReasons.empty());
}

TEST(Housekeeping, MathErrorStopsTheModesAndEndsTheTick) {
  Rig r;
  r.mathError = 7;
  r.tick();
  EXPECT_EQ(r.modes.stopReasons, std::vector<std::string>{"Initiating shutdown due to math errors code:7"});
  EXPECT_EQ(r.mathError.load(), 0);
  EXPECT_TRUE(r.calls.order.empty());  // no other duty on this tick
  r.tick();
  EXPECT_EQ(r.n("status"), 1);
  EXPECT_EQ(r.modes.stopReasons.size(), 1u);
}

TEST(Housekeeping, PeriodsOfTheDuties) {
  Rig r(2);
  r.s.io().GPSModel = 1;
  r.run(6000);
  struct Case {
    const char* duty;
    int periodMs;
  } cases[] = {{"gps", 300}, {"evalHint", 1000}, {"status", 5000}};
  for (const Case& c : cases) {
    // A 15 ms tick is late by up to one tick; the first run is at once.
    const int most = 6000 / c.periodMs + 1, least = 6000 / (c.periodMs + 15);
    EXPECT_LE(r.n(c.duty), most) << c.duty;
    EXPECT_GE(r.n(c.duty), least) << c.duty;
  }
  Rig sdr(0);
  sdr.run(1000);
  EXPECT_EQ(sdr.n("gps"), 0);  // no GPS model
}

TEST(Housekeeping, ForeignLockPidEndsTheSessionWithinASecond) {
  Rig r;
  const std::string lost = "lost" + std::to_string(getpid());
  r.run(2500);
  EXPECT_EQ(r.n(lost), 0);
  r.lock.pid = 999;  // a second instance took the configuration
  int elapsed = 0;
  while (r.n(lost) == 0 && elapsed < 2000) {
    r.tick();
    elapsed += 15;
  }
  EXPECT_LE(elapsed, 1020);
  EXPECT_EQ(r.n("evalHint"), 3);  // the block of that second went no further
  EXPECT_EQ(r.logs.back(), "-1 This session pid=" + std::to_string(getpid()) + "l is invalid. Closed");
}

TEST(Housekeeping, TemperaturesYellowFirstThenGreenWhenSteady) {
  Rig r;
  r.tick();  // first check right after power-on
  ASSERT_EQ(r.host.leds.size(), 1u);
  EXPECT_EQ(r.host.leds[0], std::make_pair(1, TempLed::Yellow));
  for (int i = 0; i < 4; ++i) r.nextSecond();
  ASSERT_EQ(r.host.leds.size(), 2u);  // three steady checks count, the fourth turns green
  EXPECT_EQ(r.host.leds[1], std::make_pair(1, TempLed::Green));

  r.hk.setTemperaturesUnread();  // power-off
  r.nextSecond();
  EXPECT_EQ(r.host.leds.back(), std::make_pair(1, TempLed::Yellow));
}

TEST(Housekeeping, OverheatOfTheTXDeviceStopsTheModes) {
  Rig r;
  r.s.frame().multdevices = 1;
  auto tx = std::make_unique<AdaptDevice>(5, 0);
  tx->tempWarning[1] = 60;
  tx->tempTooHigh[1] = 70;
  tx->temps[0] = 71;  // beyond 65 + 5
  tx->temps[1] = 62;  // merely warm
  AdaptDevice* t = tx.get();
  r.dev.sdrDevice2 = std::move(tx);
  r.tick();
  EXPECT_EQ(r.modes.stopReasons, std::vector<std::string>{"services shut down due to overheat"});
  EXPECT_EQ(t->overheats, 1);
  EXPECT_EQ(r.host.leds.back(), std::make_pair(2, TempLed::Red));
  EXPECT_NE(std::find(r.logs.begin(), r.logs.end(), "10 Check temp device 2"), r.logs.end());
  r.s.frame().multdevices = 0;  // one device: the second is not watched
  r.modes.stopReasons.clear();
  r.nextSecond();
  EXPECT_TRUE(r.modes.stopReasons.empty());
}

TEST(Housekeeping, RateMetersAndVideoFilter) {
  struct Case {
    int count;
    uint64_t ago;
    double last;
    int vfType;
    double period, coefficient;
  } cases[] = {
      {10, 1000, 87, 0, 87, 0},    // ten cycles: the last single interval
      {11, 1100, 87, 0, 100, 0},   // more than ten: the mean
      {0, 0, 0, 3, 0, 0},          // no period: no coefficient
      {20, 1000, 0, 3, 50, 5},     // 1 / (0.01 x 1000 / 50)
  };
  for (const Case& c : cases) {
    Rig r;
    r.modes.sa = true;
    r.s.sa().VFType = c.vfType;
    r.s.sa().VFDeepSmoothing = 0.01;
    r.tick();  // the first block
    r.hk.saCycle.count = c.count;
    r.hk.saCycle.stampMs = tempo::tickCountMs() + 1005 - c.ago;
    r.hk.saCycle.lastIntervalMs = c.last;
    r.nextSecond();
    SCOPED_TRACE(c.count);
    EXPECT_DOUBLE_EQ(r.hk.saCyclePeriodMs, c.period);
    EXPECT_DOUBLE_EQ(r.hk.vfCoefficient, c.coefficient);
    if (c.count > 10) {
      EXPECT_EQ(r.hk.saCycle.count, 0);
    }
  }
  Rig proc;
  proc.modes.sa = proc.core.procRunning = true;
  proc.tick();
  EXPECT_DOUBLE_EQ(proc.hk.saCyclePeriodMs, 42.5);  // the processor measures its own frames
}

// While the SA runs, the one-second block refreshes the trigger labels while
// one of the SA's triggers is armed: the run state it reads is the core's,
// with no window. Whatever follows the block hears of it once a second.
TEST(Housekeeping, SecondBlockFollowsTheRunState) {
  struct Case {
    const char* what;
    bool sa;
    SAOption option;
    int triggerLabels;
  } cases[] = {
      {"nothing armed", true, SAOption::Count, 0},
      {"line trigger", true, SAOption::TriggerLine, 1},
      {"external trigger", true, SAOption::TriggerExt, 1},
      {"a hold is no trigger", true, SAOption::MaxHold, 0},
      {"SA stopped", false, SAOption::TriggerVideo, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    int seconds = 0;
    Subscription sub = r.hk.second.subscribe([&](const HousekeepingSecond&) { ++seconds; });
    r.modes.sa = c.sa;
    if (c.option != SAOption::Count) r.state.sa.set(c.option, true);
    r.tick();  // the first block
    EXPECT_EQ(r.n("triggerLabels"), c.triggerLabels);
    r.run(600);
    EXPECT_EQ(seconds, 1);
    r.nextSecond();
    EXPECT_EQ(seconds, 2);
  }
}

TEST(Housekeeping, RateMeansCoverOnlyTheRunningSA) {
  // Thousands of cycles a second: each second's mean is about 0.5 ms, never
  // a mean over the uptime before the first evaluation or over a pause.
  Rig r;
  r.clock.advanceMs(86'400'000);  // a machine up for a day
  auto runSecond = [&r] {
    r.hk.saCycle.count += 2000;
    r.hk.saCycle.lastIntervalMs = 0.4;
    r.nextSecond();
  };
  r.modes.sa = true;
  runSecond();
  EXPECT_DOUBLE_EQ(r.hk.saCyclePeriodMs, 0.4);  // no window yet: the last interval
  runSecond();
  EXPECT_NEAR(r.hk.saCyclePeriodMs, 0.5, 0.01);
  r.modes.sa = false;
  r.run(60'000);
  r.modes.sa = true;
  runSecond();
  EXPECT_DOUBLE_EQ(r.hk.saCyclePeriodMs, 0.4);
  runSecond();
  EXPECT_NEAR(r.hk.saCyclePeriodMs, 0.5, 0.01);
}

TEST(Housekeeping, EmptyExtraChannelsGoOnePerSecond) {
  Rig r;
  r.host.channels = 12;
  r.host.emptyChannel[9] = r.host.emptyChannel[11] = true;
  r.tick();
  EXPECT_EQ(r.n("delete11"), 1);
  EXPECT_EQ(r.host.channels, 11);
  EXPECT_EQ(r.n("scanFilesOff+title"), 0);
  r.nextSecond();
  EXPECT_EQ(r.n("delete9"), 1);
  EXPECT_EQ(r.host.channels, 10);  // channel 10 holds points and stays
  r.host.emptyChannel[9] = true;
  r.nextSecond();
  EXPECT_EQ(r.host.channels, 9);
  EXPECT_EQ(r.n("scanFilesOff+title"), 1);
  r.nextSecond();
  EXPECT_EQ(r.n("scanFilesOff+title"), 1);
}

// The fixed nine channels never go, whatever they hold.
TEST(Housekeeping, EmptyExtraChannelChoice) {
  struct Case {
    const char* what;
    std::vector<int> empty;  // indices of empty channels
    int count;
    int index;
    bool lastExtra;
  } cases[] = {
      {"only the fixed channels, all empty", {0, 3, 8}, 9, -1, false},
      {"extra channels all holding points", {}, 11, -1, false},
      {"the last empty extra goes first", {9, 11}, 12, 11, false},
      {"an empty channel below a full one", {9}, 11, 9, false},
      {"the one extra channel", {9}, 10, 9, true},
  };
  for (const auto& c : cases) {
    std::vector<bool> empty(c.count, false);
    for (int i : c.empty) empty[i] = true;
    const EmptyChannelRemoval r = emptyExtraChannel(empty);
    EXPECT_EQ(r.index, c.index) << c.what;
    EXPECT_EQ(r.lastExtra, c.lastExtra) << c.what;
  }
}

TEST(Housekeeping, DeferredEngineActions) {
  Rig r;
  r.core.restartDeadline = r.hk.mainTempo.deadlineMs(100);
  r.tick();
  EXPECT_EQ(r.n("err113"), 0);  // not yet due
  r.run(100);
  EXPECT_EQ(r.n("err113"), 1);
  EXPECT_EQ(r.n("showCenter"), 1);
  EXPECT_EQ(r.n("err114"), 1);
  EXPECT_EQ(r.n("rebuild"), 1);
  EXPECT_EQ(r.core.restartDeadline, 0u);

  r.calls.order.clear();
  r.core.limitResult = -5;  // the span cannot be limited: nothing else runs
  r.core.spanDeadline = r.hk.mainTempo.deadlineMs(0);
  r.hk.pendingSAProcCheckDeadline = r.hk.mainTempo.deadlineMs(0);
  r.tick();
  EXPECT_EQ(r.n("err110"), 1);
  EXPECT_EQ(r.n("showSpan"), 0);
  EXPECT_EQ(r.n("err150"), 1);

  r.core.limitResult = 0;
  r.calls.order.clear();
  r.core.spanDeadline = r.hk.mainTempo.deadlineMs(0);
  r.tick();
  EXPECT_EQ(r.calls.order, (std::vector<std::string>{"err110", "showSpan", "calcfCamp", "err123", "err111", "err123"}));
}

TEST(Housekeeping, EndedExternalModulationRestartsTheGenerator) {
  struct Case {
    int typeomod, startResult;
    bool restarted, released;
  } cases[] = {{5, 0, true, false}, {5, -3, true, true}, {0, 0, false, false}};
  for (const Case& c : cases) {
    Rig r;
    r.s.gen().typeomod = c.typeomod;
    r.modes.gen = r.modes.sweeper = true;
    r.modes.genStartResult = c.startResult;
    r.hk.extModRestartMode = 1;
    r.hk.extModThread = endedStream();
    r.state.modes.set(ModeSwitch::GEN, true);
    r.tick();
    SCOPED_TRACE(c.typeomod);
    EXPECT_EQ(r.hk.extModThread, nullptr);
    EXPECT_EQ(r.n("gen_start"), c.restarted ? 1 : 0);
    EXPECT_EQ(r.n("gen_stop"), c.restarted ? 1 : 0);
    EXPECT_EQ(r.n("sweeper_stop forced"), c.restarted ? 1 : 0);
    EXPECT_EQ(r.state.modes.on(ModeSwitch::GEN), !c.released);  // a failed restart lets the switch up
    const bool logged =
        std::find(r.logs.begin(), r.logs.end(), "-1 gen_start return -3") != r.logs.end();
    EXPECT_EQ(logged, c.released);
    EXPECT_EQ(r.hk.extModRestartMode, c.restarted ? 0 : 1);
  }
}

// Subsystems with periodic work of their own follow the tick: one per pass
// while the connection is up, none while it is down or on a pass that stops
// the modes for a math error.
TEST(Housekeeping, TickFollowsThePassesWhilePoweredOn) {
  Rig r;
  std::vector<uint64_t> ticks;
  Subscription sub = r.hk.tick.subscribe([&](const HousekeepingTick& t) { ticks.push_back(t.nowMs); });
  r.run(45);
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(ticks[1] - ticks[0], 15u);
  r.mathError = 2;
  r.tick();
  r.core.on = false;
  r.run(45);
  EXPECT_EQ(ticks.size(), 3u);
  r.core.on = true;
  r.tick();
  EXPECT_EQ(ticks.size(), 4u);
}

// After a reset the Y window follows the live trace on every pass, the one
// that finds the deadline passed included, and then stops.
TEST(Housekeeping, AutoYZoomFollowsEachPassUntilItsDeadline) {
  Rig r;
  int zooms = 0;
  Subscription sub = r.hk.autoZoomY.subscribe([&](const AutoZoomY&) { ++zooms; });
  r.run(45);
  EXPECT_EQ(zooms, 0);
  r.hk.autoZoomActive = 1;
  r.hk.autoZoomDeadline = r.hk.mainTempo.deadlineMs(100);
  r.run(90);
  EXPECT_EQ(zooms, 6);
  r.run(30);
  EXPECT_EQ(zooms, 7);
  EXPECT_EQ(r.hk.autoZoomActive, 0);
}

TEST(Housekeeping, SlowDisplayLabelBlinksEachSecond) {
  Rig r;
  r.s.sa().minUpdateTimeSAScope = 100;
  r.hk.saDisplayPeriodMs = 250;
  std::vector<bool> alert;
  for (int i = 0; i < 3; ++i) {
    r.host.looks.clear();
    r.nextSecond();
    for (auto& [w, look] : r.host.looks)
      if (w == Indicator::LMRtimeSA) alert.push_back(look.alert);
  }
  ASSERT_EQ(alert.size(), 3u);
  EXPECT_NE(alert[0], alert[1]);
  EXPECT_NE(alert[1], alert[2]);
  r.hk.saDisplayPeriodMs = 50;
  r.host.looks.clear();
  r.nextSecond();
  for (auto& [w, look] : r.host.looks)
    if (w == Indicator::LMRtimeSA) {
      EXPECT_FALSE(look.alert);
    }
}

// The labels whose look depends on what the screen shows: the block reads
// those facts once and computes every look; a label it has no rule for this
// round keeps its look.
TEST(Housekeeping, IndicatorLooksFromScreenFactsAndRunState) {
  struct Case {
    const char* what;
    Indicator label;
    bool sa, tsa;
    void (*screen)(IndicatorScreen&);
    bool shown, bold, alertOnSomeSecond;
  } cases[] = {
      {"harmonic title", Indicator::LTSATitle, false, false, [](IndicatorScreen& f) { f.tsaTitleHarmonic = true; },
       true, false, true},
      {"plain title", Indicator::LTSATitle, false, false, [](IndicatorScreen&) {}, true, false, false},
      {"zoomed while SA runs", Indicator::LWFIntResAdapt, true, false,
       [](IndicatorScreen& f) { f.scopeXZoomed = true; }, true, true, true},
      {"zoomed, nothing runs", Indicator::LWFIntResAdapt, false, false,
       [](IndicatorScreen& f) { f.scopeXZoomed = true; }, true, false, false},
      {"calibration step due in the TSA", Indicator::LOpen, false, true,
       [](IndicatorScreen& f) { f.tsaPanelEnabled = f.calibrationBold[1] = true; }, true, true, true},
      {"calibration step due, TSA stopped", Indicator::LOpen, false, false,
       [](IndicatorScreen& f) { f.tsaPanelEnabled = f.calibrationBold[1] = true; }, true, true, false},
      {"drift due", Indicator::LRXDrift, false, false,
       [](IndicatorScreen& f) { f.tsaPanelEnabled = f.calibrationBold[4] = true; }, true, true, true},
      {"drift not due: left alone", Indicator::LRXDrift, false, false,
       [](IndicatorScreen& f) { f.tsaPanelEnabled = true; }, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.s.sa().WFResAdaptint = true;
    r.modes.sa = c.sa;
    r.modes.tsa = c.tsa;
    c.screen(r.host.screen);
    bool shown = false, bold = false, alert = false;
    for (int i = 0; i < 2; ++i) {
      r.host.looks.clear();
      r.nextSecond();
      for (auto& [w, look] : r.host.looks)
        if (w == c.label) {
          shown = true;
          bold = look.bold;
          alert = alert || look.alert;
        }
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(bold, c.bold);
    EXPECT_EQ(alert, c.alertOnSomeSecond);
    EXPECT_EQ(r.hk.lastIndicators.has(c.label), c.shown);
  }
}

TEST(Housekeeping, NumericFieldBlinkColours) {
  EXPECT_EQ(blinkNumEditColour(kNumEditSkyBlue), kNumEditAqua);
  EXPECT_EQ(blinkNumEditColour(kNumEditAqua), kNumEditSkyBlue);
  EXPECT_EQ(blinkNumEditColour(0x00FF00), 0x00FF00u);
}

// While the SA runs, the folding session's exposure is refreshed every
// second and the session saved once a period, the first period counted from
// the creation; with the switch off or the SA stopped nothing happens.
TEST(Housekeeping, FoldingRefreshAndPeriodicSave) {
  struct Fold : SAFolding {
    bool on = true;
    int saves = 0, refreshes = 0;
    bool cumulativeFoldingChecked() override { return on; }
    void startCumulativeFolding() override {}
    void endCumulativeFolding(bool save) override { ++(save ? saves : refreshes); }
  } f;
  Rig r;
  r.s.sa().SACFUpdateTimeSec = 60;
  r.hk.foldingSaveDeadline = r.hk.mainTempo.deadlineSeconds(60);
  r.hk.folding = &f;
  r.modes.sa = true;
  r.run(58'000);
  EXPECT_EQ(f.saves, 0);
  EXPECT_GE(f.refreshes, 56);
  r.run(3'000);
  EXPECT_EQ(f.saves, 1);
  r.run(57'000);
  EXPECT_EQ(f.saves, 1);
  r.run(4'000);
  EXPECT_EQ(f.saves, 2);
  f.on = false;
  const int refreshed = f.refreshes;
  r.run(120'000);
  EXPECT_EQ(f.saves, 2);
  EXPECT_EQ(f.refreshes, refreshed);
  f.on = true;
  r.modes.sa = false;
  r.run(120'000);
  EXPECT_EQ(f.saves, 2);
  EXPECT_EQ(f.refreshes, refreshed);
}
