#pragma once
// The tracking-analyzer panel PTSA: start, stop and points with their
// knobs, the RX gains (the second channel on the "TSA 2nd CH" group), the
// TX level, the frequency offset or multiplier with the scan-method label,
// the carrier-off, pause and single-step buttons. It also shows the TX
// engine's level fields (TXPanelView), the generator's through its panel.
// Built as gui/display/sapanel_ui.h describes.
#include <QObject>
#include <cstdint>
#include <functional>

#include "display/tsapanel.h"
#include "engine/txcontrol.h"
#include "devices/activedevices.h"

class GENPanelUi;
class Knob;
class ModeControl;
class NumEdit;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class SpeedButton;

class TSAPanelUi : public QObject, private TSAPanelHost, public TSAPanel, public TXPanelView {
 public:
  // Screen work of the window: the captions by sub-mode and scan method.
  struct Captions {
    std::function<void()> updateTSAModeTitles, updateTSAModePanels, updateHarmonicFactorLabel;
  };
  struct Links {
    MainSettings& settings;
    ModeControl& modes;
    DeviceRole rxDevice;
    DeviceRole txDevice;
    Captions captions;
  };
  TSAPanelUi(QWidget* parent, const Links& links);

  // The generator's level fields go to its panel.
  void attachGENPanel(GENPanelUi& g) { gen_ = &g; }

  // Field handlers.
  void VrNumEditSFTSAExit();
  void VrNumEditTFTSAExit();
  void VrNumEditTSAResExit();
  void VrNumEditTSARXGainExit();
  void VrNumEditTSACh2ndRXGainExit();
  void VrNumEditTSATXAttExit();
  void NumEditOffsetExit();
  // Enter takes the field over and moves the focus to the panel.
  void fieldKeyDown(NumEdit* e, int key);
  void SBPauseClick();
  void SBTSACalibAvgClick();

  // TXPanelView.
  void setTXAttLimits(double min, double max) override;
  void showTXAtt(double genAtt, double tsaAtt) override;
  void showLeveling(bool gen, const LevelingIndicator& ind) override;
  void setGENTXOnDown(bool down) override;
  void showSweepFreq() override { TSAPanel::showSweepFreq(); }
  void showSweepProgress(int index, int max) override;
  // The swept-frequency read-out is shown while the sweeper runs.
  void showSweepReadout(bool shown);

  QWidget* PTSA = nullptr;
  QLabel* LTSATitle = nullptr;
  NumEdit* VrNumEditSFTSA = nullptr;
  NumEdit* VrNumEditTFTSA = nullptr;
  NumEdit* VrNumEditTSARes = nullptr;
  NumEdit* VrNumEditTSARXGain = nullptr;
  NumEdit* VrNumEditTSACh2ndRXGain = nullptr;
  NumEdit* VrNumEditTSATXAtt = nullptr;
  NumEdit* NumEditOffset = nullptr;
  Knob* mKnobSFTSA = nullptr;
  Knob* mKnobTFTSA = nullptr;
  Knob* mKnobResTSA = nullptr;
  Knob* mKnobRXTSAGain = nullptr;
  Knob* mKnobTXTSAAtt = nullptr;
  Knob* mKnobOffset = nullptr;
  QComboBox* CBMultOffset = nullptr;
  QLabel* LSTSAFFact = nullptr;
  QLabel* LTTSAFFact = nullptr;
  QLabel* LfOffset = nullptr;
  QLabel* LhFactor = nullptr;
  QWidget* TabSheetCh2nd = nullptr;
  SpeedButton* SBTXTSAOff = nullptr;
  SpeedButton* SBPause = nullptr;
  SpeedButton* SBStep = nullptr;
  QComboBox* CBTSARBW = nullptr;
  QComboBox* CBTSAHRBW = nullptr;
  QComboBox* CBTSAWindowType = nullptr;
  QPushButton* BTSARBWDefault = nullptr;
  SpeedButton* SBManualTrigger = nullptr;
  SpeedButton* SBTrigger = nullptr;
  QLabel* LSweepFreq = nullptr;
  QLabel* STSweepFreq = nullptr;
  QProgressBar* ProgressBarSweeper = nullptr;

  // Lime, or yellow with a hint when an RX gain is no whole device step (the
  // adaptation asks it too, after a new device).
  void checkGainStep(TSAField f) override;

 private:
  void buildControls(QWidget* parent);
  void connectControls();
  // Leaving a field: lime again, and the value taken over when edited.
  bool takeOver(NumEdit* e);
  void takeOverField(NumEdit* e);

  // TSAPanelHost.
  double field(TSAField f) override;
  void showField(TSAField f, double v) override;
  void setFieldLimits(TSAField f, double lo, double hi) override;
  void showFreqAvailability(bool start, bool available) override;
  void showText(TSAText which, const std::string& text) override;
  void updateCaptions(int which) override;
  void showRBWCombo(bool harmonic, const tsarbw::Combo& c, bool user) override;
  void showWindowType(int index, bool user) override;
  void enableControls(TSAControls group, bool on) override;
  NumEdit* fieldEdit(TSAField f) const;
  void markGainStep(NumEdit* e);

  Captions captions_;
  GENPanelUi* gen_ = nullptr;
};
