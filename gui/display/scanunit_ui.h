#pragma once
// The tracking analyser's memory and format group: the copy button BCopy
// (with the memory menu on its right click), the memory button SBPasteClear,
// the display-format combo CBTSAUnit with its label LUnitTSA, and the page
// "Custom Display Format" (TSDisplayFormat) with the VNA's three trace
// combos CBDFTCH1..3. The format combos' handlers are the panel's (the
// choices are display/formatselection.h's, the catalogues
// engine/displayformats.h's); the window connects the memory buttons.
#include <QObject>
#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;
class SpeedButton;
class ModeControl;
class DisplayFormats;
struct MainSettings;
struct VNAPortModes;

class ScanUnitUi : public QObject {
 public:
  struct Links {
    MainSettings& settings;
    ModeControl& modes;
    DisplayFormats& formats;
  };
  ScanUnitUi(QWidget* parent, Links links);

  QGroupBox* GBCopyUnit = nullptr;
  QPushButton* BCopy = nullptr;
  SpeedButton* SBPasteClear = nullptr;
  QLabel* LUnitTSA = nullptr;
  QComboBox* CBTSAUnit = nullptr;
  QGroupBox* TSDisplayFormat = nullptr;
  std::array<QComboBox*, 3> CBDFTCH{};

  // The memory menu shown by a right click on BCopy.
  void setCopyMenu(QMenu* menu);
  std::function<void()> onCopy, onPasteClear;

  // The format items of the running sub-mode, the current one selected; then
  // the custom trace combos.
  void fillTSAUnitCombo();
  void CBTSAUnitChange();
  void fillCustomDisplayFormatCombos();
  void CBDFTCHChange(int trace);  // 1..3

 private:
  VNAPortModes vnaPortModes() const;
  MainSettings& s_;
  ModeControl& modes_;
  DisplayFormats& formats_;
};
