/*
 * Paints a dial from the stored range and position: ticks with numbers, the caption, then the
 * needle over them. One helper turns a value and a radius into a point, so ticks, numbers and
 * needle share the same mapping.
 */
#include "gui/widgets/meter.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace {
// The scale spans 90 degrees, symmetric about the vertical.
constexpr double kHalfArcDeg = 45;
constexpr int kTicks = 10;
}  // namespace

Meter::Meter(QWidget* parent, const QString& name) : QWidget(parent) {
  if (!name.isEmpty()) setObjectName(name);
}

void Meter::setRange(double min, double max) {
  min_ = min;
  // A maximum below the minimum is raised to it, since std::clamp needs ordered bounds.
  max_ = std::max(min, max);
  pos_ = std::clamp(pos_, min_, max_);
  update();
}

void Meter::setPosition(double p) {
  pos_ = std::clamp(p, min_, max_);
  update();
}

void Meter::setNeedleLength(int length) {
  length_ = length;
  update();
}

void Meter::setNeedleColour(const QColor& c) {
  colour_ = c;
  update();
}

void Meter::setCaption(const QString& c) {
  caption_ = c;
  update();
}

void Meter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF pivot(width() / 2.0, height() - 8.0);
  // The arc must fit both ways: at 240 by 150 the width allows about 170 and the height 134, so
  // 134 is used.
  const double radius = std::max(10.0, std::min(width() / 2.0 / std::sin(qDegreesToRadians(kHalfArcDeg)),
                                                height() - 16.0));
  auto pointAt = [&](double value, double r) {
    const double share = max_ > min_ ? (value - min_) / (max_ - min_) : 0;
    // The minimum falls at -45 degrees, the middle at 0, straight up, and the maximum at 45; y is
    // subtracted below because it grows downwards.
    const double a = qDegreesToRadians(-kHalfArcDeg + share * 2 * kHalfArcDeg);
    return QPointF(pivot.x() + r * std::sin(a), pivot.y() - r * std::cos(a));
  };
  p.setPen(palette().color(QPalette::WindowText));
  for (int i = 0; i <= kTicks; ++i) {
    const double v = min_ + (max_ - min_) * i / kTicks;
    p.drawLine(pointAt(v, radius * 0.9), pointAt(v, radius));
    if (i % 5 == 0) {
      const QPointF at = pointAt(v, radius * 0.78);
      p.drawText(QRectF(at.x() - 20, at.y() - 8, 40, 16), Qt::AlignCenter, QString::number(v, 'f', 0));
    }
  }
  p.drawText(QRectF(0, pivot.y() - radius * 0.55, width(), 16), Qt::AlignCenter, caption_);
  if (length_ != 0) {
    const double r = length_ < 0 ? radius * 0.95 : std::min<double>(length_, radius);
    p.setPen(QPen(colour_, 2));
    p.drawLine(pivot, pointAt(pos_, r));
  }
}
