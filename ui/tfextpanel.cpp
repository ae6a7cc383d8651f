#include "ui/tfextpanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <cmath>

#include "platform/widgets/knob.h"
#include "platform/widgets/numedit.h"

TFExtPanel* FExtPanel = nullptr;

TFExtPanel::TFExtPanel(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FExtPanel");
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
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < 4; ++i) {
    labels_[i] = new QLabel(valueLabels[i], this);
    labels_[i]->setObjectName(QString("LVrNum%1").arg(i + 1));
    values_[i] = new NumEdit(this, QString("VrNum%1").arg(i + 1));
    values_[i]->setDecimals(3);
    knobs_[i] = new Knob(this, QString("mKnobVrNum%1").arg(i + 1));
    knobs_[i]->setFixedSize(36, 36);
    connect(values_[i], &NumEdit::valueChanged, this, [this, i] { valueChanged(i); });
    // A knob step moves the value by one unit of its last decimal.
    connect(knobs_[i], &Knob::turned, this, [this, i](int step) {
      if (step == 0) return;
      NumEdit* e = values_[i];
      e->setValue(e->value() + step * std::pow(10.0, -e->decimals()));
    });
    grid->addWidget(labels_[i], i, 0);
    grid->addWidget(values_[i], i, 1);
    grid->addWidget(knobs_[i], i, 2);
    setRowVisible(i + 1, !valueLabels[i].isEmpty());
    auto* t = new QCheckBox(toggleLabels[i], this);
    t->setVisible(!toggleLabels[i].isEmpty());
    toggles_[i] = t;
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
  const double before = e->value();
  e->setValue(v);
  // The setter runs the hook also when the shown value stays the same.
  if (e->value() == before) valueChanged(i - 1);
}

QString TFExtPanel::valueLabel(int i) const { return (i >= 1 && i <= 4) ? labels_[i - 1]->text() : QString(); }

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

NumEdit* TFExtPanel::field(int i) const { return (i >= 1 && i <= 4) ? values_[i - 1] : nullptr; }
Knob* TFExtPanel::knob(int i) const { return (i >= 1 && i <= 4) ? knobs_[i - 1] : nullptr; }

void TFExtPanel::FormShow() { adjustSize(); }

void TFExtPanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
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
