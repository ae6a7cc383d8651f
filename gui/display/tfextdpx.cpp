/*
 * Fills the shared display window with the controls of the phosphor view: level range, depth,
 * display maximum, persistence and the two sample sizes. It only builds and names them; no signal
 * is connected here, so their effects and the value labels' texts are up to the code that uses the
 * window. The one thing it reacts to itself is a change of size, for which adaptFonts picks the
 * title font.
 */
#include "gui/display/tfextdpx.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "gui/widgets/knob.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/waterfall.h"

// Null until the creator assigns it; the constructor does not do so.
TFExtDPX* FExtDPX = nullptr;

// The base class builds the window first; passing false means there are no time zoom actions, so
// those pointers stay null here.
TFExtDPX::TFExtDPX(QWidget* parent)
    : TFExtDisplay("FExtDPX", "MIRAVOLT - Digital Phosphor Display", "SLPDisplay", false, parent) {
  // A second name for the base class's display, not another widget.
  SLPDisplay = display;
  SLPDisplay->title = "Digital Phosphor Display";
  SLPDisplay->titleColour = 0xFFFF00;
  // Holds only until the first resize event, when adaptFonts replaces it.
  SLPDisplay->font = QFont("Courier New", 9);
  SLPDisplay->setLevelRange(0, 255);
  // Hidden without touching the auto-hide tick. While it is hidden keepToolPanelWhole counts its
  // width as 0.
  Panel1->hide();

  auto* row = new QHBoxLayout(toolRow);
  row->setContentsMargins(0, 0, 0, 0);
  auto* range = new QGroupBox("Y-Axis range", toolRow);
  auto* gr = new QGridLayout(range);
  LMinDPX = namedLabel(range, "LMinDPX");
  LMaxDPX = namedLabel(range, "LMaxDPX");
  mKnobMinDPX = toolKnob(range, "mKnobMinDPX", "Min dB");
  mKnobMaxDPX = toolKnob(range, "mKnobMaxDPX", "Max dB");
  placeKnob(gr, 0, namedLabel(range, "Label42", "Min"), mKnobMinDPX, LMinDPX);
  placeKnob(gr, 2, namedLabel(range, "Label43", "Max"), mKnobMaxDPX, LMaxDPX);
  row->addWidget(range);

  auto* phosphor = new QGroupBox("Digital Phosphor", toolRow);
  auto* gp = new QGridLayout(phosphor);
  mKnobDPXColorRes = toolKnob(phosphor, "mKnobDPXColorRes", nullptr);
  LDPXColorRes = namedLabel(phosphor, "LDPXColorRes");
  mKnobMaxHDPX = toolKnob(phosphor, "mKnobMaxHDPX", nullptr);
  LMaxHDPX = namedLabel(phosphor, "LMaxHDPX");
  mKnobDPXtime = toolKnob(phosphor, "mKnobDPXtime", nullptr);
  LDPXtime = namedLabel(phosphor, "LDPXtime");
  BPersistanceReset = new QPushButton("R", phosphor);
  BPersistanceReset->setObjectName("BPersistanceReset");
  BPersistanceReset->setToolTip("Persistance Reset");
  // Two columns per knob put these at 0, 2 and 4, which leaves 6 for the reset button.
  placeKnob(gp, 0, namedLabel(phosphor, "Label1", "Depth"), mKnobDPXColorRes, LDPXColorRes);
  placeKnob(gp, 2, namedLabel(phosphor, "Label3", "Display Max"), mKnobMaxHDPX, LMaxHDPX);
  placeKnob(gp, 4, namedLabel(phosphor, "Label87", "Persistence"), mKnobDPXtime, LDPXtime);
  gp->addWidget(namedLabel(phosphor, "Label2", "Reset"), 0, 6);
  gp->addWidget(BPersistanceReset, 1, 6);
  row->addWidget(phosphor);

  auto* samples = new QGroupBox("Samples", toolRow);
  auto* gs = new QGridLayout(samples);
  // Each item doubles the last: 64 to 1024 gives five entries, 64 to 16384 gives nine. The start
  // must be above 0, since doubling 0 would never end the loop.
  auto combo = [samples](const char* name, int from, int to) {
    auto* c = new QComboBox(samples);
    c->setObjectName(name);
    for (int n = from; n <= to; n *= 2) c->addItem(QString::number(n));
    return c;
  };
  CBDPXSamplesext = combo("CBDPXSamplesext", 64, 1024);
  CBDPXResext = combo("CBDPXResext", 64, 16384);
  gs->addWidget(namedLabel(samples, "LDPXSamplesext", "Amp Samples"), 0, 0);
  gs->addWidget(CBDPXSamplesext, 1, 0);
  gs->addWidget(namedLabel(samples, "LDPXResext", "Max Data Samples"), 0, 1);
  gs->addWidget(CBDPXResext, 1, 1);
  row->addWidget(samples);
}

// Width sets the size and height the family: a display of 900 by 400 gets Arial 10, one of 1000 by
// 500 gets Courier New 12. SLPDisplay is null until the constructor sets it, hence the check.
void TFExtDPX::adaptFonts() {
  if (!SLPDisplay) return;
  const int w = SLPDisplay->width(), h = SLPDisplay->height();
  const int titleSize = w >= 965 ? 12 : (w < 815 ? 9 : 10);
  SLPDisplay->font = QFont(h < 437 ? "Arial" : "Courier New", titleSize);
  // The font is a plain member of the display, so the repaint is asked for here.
  SLPDisplay->update();
}
