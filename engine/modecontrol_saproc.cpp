// The pause of the threaded spectrum processor before an SA parameter
// changes and its check and restart after (SAProcessing does the work).
#include <string>

#include "settings/mainsettings.h"
#include "settings/mainsettings_sa.h"
#include "engine/modecontrol.h"

int ModeControl::SAProcStop(int op) {
  if (!isSARunning() || !s_.sa().rSAProcThread) return 0;
  if (!saProc || !saProc->exists()) return -1;
  log("SAProcStop()", std::to_string(op), 20);
  if (!saProc->isRunning()) return 0;
  return proc.stopSAProcLogged("SAProcStop()");
}

int ModeControl::SAProcCheck(int op) {
  if (!isSARunning() || !s_.sa().rSAProcThread) return 0;
  if (!saProc || !saProc->exists()) return -1;
  log("SAProcCheck()", std::to_string(op), 20);
  if (saProc->isRunning()) {
    if (int r = proc.stopSAProcLogged("SAProcCheck()"); r != 0) return r;
  }
  if (proc.canRunSAProcThreaded()) {
    proc.SAProcPushParams();
    proc.SAProcPushPersistenceRange();
    if (int r = proc.startSAProc(); r != 0) return r;
    proc.updateSAThreadControls();
    points.SAProcPushScanPoints();
    return 0;
  }
  zeroSpan.leaveZeroSpan();
  acq().enableSADrive(true);
  return recreateRXBufSA() != 0 ? -4 : 0;
}
