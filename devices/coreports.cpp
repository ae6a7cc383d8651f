#include "devices/coreports.h"

#include "base/levellog.h"

void RunningModes::stopModesWithReason(const std::string& reason) {
  if (!anyModeRunning()) return;
  if (!reason.empty()) mainLevelLog().traceLog(reason, "", -1);
  stopAllModes();
}
