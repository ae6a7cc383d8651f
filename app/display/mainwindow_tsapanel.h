#pragma once
// The window's TSA and generator panels (gui/display/tsapanel_ui.h,
// gui/display/genpanel_ui.h), built by FormCreate after the SA panel with their
// handlers, under it in the right-hand panel (app/display/mainwindow_tsapanel.cpp).
#include <memory>

class GENPanelUi;
class TSAPanelUi;
class TfMIRAVOLT;

struct TSAGENParts {
  TSAGENParts();
  ~TSAGENParts();

  void createTSAGENPanels(TfMIRAVOLT& w);
  std::unique_ptr<TSAPanelUi> tsaPanel;
  std::unique_ptr<GENPanelUi> genPanel;
};
