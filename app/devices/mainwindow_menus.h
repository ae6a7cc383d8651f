#pragma once
// The items of the main menu and its pop-up twin that the window's menus
// hold beside the subsystems' own: "More Settings..." and the device items
// of the Settings menu (antenna bias, IQ balance panels, the generator
// state), the Run items, the View menu's "Right Panel", and the Scan menu's
// two radio groups of scan methods. Before a menu opens, its items are
// enabled from the devices and the running modes (devices/menustate.h).
#include <QObject>

#include "devices/menustate.h"

class QAction;
class TfMIRAVOLT;

class MainMenus : public QObject {
 public:
  // Adds the items to the window's menus and connects the menus' opening.
  explicit MainMenus(TfMIRAVOLT& w);

  // The state the menus are judged from (devices and running modes).
  MenuInputs menuInputs();
  void updateMenuState();
  void applyMenuState(const MenuState& m);
  // Before the Scan menu opens: enabling, then the checks.
  void ScanMethod1Click();
  void updateScanMethodChecks();
  void updateRunChecks();
  void updateRightPanelCheck();

  // A click inverts the item's check; the handler drives the twin button.
  void PowerONConnecttodevices1Click();
  void SpectrumAnalyzer1Click();
  void TSA1Click();
  void Sweeper1Click();
  void Generator1Click();
  void RightPanel1Click();
  // The device decides the bias; switching it on asks first.
  void EnableDCbiasAntenna1Click();
  void DeviceIQBalance1Click();
  void TXDeviceIQBalanceSettings1Click();
  void Settings1Click();
  // The pop-up menu's item states, each time it opens.
  void PopupMenu1Popup();
  // Display unit of the irradiance: 0 mW/m², 1 V/m (the band markers' own).
  void ChangeUnit1Click();
  // The settings-file commands; restore and reset close the window at the end.
  void Savesettings1Click();
  void Restoresettingsfromafile1Click();
  void Resettodefaults1Click();
  void About1Click();
  void Credit1Click();
  void Usageinfo1Click();
  // The tool windows (those of the devices only while device 1 is connected).
  void GPSPanel1Click();
  void HarmonicCalculator1Click();
  void HarmonicTSAIQPhasesettings1Click();
  void HarmonicSWEIQPhasesettings1Click();
  void ApriTrace1Click();
  void CWKeyer1Click();
  // The last completed TSA scan into the RX (target 0) or TX (1) correction
  // table; each command has an item in the File menu and one in the pop-up.
  void exportTSAScanToCorrTable(int target);
  void ExportlastcompletedTSAscantoRXCorrectionTable1Click();
  void ExportlastcompletedTSAscantoTXCorrectionTable1Click();

  QAction* Settings1 = nullptr;
  QAction* EnableDCbiasAntenna1 = nullptr;
  QAction* DeviceIQBalance1 = nullptr;
  QAction* TXDeviceIQBalanceSettings1 = nullptr;
  QAction* PowerONConnecttodevices1 = nullptr;
  QAction* SpectrumAnalyzer1 = nullptr;
  QAction* TSA1 = nullptr;
  QAction* Sweeper1 = nullptr;
  QAction* Generator1 = nullptr;
  QAction* RightPanel1 = nullptr;
  // Scan menu: the scan-method items, two radio groups.
  QAction* Fundamental1 = nullptr;
  QAction* Harmonic3rd1 = nullptr;
  QAction* Harmonic5th1 = nullptr;
  QAction* RXOffset1 = nullptr;
  QAction* TXOffset1 = nullptr;
  QAction* Multiplier1 = nullptr;

 private:
  void buildScanMethodItems();

  TfMIRAVOLT& w_;
};
