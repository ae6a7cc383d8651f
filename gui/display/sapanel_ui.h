#pragma once
// The SA panel PSA: centre, span and RX gain fields and knobs, the gain-mode
// selector, full band, the RBW, rate-limit, FFT-size and sample-offset knobs
// and their read-outs.
//
// How a panel of the main window is built (every panel follows this):
// - One class in mvgui (<subject>_ui.h/.cpp) creates its group widget and
//   the controls in it, inside the parent the window gives. Each control is
//   a public member with its specified name, which is also its objectName,
//   so code and tests find it (findChild works too). The window only places
//   the group widget in its layout.
// - The constructor connects the controls' signals to the panel's own
//   handlers; nothing else wires them.
// - Rules that need no screen stay in mvcore (here SAPanel, tested without
//   a window); the panel implements their host interface with screen work
//   only and talks to its core objects (ModeControl, SAStep) directly,
//   through references handed over once in a Links struct.
// - Screen work owned elsewhere in the window (the scope's captions) goes
//   through a small interface its owner implements (ScopeCaptions).
// - TfMIRAVOLT creates the panel in FormCreate, keeps a pointer to it, and
//   keeps the specified handler names as one-line calls into it.
#include <QObject>
#include <cstdint>

#include "display/sapanel.h"
#include "engine/modecontrol.h"
#include "devices/activedevices.h"

class Knob;
class NumEdit;
class QComboBox;
class QLabel;
class QWidget;
class SAStep;
class Scope;
class ScopeCaptions;
class SpeedButton;

class SAPanelUi : public QObject, private SAPanelHost, public SAPanel, public SAPanelView {
 public:
  // What the panel works on, wired once where the window is assembled.
  struct Links {
    MainSettings& settings;
    ModeControl& modes;
    SAStep& saStep;
    DeviceRole rxDevice;
    const ImportedCaps& caps;
    tempo& clock;
    Scope& scope;
    ScopeCaptions& captions;
  };
  // Builds PSA inside parent (the twin step caption LKnobFSA_P stays there, hidden).
  SAPanelUi(QWidget* parent, const Links& links);

  // Fields: leaving and keys.
  void VrNumEditFSAExit();
  void VrNumEditFSAKeyDown(int key);
  void VrNumEditSpanSAExit();
  void VrNumEditSpanSAKeyDown(int key);
  void VrNumEditSARXGainExit();
  void VrNumEditSARXGainKeyDown(int key);
  // Knobs (step: +1, -1 or 0 by the half-turn rule).
  void mKnobfSAChange(int step);
  void mKnobSpanChange(int step);
  void mKnobRXGainChange(int step);
  void mKnobRBWChange(int step);
  void mKnobFSampLimitChange(int step);
  void mKnobFFTSizeChange(int step);
  void mKnobSampleSAOffsetChange(int step);
  // Step-size captions of the centre knobs: finer on a click, coarser on a
  // right click, following the span after a new layout.
  void LKnobFSAClick();
  void LKnobFSAContextPopup();
  void adaptFreqKnobStepToSpan();
  void setKnobStepLabel(QLabel* label, QLabel* twin, int64_t step);
  // Full band, RBW label (simple or extended controls), rectangular window.
  void SBFullBandClick();
  void SBSpanCoupleClick();
  void LRBWvClick();
  void LRBWvDblClick();
  void LRBWvMouseMove();
  void SBSARectWindowingClick();
  void showSAControlSet();
  // SAPanelView: the fields, read-outs and states that follow mode control.
  void showValue(SAPanelValue which, double v) override;
  void refreshReadouts(int which) override;
  void enableControls(SAPanelControls group, bool on) override;
  int rxGainModeSelection() override;
  void showSARXGainRange(double min, double max) override;
  void updateRBWLabel();
  void updateFSampLimitReadout();
  void updateFFTSizeReadout();
  void updateSampleSAOffsetControls();
  void enableSAFreqControls(bool on);
  void enableSARXGainControls(bool on);
  void updateSpanCoupleColours();

  // 0 simple (RBW knob), 1 extended (rate-limit and FFT-size knobs).
  int saControlSet = 0;

  QWidget* PSA = nullptr;
  NumEdit* VrNumEditFSA = nullptr;
  NumEdit* VrNumEditSpanSA = nullptr;
  NumEdit* VrNumEditSARXGain = nullptr;
  QComboBox* CBRXGainModeSA = nullptr;
  Knob* mKnobfSA = nullptr;
  Knob* mKnobSpan = nullptr;
  Knob* mKnobRXGain = nullptr;
  Knob* mKnobRBW = nullptr;
  Knob* mKnobFSampLimit = nullptr;
  Knob* mKnobFFTSize = nullptr;
  Knob* mKnobSampleSAOffset = nullptr;
  QLabel* LKnobFSA = nullptr;
  QLabel* LKnobFSA_P = nullptr;
  QLabel* LSASpan = nullptr;
  QLabel* LSASFact = nullptr;
  QLabel* LRBWv = nullptr;
  QLabel* LfSamp = nullptr;
  QLabel* LMSampleL = nullptr;
  QLabel* LFFTSize = nullptr;
  QLabel* LFFTKSize = nullptr;
  QLabel* LSampleSAOffset = nullptr;
  SpeedButton* SBFullBand = nullptr;
  SpeedButton* SBSpanCouple = nullptr;
  SpeedButton* SBSARectWindowing = nullptr;

  // Lime, or yellow with a hint when the gain is no whole device step (the
  // adaptation asks it too, after a new device).
  void checkSARXGainStep() override;

 private:
  void buildControls(QWidget* parent);
  void connectControls();
  void fieldEntered(NumEdit* e);
  // A control of another panel, found by name (nullptr while absent).
  template <class T>
  T* other(const char* name) const;

  // SAPanelHost: the panel's own controls and the scope's captions.
  double field(SAField f) override;
  void showField(SAField f, double v) override;
  void markGainModified() override;
  void showSpanUnit(const std::string& caption, const std::string& unit, bool unitShown) override;
  void setSpanMinimum(double units) override;
  void updateCaptions(int which) override;

  SAStep& saStep_;
  Scope& scope_;
  ScopeCaptions& captions_;
};
