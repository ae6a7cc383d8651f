// A start from a store in which every numeric setting holds one hostile
// value: the window comes up, powers on the virtual device, runs the SA on
// the fake clock and closes, and the log names the keys it refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "app/cfg.h"
#include "app/mainwindow.h"
#include "app/settingsio.h"
#include "app/settingskeys.h"
#include "engine/modecontrol.h"
#include "base/uipost.h"
#include "support/windowtest_ui.h"

namespace {

class HostileStore : public mvtest::WindowTest {
 protected:
  // Every numeric key of section "settings" and the per-model keys = v; the
  // device model and the close pause stay usable, the SA runs unthreaded.
  static void fill(double v) {
    cfg store(HKEY_CURRENT_USER, "\\Software\\kordex\\miravolt");
    store.beginUpdate();
    for (const mvkey::KeyDef& k : mvkey::mainKeys()) {
      if (k.type == mvkey::KeyType::String || k.type == mvkey::KeyType::Bool) continue;
      if (std::isfinite(v) && (k.type == mvkey::KeyType::Int || k.type == mvkey::KeyType::Int16))
        store.writeInteger("settings", k.name, static_cast<int>(v));
      else
        store.writeFloat("settings", k.name, v);
    }
    for (int m = 0; m < kSettingsModelCount; ++m)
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
  for (double v : {double(NAN), double(INFINITY), -double(INFINITY), -2147483648.0, 2147483647.0, 0.0, -1.0}) {
    SCOPED_TRACE(v);
    registry::forgetAll();
    std::filesystem::remove_all(dir / "data");
    fill(v);
    args = {"-SSA"};
    auto w = std::make_unique<TfMIRAVOLT>();
    runMachineToIdle(*w, clock);
    EXPECT_TRUE(w->powerOn);
    for (int i = 0; i < 300; ++i) {  // six seconds of the SA timer
      w->TimerSATimer();
      w->TimerCellulaTimer();
      clock.advanceMs(20);
    }
    drainUiQueue();
    EXPECT_TRUE(w->modes->isSARunning());
    // One line for each key refused, SAsFact among them whatever the value.
    const std::string log = mvtest::readFile(w->logFilePath);
    const std::vector<std::string>& reset = w->settingsCtx->keysReset;
    EXPECT_NE(std::find(reset.begin(), reset.end(), "SAsFact"), reset.end());
    if (!std::isfinite(v)) EXPECT_NE(std::find(reset.begin(), reset.end(), "fOffsetTX"), reset.end());
    for (const std::string& key : reset) EXPECT_NE(log.find("Setting " + key + "="), std::string::npos) << key;
    w->close();
    w.reset();
    drainUiQueue();
  }
}

}  // namespace
