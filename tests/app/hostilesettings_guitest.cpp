// A start from a store in which every numeric setting holds one hostile
// value: the window comes up, powers on the virtual device, runs the SA on
// the fake clock and closes, and the log names the keys it refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <filesystem>
#include <string>

#include "settings/cfg.h"
#include "app/mainwindow.h"
#include "settings/settingsio.h"
#include "settings/settingskeys.h"
#include "engine/modecontrol.h"
#include "base/uipost.h"
#include "engine/sastep.h"
#include "gui/windowtest_ui.h"

namespace {

const double kHostile[] = {double(NAN), double(INFINITY), -double(INFINITY), -2147483648.0, 2147483647.0, 0.0, -1.0};

class HostileStore : public mvtest::WindowTest {
 protected:
  // Starts the window with "-SSA", runs the SA for six seconds of the fake
  // clock and closes it; the keys refused at load.
  std::vector<std::string> startRunAndClose() {
    args = {"-SSA"};
    auto w = std::make_unique<TfMIRAVOLT>();
    runMachineToIdle(*w, clock);
    EXPECT_TRUE(w->powerOn);
    for (int i = 0; i < 300; ++i) {
      w->saStep->TimerSATimer();
      w->power.TimerCellulaTimer();
      clock.advanceMs(20);
    }
    drainUiQueue();
    EXPECT_TRUE(w->modes->isSARunning());
    std::vector<std::string> reset = w->settingsCtx->keysReset;
    w->close();
    w.reset();
    drainUiQueue();
    return reset;
  }

  // Every numeric key of section "settings" and the per-model keys = v; the
  // device model and the close pause stay usable, the SA runs unthreaded.
  static void fill(double v, bool everyKey = true) {
    cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
    store.beginUpdate();
    for (const mvkey::KeyDef& k : everyKey ? mvkey::mainKeys() : std::span<const mvkey::KeyDef>()) {
      if (k.type == mvkey::KeyType::String || k.type == mvkey::KeyType::Bool) continue;
      if (std::isfinite(v) && (k.type == mvkey::KeyType::Int || k.type == mvkey::KeyType::Int16))
        store.writeInteger("settings", k.name, static_cast<int>(v));
      else
        store.writeFloat("settings", k.name, v);
    }
    for (int m = 0; m < (everyKey ? kSettingsModelCount : 0); ++m)
      for (const char* key : {"ref_frequency", "ref_frequency_2", "ref_frequency_3", "xo_correction",
                              "xo_correction_2", "xo_correction_3"})
        store.writeFloat("settings\\device_" + std::to_string(m), key, v);
    store.writeInteger("settings", "sdrdevModel", 20);
    store.writeInteger("settings", "SleepBeforeClose", 0);
    store.writeBool("settings", "rSAProcThread", false);
    store.writeBool("settings", "rWSPSRestore", true);
    store.endUpdate();
  }
};

TEST_F(HostileStore, EveryNumericSettingHostileInTurn) {
  for (double v : kHostile) {
    SCOPED_TRACE(v);
    registry::forgetAll();
    std::filesystem::remove_all(dir / "data");
    fill(v);
    const std::vector<std::string> reset = startRunAndClose();
    // One line for each key refused, SAsFact among them whatever the value.
    const std::string log = mvtest::readFile(dir / "data/kordexnet/miravolt/miravolt.log");
    EXPECT_NE(std::find(reset.begin(), reset.end(), "SAsFact"), reset.end());
    if (!std::isfinite(v)) { EXPECT_NE(std::find(reset.begin(), reset.end(), "fOffsetTX"), reset.end()); }
    for (const std::string& key : reset) EXPECT_NE(log.find("Setting " + key + "="), std::string::npos) << key;
  }
}

// The long form, one key at a time (about 2800 starts): run on request with
// MV_HOSTILE_EACH_KEY=1 (scripts/hostile-settings).
TEST_F(HostileStore, EachNumericSettingHostileAlone) {
  if (!std::getenv("MV_HOSTILE_EACH_KEY")) GTEST_SKIP() << "MV_HOSTILE_EACH_KEY not set";
  int starts = 0, refused = 0;
  for (const mvkey::KeyDef& k : mvkey::mainKeys()) {
    if (k.type == mvkey::KeyType::String || k.type == mvkey::KeyType::Bool) continue;
    if (std::string(k.name) == "sdrdevModel" || std::string(k.name) == "SleepBeforeClose") continue;
    std::printf("%s\n", k.name);  // progress of the long run
    std::fflush(stdout);
    for (double v : kHostile) {
      SCOPED_TRACE(std::string(k.name) + "=" + std::to_string(v));
      registry::forgetAll();
      std::filesystem::remove_all(dir / "data");
      std::filesystem::remove_all(dir / "config");
      fill(std::nan(""), false);
      {
        cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
        if (std::isfinite(v) && (k.type == mvkey::KeyType::Int || k.type == mvkey::KeyType::Int16))
          store.writeInteger("settings", k.name, static_cast<int>(v));
        else
          store.writeFloat("settings", k.name, v);
      }
      const std::vector<std::string> reset = startRunAndClose();
      ++starts;
      refused += !reset.empty();
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  std::printf("%d starts, %d with the key refused\n", starts, refused);
}
}  // namespace
