/*
 * Checks what Settings1Click does to the running device: the modes are stopped, a device that
 * needs a power-off is released, and the state machine moves to 15 only from state 0 after a
 * successful stop. Both tests wire a PowerControl to fake modes and one device, click once, then
 * read the state and whether the device is still there.
 */
#include <gtest/gtest.h>

#include "devices/adaptdevice.h"

#include <functional>
#include <memory>

#include "devices/devicecontext.h"
#include "devices/hackrf/hackrfdevice.h"
#include "devices/sensor/spectromdevice.h"
#include "devices/virtualdevice.h"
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
    // Counts only stopAllModes; other calls reported by the fake add 0.
    modes.hit = [&](const std::string& n) { stops += n == "stopAllModes"; };
    modes.stopResult = c.stopResult;
    // PowerControl works on this variable itself, so it has to outlive pc and shows the new state
    // after the click.
    int32_t state = c.stateBefore;
    bool on = true;
    PowerControl pc(s, host, state, on);
    pc.modes = &modes;
    auto d = std::make_unique<mvtest::AdaptDevice>(20, 0);
    d->powerOffForSettings = c.needsPowerOff;
    pc.devices.sdrDevice1 = std::move(d);
    // sdrDevice1 owns the device; the receive and transmit pointers only refer to it.
    pc.devices.rxDevice = pc.devices.txDevice = pc.devices.sdrDevice1.get();
    Settings1Click(pc);
    EXPECT_EQ(state, c.stateAfter);
    EXPECT_EQ(pc.devices.sdrDevice1 != nullptr, c.devicesKept);
    // Each case tries the stop exactly once, including the power-off and the failing stop.
    EXPECT_EQ(stops, 1);
  }
}

// The HackRF and the spectral sensor are closed for the settings dialog;
// another radio only has its modes stopped.
TEST(SettingsOpen, TheHackRFAndTheSensorArePoweredOff) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<sdrdevice>(const DeviceContext&)> make;
    bool kept;
  } cases[] = {
      {"HackRF", [](const DeviceContext& c) { return std::make_unique<HACKRFdevice>(c); }, false},
      {"spectral sensor", [](const DeviceContext& c) { return std::make_unique<Spectromdevice>(c); }, false},
      {"virtual device", [](const DeviceContext& c) { return std::make_unique<Virtualdevice>(c); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainSettings s;
    OpenHost host;
    mvtest::FakeModes modes;
    int32_t state = 0;
    bool on = true;
    PowerControl pc(s, host, state, on);
    pc.modes = &modes;
    pc.devices.sdrDevice1 = c.make(DeviceContext{});
    pc.devices.rxDevice = pc.devices.txDevice = pc.devices.sdrDevice1.get();
    Settings1Click(pc);
    EXPECT_EQ(pc.devices.sdrDevice1 != nullptr, c.kept);
    EXPECT_EQ(state, 15);
  }
}
