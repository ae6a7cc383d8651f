#pragma once
// The SA's trigger and filter controls (PTrigger): the video, line and
// external trigger buttons with the threshold and range knobs and their
// labels; the video-filter knob with its label and read-out; the
// unwanted-components filter button SBELOF; and the filter-settings tab with
// the LO cut-off and discriminator knobs. The panel shows what the trigger
// and filter cores decide and hands every control event to them.
#include <QObject>

#include "engine/safilters.h"
#include "engine/satrigger.h"

class Knob;
class QLabel;
class QWidget;
class SpeedButton;

class SAFiltersUi : public QObject, public SATriggerView, public SAFilterView {
 public:
  // unitText: the unit of the current measurement (the window's).
  SAFiltersUi(QWidget* parent, SATrigger& trigger, SAFilters& filters, std::function<std::string()> unitText);

  // SATriggerView
  TriggerButtons triggerButtons() override;
  void showTriggerLabels(const TriggerLabels& l) override;
  void enableLineExtButtons(bool on) override;
  std::string unitText() override { return unitText_ ? unitText_() : std::string(); }
  // SAFilterView
  void showVFLabels(const VFLabels& l) override;
  void showText(SAFilterText which, const std::string& text, const std::string& hint) override;
  void showVFType(int type) override;
  void enableLOFilterButton(bool on) override;
  void showFilterSettingsTab(bool on) override;

  QWidget* PTrigger = nullptr;
  SpeedButton* SBTriggerVideoSA = nullptr;
  SpeedButton* SBTriggerLineSA = nullptr;
  SpeedButton* SBTriggerEXTSA = nullptr;
  Knob* mKnobTriggerSATH = nullptr;
  Knob* mKnobTriggerSATHRange = nullptr;
  QLabel* LVT = nullptr;
  QLabel* LTriggerSATH = nullptr;
  QLabel* LVTRange = nullptr;
  QLabel* LTriggerSATHRange = nullptr;
  Knob* mKnobVF = nullptr;
  QLabel* LVF = nullptr;
  QLabel* LnVF = nullptr;
  SpeedButton* SBELOF = nullptr;
  QWidget* TabSheetFiltersSettings = nullptr;
  Knob* mKnobFiltersSettings = nullptr;
  QLabel* LLOFSet = nullptr;
  Knob* mKnobSAEFSet = nullptr;
  QLabel* LSAEFSet = nullptr;

 private:
  void build(QWidget* parent);
  void connectControls();
  template <class T>
  T* other(const char* name) const;

  SATrigger& trigger_;
  SAFilters& filters_;
  std::function<std::string()> unitText_;
};
