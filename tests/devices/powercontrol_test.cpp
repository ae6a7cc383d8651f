/*
 * Runs PowerControl through power-on, power-off, window closing and the opening of the box port,
 * with fakes in place of the window, the modes and, in most tests, the devices. PowerRig holds one
 * set of these and sends their calls, and the main power events, to one table of counters. A test
 * changes settings and fake results first, then either calls an entry point directly or ticks the
 * state machine under a fake clock with runChain. It then compares state numbers, counters, log
 * lines and device pointers. Tests with a pseudo terminal enter it in portTable(), which lies
 * outside the rig, and clear it at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <thread>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_gen.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "devices/adaptui.h"
#include "settings/mainsettings.h"
#include "engine/powercontrol.h"
#include "dsp/saproc.h"
#include "peers/fakedevice.h"
#include "peers/fakeserialport.h"
#include "peers/fakesysfs.h"
#include "peers/logcapture.h"
#include "peers/ptypeer.h"
#include "peers/scriptedrx.h"
#include "support/fakeclock.h"
#include "support/fakemodes.h"

using mvtest::FakeDevice;

namespace {

// Every call of the fakes below is counted in one place.
struct PowerCalls {
  // Keyed by the text given to hit(). An expectation must use exactly the same text, since a name
  // that was not hit reads as 0.
  std::map<std::string, int> calls;
  void hit(const std::string& n) { ++calls[n]; }
  // Looks up without inserting, so asking for a count leaves the table unchanged and works on a
  // const object.
  int n(const std::string& k) const { return calls.count(k) ? calls.at(k) : 0; }
};

// The window side: the user's answers, a few screen steps counted.
struct FakeHost : PowerHost {
  PowerCalls& c;
  explicit FakeHost(PowerCalls& calls) : c(calls) {}
  bool dialogOk = false, saThread = false;
  // Runs inside runSettingsDialog, before the answer is returned, so a test can call back into
  // PowerControl while the dialog is still open. Left empty, it is skipped.
  std::function<void()> duringDialog;
  std::function<void()> onClose;

  void hit(const std::string& n) { c.hit(n); }
  bool runSettingsDialog() override {
    hit("dialog");
    if (duringDialog) duringDialog();
    return dialogOk;
  }
  // The answer is yes each time, so a no seen by a device must have come from somewhere before the
  // host, and the "ask" count then stays unchanged.
  bool askConfirm(const std::string&) override {
    hit("ask");
    return true;
  }
  bool VrSAThreadEnabled() override { return saThread; }
  // The screen steps of the sequences, counted.
  void show(const PowerScreen& p) {
    // EnableControls is counted under two names, so a local power-on can be told from a full one.
    // Steps that fall to the default leave no count.
    switch (p.step) {
      case PowerScreen::EnableControls: hit(p.flag ? "enableLocal" : "enable"); break;
      case PowerScreen::LoadHarmonicTables: hit("harmonic"); break;
      case PowerScreen::ShowScope: hit("scope"); break;
      case PowerScreen::MinimizeIfRequested: hit("minimize"); break;
      case PowerScreen::Close:
        hit("close");
        // Called while PowerControl is still publishing the step, as a real window would ask its
        // close query again from within its own closing.
        if (onClose) onClose();
        break;
      default: break;
    }
  }
};

struct FakeIdle : IdleDuties {
  PowerCalls& c;
  explicit FakeIdle(PowerCalls& calls) : c(calls) {}
  void idleHousekeeping() override { c.hit("housekeeping"); }
};

// The order of the members matters: calls is built before the fakes that keep a reference to it,
// and s and host before pc, which is given both. Destruction runs the other way, so subs goes
// before pc. The lambdas capture this and pc gets addresses of members, so a rig must stay where
// it was built.
struct PowerRig {
  mvtest::FakeClock clock;
  MainSettings s;
  PowerCalls calls;
  FakeHost host{calls};
  mvtest::FakeModes modes;
  FakeIdle idle{calls};
  PowerControl pc{s, host};
  Subscriptions subs;
  // Borrowed pointers: the devices belong to whoever called the builder. After a power-off has
  // destroyed them only the size of this list may be used.
  std::vector<FakeDevice*> made;
  // Called with the role of each new fake before it is handed over, so a test can prepare a
  // failing connection or a missing ability. It is looked up at build time and may be set after
  // useFakes().
  std::function<void(int role, FakeDevice&)> shape;

  PowerRig() {
    s.frame().sdrdevModel = s.frame().sdrdevModel_2 = s.frame().sdrdevModel_3 = 20;
    s.gen().highminOffCGEN = 1000;
    s.io().ComBaudRateRURUZIZOVIR = 57600;
    s.io().ComBaudRateSYNCOUT = 9600;
    s.io().waitRespOKConnectionTimeout = 3000;
    s.io().nCPUCycleCSpeed = 1000;  // the fake clock never ends the polling test by itself
    s.markerSAFile = "sa.mkr";
    s.markerTSAFile = "tsa.mkr";
    s.CPVNATableFile = "cal.tab";
    // Off by default so that no spectrum processor is made; tests that need one switch it on
    // before the power-on.
    s.sa().rSAProcThread = false;
    // Calls to the modes, such as "sa_stop" and "tsa_start", land in the same table as those of
    // the host.
    modes.hit = [this](const std::string& n) { calls.hit(n); };
    pc.modes = &modes;
    pc.idle = &idle;
    // Screen steps arrive as events and not as PowerHost calls, so they are passed on to the fake
    // host for counting.
    subs += pc.screen.subscribe([this](const PowerScreen& p) { host.show(p); });
    subs += pc.poweredOn.subscribe([this](const PowerOnInfo&) { calls.hit("poweredOn"); });
    subs += pc.poweredOff.subscribe([this](const PowerOffInfo&) { calls.hit("poweredOff"); });
    subs += pc.powerOnSettled.subscribe(
        [this](const PowerOnSettled& p) { calls.hit(p.localOnly ? "settledLocal" : "settled"); });
    subs += pc.settingsConfirmed.subscribe([this](const SettingsConfirmed&) { calls.hit("settingsConfirmed"); });
  }
  int n(const std::string& k) const { return calls.n(k); }
  // Builds fake devices instead of the program's classes.
  void useFakes() {
    pc.builder = [this](const DeviceRegistration&, const DeviceContext& a) -> std::unique_ptr<sdrdevice> {
      auto d = std::make_unique<FakeDevice>(a.model);
      if (shape) shape(a.role, *d);
      // The raw pointer is taken before the return gives the ownership away.
      made.push_back(d.get());
      return d;
    };
  }
  // Ticks every 15 ms until the state machine rests in state 0; returns the
  // states seen, without repeats.
  std::vector<int> runChain(int maxTicks = 2000) {
    std::vector<int> seen;
    for (int i = 0; i < maxTicks; ++i) {
      // The state is noted before the tick, so one that is entered and left within a single tick
      // does not show. A repeat is dropped only when it follows directly: 3, 3, 10 gives 3, 10.
      if (seen.empty() || seen.back() != pc.cellulaState) seen.push_back(pc.cellulaState);
      // The check of i grants one tick to a machine that already rests in 0. If 0 is not reached,
      // the loop ends after maxTicks, by default 2000 x 15 ms = 30 s of fake time.
      if (pc.cellulaState == 0 && i > 0) break;
      pc.TimerCellulaTimer();
      clock.advanceMs(15);
    }
    return seen;
  }
};

}  // namespace

TEST(PowerControl, StartUpChainWithDiscoveryAndTheVirtualDevice) {
  mvtest::LogCapture log;
  PowerRig r;
  mvtest::FakeSysfs sys(false);
  r.pc.lister = listserialCOM(sys.root.string());
  mvtest::PtyPeer box;
  box.send("\xFF\xFF");
  // Both ready bytes must have arrived before the chain starts; otherwise the result would depend
  // on the timing of the terminal.
  ASSERT_TRUE(box.waitDelivered(2, 5000));
  portTable().set(3, box.slavePath());
  r.pc.autoPowerOnFlag = 1;
  r.s.io().autodetectCOMRURUZIZOVIR = true;
  r.s.io().ComNumber = 5;  // not there: tried first, then COM3
  r.s.sa().rSAProcThread = true;
  // With 0 the chain is expected to go on from state 5 to 6 and to ask for minimizing.
  // MinimizedSwitchWithoutModeStart leaves the fake's default and goes from 5 to 0.
  r.modes.autoStartResult = 0;

  auto states = r.runChain();
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 9, 11, 10, 12, 5, 6, 0}));
  EXPECT_TRUE(r.pc.powerOn);
  EXPECT_TRUE(r.pc.powerButtonDown());
  ASSERT_NE(r.pc.devices.sdrDevice1, nullptr);
  EXPECT_TRUE(r.pc.devices.sdrDevice1->isConnected());
  // One device serves both directions here, so the two role pointers hold the same address.
  EXPECT_EQ(r.pc.devices.rxDevice, r.pc.devices.txDevice);
  ASSERT_NE(r.pc.saProc, nullptr);
  // The discovery writes the number it found back to the settings: 5 becomes 3.
  EXPECT_EQ(r.s.io().ComNumber, 3);
  EXPECT_EQ(r.n("settled"), 1);
  EXPECT_EQ(r.n("scope"), 1);
  EXPECT_EQ(r.n("minimize"), 1);
  EXPECT_TRUE(log.has("*** Power ON, please wait... ***"));
  EXPECT_TRUE(log.hasSubstring("Successfull connection to "));
  EXPECT_TRUE(log.has("RURUZIZOVIR found on COM port 3"));
  EXPECT_EQ(r.pc.caps.capsImported, 1);

  // The argument is the position of the button after the click: true for pressed down, false for
  // released.
  r.pc.SBPowerClick(false);
  EXPECT_FALSE(r.pc.powerOn);
  EXPECT_EQ(r.pc.devices.sdrDevice1, nullptr);
  EXPECT_EQ(r.pc.devices.rxDevice, nullptr);
  EXPECT_TRUE(log.has("*** Power OFF ***"));
  // The table is not part of the rig, so an entry left here would still be there for the next
  // test.
  portTable().clear();
}

// A box that sends no ready bytes but answers the probe (0xA3: 0x20 0x40) is
// found by the power-on's discovery too.
TEST(PowerControl, DiscoveryFindsABoxThatOnlyAnswersTheProbe) {
  mvtest::LogCapture log;
  PowerRig r;
  mvtest::FakeSysfs sys(false);
  r.pc.lister = listserialCOM(sys.root.string());
  mvtest::PtyPeer box([](const std::string& got) {
    std::string reply;
    // Each probe byte in the received piece gets its own reply. The cast is needed where char is
    // signed: 0xA3 would then be -93 and would not equal 163.
    for (char c : got)
      if (static_cast<uint8_t>(c) == 0xA3) reply += "\x20\x40";
    return reply;
  });
  portTable().set(3, box.slavePath());
  r.pc.autoPowerOnFlag = 1;
  r.s.io().autodetectCOMRURUZIZOVIR = true;
  r.s.io().ComNumber = 5;  // not there: tried first, then COM3
  r.modes.autoStartResult = 0;
  const std::vector<int> states = r.runChain();
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 9, 10, 12, 5, 6, 0}));
  EXPECT_TRUE(log.has("RURUZIZOVIR VURI found on COM port 3"));
  EXPECT_EQ(r.s.io().ComNumber, 3);
  r.pc.SBPowerClick(false);
  portTable().clear();
}

TEST(PowerControl, FailingAutomaticPowerOnSkipsTheChain) {
  mvtest::LogCapture log;
  PowerRig r;
  r.useFakes();
  // The device is built but refuses to connect, so the failure comes after the builder has done
  // its work.
  r.shape = [](int, FakeDevice& d) { d.connectResult = -3; };
  r.pc.autoPowerOnFlag = 1;
  r.modes.autoStartResult = 0;
  auto states = r.runChain();
  // State 2 is where the automatic power-on ends; a failure leads from there to rest instead of to
  // state 3, so no mode is started.
  EXPECT_EQ(states, (std::vector<int>{1, 2, 0}));
  EXPECT_FALSE(r.pc.powerOn);
  EXPECT_EQ(r.n("settled"), 0);
  EXPECT_EQ(r.n("autoStart"), 0);
  EXPECT_TRUE(log.has(">>>> Error Completion PowerON(-3)"));
  // Without the switch nothing is powered.
  PowerRig quiet;
  // The same states as after the failed power-on, so the list alone cannot show that none was
  // tried. The button still being up does.
  EXPECT_EQ(quiet.runChain(), (std::vector<int>{1, 2, 0}));
  EXPECT_FALSE(quiet.pc.powerButtonDown());
}

// A device may ask the user (before it changes a board) only while the
// user's own press of the Power button is being handled.
TEST(PowerControl, OnlyThePowerButtonLetsADeviceAskTheUser) {
  PowerRig r;
  std::function<bool(const std::string&)> confirm;
  bool answerDuringPowerOn = false;
  Event<TXWorkerEnded>* workerEvent = nullptr;
  // The function from the context is copied out, so the test can call it again after the power-on
  // is over. It is also asked once while the device is being built.
  r.pc.builder = [&](const DeviceRegistration&, const DeviceContext& a) -> std::unique_ptr<sdrdevice> {
    confirm = a.confirm;
    workerEvent = a.txWorkerEnded;
    answerDuringPowerOn = confirm && confirm("change the board?");
    return std::make_unique<FakeDevice>(a.model);
  };
  r.pc.autoPowerOnFlag = 1;
  r.modes.autoStartResult = 0;
  r.runChain();
  // Tests that the function itself is empty, not that it answers no. A device therefore has to
  // check it before calling.
  EXPECT_FALSE(confirm) << "a power-on from the command line cannot ask";
  // A TX worker reports its end through power control.
  EXPECT_EQ(workerEvent, &r.pc.txWorkerEnded);
  EXPECT_EQ(r.n("ask"), 0);
  r.pc.SBPowerClick(false);

  r.pc.SBPowerClick(true);
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(answerDuringPowerOn);
  EXPECT_EQ(r.n("ask"), 1);
  // The copy is still callable, but it now answers no by itself: the host, which would say yes, is
  // not reached and the count stays at 1.
  EXPECT_FALSE(confirm("again?")) << "after the press nobody is asked";
  EXPECT_EQ(r.n("ask"), 1);
}

TEST(PowerControl, TwoClicksWhilePowerOnFails) {
  mvtest::LogCapture log;
  PowerRig r;
  r.useFakes();
  r.shape = [](int, FakeDevice& d) { d.connectResult = -1; };
  // The failed connection leaves the button down and the device in place. The second click is thus
  // a release, which cleans up, and not a new attempt.
  r.pc.SBPowerClick(true);  // the click pressed it
  EXPECT_TRUE(r.pc.powerButtonDown());
  EXPECT_EQ(r.pc.cellulaState, 0);
  EXPECT_NE(r.pc.devices.sdrDevice1, nullptr);  // left until the power-off
  r.pc.SBPowerClick(false);
  EXPECT_EQ(r.pc.devices.sdrDevice1, nullptr);
  // Still one device after both clicks, so the release did not build another. Only the size is
  // read, as the device itself is gone.
  EXPECT_EQ(r.made.size(), 1u);
  EXPECT_TRUE(log.has("disconnecting..."));
}

TEST(PowerControl, DeviceRoleFailuresAbortTheConnection) {
  struct Case {
    const char* what;
    // mult goes to multdevices and model3 to sdrdevModel_3. With mult 1 the failure is found on
    // device 2, with mult 2 on device 3.
    int mult, model3;
    std::function<void(int, FakeDevice&)> shape;
    std::string line;
  } cases[] = {
      {"device 2 cannot transmit", 1, 20, [](int role, FakeDevice& d) { d.tx = role != 2; }, "Device 2 is not TX capable, connection aborted"},
      {"device 3 cannot receive", 2, 0, [](int role, FakeDevice& d) { d.rx = role != 3; }, "Device 3 is not RX capable, connection aborted"},
      // Airspy models build no third device.
      {"no device 3", 2, 32, nullptr, "Device 3 is not available, connection aborted"},
  };
  for (const auto& c : cases) {
    mvtest::LogCapture log;
    PowerRig r;
    r.useFakes();
    // For the last case the shape is empty, and the builder leaves its fakes unchanged.
    r.shape = c.shape;
    r.s.frame().multdevices = c.mult;
    r.s.frame().sdrdevModel_3 = c.model3;
    // Each case ends with the same code, so only the log line tells which role has stopped the
    // connection.
    EXPECT_EQ(r.pc.PowerON(false), -1) << c.what;
    EXPECT_TRUE(log.has(c.line)) << c.what;
    EXPECT_TRUE(log.has(">>>> Error Completion PowerON(-1)")) << c.what;
    EXPECT_FALSE(r.pc.powerOn) << c.what;
  }
}

TEST(PowerControl, LocalModalityAndPowerButtonStates) {
  PowerRig r;
  r.useFakes();
  std::vector<PowerButtonShown> shown;
  const Subscription sub = r.pc.powerButton.subscribe([&](const PowerButtonShown& b) { shown.push_back(b); });
  // The button is up, so this click only switches the local modality on and powers nothing.
  r.pc.LPowerClick();
  ASSERT_TRUE(r.pc.localModality());
  r.pc.SBPowerClick(true);
  // The click goes straight to state 4 with the power already on. No builder call is made, which
  // is why the list of fakes stays empty.
  EXPECT_EQ(r.pc.cellulaState, 4);
  EXPECT_TRUE(r.pc.powerOn);
  EXPECT_TRUE(r.made.empty());
  EXPECT_EQ(r.n("enableLocal"), 1);
  r.runChain();
  EXPECT_EQ(r.n("scope"), 1);
  EXPECT_EQ(r.n("settledLocal"), 1);
  EXPECT_EQ(r.pc.cellulaState, 0);

  // A click on the label while the button is down powers off first; the
  // screen is told each state of the button and the label.
  r.pc.LPowerClick();
  EXPECT_FALSE(r.pc.powerOn);
  EXPECT_FALSE(r.pc.localModality());
  // Pairs of button down and label on. The label click gives {false, true} and the press {true,
  // true}. The second label click first releases the button while the label is still on, {false,
  // true}, and only then clears the label, {false, false}.
  const std::vector<std::pair<bool, bool>> expected = {{false, true}, {true, true}, {false, true}, {false, false}};
  std::vector<std::pair<bool, bool>> got;
  for (const auto& b : shown) got.push_back({b.down, b.local});
  EXPECT_EQ(got, expected);
}

TEST(PowerControl, FailedModeStopKeepsThePoweredState) {
  PowerRig r;
  r.useFakes();
  ASSERT_EQ(r.pc.PowerON(false), 0);
  // PowerON was called directly, without the state machine. Setting the rest state by hand lets
  // the next tick do housekeeping instead of a step of the start-up.
  r.pc.cellulaState = 0;
  r.modes.stopResult = -2;
  r.pc.SBPowerClick(false);
  EXPECT_TRUE(r.pc.powerButtonDown());          // pressed down again
  EXPECT_TRUE(r.pc.powerOn);             // housekeeping keeps watching the open devices
  EXPECT_NE(r.pc.devices.sdrDevice1, nullptr);
  // The modes are stopped before the devices are touched: when the stop fails, not even a
  // disconnect has been tried. The pointer is still valid because the device was kept.
  EXPECT_EQ(r.made[0]->disconnects, 0);
  r.pc.TimerCellulaTimer();
  EXPECT_EQ(r.n("housekeeping"), 1);

  // The next click powers off once the stop succeeds.
  r.modes.stopResult = 0;
  r.pc.SBPowerClick(false);
  EXPECT_FALSE(r.pc.powerOn);
  EXPECT_EQ(r.pc.devices.sdrDevice1, nullptr);
}

TEST(PowerControl, DevicesStayWhileTheSpectrumWorkerStillReadsThem) {
  // A stop that gave up on the processor's worker leaves the SA off and the
  // worker in a device read: powering off must not destroy the device under it.
  PowerRig r;
  mvtest::ScriptedRX* rx = nullptr;
  r.pc.builder = [&rx](const DeviceRegistration&, const DeviceContext&) -> std::unique_ptr<sdrdevice> {
    auto d = std::make_unique<mvtest::ScriptedRX>();
    d->SAProcThreadMinBufSize = 64;
    // The worker enters a read that does not return until release() is called, which holds it
    // there for the whole first half of the test.
    d->after = mvtest::ScriptedRX::After::Block;
    rx = d.get();
    return d;
  };
  r.s.sa().rSAProcThread = true;
  ASSERT_EQ(r.pc.PowerON(false), 0);
  r.pc.cellulaState = 0;
  ASSERT_NE(r.pc.saProc, nullptr);
  // The processor is started directly and not through a mode, so the fake modes have nothing to
  // stop and cannot be the reason why the power-off is refused.
  ASSERT_EQ(r.pc.saProc->start({.pointCount = 8, .fftSize = 64, .FoldingBlocks = 1000, .rbw = 1000}), 0);
  // The worker is a real thread that the fake clock does not move, so this waits in real time, for
  // at least 60000 x 1 ms before giving up. The last call of cond decides the result.
  const auto eventually = [](const std::function<bool()>& cond) {
    for (int i = 0; i < 60000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cond();
  };
  ASSERT_TRUE(eventually([&] { return rx->inBlockedRead.load(); }));
  ASSERT_FALSE(r.pc.saProc->stop(false));  // gives up on the read

  r.pc.SBPowerClick(false);
  EXPECT_TRUE(r.pc.powerButtonDown());  // pressed down again
  EXPECT_TRUE(r.pc.powerOn);
  // The same object and not merely some device: the worker is still using this address.
  EXPECT_EQ(r.pc.devices.sdrDevice1.get(), rx);
  EXPECT_TRUE(rx->inBlockedRead);

  // Once the read returns and the worker ends, the next click powers off.
  rx->release();
  // release() only lets the read go on. The thread needs time to end, and a click before that
  // would be refused again.
  ASSERT_TRUE(eventually([&] { return !r.pc.saProc->isRunning(); }));
  r.pc.SBPowerClick(false);
  EXPECT_FALSE(r.pc.powerOn);
  EXPECT_EQ(r.pc.devices.sdrDevice1, nullptr);
}

TEST(PowerControl, PowerOnAndOffEventsCarryTheConnection) {
  // The SA marker table in use goes with the power-off: a spectrometer keeps its own.
  struct Case {
    // Category 0 is expected to report the marker file of the SA settings, category 4 the one set
    // in markerSPMFile.
    int category;
    const char* saMarkerFile;
  } cases[] = {{0, "sa.mkr"}, {4, "spm.mkr"}};
  for (const auto& c : cases) {
    PowerRig r;
    r.useFakes();
    r.s.markerSPMFile = "spm.mkr";
    r.shape = [&](int, FakeDevice& d) { d.category = c.category; };
    std::vector<PowerOnInfo> ons;
    std::vector<PowerOffInfo> offs;
    std::vector<DevicesConnected> connected;
    std::vector<DevicesAdapted> adapted;
    // Starts as true so that the later check for false also proves that the handler has run.
    bool poweredWhenTold = true;
    r.subs += r.pc.devicesConnected.subscribe([&](const DevicesConnected& d) {
      EXPECT_TRUE(ons.empty());  // before the power-on is announced
      connected.push_back(d);
    });
    r.subs += r.pc.capabilitiesAdapted.subscribe([&](const DevicesAdapted& a) { adapted.push_back(a); });
    r.subs += r.pc.poweredOn.subscribe([&](const PowerOnInfo& on) {
      ons.push_back(on);
      // The event is sent before powerOn is set, so a listener must rely on what the event carries
      // and not on that flag.
      poweredWhenTold = r.pc.powerOn;
    });
    r.subs += r.pc.poweredOff.subscribe([&](const PowerOffInfo& off) {
      offs.push_back(off);
      // Told after the devices are gone.
      EXPECT_EQ(r.pc.devices.sdrDevice1, nullptr);
    });
    ASSERT_EQ(r.pc.PowerON(false), 0);
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].rx, r.pc.devices.rxDevice);
    EXPECT_EQ(ons[0].caps, &r.pc.caps);
    EXPECT_FALSE(poweredWhenTold);
    EXPECT_TRUE(offs.empty());
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].rx, r.pc.devices.rxDevice);
    EXPECT_EQ(connected[0].tx, r.pc.devices.txDevice);
    // The front panel fitted to the devices is announced with them.
    AdaptHost panel;
    // The announcement comes from this call and not from PowerON, hence exactly one entry after
    // it.
    r.pc.adaptToDevices(panel);
    ASSERT_EQ(adapted.size(), 1u);
    EXPECT_EQ(adapted[0].rx, r.pc.devices.rxDevice);
    r.pc.PowerOFF();
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].saMarkerFile, c.saMarkerFile);
    r.pc.adaptToDevices(panel);  // no devices: nothing fitted, nothing announced
    EXPECT_EQ(adapted.size(), 1u);
  }
  // A failed mode stop keeps the connection: nobody is told.
  PowerRig r;
  r.useFakes();
  ASSERT_EQ(r.pc.PowerON(false), 0);
  r.modes.stopResult = -1;
  r.pc.PowerOFF();
  EXPECT_EQ(r.n("poweredOff"), 0);
  // A local power-on connects nothing.
  PowerRig local;
  local.pc.PowerON(true);
  EXPECT_EQ(local.n("poweredOn"), 0);
}

TEST(PowerControl, SettingsDialogStepAndReentryGuard) {
  for (bool ok : {false, true}) {
    PowerRig r;
    // State 15 is the step that opens the settings dialog.
    r.pc.cellulaState = 15;
    r.host.dialogOk = ok;
    // The modal dialog lets timer ticks through: they must not step.
    r.host.duringDialog = [&] {
      r.pc.TimerCellulaTimer();
      r.pc.TimerCellulaTimer();
    };
    r.pc.TimerCellulaTimer();
    // Three ticks, one dialog: the two from within it return without opening a second one and
    // without housekeeping.
    EXPECT_EQ(r.n("dialog"), 1);
    EXPECT_EQ(r.n("housekeeping"), 0);
    EXPECT_EQ(r.pc.cellulaState, 0);
    EXPECT_EQ(r.n("settingsConfirmed"), ok ? 1 : 0);
    // The busy mark is a static member shared by all instances. Left set, it would carry over to
    // the rig of the next round.
    EXPECT_EQ(PowerControl::cellulaBusy.load(), 0);
  }
}

TEST(PowerControl, CloseWaitsTwoTicksWhileTheSAWorkerRuns) {
  PowerRig r;
  r.pc.cellulaState = 0;
  r.host.saThread = true;
  bool closed = false;
  r.host.onClose = [&] { closed = r.pc.FormCloseQuery(); };
  // The first query is refused: it asks the SA to stop and enters state 13, which delays the
  // closing.
  EXPECT_FALSE(r.pc.FormCloseQuery());
  EXPECT_EQ(r.n("sa_stop"), 1);
  EXPECT_EQ(r.pc.cellulaState, 13);
  r.pc.TimerCellulaTimer();
  EXPECT_FALSE(closed);
  r.pc.TimerCellulaTimer();
  // The second tick publishes Close, and the handler's repeated query is granted. saThread is
  // still true at that point, so the yes comes from the wait being over and not from a change of
  // that flag.
  EXPECT_TRUE(closed);
  EXPECT_EQ(r.n("sa_stop"), 1);

  PowerRig idle;
  EXPECT_TRUE(idle.pc.FormCloseQuery());
  EXPECT_EQ(idle.n("sa_stop"), 0);
}

TEST(PowerControl, SpectrumProcessorFollowsTheSetting) {
  for (bool threaded : {false, true}) {
    PowerRig r;
    r.useFakes();
    r.s.sa().rSAProcThread = threaded;
    ASSERT_EQ(r.pc.PowerON(false), 0);
    // The processor exists exactly when the setting is on, so one comparison covers both rounds.
    EXPECT_EQ(r.pc.saProc != nullptr, threaded);
    // An idle processor is replaced by the next power-on; power-off keeps it.
    ASSERT_EQ(r.pc.PowerON(false), 0);
    r.pc.PowerOFF();
    // The processor outlives the devices: after the power-off it is still there while the device
    // pointer is null.
    EXPECT_EQ(r.pc.saProc != nullptr, threaded);
    EXPECT_EQ(r.pc.devices.sdrDevice1, nullptr);
  }
}

TEST(PowerControl, DelayedTSAStart) {
  mvtest::LogCapture log;
  PowerRig r;
  tempo t;
  r.pc.delayedStartDeadline = t.deadlineMs(200);
  r.pc.cellulaState = 7;
  int ticks = 0;
  // The limit of 100 ticks keeps a start that does not come from hanging the test.
  while (r.pc.cellulaState == 7 && ticks < 100) {
    r.pc.TimerCellulaTimer();
    r.clock.advanceMs(15);
    ++ticks;
  }
  // 200 / 15 is 13 in whole numbers. The ticks fall at 0, 15, 30 ms and so on, and the first at or
  // past 200 ms is the 15th, at 210 ms, so this is a loose lower bound.
  EXPECT_GE(ticks, 200 / 15);
  EXPECT_EQ(r.n("tsa_start"), 1);
  // Each waiting tick does housekeeping; the one that starts the mode does not, hence one less.
  EXPECT_EQ(r.n("housekeeping"), ticks - 1);

  r.modes.tsaStartResult = -4;
  // The old deadline has already passed, so a single tick is enough to try the start.
  r.pc.cellulaState = 7;
  r.pc.TimerCellulaTimer();
  EXPECT_TRUE(log.has(">>>> tsa_start return (-4)"));
  // Already running: not started again.
  r.modes.tsa = true;
  r.pc.cellulaState = 7;
  r.pc.TimerCellulaTimer();
  // One successful and one failed start make 2; the third round adds none but still returns to
  // rest.
  EXPECT_EQ(r.n("tsa_start"), 2);
  EXPECT_EQ(r.pc.cellulaState, 0);
}

TEST(PowerControl, MinimizedSwitchWithoutModeStart) {
  PowerRig r;
  r.useFakes();
  ASSERT_EQ(r.pc.PowerON(false), 0);
  // Enters the chain just behind the power-on step. State 9, which both discovery tests pass
  // through, is missing here, where port discovery is not switched on.
  r.pc.cellulaState = 3;
  auto states = r.runChain();
  EXPECT_EQ(states, (std::vector<int>{3, 10, 12, 5, 0}));
  EXPECT_EQ(r.n("minimize"), 0);
}

TEST(PowerControl, BoxHandshakeGivesTheFirmwareAndTheByteDelay) {
  struct Case {
    const char* what;
    bool boxFunction;
    std::string probeReply;  // answer to 0xA3
    std::string readyBytes;  // sent 60 ms after the probe
    // The answer to 0x92. It must begin with KDX, and the byte after that becomes the firmware
    // number: 0x32 gives 50. With KDY the result is -4.
    std::string identification;
    bool slowComputer;
    int result;
    uint8_t firmware;
    // The time of one character, ten bits with start and stop, cut to whole microseconds:
    // 10,000,000 / 57600 gives 173 and 10,000,000 / 9600 gives 1041. It is 0 on a slow computer.
    int byteDelayUs;
    // What the box must have received. 0x92 follows the probe only once the box counts as ready,
    // so the silent box and the one with a single ready byte get 0xA3 alone.
    std::string written;
  } cases[] = {
      {"box answers the probe", true, "\x20\x40", "", "KDX\x32", false, 0, 50, 173, "\xA3\x92"},
      {"box sends two ready bytes", true, "", "\xFF\xFF", "KDX\x31", false, 0, 49, 173, "\xA3\x92"},
      {"slow computer: no character waits", true, "\x20\x40", "", "KDX\x37", true, 0, 55, 0, "\xA3\x92"},
      {"one ready byte only", true, "", "\xFF", "", false, -3, 0, 173, "\xA3"},
      {"silent box", true, "", "", "", false, -2, 0, 173, "\xA3"},
      {"no identification", true, "\x20\x40", "", "KDY\x32", false, -4, 0, 173, "\xA3\x92"},
      {"sync-out only: no handshake, the sync-out rate", false, "", "", "", false, 0, 0, 1041, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mvtest::LogCapture log;
    PowerRig r;
    // Shared with the port, so the test can still script the line and read what was written after
    // the rig has taken the port over.
    auto st = std::make_shared<mvtest::FakeSerialState>();
    r.pc.ApdComPort1 = std::make_unique<mvtest::FakeSerialPort>(st);
    r.s.io().ComNumber = 2;
    r.s.io().waitRespOKConnectionTimeout = 200;
    r.s.io().modeSyncOut = 1;
    r.s.tsa().NFNSInterface = c.boxFunction ? 1 : 0;
    r.s.io().nCPUCycleCSpeed = c.slowComputer ? 200000 : 1000;
    int64_t probedAt = -1;
    st->responder = [&](const std::string& w) -> std::string {
      if (w == "\xA3") {
        probedAt = r.clock.monotonicNs();
        return c.probeReply;
      }
      return w == "\x92" ? c.identification : "";
    };
    st->onPoll = [&](mvtest::FakeSerialState& s) {
      // Makes polling cost fake time: 1000 ns a poll on the slow computer until the probe is sent.
      // In the other cases this line leaves the clock alone.
      if (c.slowComputer && probedAt < 0) r.clock.advanceNs(1000);
      if (probedAt >= 0 && !c.readyBytes.empty() && r.clock.monotonicNs() - probedAt > 60'000'000) {
        for (char b : c.readyBytes) s.input.push_back(static_cast<unsigned char>(b));
        // A time far ahead makes the difference above negative, so the ready bytes are sent once.
        // A reset to -1 would instead switch the slow polling on again.
        probedAt = std::numeric_limits<int64_t>::max() / 2;
      }
    };
    std::vector<BoxPortOpened> heard;
    Subscription sub = r.pc.boxPortOpened.subscribe([&](const BoxPortOpened& b) { heard.push_back(b); });
    EXPECT_EQ(r.pc.OpenComSer(), c.result);
    EXPECT_TRUE(r.pc.ApdComPort1->isOpen());  // the modem lines keep working whatever the box said
    EXPECT_EQ(st->lastBaud, c.boxFunction ? 57600 : 9600);
    EXPECT_EQ(st->written, c.written);
    EXPECT_EQ(r.pc.boxFirmwareVersion, c.firmware);
    // The opening is announced once even when the handshake fails; listeners have to look at
    // boxReady.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].firmwareVersion, c.firmware);
    EXPECT_EQ(heard[0].byteDelayUs, c.byteDelayUs);
    // A result of 0 is not enough: in the sync-out case the port opens well, but no box has
    // answered.
    EXPECT_EQ(heard[0].boxReady, c.boxFunction && c.result == 0);
  }
}

TEST(PowerControl, CompanionPortToggleReopensOnlyAPortInUse) {
  mvtest::PtyPeer box;
  portTable().set(3, box.slavePath());
  struct Case {
    const char* what;
    int modeSyncOut, com;
    bool openBefore, openAfter;
    bool failureLogged;
  } cases[] = {
      {"box not used", 0, 3, false, false, false},
      {"used and closed: opened on the new number", 1, 3, false, true, false},
      {"used and open: closed and opened again on the new number", 1, 3, true, true, false},
      {"used and open, moved to a missing port: closed, logged", 1, 7, true, false, true},
      {"used, no such port", 1, 7, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mvtest::LogCapture log;
    PowerRig r;
    int opened = 0;
    Subscription sub = r.pc.boxPortOpened.subscribe([&opened](const BoxPortOpened&) { ++opened; });
    r.s.io().modeSyncOut = c.modeSyncOut;
    r.s.io().ComNumber = c.com;
    if (c.openBefore) {
      // Only COM3 exists, so the port is first opened there. The number under test is set
      // afterwards, as if the user had changed it with the port open.
      r.s.io().ComNumber = 3;
      ASSERT_EQ(r.pc.OpenComSer(), 0);
      r.s.io().ComNumber = c.com;
    }
    r.pc.companionPortChanged();
    EXPECT_EQ(r.pc.ApdComPort1->isOpen(), c.openAfter);
    // The request to reopen is used up in each case, also when the new port is missing.
    EXPECT_EQ(r.pc.comReopenPending, 0);
    // Every opening is announced (the SA trigger re-arms the box on it).
    EXPECT_EQ(opened, (c.openBefore ? 1 : 0) + (c.openAfter ? 1 : 0));
    EXPECT_EQ(log.hasSubstring("Unable to open serial port"), c.failureLogged);
  }
  portTable().clear();
}

TEST(PowerControl, BoxPortReopensOnlyWhenAReopenIsPending) {
  mvtest::PtyPeer box;
  portTable().set(3, box.slavePath());
  struct Case {
    const char* what;
    uint8_t pending;
    int comAtClose;  // where the port is looked for when it reopens
    bool openAfter, failureLogged;
  } cases[] = {
      {"closed by the user or unplugged: stays closed", 0, 3, false, false},
      {"closed for a reopen: open again", 1, 3, true, false},
      {"closed for a reopen on a missing port: logged", 1, 7, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mvtest::LogCapture log;
    PowerRig r;
    r.s.io().ComNumber = 3;
    ASSERT_EQ(r.pc.OpenComSer(), 0);
    // Changed after the opening, so a reopen has to use the number now in the settings and not the
    // one the port was opened with.
    r.s.io().ComNumber = c.comAtClose;
    r.pc.comReopenPending = c.pending;
    r.pc.CloseComSer();
    EXPECT_EQ(r.pc.ApdComPort1->isOpen(), c.openAfter);
    // Cleared even when the reopen fails, so a later close does not try again on its own.
    EXPECT_EQ(r.pc.comReopenPending, 0);
    EXPECT_EQ(log.hasSubstring("Unable to open serial port"), c.failureLogged);
  }
  portTable().clear();
}
