/*
 * Turns the general TFExtDisplay window into a waterfall window by filling its tool row. The base
 * constructor runs first and supplies the display, the tool row and Panel1, which the body then
 * uses. The controls are only created and placed here; no signal is connected.
 */
#include "gui/display/tfextwf.h"

#include <QGridLayout>
#include <QLabel>

#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"
#include "gui/widgets/waterfall.h"

TFExtWF* FExtWF = nullptr;

TFExtWF::TFExtWF(QWidget* parent) : TFExtDisplay("FExtWF", "MIRAVOLT - Waterfall", "SLWaterfall1", true, parent) {
  // A second name for the base's display, not a second object: both pointers refer to the same
  // waterfall.
  SLWaterfall1 = display;
  SLWaterfall1->title = "Waterfall";
  SLWaterfall1->setLevelRange(-100, 10);
  Panel1->hide();

  auto* g = new QGridLayout(toolRow);
  g->setContentsMargins(0, 0, 0, 0);
  LMinWF = namedLabel(toolRow, "LMinWF");
  LMaxWF = namedLabel(toolRow, "LMaxWF");
  LMRtimeWF = namedLabel(toolRow, "LMRtimeWF");
  mKnobMinWF = toolKnob(toolRow, "mKnobMinWF", "Min dB Waterfall");
  mKnobMaxWF = toolKnob(toolRow, "mKnobMaxWF", "Max dB Waterfall");
  mKnobMRtimeWF = toolKnob(toolRow, "mKnobMRtimeWF", "SA Waterfall Update time");
  SBWFVertical = toolButton(toolRow, "SBWFVertical", "V", "Vertical orientation");
  SBWFLevels = toolButton(toolRow, "SBWFLevels", "L", nullptr);
  SBWFTimeAxis = toolButton(toolRow, "SBWFTimeAxis", "T", nullptr);
  SBWFTimeLabels = toolButton(toolRow, "SBWFTimeLabels", "TL", nullptr);
  SBMaxHoldPlotTimerWFExt = toolButton(toolRow, "SBMaxHoldPlotTimerWFExt", "MH", "Max peak hold");
  LUTFilterWFExt = namedLabel(toolRow, "LUTFilterWFExt", "Max PeakH");
  // The knob groups start at columns 0, 2 and 4, which leaves two columns to each; the buttons
  // follow from column 6. One more knob group would have to move them.
  placeKnob(g, 0, namedLabel(toolRow, "Label42", "Min"), mKnobMinWF, LMinWF);
  placeKnob(g, 2, namedLabel(toolRow, "Label43", "Max"), mKnobMaxWF, LMaxWF);
  placeKnob(g, 4, namedLabel(toolRow, "Label87", "UpdateTime"), mKnobMRtimeWF, LMRtimeWF);
  // From here on each column holds a caption in row 0 and its button in row 1.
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
