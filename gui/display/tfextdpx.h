#pragma once
#include "gui/display/tfextdisplay.h"

class Knob;
class QComboBox;

// The persistence window: its display of hit counts (levels up the rows,
// frequency across), the level-range knobs, the depth, display-maximum and
// persistence knobs with their labels, the reset button, and the sizes of
// the hit matrix and of a display line. Created once
// at start, then only shown and hidden.
class TFExtDPX : public TFExtDisplay {
  Q_OBJECT
 public:
  explicit TFExtDPX(QWidget* parent = nullptr);

  Waterfall* SLPDisplay = nullptr;
  QLabel *LMinDPX = nullptr, *LMaxDPX = nullptr, *LDPXColorRes = nullptr, *LMaxHDPX = nullptr, *LDPXtime = nullptr;
  Knob *mKnobMinDPX = nullptr, *mKnobMaxDPX = nullptr, *mKnobDPXColorRes = nullptr, *mKnobMaxHDPX = nullptr,
       *mKnobDPXtime = nullptr;
  QPushButton* BPersistanceReset = nullptr;
  // "Amp Samples" (level rows of the hit matrix) and "Max Data Samples"
  // (frequency cells per display line); their items are the numbers.
  QComboBox *CBDPXSamplesext = nullptr, *CBDPXResext = nullptr;

 protected:
  // Smaller fonts in a small window, larger in a big one.
  void adaptFonts() override;
};

extern TFExtDPX* FExtDPX;
