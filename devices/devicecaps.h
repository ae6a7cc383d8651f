#pragma once
// Copies the capabilities of the connected devices into the main window's
// measurement parameters.
#include <cstdint>
#include <functional>
#include <string>

#include "app/mainsettings.h"
#include "devices/devicefactory.h"

// The main window's values that the import sets and that are not settings.
struct ImportedCaps {
  int32_t txBlockLength = 0;
  int32_t sTXBuffer = 0;
  int32_t fCWImported = 0;
  int32_t rxBlockLength = 0;
  int64_t MinCamp = 0;
  double saRXGainRange[2] = {0, 0};
  double tsaRXGainRange[2] = {0, 0};
  int64_t txTSARange[2] = {0, 0};
  uint8_t capsImported = 0;
  // The active SA marker file (the spectrometer's own, or the SA one).
  std::string activeSAMarkerFile;
};

// The engine's recomputations that follow an import.
struct CapsRecompute {
  std::function<void()> normalizeOffsetMultiplier;
  std::function<void()> calcTSARangeForScanMethod;
  std::function<void()> calcfStep;
  std::function<void()> calcHarmonicFreqLimits;
  // Returns the clamped offset; applyOffsetMode runs when it is not 0.
  std::function<int64_t(int64_t)> clampOffsetToTSARange;
  std::function<void()> applyOffsetMode;
};

// The default of highminOffCGEN, used when the setting is not positive.
constexpr int kHighMinOffCGENDefault = 1000;

// 0, or -1 when the RX or TX device is missing.
int importDeviceCaps(ActiveDevices& f, bool dualSyncActive, MainSettings& s, ImportedCaps& caps,
                     const CapsRecompute& engine);
