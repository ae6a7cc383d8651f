/*
 * Runs a panel of up to four value rows, each with a label, a number field and a knob, plus four
 * toggles below them. Both constructors go through build, which creates all the rows and then
 * shows those that have labels. Edits, knob steps and setV calls meet in valueChanged, which runs
 * the row's hook and then emits changed. The public methods count rows from 1 while the arrays
 * inside count from 0. Showing and closing go to the owner's hooks when set, otherwise to FormShow
 * and FormClose.
 */
#include "gui/forms/tfextpanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "platform/panelrules.h"
#include "gui/widgets/knob.h"
#include "gui/widgets/numedit.h"
#include "gui/widgets/screenfit.h"

TFExtPanel* FExtPanel = nullptr;

// With no labels given, all rows and toggles start hidden, and setRowVisible has to bring up the
// rows that are wanted. This constructor does not ask for stay-on-top, unlike the other one.
TFExtPanel::TFExtPanel(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FExtPanel");
  build("Parameters", {}, {});
}

TFExtPanel::TFExtPanel(QWidget* parent, const QString& title, const std::array<QString, 4>& valueLabels,
                       const std::array<QString, 4>& toggleLabels)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  build(title, valueLabels, toggleLabels);
}

// Grid row 0 holds the title, rows 1 to 4 the values and rows 5 to 8 the toggles. Hidden widgets
// are created as well, so the accessors find an object for each valid row.
void TFExtPanel::build(const QString& title, const std::array<QString, 4>& valueLabels,
                       const std::array<QString, 4>& toggleLabels) {
  setWindowTitle(title);
  screenfit::openCentred(this);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { blinkFields(); });
  auto* grid = new QGridLayout(this);
  LTitle = new QLabel(title, this);
  LTitle->setObjectName("LTitle");
  QFont bold = LTitle->font();
  bold.setBold(true);
  LTitle->setFont(bold);
  LTitle->setAlignment(Qt::AlignCenter);
  grid->addWidget(LTitle, 0, 0, 1, 3);
  for (int i = 0; i < 4; ++i) {
    labels_[i] = new QLabel(valueLabels[i], this);
    labels_[i]->setObjectName(QString("LVrNum%1").arg(i + 1));
    values_[i] = new NumEdit(this, QString("VrNum%1").arg(i + 1));
    values_[i]->setDecimals(3);
    knobs_[i] = new Knob(this, QString("mKnobVrNum%1").arg(i + 1));
    knobs_[i]->setFixedSize(36, 36);
    connect(values_[i], &NumEdit::valueChanged, this, [this, i] { valueChanged(i); });
    // The field being edited shows it (and blinks); at rest it is lime.
    connect(values_[i], &NumEdit::entered, this, [this, i] { values_[i]->setFontColour(numeditcolour::SkyBlue); });
    connect(values_[i], &NumEdit::exited, this, [this, i] { values_[i]->setFontColour(numeditcolour::Lime); });
    // A knob step moves the value by one unit of its last decimal.
    connect(knobs_[i], &Knob::turned, this, [this, i](int step) {
      if (step == 0) return;
      // Through the row's setter: a step against a limit still reports.
      NumEdit* e = values_[i];
      // With 3 decimals a step is 0.001, so a step of -1 takes 1.250 to 1.249. The clamp comes
      // before setV, so a step beyond a limit arrives as the limit itself.
      setV(i + 1, e->clamp(e->value() + step * std::pow(10.0, -e->decimals())));
    });
    grid->addWidget(labels_[i], 1 + i, 0);
    grid->addWidget(values_[i], 1 + i, 1);
    grid->addWidget(knobs_[i], 1 + i, 2);
    // Each row starts hidden; the loop after this one shows those that qualify.
    setRowVisible(i + 1, false);
    auto* t = new QCheckBox(toggleLabels[i], this);
    t->setObjectName(QString("SB%1").arg(i + 1));
    t->setVisible(!toggleLabels[i].isEmpty());
    toggles_[i] = t;
    grid->addWidget(t, 5 + i, 0, 1, 3);
  }
  // Row 2 shows only beside row 1, row 4 only beside row 3.
  for (int first : {0, 2}) {
    // This skips the pair as a whole: a label for row 2 without one for row 1 leaves both hidden.
    if (valueLabels[first].isEmpty()) continue;
    setRowVisible(first + 1, true);
    if (!valueLabels[first + 1].isEmpty()) setRowVisible(first + 2, true);
  }
  resize(412, 211);
}

// Asks isHidden and not isVisible, because isVisible is false for all children until the window
// itself is on screen, while the height may be needed before that.
int TFExtPanel::formHeight() const {
  for (QWidget* t : toggles_)
    if (!t->isHidden()) return 245;
  if (!values_[2]->isHidden() || !values_[3]->isHidden()) return 206;
  return 160;
}

void TFExtPanel::wheelEvent(QWheelEvent* e) {
  const int dir = e->angleDelta().y() > 0 ? 1 : e->angleDelta().y() < 0 ? -1 : 0;
  if (dir == 0) return;
  e->accept();
  // Every (mouseWheelDem + 1)-th event of a direction steps the focused knob.
  static panelrules::WheelDivider up, down;
  // The divider is read through the pointer on each event, so a changed setting applies at once.
  // The pointed-to value must outlive the panel.
  if (!(dir > 0 ? up : down).act(mouseWheelDem ? *mouseWheelDem : 3)) return;
  for (Knob* k : knobs_)
    if (k->hasFocus()) {
      k->stepBy(dir);
      return;
    }
}

// Takes the index from 0. The row's own hook runs before the signal, so listeners to changed see
// whatever the hook has done.
void TFExtPanel::valueChanged(int i) {
  if (onChanged[i]) onChanged[i]();
  emit changed();
}

double TFExtPanel::getV(int i) const { return (i >= 1 && i <= 4) ? values_[i - 1]->value() : 0.0; }

// A real change is left to the field's own signal, which build connected to valueChanged. An equal
// value is reported by hand: setV(1, 5) on a field already at 5 still runs onChanged[0].
void TFExtPanel::setV(int i, double v) {
  if (i < 1 || i > 4) return;
  NumEdit* e = values_[i - 1];
  const double before = e->value();
  e->setValue(v);
  // The setter runs the hook also when the shown value stays the same.
  if (e->value() == before) valueChanged(i - 1);
}

QString TFExtPanel::valueLabel(int i) const { return (i >= 1 && i <= 4) ? labels_[i - 1]->text() : QString(); }

void TFExtPanel::setRange(int i, double min, double max, int decimals) {
  if (i < 1 || i > 4) return;
  values_[i - 1]->setDecimals(decimals);
  values_[i - 1]->setRange(min, max);
}

// Label, field and knob go together; the toggles are not touched.
void TFExtPanel::setRowVisible(int i, bool on) {
  if (i < 1 || i > 4) return;
  for (QWidget* w : {static_cast<QWidget*>(labels_[i - 1]), static_cast<QWidget*>(values_[i - 1]),
                     static_cast<QWidget*>(knobs_[i - 1])})
    w->setVisible(on);
}

void TFExtPanel::setRowEnabled(int i, bool on) {
  if (i < 1 || i > 4) return;
  values_[i - 1]->setEnabled(on);
  knobs_[i - 1]->setEnabled(on);
}

// The blink goes by colour, so a field given sky blue or aqua here would start blinking as if it
// were being edited.
void TFExtPanel::setValueColour(int i, const QColor& c) {
  if (i < 1 || i > 4) return;
  values_[i - 1]->setFontColour(c);
}

// Gives null for a row outside 1 to 4, so a caller with a computed index must check.
NumEdit* TFExtPanel::field(int i) const { return (i >= 1 && i <= 4) ? values_[i - 1] : nullptr; }
Knob* TFExtPanel::knob(int i) const { return (i >= 1 && i <= 4) ? knobs_[i - 1] : nullptr; }

// Keeps the width and fits the height to the rows shown at this moment, so row visibility should
// be settled first. With only rows 1 and 2 shown and no toggle, the height is 160.
void TFExtPanel::FormShow() {
  resize(width(), formHeight());
  Timer1->start();
}

void TFExtPanel::FormClose() { Timer1->stop(); }

void TFExtPanel::blinkFields() {
  static const QColor aqua{0x00, 0xFF, 0xFF};
  for (NumEdit* e : values_) {
    const QColor c = e->fontColour();
    if (c == numeditcolour::SkyBlue)
      e->setFontColour(aqua);
    else if (c == aqua)
      e->setFontColour(numeditcolour::SkyBlue);
  }
}

// A set onShow replaces the panel's own handling: the sizing and the blink timer then happen only
// if the hook calls FormShow.
void TFExtPanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (onShow)
    onShow();
  else
    FormShow();
}

// Likewise, with onClose set, Timer1 is stopped here only if that hook calls FormClose.
void TFExtPanel::closeEvent(QCloseEvent* e) {
  if (onClose)
    onClose();
  else
    FormClose();
  QWidget::closeEvent(e);
}
