/*
 * Builds the waterfall window from its base window's parts: it takes over the display the base
 * made, hides Panel1 and fills toolRow with knobs, value labels and buttons. The controls are kept
 * in members but not connected here, so this code only lays them out. Two helpers give the small
 * knobs and the view buttons their common form.
 */
#include "display/tfextwf.h"

#include <QGridLayout>
#include <QLabel>

#include "platform/widgets/knob.h"
#include "platform/widgets/namedwidgets.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/waterfall.h"

TFExtWF* FExtWF = nullptr;

namespace {

Knob* smallKnob(QWidget* parent, const char* name, const char* hint) {
  auto* k = new Knob(parent, name);
  k->setFixedSize(40, 40);
  k->setToolTip(hint);
  return k;
}

SpeedButton* viewButton(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* b = new SpeedButton(parent, name);
  b->setText(text);
  // A null hint means no tooltip, as for the L, T and TL buttons.
  if (hint) b->setToolTip(hint);
  return b;
}

}  // namespace

TFExtWF::TFExtWF(QWidget* parent) : TFExtDisplay("FExtWF", "MIRAVOLT - Waterfall", "SLWaterfall1", true, parent) {
  // A second name for the base's display, not a second widget; it is ready here because a base is
  // built before this body runs.
  SLWaterfall1 = display;
  SLWaterfall1->title = "Waterfall";
  SLWaterfall1->setLevelRange(-100, 10);
  Panel1->hide();

  auto* g = new QGridLayout(toolRow);
  g->setContentsMargins(0, 0, 0, 0);
  LMinWF = namedLabel(toolRow, "LMinWF");
  LMaxWF = namedLabel(toolRow, "LMaxWF");
  LMRtimeWF = namedLabel(toolRow, "LMRtimeWF");
  mKnobMinWF = smallKnob(toolRow, "mKnobMinWF", "Min dB Waterfall");
  mKnobMaxWF = smallKnob(toolRow, "mKnobMaxWF", "Max dB Waterfall");
  mKnobMRtimeWF = smallKnob(toolRow, "mKnobMRtimeWF", "SA Waterfall Update time");
  SBWFVertical = viewButton(toolRow, "SBWFVertical", "V", "Vertical orientation");
  SBWFLevels = viewButton(toolRow, "SBWFLevels", "L", nullptr);
  SBWFTimeAxis = viewButton(toolRow, "SBWFTimeAxis", "T", nullptr);
  SBWFTimeLabels = viewButton(toolRow, "SBWFTimeLabels", "TL", nullptr);
  SBMaxHoldPlotTimerWFExt = viewButton(toolRow, "SBMaxHoldPlotTimerWFExt", "MH", "Max peak hold");
  LUTFilterWFExt = namedLabel(toolRow, "LUTFilterWFExt", "Max PeakH");
  // Row 0 holds captions and row 1 the controls. A knob takes two columns, with its value label to
  // the right (Min in 0 and 1, Max in 2 and 3), and a button takes one.
  g->addWidget(namedLabel(toolRow, "Label42", "Min"), 0, 0);
  g->addWidget(mKnobMinWF, 1, 0);
  g->addWidget(LMinWF, 1, 1);
  g->addWidget(namedLabel(toolRow, "Label43", "Max"), 0, 2);
  g->addWidget(mKnobMaxWF, 1, 2);
  g->addWidget(LMaxWF, 1, 3);
  g->addWidget(namedLabel(toolRow, "Label87", "UpdateTime"), 0, 4);
  g->addWidget(mKnobMRtimeWF, 1, 4);
  g->addWidget(LMRtimeWF, 1, 5);
  g->addWidget(namedLabel(toolRow, "Label80", "Vertical"), 0, 6);
  g->addWidget(SBWFVertical, 1, 6);
  g->addWidget(namedLabel(toolRow, "Label1", "Levels"), 0, 7);
  g->addWidget(SBWFLevels, 1, 7);
  g->addWidget(namedLabel(toolRow, "Label2", "Time Axis"), 0, 8);
  g->addWidget(SBWFTimeAxis, 1, 8);
  g->addWidget(namedLabel(toolRow, "Label3", "Time Labels"), 0, 9);
  g->addWidget(SBWFTimeLabels, 1, 9);
  g->addWidget(LUTFilterWFExt, 0, 10);
  g->addWidget(SBMaxHoldPlotTimerWFExt, 1, 10);
}
