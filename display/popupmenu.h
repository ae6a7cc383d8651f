#pragma once
// What the main pop-up menu shows each time it opens: which items are
// enabled or checked, and the captions that follow the tracking sub-mode
// and the irradiance unit. Pure rules; the window applies them to the items
// by name.
#include <optional>
#include <string>
#include <vector>

struct PopupInputs {
  int tsaSubMode = 0;  // 0 TSA, 1 TSA 2 CH, 2 VNA
  bool rxExists = false, txExists = false;
  bool txConnected = false, txCanTX = false;
  int txCategory = 0;
  bool rxSACapable = false;
  bool tsaScanCompleted = false;
  bool scanTextCurrentEmpty = true;
  int irradianceUnit = 0;  // 0 mW/m², 1 V/m
  bool irradianceActive = false;
  bool scopeVisible = false;
  bool tsaRunning = false;
};

// A change to one item; what is not set stays as it is.
struct PopupItemChange {
  std::string item;
  std::optional<bool> enabled;
  std::optional<bool> checked;
  std::optional<std::string> caption;
};

std::vector<PopupItemChange> popupMenuChanges(const PopupInputs& in);

// irradianceUnit after "Change Unit": 0 and 1 swap, other values stay.
int toggledIrradianceUnit(int unit);
