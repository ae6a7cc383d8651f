#pragma once
// The generator's modulation controls: the type buttons, the modulation
// frequency and amount fields with their knobs and captions, the three tone
// switches and level bars with their labels, the side-tone offset knobs and
// the CTCSS menu of the frequency field. Every control event goes to the
// modulation commands (ModControl); the panel redraws from the settings when
// they announce a change, whoever made it.
#include <QObject>
#include <string>

#include "base/events.h"
#include "devices/activedevices.h"

struct MainSettings;
class Generator;
class Knob;
class NumEdit;
class QAction;
class QLabel;
class QMenu;
class QSlider;
class QWidget;
class SpeedButton;
enum class ModulationChange;

class ModulationPanelUi : public QObject {
 public:
  struct Links {
    MainSettings& settings;
    Generator& generator;
    DeviceRole txDevice;
  };
  // The panel's widget PModGEN is a child of parent; the object is too.
  ModulationPanelUi(QWidget* parent, const Links& links);

  // Type buttons.
  void SBMODOFFClick();
  void SBMODFMNClick();
  void SBMODFMWClick();
  void SBMODAMClick();
  void SBMODDCClick();
  void SBMODEXTClick();
  void SBMODASKClick();
  void SBMODFSKClick();
  void SBMODNPRClick();
  // The type's button pressed, the amount field's range and the captions.
  void updateModulationControls();
  void showModAmount();
  void enableModulationControls();
  void disableModulationControls();
  void enableToneControls();
  void disableToneControls();

  void setFModGENValue(double x);
  double getFModGENValue() const;
  void setAModGENValue(double x);
  double getAModGENValue() const;
  void storeFModGEN();
  void storeAModGEN();
  void setToneTrackBars();
  void showToneOffsets();
  void updateToneLevelLabels();

  // Fields.
  void VrNumEditFModGENEnter();
  void VrNumEditFModGENExit();
  void VrNumEditFModGENKeyDown(int key);
  void VrNumEditFModGENError();
  // false: the CTCSS menu stays closed (types without a tone).
  bool VrNumEditFModGENContextPopup();
  void VrNumEditAModGENEnter();
  void VrNumEditAModGENExit();
  void VrNumEditAModGENKeyDown(int key);
  void VrNumEditAModGENError();
  // Knobs.
  void mKnobfModGENChange(int dir);
  void mKnobaModGENChange(int dir);
  void mKnobFMinusOffCGENChange(int dir);
  void mKnobFPlusOffCGENChange(int dir);
  // Tones.
  void SBFMinusGENClick();
  void SBFCenterGENClick();
  void SBFPlusGENClick();
  void TBFMinusGENChange();
  void TBFCenterGENChange();
  void TBFPlusGENChange();
  // One CTCSS item (all 43 share it).
  void N1670Hz1Click(const std::string& caption);
  // "EXT modulation panel": shows the external-modulation window.
  void Externalfilemodulation1Click();

  QWidget* PModGEN = nullptr;
  SpeedButton *SBMODOFF = nullptr, *SBMODFMN = nullptr, *SBMODFMW = nullptr, *SBMODAM = nullptr,
              *SBMODDC = nullptr, *SBMODEXT = nullptr, *SBMODASK = nullptr, *SBMODFSK = nullptr,
              *SBMODNPR = nullptr;
  NumEdit* VrNumEditFModGEN = nullptr;
  NumEdit* VrNumEditAModGEN = nullptr;
  Knob* mKnobfModGEN = nullptr;
  Knob* mKnobaModGEN = nullptr;
  QLabel* LModFreq = nullptr;
  QLabel* LModAmp = nullptr;
  SpeedButton *SBFMinusGEN = nullptr, *SBFCenterGEN = nullptr, *SBFPlusGEN = nullptr;
  QSlider *TBFMinusGEN = nullptr, *TBFCenterGEN = nullptr, *TBFPlusGEN = nullptr;
  Knob* mKnobFMinusOffCGEN = nullptr;
  Knob* mKnobFPlusOffCGEN = nullptr;
  QLabel *LFMinusOffCGEN = nullptr, *LFPlusOffCGEN = nullptr;
  QLabel *LFMinusdBGEN = nullptr, *LFCenterdBGEN = nullptr, *LFPlusdBGEN = nullptr;
  QMenu* PMFreqModGEN = nullptr;
  // The menu item (found by its name by the window's menus and tools buttons).
  QAction* Externalfilemodulation1 = nullptr;

 private:
  void build(QWidget* parent);
  void connectControls();
  void typeClick(int type);
  void toneClick();
  void trackBarChange(int tone, QSlider* bar);
  void fieldKeyDown(NumEdit* e, int key);
  void clampToLimit(NumEdit* e);
  void redraw(ModulationChange what);
  SpeedButton* typeButton(int type) const;
  bool spectrometer() const;

  MainSettings& s_;
  Generator& gen_;
  DeviceRole tx_;
  Subscription changedSub_, toneShownSub_;
};
