#pragma once
// Copies the capabilities of the connected devices into the main window's
// measurement parameters.
#include <cstdint>
#include <string>

#include "devices/devicefactory.h"
#include "devices/importedcaps.h"

struct MainSettings;

// The default of highminOffCGEN, used when the setting is not positive.
constexpr int kHighMinOffCGENDefault = 1000;

// 0, or -1 when the RX or TX device is missing.
int importDeviceCaps(ActiveDevices& f, bool dualSyncActive, MainSettings& s, ImportedCaps& caps,
                     CapsRecompute& engine);
