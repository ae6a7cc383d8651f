/*
 * Runs mode control for the spectrum analyzer, tracking analyzer, sweeper and generator against
 * recording fakes, and checks return codes, which modes are left running and the order of calls. A
 * Rig joins settings, devices, host and mode control; device, host and processor write into one
 * journal, so order across them can be compared as a single list. Tests attach one or two devices
 * first, then either start modes for real or set their running state directly, and clear the
 * journal when only later calls matter. The last tests cover LO tuning, span coupling and FFT
 * size, where results are read from the layout and the device.
 */
#include "settings/mainsettings_sa.h"
#include "engine/modecontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "modefixture.h"
#include "peers/logcapture.h"
#include "support/testdevices.h"

using namespace mvtest;

namespace {

// A mode control whose TSA, sweeper and generator stops can be made to fail.
class TestModes : public ModeControl {
 public:
  using ModeControl::ModeControl;
  // Zero lets every stop and the processor check succeed; a test sets only the result it wants to
  // fail.
  int tsaStopResult = 0, genStopResult = 0, sweeperStopResult = 0, checkResult = 0;
  // The real stop runs first and only its return value is replaced. A "failing" stop therefore
  // still takes the mode down, which the stopAllModes test relies on.
  int tsa_stop(bool force) override {
    ModeControl::tsa_stop(force);
    return tsaStopResult;
  }
  int gen_stop() override {
    ModeControl::gen_stop();
    return genStopResult;
  }
  int sweeper_stop(bool force) override {
    ModeControl::sweeper_stop(force);
    return sweeperStopResult;
  }
  // Unlike the stops, this replaces the base check completely.
  int SAProcCheck(int) override { return checkResult; }
};

// Members are built in declaration order, so the journal must precede the host and processor that
// hold a reference to it, and settings and devices must precede modes. Destruction runs in
// reverse, so modes goes before the devices it uses.
struct Rig : ModeFlags {
  Journal j;
  RecordingHost host{j};
  MainSettings s;
  mvtest::TestDevices devices{nullptr, nullptr};
  // References to the pointers inside devices: assigning rx or tx changes what mode control sees.
  sdrdevice*& rx = devices.rxDevice;
  sdrdevice*& tx = devices.txDevice;
  std::unique_ptr<RecordingDevice> dev1, dev2;
  // Not attached by the constructor; a test that needs a processor sets modes.saProc itself.
  RecordingSAProc proc{j};
  TestModes modes{s, devices, knobAccel, fastCycleDisabled};

  Rig() {
    engineDefaults(s);
    modes.acquisition = &host;
    // The host's down() and press() dereference this pointer, so it must be set before a test
    // touches a switch.
    host.state = &modes.state;
    modes.corrections = &host;
    modes.folding = &host;
  }
  // One device for RX and TX, or two.
  RecordingDevice& one() {
    // The rig owns the device and returns it, so that a test can preset its failures and limits
    // before starting a mode.
    dev1 = std::make_unique<RecordingDevice>(j);
    rx = tx = dev1.get();
    return *dev1;
  }
  // Both devices write the same "dev." prefix into one journal, so its entries do not tell RX from
  // TX.
  void two() {
    dev1 = std::make_unique<RecordingDevice>(j);
    dev2 = std::make_unique<RecordingDevice>(j);
    rx = dev1.get();
    tx = dev2.get();
  }
  template <class E>
  bool down(E b) { return host.down(b); }
};

TEST(ModeControl, WithoutDevicesEveryStartFailsAndStopAllTouchesNothing) {
  Rig r;
  // The TSA and generator are marked as running beforehand, so the checks at the end can show that
  // stopAllModes returned 0 without changing them.
  r.modes.driveTSA(true);
  r.host.press(ModeSwitch::GEN);
  EXPECT_EQ(r.modes.sa_start(), -1);
  EXPECT_EQ(r.modes.tsa_start(), -1);
  EXPECT_EQ(r.modes.sweeper_start(), -1);
  EXPECT_EQ(r.modes.gen_start(), -1);
  EXPECT_EQ(r.modes.stopAllModes(), 0);
  EXPECT_TRUE(r.j.empty());
  EXPECT_TRUE(r.modes.isTSARunning());
  EXPECT_TRUE(r.down(ModeSwitch::GEN));
  EXPECT_FALSE(r.host.saDrive);
}

TEST(ModeControl, SAStartTunesStreamsInOrderOnTheVirtualDevice) {
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual);
    Rig r;
    r.one();
    r.modes.saGainManual = manual;
    ASSERT_EQ(r.modes.sa_start(), 0);
    // Rate and chain inputs are set twice, before the RX buffer is rebuilt and again after it. The
    // LO, and the gain if manual, are set before streaming starts.
    Journal expect{"host.enableSADrive(on)",  "dev.set_sampling_frequency", "host.restartSAChainInputs",
                   "dev.destroyRXbuf",        "dev.createRXbuf2Ch",         "dev.set_sampling_frequency",
                   "host.restartSAChainInputs", "dev.setfLORXSADirect"};
    if (manual) expect.push_back("dev.setRXGain");
    expect.push_back("dev.startRX");
    EXPECT_EQ(r.j, expect);
    EXPECT_TRUE(r.modes.isSARunning());
    // Default span 1 MHz, coupled limit 2 MHz: one chunk at 2 MS/s, LO at the centre.
    EXPECT_EQ(r.modes.layout().nspan, 1);
    EXPECT_EQ(r.modes.layout().SampleSA, 2'000'000);
    EXPECT_EQ(r.dev1->lastLO, r.dev1->fSA);
    // Half of the 1024-point FFT is kept per chunk, and one chunk gives 512 points. The buffer
    // still holds all 1024 samples.
    EXPECT_EQ(r.modes.saPointCount, 512);
    EXPECT_EQ(r.dev1->createdSamples, 1024);
  }
}

TEST(ModeControl, SAStartFailuresSwitchTheDriveOffAgain) {
  // A missing connection, a refused tuning and a refused stream share -3; only the processor check
  // gives -4.
  struct {
    const char* name;
    int startRX, tune, check;
    bool connected;
    int expect;
  } cases[] = {
      {"device not connected", 0, 0, 0, false, -3},
      {"tuning refused", 0, -9, 0, true, -3},
      {"streaming refused", -1, 0, 0, true, -3},
      {"processor check failed", 0, 0, -1, true, -4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    LogCapture log;
    auto& d = r.one();
    d.connected = c.connected;
    d.startRXResult = c.startRX;
    d.tuneResult = c.tune;
    r.modes.checkResult = c.check;
    EXPECT_EQ(r.modes.sa_start(), c.expect);
    EXPECT_FALSE(r.modes.isSARunning());
    // The sa_init message must appear for the -3 cases and be absent when the processor check
    // fails.
    EXPECT_EQ(log.hasSubstring("sa_init return (-"), c.expect == -3);
  }
}

TEST(ModeControl, SAStopCallsInOrderAndReleasesEverything) {
  Rig r;
  r.one();
  ASSERT_EQ(r.modes.sa_start(), 0);
  // The switch, the processor and folding are all set active, because their release can only be
  // seen if they were on before the stop.
  r.host.press(ModeSwitch::SA);
  r.modes.saProc = &r.proc;
  r.proc.running = true;
  r.host.folding = true;
  r.j.clear();
  EXPECT_EQ(r.modes.sa_stop(), 0);
  // The drive goes off first. The buffer is destroyed only after the stream, the chain inputs and
  // the processor have stopped, and folding is saved once the worker has been waited for.
  Journal expect{"host.enableSADrive(off)", "dev.stopRX",       "host.stopSAChainInputs",
                 "proc.stop",               "dev.destroyRXbuf", "host.waitSAThreadIdle",
                 "host.endCumulativeFolding(save)"};
  EXPECT_EQ(r.j, expect);
  EXPECT_FALSE(r.down(ModeSwitch::SA));
  EXPECT_EQ(r.modes.saPointCount, 0);
  EXPECT_TRUE(r.modes.saPoints.empty());
}

// Whoever follows the modes (the generator's monitor, folding, the remote
// server) hears each start and each real stop once; the stop of a mode that
// does not run says nothing.
TEST(ModeControl, ModeStartsAndStopsAreAnnouncedOnce) {
  Rig r;
  r.two();
  // Declared before the subscription, so it outlives the callback that writes to it.
  std::vector<std::string> heard;
  Subscription sub = r.modes.events.modeRun.subscribe([&](const ModeRunChange& c) {
    // Indexed by the numeric mode value, so the order must match the enum.
    static const char* const names[] = {"SA", "TSA", "Sweeper", "GEN"};
    heard.push_back(std::string(names[int(c.mode)]) + (c.running ? " on" : " off"));
  });
  ASSERT_EQ(r.modes.sa_start(), 0);
  ASSERT_EQ(r.modes.tsa_start(), 0);  // takes the SA down
  r.modes.tsa_stop(false);
  r.modes.tsa_stop(false);
  // The TSA start already took the SA down, so this stop must add nothing to the list.
  r.modes.sa_stop();
  ASSERT_EQ(r.modes.sweeper_start(), 0);
  r.host.press(ModeSwitch::GEN);
  ASSERT_EQ(r.modes.gen_start(), 0);  // takes the sweeper down
  r.modes.gen_stop();
  r.modes.gen_stop();
  EXPECT_EQ(heard, (std::vector<std::string>{"SA on", "SA off", "TSA on", "TSA off", "Sweeper on", "Sweeper off",
                                             "GEN on", "GEN off"}));
}

TEST(ModeControl, SAStopFailures) {
  {
    Rig r;
    EXPECT_EQ(r.modes.sa_stop(), -1);
  }
  {
    Rig r;
    // A device that refuses to stop gives -2 and the drive still goes off. The fake processor
    // clears its running flag when stopped, so the flag staying true shows that the stop ended
    // before reaching it.
    r.one().stopRXResult = -3;
    r.host.saDrive = true;
    r.modes.saProc = &r.proc;
    r.proc.running = true;
    EXPECT_EQ(r.modes.sa_stop(), -2);
    EXPECT_FALSE(r.host.saDrive);
    EXPECT_TRUE(r.proc.running);
  }
  {
    Rig r;
    LogCapture log;
    r.one();
    r.host.saDrive = true;
    r.modes.saProc = &r.proc;
    r.proc.running = true;
    // With this false the fake processor keeps running, and sa_stop reports -4 instead of the
    // device's -2.
    r.proc.stopResult = false;
    EXPECT_EQ(r.modes.sa_stop(), -4);
    EXPECT_TRUE(log.has(">>>> SAProcess Stop return error (sa_stop())"));
  }
  {
    // A stuck worker step still lets the folding run be saved.
    Rig r;
    r.one();
    r.host.saDrive = true;
    // The wait for the worker reports a time-out. The result is -2, as for a failed stopRX, but
    // folding must still be the last call.
    r.host.idle = false;
    r.host.folding = true;
    EXPECT_EQ(r.modes.sa_stop(), -2);
    EXPECT_EQ(r.j.back(), "host.endCumulativeFolding(save)");
  }
}

// Which modes run after a start, by device set-up.
TEST(ModeControl, StartExclusions) {
  enum Dev { One, OneHalfDuplex, OneSharedVFO, Two };
  // The first four flags are the modes running before the start, the last four those expected
  // after it.
  struct {
    const char* name;
    Dev dev;
    bool sa, tsa, sweeper, gen;
    const char* start;
    bool saAfter, tsaAfter, sweeperAfter, genAfter;
  } cases[] = {
      {"SA stops the TSA", Two, false, true, false, false, "SA", true, false, false, false},
      {"TSA stops the SA", Two, true, false, false, false, "TSA", false, true, false, false},
      {"half duplex: SA stops the generator", OneHalfDuplex, false, false, false, true, "SA", true, false, false,
       false},
      {"shared VFO: SA stops the sweeper", OneSharedVFO, false, false, true, false, "SA", true, false, false, false},
      {"two devices: SA and generator together", Two, false, false, false, true, "SA", true, false, false, true},
      {"full duplex, one device: SA and generator together", One, false, false, false, true, "SA", true, false,
       false, true},
      {"generator stops the TSA", Two, false, true, false, false, "GEN", false, false, false, true},
      {"half duplex: generator stops the SA", OneHalfDuplex, true, false, false, false, "GEN", false, false, false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    // Two devices keep the default duplex and VFO flags; only a single device is given a shared
    // resource that forces modes apart.
    if (c.dev == Two) {
      r.two();
    } else {
      auto& d = r.one();
      d.halfDuplex = c.dev == OneHalfDuplex;
      d.vfoShared = c.dev == OneSharedVFO;
    }
    // The running state is set directly, since real starts would already apply the exclusions
    // under test.
    r.host.saDrive = c.sa;
    r.modes.driveTSA(c.tsa);
    r.modes.driveSweeper(c.sweeper);
    r.host.press(ModeSwitch::GEN, c.gen);
    const std::string start = c.start;
    if (start == "SA") {
      r.host.press(ModeSwitch::SA);
      r.modes.sa.applySwitch();
    } else if (start == "TSA") {
      r.host.press(ModeSwitch::TSA);
      r.modes.tsa.applySwitch();
    } else {
      r.host.press(ModeSwitch::GEN);
      r.modes.gen.applySwitch();
    }
    EXPECT_EQ(r.modes.isSARunning(), c.saAfter);
    EXPECT_EQ(r.modes.isTSARunning(), c.tsaAfter);
    EXPECT_EQ(r.modes.isSweeperRunning(), c.sweeperAfter);
    EXPECT_EQ(r.modes.isGENOn(), c.genAfter);
  }
}

TEST(ModeControl, FailingTSAStopRefusesTheSAStart) {
  Rig r;
  r.two();
  r.modes.driveTSA(true);
  // The SA start must give up with -2 on this result, although the TSA itself has gone down.
  r.modes.tsaStopResult = -1;
  EXPECT_EQ(r.modes.sa_start(), -2);
  EXPECT_FALSE(r.modes.isSARunning());
}

TEST(ModeControl, CheckErrFuncStopsByOperationNumber) {
  // The hundreds of the operation number choose where the search for a running mode begins, and
  // the first one found is stopped. 101 finds only the generator and stops it; 150 stops the SA
  // and leaves the generator; 205 prefers the sweeper to the generator; 305 goes straight to the
  // generator; 401 stops nothing. The result is -2 if a mode was stopped, -1 if there was an error
  // but nothing to stop, and 0 without an error.
  struct {
    int op, err;
    bool sa, tsa, sweeper, gen;
    int result;
    bool saAfter, tsaAfter, sweeperAfter, genAfter;
  } cases[] = {
      {101, -5, false, false, false, true, -2, false, false, false, false},  // cascade to the generator
      {301, -5, false, false, false, false, -1, false, false, false, false},
      {150, 0, true, false, false, true, 0, true, false, false, true},
      {150, -1, true, false, false, true, -2, false, false, false, true},
      {139, -1, false, true, false, false, -2, false, false, false, false},
      {201, -1, true, false, false, false, -1, true, false, false, false},  // SA is not a TSA-side victim
      {205, -1, false, false, true, true, -2, false, false, false, true},
      {305, -1, true, false, false, true, -2, true, false, false, false},
      {401, -1, true, true, false, true, -1, true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << "/" << c.err);
    Rig r;
    LogCapture log;
    r.one();
    r.host.saDrive = c.sa;
    r.modes.driveTSA(c.tsa);
    r.modes.driveSweeper(c.sweeper);
    r.host.press(ModeSwitch::GEN, c.gen);
    EXPECT_EQ(r.modes.checkErrFunc(c.op, c.err), c.result);
    EXPECT_EQ(r.modes.isSARunning(), c.saAfter);
    EXPECT_EQ(r.modes.isTSARunning(), c.tsaAfter);
    EXPECT_EQ(r.modes.isSweeperRunning(), c.sweeperAfter);
    EXPECT_EQ(r.modes.isGENOn(), c.genAfter);
    const std::string line = ">>>> checkErrFunc n." + std::to_string(c.op) + ", err " + std::to_string(c.err);
    // Each error is logged exactly once, even if no mode was stopped.
    EXPECT_EQ(log.count(line), c.err != 0 ? 1 : 0);
    if (c.err == 0) {
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

TEST(ModeControl, SAButton) {
  {
    // Released while the SA is stopped: pressed again.
    Rig r;
    r.one();
    // The switch was never pressed, so this is a release without a running SA. It must come back
    // down without any call to device or host.
    r.modes.sa.applySwitch();
    EXPECT_TRUE(r.down(ModeSwitch::SA));
    EXPECT_TRUE(r.j.empty());
  }
  {
    // A failed start is logged and releases both twins.
    Rig r;
    LogCapture log;
    r.one().connected = false;
    r.host.press(ModeSwitch::SA);
    r.modes.sa.applySwitch();
    EXPECT_FALSE(r.down(ModeSwitch::SA));
    EXPECT_TRUE(log.has(">>>> sa_start return (-3)"));
  }
  {
    // Released while running: stopped.
    Rig r;
    r.one();
    r.host.press(ModeSwitch::SA);
    r.modes.sa.applySwitch();
    ASSERT_TRUE(r.modes.isSARunning());
    // Only the switch changes here; the SA stops when applySwitch compares it with the running
    // state.
    r.host.press(ModeSwitch::SA, false);
    r.modes.sa.applySwitch();
    EXPECT_FALSE(r.modes.isSARunning());
    EXPECT_FALSE(r.down(ModeSwitch::SA));
  }
}

TEST(ModeControl, StopAllModesStopsEverythingAndReportsAnyFailure) {
  {
    // The RX device is gone: the generator on the TX device still stops.
    Rig r;
    r.two();
    // Only the RX pointer is cleared; the TX device stays, so this differs from having no device
    // at all.
    r.rx = nullptr;
    r.host.press(ModeSwitch::GEN);
    r.host.saDrive = true;
    EXPECT_EQ(r.modes.stopAllModes(), 0);
    EXPECT_FALSE(r.modes.isGENOn());
    EXPECT_FALSE(r.modes.isSARunning());
    // rfind with start position 0 returns 0 only for strings that begin with "dev.", so host
    // entries are allowed.
    for (const auto& call : r.j) EXPECT_NE(call.rfind("dev.", 0), 0u) << call;  // nothing reached a device
  }
  {
    // A disconnected device is still asked to stop.
    Rig r;
    r.one().connected = false;
    r.host.saDrive = true;
    EXPECT_EQ(r.modes.stopAllModes(), 0);
    EXPECT_NE(std::find(r.j.begin(), r.j.end(), "dev.stopRX"), r.j.end());
  }
  {
    // The first failing stop no longer leaves the later modes running.
    Rig r;
    r.two();
    r.modes.driveTSA(true);
    r.modes.driveSweeper(true);
    r.host.press(ModeSwitch::GEN);
    r.host.press(ModeSwitch::TSA);
    r.modes.tsaStopResult = -1;
    // The failure is remembered as -1 while the generator and sweeper are still stopped.
    EXPECT_EQ(r.modes.stopAllModes(), -1);
    EXPECT_FALSE(r.modes.isTSARunning());
    EXPECT_FALSE(r.modes.isGENOn());
    EXPECT_FALSE(r.modes.isSweeperRunning());
    EXPECT_FALSE(r.down(ModeSwitch::TSA));
  }
  {
    // A failing SA stop still takes its drive down.
    Rig r;
    r.one().stopRXResult = -1;
    r.host.saDrive = true;
    r.host.press(ModeSwitch::SA);
    r.host.press(ModeSwitch::GEN);
    EXPECT_EQ(r.modes.stopAllModes(), -1);
    EXPECT_FALSE(r.modes.isSARunning());
    EXPECT_FALSE(r.down(ModeSwitch::SA));
    EXPECT_FALSE(r.modes.isGENOn());
  }
}

TEST(ModeControl, AutoStartModes) {
  {
    Rig r;
    r.one();
    r.modes.autoStartSA = 1;
    EXPECT_EQ(r.modes.autoStartModes(), 0);
    EXPECT_TRUE(r.modes.isSARunning());
    EXPECT_TRUE(r.down(ModeSwitch::SA));
  }
  {
    // A log detector cannot serve the SA: nothing is pressed.
    Rig r;
    // The refusal must come before the switch is touched, hence -1, an empty journal and a
    // released switch.
    r.one().category = 2;
    r.modes.autoStartSA = 1;
    EXPECT_EQ(r.modes.autoStartModes(), -1);
    EXPECT_FALSE(r.down(ModeSwitch::SA));
    EXPECT_TRUE(r.j.empty());
  }
  {
    Rig r;
    LogCapture log;
    r.one().startRXResult = -1;
    r.modes.autoStartSA = 1;
    // The start's own code is passed on, and the switch pressed for it is released again.
    EXPECT_EQ(r.modes.autoStartModes(), -3);
    EXPECT_FALSE(r.down(ModeSwitch::SA));
    EXPECT_TRUE(log.has(">>>> sa_start return (-3)"));
  }
  {
    // The generator result is the one returned.
    Rig r;
    r.two();
    r.modes.autoStartSA = 1;
    r.modes.autoStartGEN = 1;
    EXPECT_EQ(r.modes.autoStartModes(), 0);
    EXPECT_TRUE(r.modes.isSARunning());
    EXPECT_TRUE(r.modes.isGENOn());
  }
}

TEST(ModeControl, TuningClampsTheLOAndWidensTheSpan) {
  // Below the 1 MHz device minimum the LO stays at 1 MHz and the offset is 1,000,000 - 600,000 =
  // 400,000. A 500 kHz span is then too narrow and becomes 2,800,000, which equals twice the
  // offset plus the 2 MS/s rate; with a 4 MS/s device it ends at 2,000,000, half the maximum rate.
  // A 900 kHz span already exceeds twice the offset and stays. In all clamped rows the limit
  // becomes the device's maximum rate.
  struct {
    const char* name;
    int64_t f, span, rateMax;
    int64_t lo, offset, spanAfter, limitAfter;
  } cases[] = {
      {"inside the range", 10'000'000, 1'000'000, 60'000'000, 10'000'000, 0, 1'000'000, 2'000'000},
      {"below: clamped, span widened", 600'000, 500'000, 60'000'000, 1'000'000, 400'000, 2'800'000, 60'000'000},
      {"below: widening capped by the device", 600'000, 500'000, 4'000'000, 1'000'000, 400'000, 2'000'000,
       4'000'000},
      {"below: span already wide enough", 600'000, 900'000, 60'000'000, 1'000'000, 400'000, 900'000, 60'000'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    auto& d = r.one();
    d.fminRX = 1'000'000;
    d.SpanSA = c.span;
    d.maxSamplingRate = c.rateMax;
    // The layout is fixed by hand, so the expected spans do not depend on an earlier start.
    editLayout(r.modes, [&](SALayout& l) {
      l.SampleSA = 2'000'000;
      l.fCampLimitSA = 2'000'000;
    });
    ASSERT_EQ(r.modes.tuneRXSA(c.f), 0);
    EXPECT_EQ(d.lastLO, c.lo);
    EXPECT_EQ(r.modes.fLOOffsetSA, c.offset);
    EXPECT_EQ(d.SpanSA, c.spanAfter);
    EXPECT_EQ(r.modes.layout().fCampLimitSA, c.limitAfter);
  }
}

TEST(ModeControl, ZeroSpanTuningAndAsyncTuning) {
  // Mode 2 shifts the LO down by an eighth of the 2 MS/s rate, 250,000 Hz. Mode 0 uses a whole
  // number of RBW steps instead: 128 × 1953 = 249,984. Mode 1 does not shift.
  struct {
    int mode;
    int64_t lo;
  } cases[] = {{0, 100'000'000 - 249'984}, {1, 100'000'000}, {2, 100'000'000 - 250'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Rig r;
    auto& d = r.one();
    editLayout(r.modes, [&](SALayout& l) {
      l.SampleSA = 2'000'000;
      l.saFFTOrder = 10;  // RBW 1953 Hz
    });
    r.modes.zeroSpanActive = 1;
    r.s.sa().ZeroSpanMode = c.mode;
    ASSERT_EQ(r.modes.tuneRXSA(100'000'000), 0);
    EXPECT_EQ(d.lastLO, c.lo);
    // The background tuning of the sweep readers takes the plain LO.
    r.s.sa().boostSA = true;
    ASSERT_EQ(r.modes.tuneRXSAAsync(100'000'000), 0);
    EXPECT_EQ(r.j.back(), "dev.setfLORXSAAsync");
    EXPECT_EQ(d.lastLO, 100'000'000);
    EXPECT_TRUE(d.lastFast);
  }
  Rig r;
  EXPECT_EQ(r.modes.tuneRXSA(1), -1);
}

TEST(SpanCoupling, UpdateSpanLowersTheRunningFFTSizeForTheDisplayBound) {
  Rig r;
  LogCapture log;
  auto& d = r.one();
  r.s.sa().FFTSizeSA = 65536;
  r.host.saDrive = true;
  r.host.press(SAOption::MaxHold);
  r.host.press(SAOption::MinHold);
  editLayout(r.modes, [&](SALayout& l) { l.fCampLimitSA = 2'000'000; });
  d.SpanSA = 16'000'000;
  ASSERT_EQ(r.modes.updateSpanSA(), 0);
  // Each chunk covers half its rate, so 16 MHz at 2 MS/s takes 16 chunks of 1 MHz.
  EXPECT_EQ(r.modes.layout().nspan, 16);
  EXPECT_EQ(r.modes.layout().sRxBufferSA, 32768);
  // Only the running size is halved; the user's stored choice stays, so it is not lost to a
  // temporarily wide span.
  EXPECT_EQ(r.s.sa().FFTSizeSA, 65536);
  EXPECT_TRUE(log.has(">> The running FFT size has decreased due to the display data size threshold exceeding(32768)"));
  EXPECT_EQ(r.modes.saPointCount, 32768 / 2 * 16);
  EXPECT_EQ(r.modes.layout().fStepSA, 2'000'000 / 32768.0);

  // Stopped: only the numbers change.
  r.host.saDrive = false;
  r.j.clear();
  d.SpanSA = 1'000'000;
  ASSERT_EQ(r.modes.updateSpanSA(), 0);
  EXPECT_EQ(r.modes.layout().nspan, 1);
  EXPECT_TRUE(r.j.empty());
  EXPECT_NE(r.modes.saRestartDeadline, 0u);
}

TEST(SpanCoupling, SweepDeviceAndLimitFromSettings) {
  Rig r;
  auto& d = r.one();
  d.category = 1;
  d.SpanSA = 3'000'000;
  editLayout(r.modes, [&](SALayout& l) { l.fCampLimitSA = 2'000'000; });
  r.host.saDrive = true;
  ASSERT_EQ(r.modes.updateSpanSA(), 0);
  // Chunks of 1 MHz again: 3 MHz needs three. A category 1 device gets a buffer of 2 instead of
  // the FFT size.
  EXPECT_EQ(r.modes.layout().nspan, 3);
  EXPECT_EQ(r.modes.layout().SampleSA, 2'000'000);
  EXPECT_EQ(r.modes.layout().sRxBufferSA, 2);

  // Uncoupled, the limit comes from the settings rather than the span. 3,125,001 is brought down
  // to 3,000,000 and written back to both the settings and the layout.
  r.s.sa().SpanCoupled = false;
  r.s.sa().fCampLimitSA = 3'125'001;
  d.SpanSA = 10'000'000;
  r.modes.calcfCampLimitSA();
  EXPECT_EQ(r.s.sa().fCampLimitSA, 3'000'000);
  EXPECT_EQ(r.modes.layout().fCampLimitSA, 3'000'000);
}

TEST(SpanCoupling, ChangeFFTSize) {
  // A refused size leaves the buffer at 1024. 100 is too small, 131072 and 16384 exceed the
  // settings' maximum, and 8192 is refused when the device's own limit is 8192; a device limit of
  // 0 sets no bound. 1000 is not a power of two and is lowered to 512.
  struct {
    int size, maxSA, maxRX;
    int result, buffer;
    double refGain;
  } cases[] = {
      {100, 65536, 0, -1, 1024, 0},       {131072, 65536, 0, -1, 1024, 0}, {16384, 8192, 0, -1, 1024, 0},
      {8192, 65536, 8192, -1, 1024, 0},   {4096, 65536, 0, 0, 4096, -138}, {1000, 65536, 0, 0, 512, -95},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Rig r;
    LogCapture log;
    auto& d = r.one();
    r.s.sa().MaxFFTSizeSA = c.maxSA;
    d.maxFFTBuffer = c.maxRX;
    EXPECT_EQ(r.modes.changeFFTSizeSA(c.size), c.result);
    EXPECT_EQ(r.modes.layout().sRxBufferSA, c.buffer);
    EXPECT_EQ(log.has(">>>> Invalid SA FFT size(" + std::to_string(c.size) + ")"), c.result == -1);
    // The gain is compared only for accepted sizes; the zeros in the refused rows are fillers.
    if (c.result == 0) {
      EXPECT_EQ(r.modes.layout().refGainSA, c.refGain);
    }
  }
  Rig r;
  EXPECT_EQ(r.modes.changeFFTSizeSA(1024), -1);
}

}  // namespace
