/*
 * Creates the mode buttons, passes their clicks to mode control, and arranges them in a strip with
 * controls that other parts have made. Construction and layout are separate steps: the buttons
 * work from the constructor on, and place() later builds the strip and the power row inside the
 * side layout. Controls missing from Placed are skipped. Those that are present become children of
 * the new containers, so Qt then deletes them together with the strip or the row.
 */
#include "gui/display/modestrip_ui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/modecontrol.h"
#include "gui/widgets/led.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

ModeStripUi::ModeStripUi(QWidget* parent, ModeControl& modes) : parent_(parent), modes_(modes) {
  SBSA = new SpeedButton(parent, "SBSA");
  SBSA_P = new SpeedButton(parent, "SBSA_P");
  SBTSA = new SpeedButton(parent, "SBTSA");
  SBTSA_P = new SpeedButton(parent, "SBTSA_P");
  SBGEN = new SpeedButton(parent, "SBGEN");
  SBSweeper = new SpeedButton(parent, "SBSweeper");
  connect(SBSA, &QAbstractButton::clicked, this, [this] { modes_.sa.applySwitch(); });
  // The click lands on the twin, so its state is copied to SBSA before the switch is applied.
  // Nothing here copies a state the other way, from SBSA to SBSA_P.
  connect(SBSA_P, &QAbstractButton::clicked, this, [this] {
    SBSA->setDownState(SBSA_P->down());
    modes_.sa.applySwitch();
  });
  connect(SBTSA, &QAbstractButton::clicked, this, [this] { modes_.tsa.applySwitch(); });
  connect(SBTSA_P, &QAbstractButton::clicked, this, [this] {
    SBTSA->setDownState(SBTSA_P->down());
    modes_.tsa.applySwitch();
  });
  connect(SBGEN, &QAbstractButton::clicked, this, [this] { modes_.gen.applySwitch(); });
  connect(SBSweeper, &QAbstractButton::clicked, this, [this] { modes_.tsa.applySweeperSwitch(); });
}

void ModeStripUi::place(QVBoxLayout* side, const Placed& p) {
  // PModes doubles as the mark that the layout is done. A null side leaves it unset, so a later
  // call can still place the strip.
  if (side == nullptr || PModes != nullptr) return;
  PModes = new QWidget(parent_);
  PModes->setObjectName("PModes");
  auto* grid = new QGridLayout(PModes);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(2);
  grid->setVerticalSpacing(2);

  struct Caption {
    SpeedButton* button;
    const char* text;
    const char* hint;
  };
  const Caption modes[] = {{SBSA, "SA", "Spectrum Analyzer"},
                           {SBTSA, "SNA", "Tracking SA / network analyzer"},
                           {SBSweeper, "SWE", "Sweeper"},
                           {SBGEN, "GEN", "Generator"}};
  int col = 0;
  for (const Caption& c : modes) {
    if (c.button == nullptr) continue;
    c.button->setText(c.text);
    if (c.button->toolTip().isEmpty()) c.button->setToolTip(c.hint);
    c.button->setMinimumWidth(40);
    grid->addWidget(c.button, 0, col++);
  }

  // The temperature label and LEDs keep the positions the temperature watch
  // gives them, inside a box of their own beside the mode buttons.
  auto* temp = new QWidget(PModes);
  temp->setObjectName("PTemp");
  temp->setFixedSize(34, 52);
  for (QWidget* w : std::initializer_list<QWidget*>{p.LTemp, p.LedTemp, p.LedTemp_2, p.LedTemp_3}) {
    if (w == nullptr) continue;
    // setParent() hides a widget and moves it to 0,0, so both are saved first. isHidden() also
    // gives the right answer before the window is shown, when isVisible() would be false.
    const QPoint at = w->pos();
    const bool shown = !w->isHidden();
    w->setParent(temp);
    w->move(at);
    w->setVisible(shown);
  }
  if (p.LTemp != nullptr) p.LTemp->resize(34, 14);
  for (Led* led : {p.LedTemp, p.LedTemp_2, p.LedTemp_3})
    if (led != nullptr) led->resize(14, 14);
  // With the four mode buttons placed, col is 4 here, and the box covers rows 0 and 1 of that
  // column.
  grid->addWidget(temp, 0, col, 2, 1);

  if (p.SBBoostST != nullptr) {
    p.SBBoostST->setText("Fast-Cycle");
    grid->addWidget(p.SBBoostST, 1, 0, 1, 2);
  }
  if (p.SBRemoveLOImg != nullptr) {
    p.SBRemoveLOImg->setText("LO Filter");
    grid->addWidget(p.SBRemoveLOImg, 1, 2, 1, 2);
  }
  if (p.CBVFType != nullptr) {
    grid->addWidget(namedLabel(PModes, "LVFType", "Video filter"), 2, 0, 1, 2);
    grid->addWidget(p.CBVFType, 2, 2, 1, 3);
  }
  side->insertWidget(0, PModes);

  // Power, the tool panel and the tool window switches share one row, so the
  // instrument panels above keep their height in the default window.
  auto* row = new QWidget(parent_);
  row->setObjectName("PPowerRow");
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  // Lowest index at which one of these widgets stood. With SBPower at 5 and LPower at 6, removing
  // SBPower moves LPower to 5, so at stays 5 and the row goes there. It stays -1 when none was in
  // side, and the row is then appended.
  int at = -1;
  for (QWidget* w : std::initializer_list<QWidget*>{p.SBPower, p.LPower, p.SBToolbar, p.SBITool}) {
    if (w == nullptr) continue;
    const int i = side->indexOf(w);
    if (i >= 0) {
      if (at < 0 || i < at) at = i;
      side->removeWidget(w);
    }
    h->addWidget(w);
  }
  h->addStretch(1);
  side->insertWidget(at < 0 ? side->count() : at, row);
}
