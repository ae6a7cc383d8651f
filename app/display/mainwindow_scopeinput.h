#pragma once
// The window's scope input parts: the scope's mouse, keyboard, trace
// clicks, tool tips and cursors with what the scope asks of the markers,
// and the tracking analyser's memory and display-format group.
#include <memory>

class ScanUnitUi;
class ScopeInputUi;
class ScopeMarkers;
class TfMIRAVOLT;

struct ScopeInputParts {
  ScopeInputParts();
  ~ScopeInputParts();

  // Built by FormCreate after the front panel, with the scope's handlers
  // (gui/display/scopeinput_ui.h, app/display/mainwindow_scopeinput.cpp).
  void createScopeInput(TfMIRAVOLT& w);
  // What the scope asks of the markers (display/scopemarkers.h).
  std::unique_ptr<ScopeMarkers> scopeMarkers;
  std::unique_ptr<ScopeInputUi> scopeInput;

  // ---- Display-format selection (app/display/mainwindow_formats.cpp) ----
  void createScanUnitPanel(TfMIRAVOLT& w);
  std::unique_ptr<ScanUnitUi> scanUnit;
};
