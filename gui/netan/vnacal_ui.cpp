/*
 * Builds two tab pages, one for collecting the VNA standards and one for the level meters, plus
 * two copies of a load/save menu, and joins their signals to the click handlers. A click on a
 * standard or on Apply hands the button's state to the NetCalibration in Links, and the button
 * then takes the state that comes back. In the other direction, showVNACalButtons and showMeters
 * paint what they are given. Dialogs, run state and title updates come through the callbacks in
 * Links, which may be empty and are tested before use. The menus are made by buildMenus, apart
 * from the constructor, so their pointers can still be null.
 */
#include "gui/netan/vnacal_ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

#include "dsp/vnaproc.h"
#include "netan/calkit.h"
#include "gui/widgets/namedwidgets.h"
#include "gui/widgets/speedbutton.h"

namespace {

// The two looks of a standard's button: collected or not.
QIcon vnaGlyph(bool calibrated) {
  QPixmap pm(14, 14);
  // A new pixmap starts with undefined content; without this fill the corners around the disc
  // would show it. The disc is 12 pixels wide in a 14 pixel square, which leaves one pixel on each
  // side for the smoothed edge.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(calibrated ? QColor(0, 200, 0) : QColor(210, 0, 0));
  p.drawEllipse(1, 1, 12, 12);
  return QIcon(pm);
}

void setGlyph(SpeedButton* b, bool calibrated) {
  b->setIcon(vnaGlyph(calibrated));
  // An icon cannot be asked which look it has, so the same state is kept as a property that can be
  // read back.
  b->setProperty("calibrated", calibrated);
}

SpeedButton* makeStandardButton(QWidget* parent, const char* name, const QString& hint) {
  auto* b = new SpeedButton(parent, name);
  b->setAutoRaise(true);
  b->setAllowAllUp(true);
  b->setToolTip(hint);
  setGlyph(b, false);
  return b;
}

QPushButton* vnaButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

void alert(QLabel* l, bool on) {
  QFont f = l->font();
  f.setBold(on);
  l->setFont(f);
  // The empty style sheet takes the red away again and gives the label back its inherited colour.
  l->setStyleSheet(on ? "color: red;" : "");
}

}  // namespace

// The links are moved into l_, so the handlers use l_ and not the parameter. NetCalibration is
// held by reference there and must outlive this object. Both pages are children of the given
// parent, not of this object, and are not put into a layout here.
VNACalUi::VNACalUi(QWidget* parent, Links links) : QObject(parent), l_(std::move(links)) {
  TabSheetVNACalibration = new QWidget(parent);
  TabSheetVNACalibration->setObjectName("TabSheetVNACalibration");
  QWidget* t = TabSheetVNACalibration;
  auto* g = new QGridLayout(t);
  g->setContentsMargins(2, 2, 2, 2);
  g->setHorizontalSpacing(3);
  g->addWidget(namedLabel(t, "LVNACalibrationTitle", "VNA Calibration"), 0, 0, 1, 5);
  BVNACALReset = vnaButton(t, "BVNACALReset", "R");
  BVNACALReset->setToolTip("Reset the VNA calibration");
  BVNACALReset->setFixedWidth(28);
  SBVNACALS = makeStandardButton(t, "SBVNACALS", "Collect the Short standard");
  SBVNACALO = makeStandardButton(t, "SBVNACALO", "Collect the Open standard");
  SBVNACALL = makeStandardButton(t, "SBVNACALL", "Collect the Load standard");
  SBVNACALT = makeStandardButton(t, "SBVNACALT", "Collect the Thru standard");
  SBVNACALI = makeStandardButton(t, "SBVNACALI", "Collect the Isolation standard");
  SBVNACALApply = new SpeedButton(t, "SBVNACALApply");
  SBVNACALApply->setText("Apply");
  SBVNACALApply->setAllowAllUp(true);
  SBVNACALApply->setToolTip("Apply the VNA calibration");
  LShort = namedLabel(t, "LShort", "Short");
  LOpen = namedLabel(t, "LOpen", "Open");
  LLoad = namedLabel(t, "LLoad", "Load");
  // The standards in one row under their captions; Reset and Apply below,
  // so that the page fits the side panel's width.
  const struct {
    QWidget* caption;
    QWidget* control;
  } columns[] = {{LShort, SBVNACALS},
                 {LOpen, SBVNACALO},
                 {LLoad, SBVNACALL},
                 {namedLabel(t, "LThru", "Thru"), SBVNACALT},
                 {namedLabel(t, "LIsoln", "Isoln"), SBVNACALI}};
  // The position in the table is the grid column: Short goes to column 0 and Isoln to column 4,
  // with the caption in row 1 and the button in row 2.
  int col = 0;
  for (const auto& c : columns) {
    g->addWidget(c.caption, 1, col, Qt::AlignHCenter);
    g->addWidget(c.control, 2, col, Qt::AlignHCenter);
    ++col;
  }
  g->addWidget(namedLabel(t, "LVNACALReset", "Reset"), 3, 0, Qt::AlignHCenter);
  g->addWidget(BVNACALReset, 4, 0, Qt::AlignHCenter);
  g->addWidget(SBVNACALApply, 4, 2, 1, 3);
  DBECVNA = new QLineEdit(t);
  DBECVNA->setObjectName("DBECVNA");
  DBECVNA->setReadOnly(true);
  BEditCalPVNA = vnaButton(t, "BEditCalPVNA", "Edit");
  BVNALoadCal = vnaButton(t, "BVNALoadCal", "Load");
  BVNASaveCal = vnaButton(t, "BVNASaveCal", "Save");
  g->addWidget(namedLabel(t, "LVNAModel", "Model"), 5, 0, 1, 1);
  g->addWidget(DBECVNA, 5, 1, 1, 4);
  auto* files = new QHBoxLayout;
  files->addWidget(BEditCalPVNA);
  files->addWidget(BVNALoadCal);
  files->addWidget(BVNASaveCal);
  g->addLayout(files, 6, 0, 1, 5);

  TabSheetVNAMeters = new QWidget(parent);
  TabSheetVNAMeters->setObjectName("TabSheetVNAMeters");
  auto* m = new QGridLayout(TabSheetVNAMeters);
  m->setContentsMargins(2, 2, 2, 2);
  m->addWidget(namedLabel(TabSheetVNAMeters, "LVNAMetersTitle", "VNA Meters"), 0, 0, 1, 2);
  m->addWidget(namedLabel(TabSheetVNAMeters, "LVNAREFCaption", "REF"), 1, 0);
  m->addWidget(namedLabel(TabSheetVNAMeters, "LVNATESTCaption", "TEST"), 2, 0);
  LMeterVNAREF = namedLabel(TabSheetVNAMeters, "LMeterVNAREF", "---");
  LMeterVNATEST = namedLabel(TabSheetVNAMeters, "LMeterVNATEST", "---");
  m->addWidget(LMeterVNAREF, 1, 1);
  m->addWidget(LMeterVNATEST, 2, 1);
  SBVNAMetersEff = new SpeedButton(TabSheetVNAMeters, "SBVNAMetersEff");
  SBVNAMetersEff->setText("Eff.");
  SBVNAMetersEff->setAllowAllUp(true);
  SBVNAMetersEff->setToolTip("Levels corrected for the receiver's gain and correction tables");
  m->addWidget(SBVNAMetersEff, 3, 0, 1, 2);

  connect(SBVNACALS, &QAbstractButton::clicked, this, [this] { SBVNACALSClick(); });
  connect(SBVNACALO, &QAbstractButton::clicked, this, [this] { SBVNACALOClick(); });
  connect(SBVNACALL, &QAbstractButton::clicked, this, [this] { SBVNACALLClick(); });
  connect(SBVNACALT, &QAbstractButton::clicked, this, [this] { SBVNACALTClick(); });
  connect(SBVNACALI, &QAbstractButton::clicked, this, [this] { SBVNACALIClick(); });
  connect(SBVNACALApply, &QAbstractButton::clicked, this, [this] { SBVNACALApplyClick(); });
  connect(BVNACALReset, &QPushButton::clicked, this, [this] { BVNACALResetClick(); });
  connect(BVNALoadCal, &QPushButton::clicked, this, [this] { BVNALoadCalClick(); });
  connect(BVNASaveCal, &QPushButton::clicked, this, [this] { BVNASaveCalClick(); });
  connect(BEditCalPVNA, &QPushButton::clicked, this, [this] { BEditCalPVNAClick(); });
}

void VNACalUi::buildMenus(QMenu* menu, QMenu* popup) {
  const struct {
    QMenu* parent;
    QMenu** sub;
    const char* name;
    QAction** load;
    const char* loadName;
    QAction** save;
    const char* saveName;
  } copies[] = {{menu, &CalData1, "CalData1", &NACalLoad1, "NACalLoad1", &NACalSave1, "NACalSave1"},
                {popup, &CalibrationData1, "CalibrationData1", &NACalLoad2, "NACalLoad2", &NACalSave2, "NACalSave2"}};
  // The table holds the addresses of the member pointers, so one loop fills both sets. A null
  // parent skips its copy and leaves that copy's three members null, which CalData1Click allows
  // for.
  for (const auto& c : copies) {
    if (!c.parent) continue;
    *c.sub = c.parent->addMenu("Calibration Data");
    (*c.sub)->setObjectName(c.name);
    (*c.sub)->menuAction()->setObjectName(c.name);
    *c.load = namedAction(*c.sub, c.loadName, "Load");
    *c.save = namedAction(*c.sub, c.saveName, "Save");
    // The run state can change between two openings of the menu, so the items are enabled or
    // disabled anew just before it shows.
    connect(*c.sub, &QMenu::aboutToShow, this, [this] { CalData1Click(); });
    // Both copies lead to the same handlers; NACalLoad2 and NACalSave2 have none of their own.
    connect(*c.load, &QAction::triggered, this, [this] { NACalLoad1Click(); });
    connect(*c.save, &QAction::triggered, this, [this] { NACalSave1Click(); });
  }
}

// Any value other than load, open, short or thru yields the isolation button, so the switch always
// returns one of the five.
SpeedButton* VNACalUi::standardButton(int standard) const {
  switch (standard) {
    case VNALoad: return SBVNACALL;
    case VNAOpen: return SBVNACALO;
    case VNAShort: return SBVNACALS;
    case VNAThru: return SBVNACALT;
    default: return SBVNACALI;
  }
}

void VNACalUi::toggle(SpeedButton* b, int standard) {
  // The calibration has the last word: whatever it returns becomes the button's state, even if
  // that differs from the click. The last argument is the standard's bit in a mask, so standard 2
  // gives 1 << 2 = 4.
  b->setDownState(l_.cal.toggleVNACalStandard(b->down(), standard, static_cast<uint16_t>(1u << standard)));
}

void VNACalUi::SBVNACALSClick() { toggle(SBVNACALS, VNAShort); }
void VNACalUi::SBVNACALOClick() { toggle(SBVNACALO, VNAOpen); }
void VNACalUi::SBVNACALLClick() { toggle(SBVNACALL, VNALoad); }
void VNACalUi::SBVNACALTClick() { toggle(SBVNACALT, VNAThru); }
void VNACalUi::SBVNACALIClick() { toggle(SBVNACALI, VNAIsolation); }

void VNACalUi::SBVNACALApplyClick() {
  SBVNACALApply->setDownState(l_.cal.applyVNACal(SBVNACALApply->down()));
  if (l_.titleChanged) l_.titleChanged();
}

void VNACalUi::BVNACALResetClick() {
  l_.cal.resetVNACal();
  if (l_.titleChanged) l_.titleChanged();
}

void VNACalUi::BVNALoadCalClick() {
  if (l_.loadVNACalData) l_.loadVNACalData();
  // The result of the dialog is not looked at, so buttons and titles are refreshed after a
  // cancelled load too.
  l_.cal.refreshVNACalButtons();
  if (l_.titleChanged) l_.titleChanged();
}

void VNACalUi::BVNASaveCalClick() {
  if (l_.saveVNACalData) l_.saveVNACalData();
}

void VNACalUi::BEditCalPVNAClick() {
  if (l_.editKit) l_.editKit();
}

void VNACalUi::CalData1Click() {
  const int sub = l_.tsaSubMode ? l_.tsaSubMode() : 0;
  const bool running = l_.tsaRunning && l_.tsaRunning();
  // In sub-mode 2 the items stay enabled even during a run; in 0 and 1 a running TSA disables
  // them. For example, sub-mode 1 while running gives false, and sub-mode 2 while running gives
  // true. Missing callbacks count as sub-mode 0 and not running.
  const bool on = sub == 2 || ((sub == 0 || sub == 1) && !running);
  for (QAction* a : {NACalLoad1, NACalSave1, NACalLoad2, NACalSave2})
    if (a) a->setEnabled(on);
}

// Chooses the data by sub-mode: 2 takes the VNA path with its button and title refresh, the others
// load SNA data. The run state is tested here again, since the handler can be called without the
// menu having been opened.
void VNACalUi::NACalLoad1Click() {
  const int sub = l_.tsaSubMode ? l_.tsaSubMode() : 0;
  if (sub == 2) {
    BVNALoadCalClick();
  } else if (!(l_.tsaRunning && l_.tsaRunning()) && l_.loadSNACalData) {
    l_.loadSNACalData();
  }
}

void VNACalUi::NACalSave1Click() {
  const int sub = l_.tsaSubMode ? l_.tsaSubMode() : 0;
  if (sub == 2) {
    BVNASaveCalClick();
  } else if (!(l_.tsaRunning && l_.tsaRunning()) && l_.saveSNACalData) {
    l_.saveSNACalData();
  }
}

void VNACalUi::follow(CalKit& kit) {
  // The callback holds the kit by reference, so the kit must live as long as the subscription kept
  // in kitChanged_. The label is also shown once right away, without waiting for a change.
  kitChanged_ = kit.changed.subscribe([this, &kit](const CalKitChanged&) { showKitLabel(kit.currentLabel()); });
  showKitLabel(kit.currentLabel());
}

void VNACalUi::showKitLabel(const std::string& label) { DBECVNA->setText(QString::fromStdString(label)); }

void VNACalUi::showVNACalButtons(const VNACalButtons& b) {
  for (int k = VNALoad; k <= VNAIsolation; ++k) {
    const VNACalButtons::Standard& st = b.standard[static_cast<size_t>(k)];
    SpeedButton* sb = standardButton(k);
    sb->setDownState(st.down);
    // The glyph is optional: when it is absent the button keeps the look it had, while its down
    // state is set in every case.
    if (st.calibratedGlyph) setGlyph(sb, *st.calibratedGlyph);
  }
  // The order must match the indices of labelAlert: load, open, short. Thru and isolation have no
  // alert, which is why their captions are not kept as members.
  QLabel* labels[] = {LLoad, LOpen, LShort};
  for (int k = 0; k < 3; ++k)
    if (const auto& a = b.labelAlert[static_cast<size_t>(k)]) alert(labels[k], *a);
  SBVNACALApply->setDownState(b.apply);
}

// A widget on a hidden tab is not visible to Qt, so the first value is true only while the meters
// can really be on screen.
VNAMetersView::State VNACalUi::state() { return {TabSheetVNAMeters->isVisible(), SBVNAMetersEff->down()}; }

void VNACalUi::showMeters(double reference, double test) {
  // One buffer serves both levels because setText makes its own string from it before the next
  // snprintf. A level of -12.346 is shown as -12.35 dBm.
  char b[32];
  std::snprintf(b, sizeof b, "%.2f dBm", reference);
  LMeterVNAREF->setText(b);
  std::snprintf(b, sizeof b, "%.2f dBm", test);
  LMeterVNATEST->setText(b);
}
