#pragma once
// The window's network-analysis parts: the calibration data files and
// their dialogs, the VNA calibration and meters pages, the tracking sweep's
// calibration buttons and view, and the calibration kit editor. The
// calibrations and the sweep itself are the instrument's.
#include <memory>

#include "base/events.h"

class CalDataDialogs;
class CalKitEditorUi;
class QAction;
class TSACalPanelUi;
class TSASweepView;
class TfMIRAVOLT;
class VNACalUi;
class VNAElaborator;
namespace caldata {
class CalDataFiles;
}

struct NetAnParts {
  NetAnParts();
  ~NetAnParts();

  // ---- Calibration data files (app/display/mainwindow_caldata.cpp) ----
  // The network analysis's calibrations (their states and buffers, the VNA
  // processor) and their files.
  void createCalDataFiles(TfMIRAVOLT& w);
  // The VNA calibration and meters pages and the Calibration Data menus
  // (app/netan/mainwindow_vna.cpp).
  void createVNAPanels(TfMIRAVOLT& w);
  std::unique_ptr<VNACalUi> vnaCalUi;
  VNAElaborator* vnaElab = nullptr;  // the instrument's
  std::unique_ptr<caldata::CalDataFiles> calDataFiles;
  // Their save and open dialogs (app/display/mainwindow_caldata.h).
  std::unique_ptr<CalDataDialogs> calDataDialogs;

  // ---- Tracking sweep and its calibration buttons (app/netan/mainwindow_tsasweep.cpp) ----
  // Built by FormCreate after the calibration files: TimerTSA steps the sweep.
  void createTSASweep(TfMIRAVOLT& w);
  std::unique_ptr<TSACalPanelUi> tsaCalPanel;
  std::unique_ptr<TSASweepView> tsaSweepView;
  Subscriptions tsaSweepSubs;
  // "Lock compatible YAxis": View menu (2) and its pop-up twin (1); the
  // check mark is 1's, copied to 2.
  QAction* LockcompatibleYAxis1 = nullptr;
  QAction* LockcompatibleYAxis2 = nullptr;
  void LockcompatibleYAxis1Click(TfMIRAVOLT& w);

  // ---- Calibration kits (app/netan/mainwindow_calkit.cpp, netan/calkit.h) ----
  // The kit editor, and the kit file read at power-on and saved at power-off.
  void createCalKit(TfMIRAVOLT& w);
  std::unique_ptr<CalKitEditorUi> calKitEditorUi;
  Subscriptions calKitSubs;
};
