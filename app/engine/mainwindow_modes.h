#pragma once
// The window's mode-control parts: the display steps of the modes, the
// threaded processor's adapter and the mode strip, added to the
// instrument's mode control with the drivers (app/engine/mainwindow_modes.cpp).
#include <memory>

#include "base/events.h"

class ModeStripUi;
class SAProcPort;
class TfMIRAVOLT;

struct ModeParts {
  ModeParts();
  ~ModeParts();

  // The drivers, the strip and the processor's adapter, working on the
  // devices of the power control.
  void createModeControl(TfMIRAVOLT& w);
  // Every mode and option button follows its core value.
  void bindModeState(TfMIRAVOLT& w);
  // Places the mode buttons, the SA drive switches and the temperature
  // indicators in a strip at the top of the right-hand panel
  // (app/display/mainwindow_modestrip.cpp).
  void layoutModeStrip(TfMIRAVOLT& w);
  // The display steps of the modes (engine/modescreens.h).
  Subscriptions modeScreenSubs;
  std::unique_ptr<SAProcPort> modeSAProc;
  // The mode buttons and the strip that shows them (gui/display/modestrip_ui.h).
  std::unique_ptr<ModeStripUi> modeStrip;
};
