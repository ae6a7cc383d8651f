#include <gtest/gtest.h>

#include "devices/adaptdevice.h"
#include "devices/settingsopen.h"

namespace {

struct Host : PowerHost {
  bool down = true;
  bool SBPowerDown() override { return down; }
  void setSBPowerDown(bool d) override { down = d; }
};

// Mode control: only its stop is asked for.
struct Modes : RunningModes {
  int stops = 0, stopResult = 0;
  bool isSARunning() override { return false; }
  bool isTSARunning() override { return false; }
  bool isSweeperRunning() override { return false; }
  bool isGENOn() override { return false; }
  int sa_stop() override { return 0; }
  int tsa_start() override { return -1; }
  int sweeper_start() override { return -1; }
  int sweeper_stop(bool) override { return 0; }
  int gen_start() override { return -1; }
  int gen_stop() override { return 0; }
  int stopAllModes() override {
    ++stops;
    return stopResult;
  }
  int autoStartModes() override { return -1; }
  int checkErrFunc(int, int err) override { return err; }
};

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
    Host host;
    Modes modes;
    modes.stopResult = c.stopResult;
    int32_t state = c.stateBefore;
    bool on = true;
    PowerControl pc(s, host, state, on);
    pc.modes = &modes;
    auto d = std::make_unique<mvtest::AdaptDevice>(20, 0);
    d->powerOffForSettings = c.needsPowerOff;
    pc.sdrDevice1 = std::move(d);
    pc.rxDevice = pc.txDevice = pc.sdrDevice1.get();
    Settings1Click(pc);
    EXPECT_EQ(state, c.stateAfter);
    EXPECT_EQ(pc.sdrDevice1 != nullptr, c.devicesKept);
    EXPECT_EQ(modes.stops, 1);
  }
}
