#pragma once
// Opening the settings dialog: devices that cannot take new settings while
// connected are powered off, otherwise the modes are stopped; the dialog
// itself is shown by the connection state machine from its idle state.
#include "engine/powercontrol.h"

// The state of the connection state machine that shows the settings dialog.
inline constexpr int kSettingsDialogState = 15;

void Settings1Click(PowerControl& pc);
