#include "gui/widgets/speedbutton.h"

SpeedButton::SpeedButton(QWidget* parent, const QString& name) : QToolButton(parent) {
  if (!name.isEmpty()) setObjectName(name);
  setCheckable(true);
  setAutoRaise(true);
  connect(this, &QAbstractButton::toggled, this, [this](bool d) {
    if (d) releaseSiblings();
    emit downChanged(d);
  });
}

void SpeedButton::setDownState(bool d) {
  if (d == down()) return;
  if (!d && groupIndex_ != 0 && !allowAllUp_) return;  // a group keeps one down
  setChecked(d);
}

void SpeedButton::nextCheckState() {
  // A click on the down button of a group without all-up leaves it down.
  if (down() && groupIndex_ != 0 && !allowAllUp_) return;
  setChecked(!down());
}

void SpeedButton::releaseSiblings() {
  if (groupIndex_ == 0 || !parentWidget()) return;
  for (SpeedButton* b : parentWidget()->findChildren<SpeedButton*>(Qt::FindDirectChildrenOnly)) {
    if (b != this && b->groupIndex_ == groupIndex_ && b->down()) b->setChecked(false);
  }
}
