#include "gui/netan/tsacal_ui.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "settings/mainsettings.h"
#include "settings/mainsettings_tsa.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

namespace {

// Each button is a group of its own, so that an armed one (all-up not
// allowed) stays down when it is pressed again and its handler decides.
SpeedButton* calButton(QWidget* parent, const char* name, const char* text, int group) {
  auto* b = new SpeedButton(parent, name);
  b->setText(text);
  b->setGroupIndex(group);
  b->setAllowAllUp(true);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  return b;
}

// Glyph 0 (done): a green tick mark; glyph 1 (armed or missing): a red dot.
QIcon glyph(bool done) {
  QPixmap p(12, 12);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  if (done) {
    g.setPen(QPen(QColor(0, 160, 0), 2));
    g.drawLine(2, 6, 5, 9);
    g.drawLine(5, 9, 10, 2);
  } else {
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(200, 0, 0));
    g.drawEllipse(3, 3, 6, 6);
  }
  return QIcon(p);
}

}  // namespace

TSACalPanelUi::TSACalPanelUi(QWidget* parent, MainSettings& s, NetCalibration& cal) : s_(s), cal_(cal) {
  // The level calibrations belong to every scalar sweep, so they sit at the
  // foot of the TSA panel; only THRU, which needs the second channel, waits
  // on the tab that the two-channel TSA shows.
  QWidget* ptsa = parent ? parent->findChild<QWidget*>("PTSA") : nullptr;
  auto* ptsaGrid = ptsa ? qobject_cast<QGridLayout*>(ptsa->layout()) : nullptr;
  GBTSACalib = new QWidget(ptsaGrid ? ptsa : parent);
  GBTSACalib->setObjectName("GBTSACalib");
  auto* g = new QGridLayout(GBTSACalib);
  g->setContentsMargins(0, 0, 0, 0);
  LCalibReq = namedLabel(GBTSACalib, "LCalibReq", "Calib. Req. 0dB");
  LCalibM40 = namedLabel(GBTSACalib, "LCalibM40", "-40dB");
  LCalibAvg = namedLabel(GBTSACalib, "LCalibAvg", "Avg");
  SBTSACalib = calButton(GBTSACalib, "SBTSACalib", "0dB", 1);
  SBTSACalibM40 = calButton(GBTSACalib, "SBTSACalibM40", "-40dB", 2);
  SBTSACalibAvg = calButton(GBTSACalib, "SBTSACalibAvg", "Avg", 3);
  SBTSAEF = calButton(GBTSACalib, "SBTSAEF", "EF", 0);
  SBTSAEF->setToolTip("Unwanted components filter");
  SBTSAEF->setDownState(s_.tsa().TSAEFEnable);
  g->addWidget(LCalibReq, 0, 0);
  g->addWidget(SBTSACalib, 0, 1);
  g->addWidget(SBTSAEF, 0, 2);
  g->addWidget(LCalibM40, 1, 0);
  g->addWidget(SBTSACalibM40, 1, 1);
  g->addWidget(LCalibAvg, 2, 0);
  g->addWidget(SBTSACalibAvg, 2, 1);
  if (ptsaGrid) ptsaGrid->addWidget(GBTSACalib, ptsaGrid->rowCount(), 0, 1, std::max(1, ptsaGrid->columnCount()));

  TabSheetCalibration = new QWidget(parent);
  TabSheetCalibration->setObjectName("TabSheetCalibration");
  auto* t = new QGridLayout(TabSheetCalibration);
  t->setContentsMargins(2, 2, 2, 2);
  SBTSATHRUCalib = calButton(TabSheetCalibration, "SBTSATHRUCalib", "THRU", 4);
  t->addWidget(SBTSATHRUCalib, 0, 1);
  // Without a TSA panel (a window part by part) the group keeps to the tab.
  if (!ptsaGrid) t->addWidget(GBTSACalib, 0, 0);
  for (SpeedButton* b : {SBTSACalib, SBTSACalibM40, SBTSACalibAvg, SBTSATHRUCalib}) b->setIcon(glyph(false));
  showCalibReq({true, true});

  connect(SBTSACalib, &QAbstractButton::clicked, this, [this] { SBTSACalibClick(); });
  connect(SBTSACalibM40, &QAbstractButton::clicked, this, [this] { SBTSACalibM40Click(); });
  connect(SBTSACalibAvg, &QAbstractButton::clicked, this, [this] { SBTSACalibAvgClick(); });
  connect(SBTSATHRUCalib, &QAbstractButton::clicked, this, [this] { SBTSATHRUCalibClick(); });
  connect(SBTSAEF, &QAbstractButton::clicked, this, [this] { SBTSAEFClick(); });
}

void TSACalPanelUi::SBTSACalibClick() { cal_.SBTSACalibClick(); }
void TSACalPanelUi::SBTSACalibM40Click() { cal_.SBTSACalibM40Click(); }
void TSACalPanelUi::SBTSACalibAvgClick() { cal_.SBTSACalibAvgClick(); }
void TSACalPanelUi::SBTSATHRUCalibClick() { cal_.SBTSATHRUCalibClick(); }
void TSACalPanelUi::SBTSAEFClick() { s_.tsa().TSAEFEnable = SBTSAEF->down(); }

SpeedButton* TSACalPanelUi::button(CalButton b) const {
  switch (b) {
    case CalButton::SBTSACalib: return SBTSACalib;
    case CalButton::SBTSACalibM40: return SBTSACalibM40;
    case CalButton::SBTSACalibAvg: return SBTSACalibAvg;
    case CalButton::SBTSATHRUCalib: return SBTSATHRUCalib;
  }
  return nullptr;
}

void TSACalPanelUi::setButtonAllowAllUp(CalButton b, bool allow) { button(b)->setAllowAllUp(allow); }
void TSACalPanelUi::setButtonDone(CalButton b, bool done) { button(b)->setIcon(glyph(done)); }

bool TSACalPanelUi::tsaPanelEnabled() {
  const QWidget* p = TabSheetCalibration->window()->findChild<QWidget*>("PTSA");
  return !p || p->isEnabled();
}

void TSACalPanelUi::showCalibReq(const CalibReqLook& look) {
  QFont f = LCalibReq->font();
  f.setBold(look.bold);
  LCalibReq->setFont(f);
  QPalette p = LCalibReq->palette();
  p.setColor(QPalette::WindowText, look.red ? QColor(Qt::red) : LCalibReq->parentWidget()->palette().color(QPalette::WindowText));
  LCalibReq->setPalette(p);
}
