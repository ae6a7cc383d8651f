/*
 * Checks how applySettingsChanges turns the difference between stored and edited settings into
 * actions. A Rig fills and reloads the settings, a test edits them in memory as the dialog would,
 * and apply compares them with the store. Subscribers to the applied event and the connection
 * write to one shared list of calls, so a test sees what was triggered and in which order. The
 * result adds the key that caused a power-off and the roles whose crystal setting was applied.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "settings/mainsettings_frame.h"
#include "settings/mainsettings_io.h"
#include "settings/mainsettings_sa.h"
#include "settings/mainsettings_tsa.h"
#include "engine/settingschanges.h"
#include "settings/mainsettings.h"
#include "settings/settingsio.h"
#include "devices/adaptdevice.h"
#include "platform/folders.h"
#include "support/testenv.h"

namespace fs = std::filesystem;
using mvtest::AdaptDevice;

namespace {

struct Recorder {
  std::vector<std::string> calls;
};

// The connection's side, in the same record.
struct Connection : ConnectionControl {
  // Refers to the recorder's list rather than holding its own, so the recorder must outlive the
  // connection; Rig declares host first for this.
  std::vector<std::string>& calls;
  explicit Connection(std::vector<std::string>& c) : calls(c) {}
  void companionPortChanged() override { calls.push_back("com"); }
  void powerOff() override { calls.push_back("powerOff"); }
};

// The window as the dialog leaves it: the store holds the values of the last
// load (saved or never saved), the fields hold what the user confirmed.
struct Rig {
  static constexpr int kConfig = 11;
  std::unique_ptr<cfg> store;
  SettingsContext ctx;
  MainSettings s;
  std::unique_ptr<AdaptDevice> dev1, dev2;
  SettingsDevices dev;
  StartOptions start;
  Recorder host;
  Connection connection{host.calls};
  // The GPS port, the command server and the window (FFT size readout, fonts,
  // menu bar) follow their keys, as their wiring does.
  Event<SettingsApplied> applied;
  // Expected call lists depend on the order of the checks here: gps, server, fft, font, menu. A
  // group of keys adds one entry however many of them changed. The lambda captures this, so a Rig
  // must stay where it was built.
  Subscription followers = applied.subscribe([this](const SettingsApplied& a) {
    if (a.diff.anyChanged({"GPSComNumber", "GPSModel", "GPSFlowCtl"})) host.calls.push_back("gps");
    if (a.diff.anyChanged({"CMDSrvActive", "CMDSrvPort"}))
      host.calls.push_back("server " + std::to_string(a.settings.io().CMDSrvActive) + " " +
                           std::to_string(a.settings.io().CMDSrvPort));
    for (const auto& [key, call] : {std::pair{"FFTSizeSA", "fft"}, {"mainWindowFontSizeR", "font"}, {"MainMenuEnabled", "menu"}})
      if (a.diff.changed(key)) host.calls.push_back(call);
  });

  explicit Rig(const std::function<void(MainSettings&)>& before, bool save) {
    registry::forgetAll();
    fs::create_directories(folders::personal() + "/miravolt/settings");
    ctx.folders = makeSettingsFolders(kConfig, "/opt/miravolt/");
    // The old hive file goes before the store is opened on the same key, so values saved there by
    // an earlier Rig cannot count as stored ones.
    fs::remove(registry::hiveFile(HKEY_CURRENT_USER, settingsBaseKey(kConfig)));
    store = std::make_unique<cfg>(HKEY_CURRENT_USER, settingsBaseKey(kConfig));
    ctx.store = store.get();
    loadSettings(s, ctx, "", true);  // every field at its default
    // These models last only if save is set. Otherwise the reload below replaces them with the
    // defaults, which is why the case "model changed" can pick 20 and still differ from the store.
    s.frame().sdrdevModel = s.frame().sdrdevModel_2 = s.frame().sdrdevModel_3 = 20;
    if (before) before(s);
    if (save) {
      store->writeInteger("settings", "lockPid", static_cast<int>(::getpid()));
      EXPECT_TRUE(saveSettingsToRegistry(s, ctx));
    }
    // Reloading brings s level with the store, so that only what the dialog edits afterwards shows
    // up as a difference.
    loadSettings(s, ctx, "", false);
    // The devices were built on the models of the last load.
    dev1 = std::make_unique<AdaptDevice>(s.frame().sdrdevModel, 0);
    dev2 = std::make_unique<AdaptDevice>(s.frame().sdrdevModel_2, 0);
    // Only the first device is connected here. A test that needs the second role sets dev.d2
    // itself.
    dev.d1 = dev1.get();
  }
  AdaptDevice& d1() { return *dev1; }
  AdaptDevice& d2() { return *dev2; }
  int m1() const { return s.frame().sdrdevModel; }
  SettingsChangeResult apply() {
    const mvkey::DefaultFolders f{ctx.folders.settingsFolder, ctx.folders.documentsFolder};
    // The store still holds the old values and s the new ones; saving s before this call would
    // leave no difference to act on.
    return applySettingsChanges(*store, s, f, dev, start, connection, applied);
  }
};

// Two devices on models 20 (RX) and 20 (TX), saved as such.
void twoDevices(MainSettings& s) { s.frame().multdevices = 1; }

}  // namespace

TEST(ApplySettingsChanges, OnTheSpotActionsAndPowerOffDecisions) {
  struct Case {
    const char* what;
    std::function<void(MainSettings&)> before;   // stored before the dialog
    std::function<void(Rig&)> dialog;            // what the dialog changed
    std::vector<std::string> calls;
    std::string powerOffCause;
  } cases[] = {
      {"nothing", {}, [](Rig&) {}, {}, ""},
      {"nothing after a save", twoDevices, [](Rig&) {}, {}, ""},
      {"FFT size", {}, [](Rig& r) { r.s.sa().FFTSizeSA = 4096; }, {"fft"}, ""},
      {"-40 dB algorithm and TX offset",
       {},
       [](Rig& r) {
         // Neither key has a follower or calls for a power-off, so the change passes without any
         // call.
         r.s.tsa().M40CalAlgorithm = 2;
         r.s.tsa().TXLevOffset = -3.5;
       },
       {},
       ""},
      {"server port", {}, [](Rig& r) { r.s.io().CMDSrvPort = 7000; }, {"server 0 7000"}, ""},
      {"server switched on", {}, [](Rig& r) { r.s.io().CMDSrvActive = true; }, {"server 1 6570"}, ""},
      {"GPS model and font",
       {},
       [](Rig& r) {
         r.s.io().GPSModel = 2;
         r.s.frame().mainWindowFontSizeR = 1;
       },
       {"gps", "font"},
       ""},
      {"port of the board", {}, [](Rig& r) { r.s.io().ComNumber += 1; }, {"com"}, ""},
      {"menu bar", {}, [](Rig& r) { r.s.frame().MainMenuEnabled = !r.s.frame().MainMenuEnabled; }, {"menu"}, ""},
      {"device count", {}, [](Rig& r) { r.s.frame().multdevices = 1; }, {"powerOff"}, "multdevices"},
      {"first difference decides",
       {},
       [](Rig& r) {
         // Both keys call for a power-off, yet it happens once, and the cause names the
         // calibration key rather than the mixer key.
         r.s.sa().fRXCalibSA = !r.s.sa().fRXCalibSA;
         r.s.frame().EXTRXMixerDev1 = true;
       },
       {"powerOff"},
       "fRXCalibSA"},
      {"converter key", {}, [](Rig& r) { r.s.frame().deviceDesc_LORX = "usb:1"; }, {"powerOff"}, "deviceDesc_LORX"},
      {"model changed", {}, [](Rig& r) { r.s.frame().sdrdevModel = 20; }, {"powerOff"}, "model 20"},
      {"SDR crystal", {}, [](Rig& r) { r.s.xo_correction[r.m1()] = 55; }, {}, ""},
      {"crystal of a sweep analyser",
       {},
       [](Rig& r) {
         // The category decides: the same correction of 55 on the device as built causes no
         // power-off in the case above, but does with category 1.
         r.d1().category = 1;
         r.s.xo_correction[r.m1()] = 55;
       },
       {"powerOff"},
       "xo_correction"},
      {"crystal of a synthesizer as TX",
       twoDevices,
       [](Rig& r) {
         // The second role needs all three: two devices in the settings, dev.d2 connected, and the
         // correction entered under the second device's model.
         r.d2().category = 3;
         r.dev.d2 = r.dev2.get();
         r.s.xo_correction_2[r.s.frame().sdrdevModel_2] = -7;
       },
       {"powerOff"},
       "xo_correction_2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases without a before step run against a store that was never saved, the others against a
    // saved one. Both must yield no difference when the dialog changes nothing.
    Rig r(c.before, c.before != nullptr);
    c.dialog(r);
    SettingsChangeResult res = r.apply();
    EXPECT_EQ(r.host.calls, c.calls);
    EXPECT_EQ(res.powerOffCause, c.powerOffCause);
  }
}

TEST(ApplySettingsChanges, CrystalOfAnSDRIsAppliedToTheRunningDevice) {
  Rig r(twoDevices, true);
  r.dev.d2 = r.dev2.get();
  r.s.xo_correction[r.m1()] = 55;
  // A changed reference frequency is enough to have the crystal setting applied, without a new
  // correction. Index 20 is the model the Rig saved for this role.
  r.s.ref_frequency_2[20] = 39'999'000;
  SettingsChangeResult res = r.apply();
  EXPECT_TRUE(res.xoApplied[1]);
  EXPECT_TRUE(res.xoApplied[2]);
  EXPECT_EQ(r.d1().lastXO, 55);
  EXPECT_EQ(r.d1().xoApplied, 1);
  EXPECT_EQ(r.d2().xoApplied, 1);
  EXPECT_EQ(res.powerOffCause, "");

  // This Rig resets the registry state and hive file that r also uses, so the checks on r have to
  // be finished by now.
  Rig one({}, false);  // one device: the second role is not in use
  // The device is connected on purpose, so that only the device count can keep the correction from
  // reaching it.
  one.dev.d2 = one.dev2.get();
  one.s.xo_correction_2[one.s.frame().sdrdevModel_2] = 9;
  EXPECT_FALSE(one.apply().xoApplied[2]);
  EXPECT_EQ(one.d2().xoApplied, 0);
}

TEST(ApplySettingsChanges, StartFlagsCopiedForThisRun) {
  Rig r({}, false);
  r.s.frame().rfSTSA = true;
  r.s.frame().rfPOWERON = true;
  r.s.frame().rfSGEN = true;
  r.apply();
  EXPECT_TRUE(r.start.startTSA);
  EXPECT_TRUE(r.start.startGen);
  EXPECT_FALSE(r.start.startSA);
  EXPECT_FALSE(r.start.autoPowerOnFlag);  // only at the next start
  EXPECT_TRUE(r.host.calls.empty());  // no key anyone follows, no power-off
}

TEST(ApplySettingsChanges, EveryDecisionKeyIsAKnownKey) {
  // The inner loop stops only at a null pointer, so each list must end with one. A further list of
  // decision keys has to be added here by hand to be checked.
  for (const char* const* list : {kPowerOffKeysA, kPowerOffKeysB, kPowerOffKeysC})
    for (const char* const* k = list; *k != nullptr; ++k) EXPECT_NE(mvkey::findKey(*k), nullptr) << *k;
}
