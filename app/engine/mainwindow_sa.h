#pragma once
// The window's SA acquisition parts: the SA step's window side, the
// worker timer VrSAThread, the fast-cycle and LO-feedthrough buttons and
// the resource monitor's menu items (app/engine/mainwindow_sa.cpp).
#include <memory>

class QAction;
class QTimer;
class SAStepWindow;
class SpeedButton;
class TfMIRAVOLT;

// The SA step's window side lent to the instrument at its building.
std::unique_ptr<SAStepWindow> makeWindowSAStep(TfMIRAVOLT& w);

struct SAParts {
  SAParts();
  ~SAParts();

  // Built by FormCreate after the mode control: the drivers, buttons and
  // menu items, wired to the instrument's SA step.
  void createSAAcquisition(TfMIRAVOLT& w);
  void SAresourcemonitorfeature1Click(TfMIRAVOLT& w);
  // The TX worker ended without being asked: the TX modes stop.
  void onTXThreadTerminate(TfMIRAVOLT& w);
  std::unique_ptr<SAStepWindow> saStepWindow;
  // The worker: a zero-interval timer that runs the step between window events.
  QTimer* VrSAThread = nullptr;
  SpeedButton* SBBoostST = nullptr;
  SpeedButton* SBRemoveLOImg = nullptr;
  QAction* SAresourcemonitorfeature1 = nullptr;
  QAction* SAResourceMonitor1 = nullptr;
};
