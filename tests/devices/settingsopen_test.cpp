#include <gtest/gtest.h>

#include "devices/adaptdevice.h"
#include "settings/mainsettings.h"
#include "engine/settingsopen.h"
#include "support/fakemodes.h"

namespace {

struct OpenHost : PowerHost {};

}  // namespace

TEST(SettingsOpen, PowerOffOrStopThenAskTheStateMachine) {
  struct Case {
    const char* what;
    bool needsPowerOff;
    int stopResult, stateBefore, stateAfter;
    bool devicesKept;
  } cases[] = {
      {"modes stopped", false, 0, 0, 15, true},
      {"device needs a power-off", true, 0, 0, 15, false},
      {"stop failed", false, -1, 0, 0, true},
      {"machine busy", false, 0, 3, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainSettings s;
    OpenHost host;
    mvtest::FakeModes modes;
    int stops = 0;
    modes.hit = [&](const std::string& n) { stops += n == "stopAllModes"; };
    modes.stopResult = c.stopResult;
    int32_t state = c.stateBefore;
    bool on = true;
    PowerControl pc(s, host, state, on);
    pc.modes = &modes;
    auto d = std::make_unique<mvtest::AdaptDevice>(20, 0);
    d->powerOffForSettings = c.needsPowerOff;
    pc.devices.sdrDevice1 = std::move(d);
    pc.devices.rxDevice = pc.devices.txDevice = pc.devices.sdrDevice1.get();
    Settings1Click(pc);
    EXPECT_EQ(state, c.stateAfter);
    EXPECT_EQ(pc.devices.sdrDevice1 != nullptr, c.devicesKept);
    EXPECT_EQ(stops, 1);
  }
}
