#pragma once
// The window's front-panel parts: the SA panel PSA with its fields, knobs
// and read-outs (gui/display/sapanel_ui.h), and the knob stepping from the
// mouse wheel (display/mainwindow_panel*.cpp).
#include <memory>
#include <vector>

#include "platform/panelrules.h"

class Knob;
class SAPanelUi;
class TfMIRAVOLT;

struct PanelParts {
  PanelParts();
  ~PanelParts();

  // Built by FormCreate after the scope display, with its handlers.
  void createFrontPanel(TfMIRAVOLT& w);
  std::unique_ptr<SAPanelUi> saPanel;
  // Moves a knob one position (firing its change); a non-zero accel
  // becomes the shared acceleration.
  void stepKnobBy(TfMIRAVOLT& w, Knob* knob, int dir, int accel);
  void stepKnob(TfMIRAVOLT& w, Knob* knob, int dir) { stepKnobBy(w, knob, dir, 0); }
  // The knobs the wheel steps when they have the focus, in the wheel order.
  std::vector<Knob*> wheelKnobs(TfMIRAVOLT& w);
  void FormMouseWheelDown(TfMIRAVOLT& w);
  void FormMouseWheelUp(TfMIRAVOLT& w);
  panelrules::WheelDivider wheelDownCounter, wheelUpCounter;
};
