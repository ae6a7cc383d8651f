#pragma once
// The "VNA Calibration" page (reset, the five standards, Apply, the kit's
// model with its Edit, Load and Save), the "VNA Meters" page (reference
// and test levels) and the "Calibration Data" menus. The calibration and
// its state are NetCalibration's; this panel shows them and passes the
// clicks on.
#include <QObject>
#include <functional>
#include <string>

#include "netan/netcalibration.h"
#include "netan/vnaelab.h"

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QWidget;
class SpeedButton;

class VNACalUi : public QObject, public VNACalView, public VNAMetersView {
 public:
  struct Links {
    NetCalibration& cal;
    // The sub-mode (0 TSA, 1 two-channel TSA, 2 VNA) and the TSA's run state.
    std::function<int()> tsaSubMode;
    std::function<bool()> tsaRunning;
    // The calibration-data dialogs (0 done).
    std::function<int()> loadVNACalData, saveVNACalData, loadSNACalData, saveSNACalData;
    // The calibration-kit editor; empty: none yet.
    std::function<void()> editKit;
    // The status in the titles changed.
    std::function<void()> titleChanged;
  };
  VNACalUi(QWidget* parent, Links links);

  QWidget* TabSheetVNACalibration = nullptr;
  QPushButton* BVNACALReset = nullptr;
  SpeedButton* SBVNACALS = nullptr;
  SpeedButton* SBVNACALO = nullptr;
  SpeedButton* SBVNACALL = nullptr;
  SpeedButton* SBVNACALT = nullptr;
  SpeedButton* SBVNACALI = nullptr;
  SpeedButton* SBVNACALApply = nullptr;
  QLabel* LShort = nullptr;
  QLabel* LOpen = nullptr;
  QLabel* LLoad = nullptr;
  QLineEdit* DBECVNA = nullptr;
  QPushButton* BEditCalPVNA = nullptr;
  QPushButton* BVNALoadCal = nullptr;
  QPushButton* BVNASaveCal = nullptr;

  QWidget* TabSheetVNAMeters = nullptr;
  QLabel* LMeterVNAREF = nullptr;
  QLabel* LMeterVNATEST = nullptr;
  SpeedButton* SBVNAMetersEff = nullptr;

  // The two copies of the "Calibration Data" menu and their items.
  QMenu* CalData1 = nullptr;
  QMenu* CalibrationData1 = nullptr;
  QAction* NACalLoad1 = nullptr;
  QAction* NACalSave1 = nullptr;
  QAction* NACalLoad2 = nullptr;
  QAction* NACalSave2 = nullptr;
  // Builds both menus, in the menu and the pop-up menu given.
  void buildMenus(QMenu* menu, QMenu* popup);

  void SBVNACALSClick();
  void SBVNACALOClick();
  void SBVNACALLClick();
  void SBVNACALTClick();
  void SBVNACALIClick();
  void SBVNACALApplyClick();
  void BVNACALResetClick();
  void BVNALoadCalClick();
  void BVNASaveCalClick();
  void BEditCalPVNAClick();
  void CalData1Click();
  void NACalLoad1Click();
  void NACalSave1Click();

  // The kit's label in the Model field, now and after each change of the kit.
  void follow(CalKit& kit);
  void showKitLabel(const std::string& label);

  // VNACalView
  void showVNACalButtons(const VNACalButtons& b) override;
  // VNAMetersView
  State state() override;
  void showMeters(double reference, double test) override;

 private:
  Subscription kitChanged_;
  void toggle(SpeedButton* b, int standard);
  SpeedButton* standardButton(int standard) const;
  Links l_;
};
