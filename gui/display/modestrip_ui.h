#pragma once
// The strip at the top of the right-hand panel (PModes): the mode buttons,
// which it owns and wires to mode control, and the drive switches, video
// filter and temperature indicators of other parts, which it only places.
// Built as gui/display/sapanel_ui.h describes.
#include <QObject>

class Led;
class ModeControl;
class QComboBox;
class QLabel;
class QVBoxLayout;
class QWidget;
class SpeedButton;

class ModeStripUi : public QObject {
 public:
  // The mode buttons wait in parent until place() lays them out.
  ModeStripUi(QWidget* parent, ModeControl& modes);

  // The controls of other parts the strip and the power row hold (any may be
  // missing).
  struct Placed {
    SpeedButton* SBBoostST = nullptr;
    SpeedButton* SBRemoveLOImg = nullptr;
    QComboBox* CBVFType = nullptr;
    QLabel* LTemp = nullptr;
    Led* LedTemp = nullptr;
    Led* LedTemp_2 = nullptr;
    Led* LedTemp_3 = nullptr;
    SpeedButton* SBPower = nullptr;
    QLabel* LPower = nullptr;
    SpeedButton* SBToolbar = nullptr;
    SpeedButton* SBITool = nullptr;
  };
  // Puts the strip at the top of side and the power and tool switches on
  // one row where the first of them stood. Once only.
  void place(QVBoxLayout* side, const Placed& p);

  QWidget* PModes = nullptr;
  SpeedButton* SBSA = nullptr;
  SpeedButton* SBSA_P = nullptr;
  SpeedButton* SBTSA = nullptr;
  SpeedButton* SBTSA_P = nullptr;
  SpeedButton* SBGEN = nullptr;
  SpeedButton* SBSweeper = nullptr;

 private:
  QWidget* parent_;
  ModeControl& modes_;
};
