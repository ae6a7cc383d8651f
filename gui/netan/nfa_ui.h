#pragma once
// The noise-figure analyser's controls: the NF/G group with its on/off
// button, the manual and automatic phase buttons and their LEDs, the result
// panel (frequency, gain, noise figure, smoothing knob) and the "NF/G
// Analyzer" menu, once in the main menu and once in the pop-up menu. The
// analyser decides; the panel shows and hands every control event to it.
#include <QObject>
#include <functional>
#include <string>

#include "netan/nfanalyser.h"

class Knob;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QWidget;
class SpeedButton;

class NFAUi : public QObject, public NFAView {
 public:
  NFAUi(QWidget* parent, QMenu* menu, QMenu* popupMenu, NFAnalyser& nfa);

  // ---- NFAView ----
  void setPhaseButton(NFButton b, NFGlyph g, int press) override;
  void showMeasuring(bool on) override;
  void enablePhaseButtons(bool on);
  void setLed(bool automatic, NFLed colour) override;
  void setHint(NFButton b, const std::string& text) override;
  void setStartButton(bool down) override;
  bool ctrlHeld() override;
  void setResultLabels(const std::string& gainLabel, bool figureEnabled, const std::string& sysCalLabel) override;
  void showText(NFText which, const std::string& text) override;

  // The result panel's fields (the band-marker evaluation fills them).
  bool panelVisible() const;
  double shownGain() const { return gain_; }
  double shownFigure() const { return figure_; }
  // colour: 0 normal, 1 warning, 2 out of range.
  void showResults(int64_t freqMHz, double gain, double figure, int colour);

  // Both copies of the menu follow the buttons and the analyser's choices.
  void updateNFGMenu();

  QGroupBox* TabSheetNFG = nullptr;
  SpeedButton* SBNFStart = nullptr;
  SpeedButton* phase[int(NFButton::Count)] = {};
  QLabel* LEDSYSCALMan = nullptr;
  QLabel* LEDSYSCALAuto = nullptr;
  QLabel* LSBSYSCAL = nullptr;
  QLabel* LNFStatus = nullptr;
  QWidget* PanelNF = nullptr;
  QLabel* VrNumNFFreq = nullptr;
  QLabel* VrNumNFGain = nullptr;
  QLabel* VrNumNF = nullptr;
  QLabel* LNFGain = nullptr;
  QLabel* LNFF = nullptr;
  QLabel* LNFSmoothing = nullptr;
  QLabel* Label115 = nullptr;
  Knob* mKnobNFSmoothing = nullptr;
  // The "NF/G Analyzer" menu; menus[0] in the main menu, menus[1] in the pop-up.
  struct NFGMenu {
    QMenu* NFGAnalyzer1 = nullptr;
    QAction* Active2 = nullptr;
    QAction* phaseItem[int(NFButton::Count)] = {};
    QAction* NSOFF1 = nullptr;
    QAction* NSON1 = nullptr;
    QAction* NFAmode1 = nullptr;
    QAction* NFPWRMETmode1 = nullptr;
    QAction* NFUsesavedcalibrationdata1 = nullptr;
    QAction* Showthemixersharmoniccompensation = nullptr;
  };
  NFGMenu menus[2];

 private:
  // suffix: "" for the main menu's object names, "P" for the pop-up's.
  void buildMenu(QMenu* parent, NFGMenu& m, const QString& suffix);
  NFAnalyser& nfa_;
  double gain_ = 0, figure_ = 0;
};
