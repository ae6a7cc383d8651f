#pragma once
// The right-hand panel Panel3 beside the display, separated by the splitter
// Splitter2 with its clickable label LSplitter2, and the compact panel
// GBPanel that takes its place in the display while it is shut: the SA and
// TSA start twins, the SA's centre, span, RBW and RX gain knobs and the
// TSA's start, stop and points knobs (their steps are the TSA panel's). Built as gui/display/sapanel_ui.h
// describes: the splitter at once (the panels are placed in Panel3), the
// compact panel once the SA panel and the mode strip exist.
#include <QObject>
#include <functional>
#include <optional>

#include "display/sidepanel.h"
#include "devices/activedevices.h"

class Knob;
class MainSettings;
class ModeControl;
class ModeStripUi;
class QLabel;
class QScrollArea;
class QSplitter;
class QVBoxLayout;
class QWidget;
class SAPanelUi;
class TSAPanel;
class sdrdevice;

class SidePanelUi : public QObject {
 public:
  // Builds Splitter2 in parent with display on the left and Panel3 (laid out
  // by a QVBoxLayout, scrolling when taller than the window) on the right.
  SidePanelUi(QWidget* parent, QWidget* display, MainSettings& settings);

  struct Links {
    ModeControl& modes;
    SAPanelUi& saPanel;
    ModeStripUi& modeStrip;
    DeviceRole rxDevice;
    TSAPanel& tsaPanel;
  };
  // Builds GBPanel at the top of displayLayout, hidden, and applies the
  // stored open or shut state.
  void attachCompactPanel(QVBoxLayout* displayLayout, const Links& links);

  // Runs after the panel finished closing or opening (fonts, menu check).
  std::function<void()> onStateChanged;

  void Splitter2Moved() { slide.moved(); }
  void LSplitter2Click() { slide.labelClick(); }
  void closeRightPanel();
  void openRightPanel();
  // One tick of the connection timer.
  void slideSidePanel();
  // The panel's width now (the splitter's right side).
  int panelWidth() const;
  void setPanelWidth(int w);

  // Scrolls the panel so that this panel of it shows (a mode's panel when
  // the mode starts).
  void bringIntoView(QWidget* w);
  // The same, and the focus to the page (its first control that takes it).
  void bringForward(QWidget* page);
  // Selectors and number boxes on the panel take the wheel only while they
  // have the focus; otherwise the panel scrolls (run once it is filled).
  void keepWheelForScrolling();

  // The compact panel's SA knobs (step: +1, -1 or 0 by the half-turn rule).
  void mKnobfSA_PChange(int step);
  void mKnobSpan_PChange(int step);
  void mKnobRXGain_PChange(int step);
  void mKnobRBW_PChange(int step);
  // The TSA twins (start and stop by position, points by step).
  void mKnobSFTSA_PChange(int position);
  void mKnobTFTSA_PChange(int position);
  void mKnobResTSA_PChange(int step);

  static constexpr int kMinSize = 2;

  QSplitter* Splitter2 = nullptr;
  QLabel* LSplitter2 = nullptr;
  QScrollArea* Panel3Frame = nullptr;
  QWidget* Panel3 = nullptr;
  QWidget* GBPanel = nullptr;
  Knob* mKnobfSA_P = nullptr;
  Knob* mKnobSpan_P = nullptr;
  Knob* mKnobRBW_P = nullptr;
  Knob* mKnobRXGain_P = nullptr;
  Knob* mKnobSFTSA_P = nullptr;
  Knob* mKnobTFTSA_P = nullptr;
  Knob* mKnobResTSA_P = nullptr;

  bool& rPanel3Close;
  sidepanel::Slide slide;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  MainSettings& s_;
  ModeControl* modes_ = nullptr;
  SAPanelUi* saPanel_ = nullptr;
  TSAPanel* tsaPanel_ = nullptr;
  std::optional<DeviceRole> rx_;
  bool dragging_ = false, dragMoved_ = false;
};
