#pragma once
// Starting the measuring modes a command stopped (saving the settings to a
// file, the settings dialog) once it is done, as their buttons start them:
// each mode only when the devices can still run it; a start that fails is
// logged and its switch released.
#include "devices/coreports.h"

class ModeControl;

// The result of the last start (0 when it started); -1 when no mode was
// started (none asked for, or the devices can run none of them).
int resumeModes(ModeControl& modes, const StoppedModes& stopped);
