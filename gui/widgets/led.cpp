/*
 * Draws a lamp as one circle; setActive asks for a repaint only when the state flips.
 */
#include "gui/widgets/led.h"

#include <QPainter>

Led::Led(QWidget* parent, const QString& name) : QWidget(parent) {
  if (!name.isEmpty()) setObjectName(name);
}

void Led::setActive(bool a) {
  if (a == active_) return;
  active_ = a;
  update();
}

void Led::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A 14 by 14 widget gets a 12 pixel circle.
  const int d = qMin(width(), height()) - 2;
  p.setPen(Qt::black);
  p.setBrush(active_ ? onColor : offColor);
  p.drawEllipse(1, 1, d, d);
}
