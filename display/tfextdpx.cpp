/*
 * Builds the digital phosphor window on top of the general external display: it sets up the
 * inherited display, then fills the tool row with two groups of knobs and value labels. No signals
 * are connected here and the value labels get no text, so both are left to the code that uses the
 * window. adaptFonts can be called after a size change to refit the title.
 */
#include "display/tfextdpx.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "platform/widgets/knob.h"
#include "platform/widgets/namedwidgets.h"
#include "platform/widgets/waterfall.h"

// Starts null and is not set by the constructor below, so check it before use.
TFExtDPX* FExtDPX = nullptr;

namespace {

Knob* smallKnob(QWidget* parent, const char* name, const char* hint) {
  auto* k = new Knob(parent, name);
  k->setFixedSize(40, 40);
  if (hint) k->setToolTip(hint);
  return k;
}

}  // namespace

TFExtDPX::TFExtDPX(QWidget* parent)
    : TFExtDisplay("FExtDPX", "MIRAVOLT - Digital Phosphor Display", "SLPDisplay", false, parent) {
  // An alias of the base class's display, not a second widget; adaptFonts tests it for null.
  SLPDisplay = display;
  SLPDisplay->title = "Digital Phosphor Display";
  SLPDisplay->titleColour = 0xFFFF00;
  SLPDisplay->font = QFont("Courier New", 9);
  SLPDisplay->setLevelRange(0, 255);
  Panel1->hide();

  auto* row = new QHBoxLayout(toolRow);
  row->setContentsMargins(0, 0, 0, 0);
  auto* range = new QGroupBox("Y-Axis range", toolRow);
  // Row 0 holds the captions, row 1 a knob followed by its value label, so a control takes two
  // columns.
  auto* gr = new QGridLayout(range);
  LMinDPX = namedLabel(range, "LMinDPX");
  LMaxDPX = namedLabel(range, "LMaxDPX");
  mKnobMinDPX = smallKnob(range, "mKnobMinDPX", "Min dB");
  mKnobMaxDPX = smallKnob(range, "mKnobMaxDPX", "Max dB");
  gr->addWidget(namedLabel(range, "Label42", "Min"), 0, 0);
  gr->addWidget(mKnobMinDPX, 1, 0);
  gr->addWidget(LMinDPX, 1, 1);
  gr->addWidget(namedLabel(range, "Label43", "Max"), 0, 2);
  gr->addWidget(mKnobMaxDPX, 1, 2);
  gr->addWidget(LMaxDPX, 1, 3);
  row->addWidget(range);

  auto* phosphor = new QGroupBox("Digital Phosphor", toolRow);
  auto* gp = new QGridLayout(phosphor);
  mKnobDPXColorRes = smallKnob(phosphor, "mKnobDPXColorRes", nullptr);
  LDPXColorRes = namedLabel(phosphor, "LDPXColorRes");
  mKnobMaxHDPX = smallKnob(phosphor, "mKnobMaxHDPX", nullptr);
  LMaxHDPX = namedLabel(phosphor, "LMaxHDPX");
  mKnobDPXtime = smallKnob(phosphor, "mKnobDPXtime", nullptr);
  LDPXtime = namedLabel(phosphor, "LDPXtime");
  BPersistanceReset = new QPushButton("R", phosphor);
  // A plain Qt button takes no name in its constructor, so it is set separately here.
  BPersistanceReset->setObjectName("BPersistanceReset");
  BPersistanceReset->setToolTip("Persistance Reset");
  gp->addWidget(namedLabel(phosphor, "Label1", "Depth"), 0, 0);
  gp->addWidget(mKnobDPXColorRes, 1, 0);
  gp->addWidget(LDPXColorRes, 1, 1);
  gp->addWidget(namedLabel(phosphor, "Label3", "Display Max"), 0, 2);
  gp->addWidget(mKnobMaxHDPX, 1, 2);
  gp->addWidget(LMaxHDPX, 1, 3);
  gp->addWidget(namedLabel(phosphor, "Label87", "Persistence"), 0, 4);
  gp->addWidget(mKnobDPXtime, 1, 4);
  gp->addWidget(LDPXtime, 1, 5);
  gp->addWidget(namedLabel(phosphor, "Label2", "Reset"), 0, 6);
  gp->addWidget(BPersistanceReset, 1, 6);
  row->addWidget(phosphor);
}

void TFExtDPX::adaptFonts() {
  if (!SLPDisplay) return;
  const int w = SLPDisplay->width(), h = SLPDisplay->height();
  // Width sets the size and height the typeface: 900 by 400 gives 10 point Arial.
  const int titleSize = w >= 965 ? 12 : (w < 815 ? 9 : 10);
  SLPDisplay->font = QFont(h < 437 ? "Arial" : "Courier New", titleSize);
  SLPDisplay->update();
}
