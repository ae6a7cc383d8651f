#pragma once
// The generator panel PGEN: output frequency with its knob and step
// caption, output level with its knob, the harmonic buttons it shows.
// Built as gui/display/sapanel_ui.h describes.
#include <QColor>
#include <QObject>
#include <string>

#include "display/genpanel.h"
#include "devices/activedevices.h"

class Knob;
class ModeControl;
class NumEdit;
class QLabel;
class QWidget;
class SpeedButton;

class GENPanelUi : public QObject, private GENPanelHost, public GENPanel {
 public:
  struct Links {
    MainSettings& settings;
    ModeControl& modes;
    DeviceRole txDevice;
  };
  GENPanelUi(QWidget* parent, const Links& links);

  void VrNumEditFGENExit();
  void VrNumEditGENTXAttExit();
  void mKnobfGENChange(int dir);
  // The step caption: a click refines the knob's step, a right click coarsens it.
  void LKnobFMGENClick();
  void LKnobFMGENContextPopup();
  void showKnobStep();

  // The TX engine's view of the level field.
  void setLevelLimits(double min, double max);
  void showLeveling(const QColor& colour, const std::string& hint);
  void setTXOnDown(bool down);

  QWidget* PGEN = nullptr;
  NumEdit* VrNumEditFGEN = nullptr;
  NumEdit* VrNumEditGENTXAtt = nullptr;
  Knob* mKnobfGEN = nullptr;
  Knob* mKnobTXGENAtt = nullptr;
  QLabel* LKnobFMGEN = nullptr;
  SpeedButton* SBGENTXON = nullptr;
  SpeedButton* SBGEN3rd = nullptr;
  SpeedButton* SBGEN5rd = nullptr;
  SpeedButton* SBGEN7rd = nullptr;
  SpeedButton* SBGEN9rd = nullptr;

 private:
  void buildControls(QWidget* parent);
  void connectControls();
  void fieldKeyDown(NumEdit* e, int key);

  // GENPanelHost.
  double field(GENField f) override;
  void showField(GENField f, double v) override;
  void showHarmonic(int harmonic, bool unreachable) override {
    markFreqUnreachable(unreachable);
    updateGENHarmonicButtons(harmonic);
  }
  void markFreqUnreachable(bool red);
  void showStepCaption(const std::string& text) override;
  void updateGENHarmonicButtons(int harmonic);

  bool unreachable_ = false;
};
