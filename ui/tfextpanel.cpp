#include "ui/tfextpanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include "platform/widgets/numedit.h"

TFExtPanel* FExtPanel = nullptr;

TFExtPanel::TFExtPanel(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FExtPanel");
  build("Parameters", {}, {});
}

TFExtPanel::TFExtPanel(QWidget* parent, const QString& title, const std::array<QString, 4>& valueLabels,
                       const std::array<QString, 4>& toggleLabels)
    : QWidget(parent, Qt::Window) {
  build(title, valueLabels, toggleLabels);
}

void TFExtPanel::build(const QString& title, const std::array<QString, 4>& valueLabels,
                       const std::array<QString, 4>& toggleLabels) {
  setWindowTitle(title);
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < 4; ++i) {
    labels_[i] = new QLabel(valueLabels[i], this);
    values_[i] = new NumEdit(this, QString("V%1").arg(i + 1));
    values_[i]->setDecimals(3);
    connect(values_[i], &NumEdit::valueChanged, this, &TFExtPanel::changed);
    grid->addWidget(labels_[i], i, 0);
    grid->addWidget(values_[i], i, 1);
    const bool show = !valueLabels[i].isEmpty();
    labels_[i]->setVisible(show);
    values_[i]->setVisible(show);
    auto* t = new QCheckBox(toggleLabels[i], this);
    t->setVisible(!toggleLabels[i].isEmpty());
    toggles_[i] = t;
    grid->addWidget(t, 4 + i, 0, 1, 2);
  }
}

double TFExtPanel::getV(int i) const { return (i >= 1 && i <= 4) ? values_[i - 1]->value() : 0.0; }

void TFExtPanel::setV(int i, double v) {
  if (i >= 1 && i <= 4) values_[i - 1]->setValue(v);
}

QString TFExtPanel::valueLabel(int i) const { return (i >= 1 && i <= 4) ? labels_[i - 1]->text() : QString(); }

bool TFExtPanel::rowVisible(int i) const {
  return (i >= 1 && i <= 4) && !labels_[i - 1]->isHidden();
}
