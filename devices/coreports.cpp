#include "devices/coreports.h"

#include "base/levellog.h"

// An empty reason still stops the modes, but without a log line.
void RunningModes::stopModesWithReason(const std::string& reason) {
  if (!anyModeRunning()) return;
  if (!reason.empty()) mainLevelLog().traceLog(reason, "", -1);
  stopAllModes();
}

namespace {

// Starts return -1 so a caller cannot take them for running; stops return 0 because nothing is
// left to stop.
class NoModes final : public RunningModes {
 public:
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
  int stopAllModes() override { return 0; }
  int autoStartModes() override { return -1; }
  // Passes the code through unchanged, without logging or stopping.
  int checkErrFunc(int, int err) override { return err; }
};

}  // namespace

RunningModes& noRunningModes() {
  // Built on the first call and kept until the program ends; it has no state, so all callers can
  // share it.
  static NoModes none;
  return none;
}

namespace {
class NoFolding : public SAFolding {
  bool cumulativeFoldingChecked() override { return false; }
  void startCumulativeFolding() override {}
  void endCumulativeFolding(bool) override {}
};
}  // namespace

SAFolding& noFolding() {
  static NoFolding none;
  return none;
}
