#pragma once
// Mode control as the device-side core objects (power control, the
// housekeeping, the settings opener) drive it: every call is reported by name
// to `hit`, the answers are scripted.
#include <functional>
#include <string>
#include <vector>

#include "devices/coreports.h"

namespace mvtest {

struct FakeModes : RunningModes {
  std::function<void(const std::string&)> hit = [](const std::string&) {};
  bool sa = false, tsa = false, sweeper = false, gen = false;
  int stopResult = 0, autoStartResult = -1, tsaStartResult = 0, sweeperStartResult = -1, genStartResult = -1;
  // The reasons given to stopModesWithReason, which then behaves as mode control's.
  std::vector<std::string> stopReasons;

  bool isSARunning() override { return sa; }
  bool isTSARunning() override { return tsa; }
  bool isSweeperRunning() override { return sweeper; }
  bool isGENOn() override { return gen; }
  int sa_stop() override { return call("sa_stop", 0); }
  int tsa_start() override { return call("tsa_start", tsaStartResult); }
  int sweeper_start() override { return call("sweeper_start", sweeperStartResult); }
  int sweeper_stop(bool forced) override { return call(forced ? "sweeper_stop forced" : "sweeper_stop", 0); }
  int gen_start() override { return call("gen_start", genStartResult); }
  int gen_stop() override { return call("gen_stop", 0); }
  int stopAllModes() override { return call("stopAllModes", stopResult); }
  int autoStartModes() override { return call("autoStart", autoStartResult); }
  int checkErrFunc(int op, int err) override { return call("err" + std::to_string(op), err); }
  void stopModesWithReason(const std::string& reason) override {
    stopReasons.push_back(reason);
    RunningModes::stopModesWithReason(reason);
  }

 private:
  int call(const std::string& name, int result) {
    hit(name);
    return result;
  }
};

}  // namespace mvtest
