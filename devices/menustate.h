#pragma once
// What the main menu and its pop-up twin show before they open: enabled
// items, check marks and captions, from the window's state given as plain
// values. The window copies the result onto both twins of each item.
#include <cstddef>
#include <string>

#include "devices/sdrdevice.h"

struct MenuInputs {
  sdrdevice* rx = nullptr;
  sdrdevice* tx = nullptr;
  int tsaSubMode = 0;         // "rmultiChMode": 0 TSA, 1 two channels, 2 VNA
  int fieldStrengthUnit = 0;  // 0 V/m shown, 1 mW/m² shown
  bool scopeVisible = false;
  bool irradianceActive = false;
  bool tsaScanComplete = false;
  size_t lastTSAScanLines = 0;
  bool saRunning = false, tsaRunning = false;
  int DMDType = 0;
};

struct MenuState {
  bool lockCompatibleYAxis = false;     // LockcompatibleYAxis2
  bool extModulationPanel = false;      // EXTmodulationpanel1
  bool saWindows = false;               // GPSPanel2, SAgrid2, resource monitor, waterfall windows
  bool cumulativeFolding = false;       // the six cumulative-folding items
  bool smithChart = false;              // SmithChart2
  std::string changeUnitCaption;        // ChangeUnit2
  bool copyImage = false;               // CopyImagetoClipboard2
  bool irradianceChecked = false;       // Active1
  bool saExports = false;               // max/min hold tables, spectrum data
  // Export of the last TSA scan: the caption is left as it is when empty.
  std::string exportTSACaption;
  bool exportTSA = false, exportTSAToRXTable = false, exportTSAToTXTable = false;
  bool saveTSAScan = false, saveImage = false;
  bool scanMethodItems = false;         // the twelve scan-method items
  bool deviceStoredSettings = false;
  bool saveGeneratorState = false;
  bool deviceSessionSettings = false;
  bool biasEnabled = false;
  int biasChecked = -1;                 // -1 leave the marks, 0 unchecked, 1 checked
  bool fmMeterCal = false, amMeterCal = false;
  bool zoomToMarker = false;
  bool powerMeterPanel = false;
};

MenuState updateMenuState(const MenuInputs& in);

// Radio groups of the Scan menu: 0 = leave the group as it is.
struct ScanMethodChecks {
  int harmonic = 0;  // 1 Fundamental, 3 Harmonic 3rd, 5 Harmonic 5th
  int offset = 0;    // 1 RX Offset, 2 TX Offset, 3 Multiplier Offset
};
ScanMethodChecks updateScanMethodChecks(int hFactor, int FTXRXOffset);
