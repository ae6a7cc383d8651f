// The strip at the top of the right-hand panel: the mode buttons, the SA
// drive switches with the video-filter type, and the temperature indicators.
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/mainwindow.h"
#include "platform/widgets/led.h"
#include "platform/widgets/namedwidgets.h"
#include "platform/widgets/speedbutton.h"

void TfMIRAVOLT::layoutModeStrip() {
  auto* side = qobject_cast<QVBoxLayout*>(Panel3->layout());
  if (side == nullptr || PModes != nullptr) return;
  PModes = new QWidget(Panel3);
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
  for (QWidget* w : std::initializer_list<QWidget*>{LTemp, LedTemp, LedTemp_2, LedTemp_3}) {
    if (w == nullptr) continue;
    const QPoint at = w->pos();
    const bool shown = !w->isHidden();
    w->setParent(temp);
    w->move(at);
    w->setVisible(shown);
  }
  if (LTemp != nullptr) LTemp->resize(34, 14);
  for (Led* led : {LedTemp, LedTemp_2, LedTemp_3})
    if (led != nullptr) led->resize(14, 14);
  grid->addWidget(temp, 0, col, 2, 1);

  if (SBBoostST != nullptr) {
    SBBoostST->setText("Fast-Cycle");
    grid->addWidget(SBBoostST, 1, 0, 1, 2);
  }
  if (SBRemoveLOImg != nullptr) {
    SBRemoveLOImg->setText("LO Filter");
    grid->addWidget(SBRemoveLOImg, 1, 2, 1, 2);
  }
  if (CBVFType != nullptr) {
    grid->addWidget(namedLabel(PModes, "LVFType", "Video filter"), 2, 0, 1, 2);
    grid->addWidget(CBVFType, 2, 2, 1, 3);
  }
  side->insertWidget(0, PModes);

  // Power, the tool panel and the tool window switches share one row, so the
  // instrument panels above keep their height in the default window.
  auto* row = new QWidget(Panel3);
  row->setObjectName("PPowerRow");
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  int at = -1;
  for (QWidget* w : std::initializer_list<QWidget*>{SBPower, LPower, SBToolbar, SBITool}) {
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

  // The compact panel's twins live in the display's tool strip, which shows
  // only while the right-hand panel is shut.
  for (SpeedButton* twin : {SBSA_P, SBTSA_P})
    if (twin != nullptr) twin->hide();
}
