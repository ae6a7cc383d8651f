/*
 * Builds a panel of four value rows, each a label, number field and knob, with four check boxes
 * below, and reports edits to its owner. A knob writes to its field, and the field's change signal
 * leads to valueChanged, which runs the row's hook and then emits changed(). Rows are numbered 1
 * to 4 in the accessors but 0 to 3 in the arrays and in valueChanged. Both constructors go through
 * build, which must run before any accessor touches a row.
 */
#include "ui/tfextpanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <cmath>

#include "platform/widgets/knob.h"
#include "platform/widgets/numedit.h"

TFExtPanel* FExtPanel = nullptr;

TFExtPanel::TFExtPanel(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FExtPanel");
  // Empty labels leave all four value rows and all four check boxes hidden.
  build("Parameters", {}, {});
}

TFExtPanel::TFExtPanel(QWidget* parent, const QString& title, const std::array<QString, 4>& valueLabels,
                       const std::array<QString, 4>& toggleLabels)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  build(title, valueLabels, toggleLabels);
}

void TFExtPanel::build(const QString& title, const std::array<QString, 4>& valueLabels,
                       const std::array<QString, 4>& toggleLabels) {
  setWindowTitle(title);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // One blink phase per second; the timer does not run until FormShow starts it.
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { blinkFields(); });
  auto* grid = new QGridLayout(this);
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
      NumEdit* e = values_[i];
      // With 3 decimals a step of -2 takes 1.500 to 1.498; with 0 decimals the same step subtracts
      // 2.
      e->setValue(e->value() + step * std::pow(10.0, -e->decimals()));
    });
    grid->addWidget(labels_[i], i, 0);
    grid->addWidget(values_[i], i, 1);
    grid->addWidget(knobs_[i], i, 2);
    // Needs this row's label, field and knob to be stored already, and takes the row number from
    // 1.
    setRowVisible(i + 1, !valueLabels[i].isEmpty());
    auto* t = new QCheckBox(toggleLabels[i], this);
    t->setVisible(!toggleLabels[i].isEmpty());
    toggles_[i] = t;
    // Check boxes take grid rows 4 to 7, below value rows 0 to 3, and span all three columns.
    grid->addWidget(t, 4 + i, 0, 1, 3);
  }
}

void TFExtPanel::valueChanged(int i) {
  if (onChanged[i]) onChanged[i]();
  emit changed();
}

double TFExtPanel::getV(int i) const { return (i >= 1 && i <= 4) ? values_[i - 1]->value() : 0.0; }

void TFExtPanel::setV(int i, double v) {
  if (i < 1 || i > 4) return;
  NumEdit* e = values_[i - 1];
  // Relies on the field signalling a real change itself. Setting 5 over a shown 5 gives no change,
  // so valueChanged is called directly; calling it every time would report real changes twice.
  const double before = e->value();
  e->setValue(v);
  // The setter runs the hook also when the shown value stays the same.
  if (e->value() == before) valueChanged(i - 1);
}

QString TFExtPanel::valueLabel(int i) const { return (i >= 1 && i <= 4) ? labels_[i - 1]->text() : QString(); }

// Uses isHidden, not isVisible, so a row still counts as visible while the panel itself is closed.
bool TFExtPanel::rowVisible(int i) const { return (i >= 1 && i <= 4) && !labels_[i - 1]->isHidden(); }

void TFExtPanel::setRange(int i, double min, double max, int decimals) {
  if (i < 1 || i > 4) return;
  values_[i - 1]->setDecimals(decimals);
  values_[i - 1]->setRange(min, max);
}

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

void TFExtPanel::setValueColour(int i, const QColor& c) {
  if (i < 1 || i > 4) return;
  values_[i - 1]->setFontColour(c);
}

// Returns null for a row outside 1 to 4, so callers with a computed index must check.
NumEdit* TFExtPanel::field(int i) const { return (i >= 1 && i <= 4) ? values_[i - 1] : nullptr; }
Knob* TFExtPanel::knob(int i) const { return (i >= 1 && i <= 4) ? knobs_[i - 1] : nullptr; }

// Refits the panel to the rows visible now, as hidden rows take no space in the grid.
void TFExtPanel::FormShow() {
  adjustSize();
  Timer1->start();
}

void TFExtPanel::FormClose() { Timer1->stop(); }

// Swaps sky blue and aqua on each tick, a full cycle in two ticks. Other colours, such as the lime
// of a field at rest, are left alone.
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

void TFExtPanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A hook replaces FormShow, so the refit and the blinking then happen only if the hook brings
  // them about.
  if (onShow)
    onShow();
  else
    FormShow();
}

void TFExtPanel::closeEvent(QCloseEvent* e) {
  if (onClose)
    onClose();
  else
    FormClose();
  QWidget::closeEvent(e);
}
