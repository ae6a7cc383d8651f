#pragma once
#include "gui/display/tfextdisplay.h"

class Knob;

// The stand-alone waterfall: its waterfall display, the colour-range and
// update-time knobs with their labels, the view buttons (vertical, level
// bar, time axis, time labels) and the time-hold button and process label.
// Created once at start, then only shown and hidden.
class TFExtWF : public TFExtDisplay {
  Q_OBJECT
 public:
  explicit TFExtWF(QWidget* parent = nullptr);

  Waterfall* SLWaterfall1 = nullptr;
  QLabel *LMinWF = nullptr, *LMaxWF = nullptr, *LMRtimeWF = nullptr, *LUTFilterWFExt = nullptr;
  Knob *mKnobMinWF = nullptr, *mKnobMaxWF = nullptr, *mKnobMRtimeWF = nullptr;
  SpeedButton *SBWFVertical = nullptr, *SBWFLevels = nullptr, *SBWFTimeAxis = nullptr, *SBWFTimeLabels = nullptr;
  SpeedButton* SBMaxHoldPlotTimerWFExt = nullptr;
};

extern TFExtWF* FExtWF;
