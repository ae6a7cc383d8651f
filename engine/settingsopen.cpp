#include "engine/settingsopen.h"

void Settings1Click(PowerControl& pc) {
  bool powerOff = false;
  for (sdrdevice* d : {pc.devices.sdrDevice1.get(), pc.devices.sdrDevice2.get(), pc.devices.sdrDevice3.get()})
    if (d != nullptr && d->needsPowerOffForSettings()) powerOff = true;
  StoppedModes stopped;
  if (powerOff) {
    pc.PowerOFF();
  } else {
    stopped = pc.modes->runningNow();
    if (pc.modes->stopAllModes() != 0) return;  // the stop reported its own errors
  }
  if (pc.cellulaState != 0) return;
  // What ran starts again when the dialog closes (unless it powers off).
  pc.stoppedForSettings = stopped;
  pc.cellulaState = kSettingsDialogState;
}
