#include <gtest/gtest.h>

#include <map>

#include "devices/powercontrol.h"
#include "dsp/saproc.h"
#include "peers/fakedevice.h"
#include "peers/fakesysfs.h"
#include "peers/logcapture.h"
#include "peers/ptypeer.h"
#include "support/fakeclock.h"

using mvtest::FakeDevice;

namespace {

// The window side as a recorder: every call is counted, a few answers are
// scripted.
struct FakeHost : PowerHost {
  bool powerDown = false;
  std::string lpower = "Power";
  std::map<std::string, int> calls;
  std::vector<std::string> saved;
  int stopResult = 0, autoStartResult = -1, tsaStartResult = 0;
  bool dialogOk = false, saThread = false, tsaIsRunning = false;
  bool saChanged = false, tsaChanged = false, calChanged = false, nfChanged = false;
  std::function<void()> duringDialog;
  std::function<void()> onClose;

  void hit(const std::string& n) { ++calls[n]; }
  int n(const std::string& k) const { return calls.count(k) ? calls.at(k) : 0; }

  bool SBPowerDown() override { return powerDown; }
  void setSBPowerDown(bool d) override { powerDown = d; }
  std::string LPowerCaption() override { return lpower; }
  void enableControlsOnPowerOn(bool local) override { hit(local ? "enableLocal" : "enable"); }
  void loadHarmonicTables() override { hit("harmonic"); }
  void loadCorrectionTables(bool) override { hit("tables"); }
  void adaptUIToDevices() override { hit("adapt"); }
  int stopAllModes() override { hit("stopAllModes"); return stopResult; }
  void setTemperaturesUnread() override { hit("tempsUnread"); }
  bool saMarkersChanged() override { return saChanged; }
  void saveSAMarkers(const std::string& f) override { saved.push_back("SA " + f); }
  bool tsaMarkersChanged() override { return tsaChanged; }
  void saveTSAMarkers(const std::string& f) override { saved.push_back("TSA " + f); }
  bool calKitChanged() override { return calChanged; }
  void saveVNACalParams(const std::string& f) override { saved.push_back("CAL " + f); }
  bool nfCalChanged() override { return nfChanged; }
  void saveNFCalData() override { saved.push_back("NF"); }
  void housekeeping() override { hit("housekeeping"); }
  void openGPSPort() override { hit("gps"); }
  void loadMarkerTables() override { hit("markers"); }
  void loadNFCalData() override { hit("nfcal"); }
  void showScope() override { hit("scope"); }
  int autoStartModes() override { hit("autoStart"); return autoStartResult; }
  void minimizeIfRequested() override { hit("minimize"); }
  bool tsaRunning() override { return tsaIsRunning; }
  int tsa_start() override { hit("tsa_start"); return tsaStartResult; }
  void setTSAButtons(bool d) override { hit(d ? "tsaDown" : "tsaUp"); }
  bool runSettingsDialog() override {
    hit("dialog");
    if (duringDialog) duringDialog();
    return dialogOk;
  }
  void applySettingsChanges() override { hit("apply"); }
  void saveSettingsToRegistry() override { hit("saveSettings"); }
  bool VrSAThreadEnabled() override { return saThread; }
  void sa_stop() override { hit("sa_stop"); }
  void closeMainWindow() override {
    hit("close");
    if (onClose) onClose();
  }
};

struct Rig {
  mvtest::FakeClock clock;
  MainSettings s;
  FakeHost host;
  PowerControl pc{s, host};
  std::vector<FakeDevice*> made;
  std::function<void(int role, FakeDevice&)> shape;

  Rig() {
    s.sdrdevModel = s.sdrdevModel_2 = s.sdrdevModel_3 = 20;
    s.highminOffCGEN = 1000;
    s.ComBaudRateRURUZIZOVIR = 57600;
    s.waitRespOKConnectionTimeout = 3000;
    s.markerSAFile = "sa.mkr";
    s.markerTSAFile = "tsa.mkr";
    s.CPVNATableFile = "cal.tab";
    s.rSAProcThread = false;
  }
  // Builds fake devices instead of the program's classes.
  void useFakes() {
    pc.builder = [this](BuildKind, const DeviceArgs& a) -> std::unique_ptr<sdrdevice> {
      auto d = std::make_unique<FakeDevice>(a.model);
      if (shape) shape(a.role, *d);
      made.push_back(d.get());
      return d;
    };
  }
  // Ticks every 15 ms until the state machine rests in state 0; returns the
  // states seen, without repeats.
  std::vector<int> runChain(int maxTicks = 2000) {
    std::vector<int> seen;
    for (int i = 0; i < maxTicks; ++i) {
      if (seen.empty() || seen.back() != pc.cellulaState) seen.push_back(pc.cellulaState);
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
  Rig r;
  mvtest::FakeSysfs sys(false);
  r.pc.lister = listserialCOM(sys.root.string());
  mvtest::PtyPeer box;
  box.send("\xFF\xFF");
  portTable().set(3, box.slavePath());
  r.pc.autoPowerOnFlag = 1;
  r.s.autodetectCOMRURUZIZOVIR = true;
  r.s.ComNumber = 5;  // not there: tried first, then COM3
  r.s.rSAProcThread = true;
  r.host.autoStartResult = 0;

  auto states = r.runChain();
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 9, 11, 10, 12, 5, 6, 0}));
  EXPECT_TRUE(r.pc.powerOn);
  EXPECT_TRUE(r.host.powerDown);
  ASSERT_NE(r.pc.sdrDevice1, nullptr);
  EXPECT_TRUE(r.pc.sdrDevice1->isConnected());
  EXPECT_EQ(r.pc.rxDevice, r.pc.txDevice);
  ASSERT_NE(r.pc.saProc, nullptr);
  EXPECT_EQ(r.s.ComNumber, 3);
  EXPECT_EQ(r.host.n("markers"), 1);
  EXPECT_EQ(r.host.n("scope"), 1);
  EXPECT_EQ(r.host.n("minimize"), 1);
  EXPECT_TRUE(log.has("*** Power ON, please wait... ***"));
  EXPECT_TRUE(log.hasSubstring("Successfull connection to "));
  EXPECT_TRUE(log.has("RURUZIZOVIR found on COM port 3"));
  EXPECT_EQ(r.pc.caps.capsImported, 1);

  r.host.powerDown = false;
  r.pc.SBPowerClick();
  EXPECT_FALSE(r.pc.powerOn);
  EXPECT_EQ(r.pc.sdrDevice1, nullptr);
  EXPECT_EQ(r.pc.rxDevice, nullptr);
  EXPECT_TRUE(log.has("*** Power OFF ***"));
  portTable().clear();
}

TEST(PowerControl, FailingAutomaticPowerOnSkipsTheChain) {
  mvtest::LogCapture log;
  Rig r;
  r.useFakes();
  r.shape = [](int, FakeDevice& d) { d.connectResult = -3; };
  r.pc.autoPowerOnFlag = 1;
  r.host.autoStartResult = 0;
  auto states = r.runChain();
  EXPECT_EQ(states, (std::vector<int>{1, 2, 0}));
  EXPECT_FALSE(r.pc.powerOn);
  EXPECT_EQ(r.host.n("markers"), 0);
  EXPECT_EQ(r.host.n("autoStart"), 0);
  EXPECT_TRUE(log.has(">>>> Error Completion PowerON(-3)"));
  // Without the switch nothing is powered.
  Rig quiet;
  EXPECT_EQ(quiet.runChain(), (std::vector<int>{1, 2, 0}));
  EXPECT_FALSE(quiet.host.powerDown);
}

TEST(PowerControl, TwoClicksWhilePowerOnFails) {
  mvtest::LogCapture log;
  Rig r;
  r.useFakes();
  r.shape = [](int, FakeDevice& d) { d.connectResult = -1; };
  r.host.powerDown = true;  // the click pressed it
  r.pc.SBPowerClick();
  EXPECT_TRUE(r.host.powerDown);
  EXPECT_EQ(r.pc.cellulaState, 0);
  EXPECT_NE(r.pc.sdrDevice1, nullptr);  // left until the power-off
  r.host.powerDown = false;
  r.pc.SBPowerClick();
  EXPECT_EQ(r.pc.sdrDevice1, nullptr);
  EXPECT_EQ(r.made.size(), 1u);
  EXPECT_TRUE(log.has("disconnecting..."));
}

TEST(PowerControl, DeviceRoleFailuresAbortTheConnection) {
  struct Case {
    const char* what;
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
    Rig r;
    r.useFakes();
    r.shape = c.shape;
    r.s.multdevices = c.mult;
    r.s.sdrdevModel_3 = c.model3;
    r.host.powerDown = true;
    EXPECT_EQ(r.pc.PowerON(false), -1) << c.what;
    EXPECT_TRUE(log.has(c.line)) << c.what;
    EXPECT_TRUE(log.has(">>>> Error Completion PowerON(-1)")) << c.what;
    EXPECT_FALSE(r.pc.powerOn) << c.what;
  }
}

TEST(PowerControl, LocalModalityAndPowerButtonStates) {
  Rig r;
  r.useFakes();
  r.host.lpower = "Local";
  r.host.powerDown = true;
  r.pc.SBPowerClick();
  EXPECT_EQ(r.pc.cellulaState, 4);
  EXPECT_TRUE(r.pc.powerOn);
  EXPECT_TRUE(r.made.empty());
  EXPECT_EQ(r.host.n("enableLocal"), 1);
  r.runChain();
  EXPECT_EQ(r.host.n("scope"), 1);
  EXPECT_EQ(r.pc.cellulaState, 0);
}

TEST(PowerControl, FailedModeStopKeepsThePoweredState) {
  Rig r;
  r.useFakes();
  r.host.powerDown = true;
  ASSERT_EQ(r.pc.PowerON(false), 0);
  r.pc.cellulaState = 0;
  r.host.stopResult = -2;
  r.host.powerDown = false;
  r.pc.SBPowerClick();
  EXPECT_TRUE(r.host.powerDown);          // pressed down again
  EXPECT_TRUE(r.pc.powerOn);             // housekeeping keeps watching the open devices
  EXPECT_NE(r.pc.sdrDevice1, nullptr);
  EXPECT_EQ(r.made[0]->disconnects, 0);
  r.pc.TimerCellulaTimer();
  EXPECT_EQ(r.host.n("housekeeping"), 1);

  // The next click powers off once the stop succeeds.
  r.host.stopResult = 0;
  r.host.powerDown = false;
  r.pc.SBPowerClick();
  EXPECT_FALSE(r.pc.powerOn);
  EXPECT_EQ(r.pc.sdrDevice1, nullptr);
}

TEST(PowerControl, OnlyChangedTablesAreSavedAtPowerOff) {
  struct Case {
    bool sa, tsa, cal, nf;
    int category;
    std::vector<std::string> saved;
  } cases[] = {
      {true, false, false, false, 0, {"SA sa.mkr"}},
      {true, false, false, false, 4, {"SA spm.mkr"}},  // a spectrometer keeps its own table
      {false, true, true, true, 0, {"TSA tsa.mkr", "CAL cal.tab", "NF"}},
      {false, false, false, false, 0, {}},
  };
  for (const auto& c : cases) {
    Rig r;
    r.useFakes();
    r.s.markerSPMFile = "spm.mkr";
    r.shape = [&](int, FakeDevice& d) { d.category = c.category; };
    ASSERT_EQ(r.pc.PowerON(false), 0);
    r.host.saChanged = c.sa;
    r.host.tsaChanged = c.tsa;
    r.host.calChanged = c.cal;
    r.host.nfChanged = c.nf;
    r.pc.PowerOFF();
    EXPECT_EQ(r.host.saved, c.saved);
  }
}

TEST(PowerControl, SettingsDialogStepAndReentryGuard) {
  for (bool ok : {false, true}) {
    Rig r;
    r.pc.cellulaState = 15;
    r.host.dialogOk = ok;
    // The modal dialog lets timer ticks through: they must not step.
    r.host.duringDialog = [&] {
      r.pc.TimerCellulaTimer();
      r.pc.TimerCellulaTimer();
    };
    r.pc.TimerCellulaTimer();
    EXPECT_EQ(r.host.n("dialog"), 1);
    EXPECT_EQ(r.host.n("housekeeping"), 0);
    EXPECT_EQ(r.pc.cellulaState, 0);
    EXPECT_EQ(r.host.n("apply"), ok ? 1 : 0);
    EXPECT_EQ(r.host.n("saveSettings"), ok ? 1 : 0);
    EXPECT_EQ(PowerControl::cellulaBusy.load(), 0);
  }
}

TEST(PowerControl, CloseWaitsTwoTicksWhileTheSAWorkerRuns) {
  Rig r;
  r.pc.cellulaState = 0;
  r.host.saThread = true;
  bool closed = false;
  r.host.onClose = [&] { closed = r.pc.FormCloseQuery(); };
  EXPECT_FALSE(r.pc.FormCloseQuery());
  EXPECT_EQ(r.host.n("sa_stop"), 1);
  EXPECT_EQ(r.pc.cellulaState, 13);
  r.pc.TimerCellulaTimer();
  EXPECT_FALSE(closed);
  r.pc.TimerCellulaTimer();
  EXPECT_TRUE(closed);
  EXPECT_EQ(r.host.n("sa_stop"), 1);

  Rig idle;
  EXPECT_TRUE(idle.pc.FormCloseQuery());
  EXPECT_EQ(idle.host.n("sa_stop"), 0);
}

TEST(PowerControl, SpectrumProcessorFollowsTheSetting) {
  for (bool threaded : {false, true}) {
    Rig r;
    r.useFakes();
    r.s.rSAProcThread = threaded;
    ASSERT_EQ(r.pc.PowerON(false), 0);
    EXPECT_EQ(r.pc.saProc != nullptr, threaded);
    // An idle processor is replaced by the next power-on; power-off keeps it.
    ASSERT_EQ(r.pc.PowerON(false), 0);
    r.pc.PowerOFF();
    EXPECT_EQ(r.pc.saProc != nullptr, threaded);
    EXPECT_EQ(r.pc.sdrDevice1, nullptr);
  }
}

TEST(PowerControl, DelayedTSAStart) {
  mvtest::LogCapture log;
  Rig r;
  tempo t;
  r.pc.delayedStartDeadline = t.deadlineMs(200);
  r.pc.cellulaState = 7;
  int ticks = 0;
  while (r.pc.cellulaState == 7 && ticks < 100) {
    r.pc.TimerCellulaTimer();
    r.clock.advanceMs(15);
    ++ticks;
  }
  EXPECT_GE(ticks, 200 / 15);
  EXPECT_EQ(r.host.n("tsa_start"), 1);
  EXPECT_EQ(r.host.n("tsaDown"), 1);
  EXPECT_EQ(r.host.n("housekeeping"), ticks - 1);

  r.host.tsaStartResult = -4;
  r.pc.cellulaState = 7;
  r.pc.TimerCellulaTimer();
  EXPECT_EQ(r.host.n("tsaUp"), 1);
  EXPECT_TRUE(log.has(">>>> tsa_start return (-4)"));
  // Already running: not started again.
  r.host.tsaIsRunning = true;
  r.pc.cellulaState = 7;
  r.pc.TimerCellulaTimer();
  EXPECT_EQ(r.host.n("tsa_start"), 2);
  EXPECT_EQ(r.pc.cellulaState, 0);
}

TEST(PowerControl, MinimizedSwitchWithoutModeStart) {
  Rig r;
  r.useFakes();
  r.host.powerDown = true;
  ASSERT_EQ(r.pc.PowerON(false), 0);
  r.pc.cellulaState = 3;
  auto states = r.runChain();
  EXPECT_EQ(states, (std::vector<int>{3, 10, 12, 5, 0}));
  EXPECT_EQ(r.host.n("minimize"), 0);
}
