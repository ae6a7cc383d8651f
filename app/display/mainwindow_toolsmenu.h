#pragma once
// The window's tools parts: the floating tools toolbar mirrored on
// PToolbar with its enabling and docking, the pinch over the scope, and
// the tool panels under the display (app/display/mainwindow_toolsmenu.cpp).
#include <cstdint>
#include <memory>

class QPoint;
class TfMIRAVOLT;
class ToolPanelsUi;
class ToolsMenuUi;

struct ToolsParts {
  ToolsParts();
  ~ToolsParts();

  // The floating toolbar's pages mirrored on PToolbar (gui/display/toolsmenu_ui.h).
  std::unique_ptr<ToolsMenuUi> toolsMenu;
  void createToolsMenu(TfMIRAVOLT& w);
  // A pinch over the scope (flags: 1 begin, 4 end; distance grows as the
  // fingers part): true when handled.
  bool handleGesture(TfMIRAVOLT& w, int gestureId, int flags, const QPoint& screenPos, uint64_t distance);
  bool gestureSupported = false;
  // The tool panels under the display, opened by SBITool (gui/display/toolpanels_ui.h).
  std::unique_ptr<ToolPanelsUi> toolPanels;
};
