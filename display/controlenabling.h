#pragma once
// Which controls and menu items of the main window the connected devices
// can serve: everything the window enables at power-on and disables at
// power-off, as plain data (control names, captions, hints, pressed
// states and the refreshes to run), so the rules are tested without a
// window and the window applies them by name.
#include <string>
#include <utility>
#include <vector>

namespace controlenabling {

// What the rules read of the devices, the settings and the panel state.
// A device flag of an absent device is false; a category of an absent
// device is -1.
struct Inputs {
  bool local = false;  // powered on without devices
  bool saCapable = false, tsaCapable = false, genCapable = false, logDetector = false, txSpectrometer = false;
  int rxCategory = -1, txCategory = -1;
  bool rxHasRXGain = false, rxHasRXGainMode = false, rxHasFullBand = false;
  bool rxFreqEditable = false, rxSpanEditable = false, detectorOffsetEditable = false;
  bool txHasTXAtt = false, txHasTXModulation = false, txHasNoTXConverter = false, txHasTXPanel = false;
  bool xyZoomOldStyle = false, saProcThread = false, rxHarmonicFilter = false;
  int zeroSpanMode = 0, tsaSubMode = 0;
  bool manualTriggerDown = false, pauseDown = false;
};

// The changes, each list in the order the rules give them.
struct Changes {
  std::vector<std::pair<std::string, bool>> enabled;
  std::vector<std::pair<std::string, bool>> visible;
  std::vector<std::pair<std::string, bool>> down;
  std::vector<std::pair<std::string, std::string>> captions;
  std::vector<std::pair<std::string, std::string>> hints;
  // Fields whose font becomes lime (power-on) or black (power-off).
  std::vector<std::string> fonts;
  // Refreshes owned elsewhere, by name ("updateTSAModePanels", ...).
  std::vector<std::string> calls;

  // The last state a name was given (true/false), or -1 when untouched.
  int enabledState(const std::string& name) const;
  int visibleState(const std::string& name) const;
  int downState(const std::string& name) const;
  std::string caption(const std::string& name) const;
  std::string hint(const std::string& name) const;
  bool called(const std::string& name) const;
};

Changes onPowerOn(const Inputs& in);
Changes onPowerOff();

// Fields that leave their edit state before their panel is disabled, with
// the panel the focus moves to.
const std::vector<std::pair<std::string, std::string>>& focusPanels();

}  // namespace controlenabling
