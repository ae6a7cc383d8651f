/*
 * Draws a level as 40 equal segments, worked out afresh at each paint from the range, position and
 * percentages the setters store.
 */
#include "gui/widgets/levelbar.h"

#include <QPainter>
#include <algorithm>

LevelBar::LevelBar(QWidget* parent, const QString& name) : QWidget(parent) {
  setObjectName(name);
  setMinimumSize(60, 8);
}

void LevelBar::setRange(int minimum, int maximum) {
  min_ = minimum;
  max_ = std::max(minimum, maximum);
  update();
}

void LevelBar::setPosition(int position) {
  if (position == pos_) return;
  pos_ = position;
  update();
}

void LevelBar::setPercent(int percent1, int percent2) {
  p1_ = percent1;
  p2_ = percent2;
  update();
}

void LevelBar::paintBlack() {
  pos_ = min_;
  update();
}

void LevelBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  constexpr int kSegments = 40;
  const double span = double(max_ - min_);
  const double lit = span > 0 ? std::clamp((pos_ - min_) / span, 0.0, 1.0) : 0.0;
  const double w = double(width()) / kSegments;
  for (int i = 0; i < kSegments; ++i) {
    const double at = (i + 0.5) / kSegments;
    // A segment lights once the level reaches its middle: at half range segment 19 (0.4875) is lit
    // and segment 20 (0.5125) ends the loop.
    if (at > lit) break;
    const double pct = at * 100;
    QColor c(0, 255, 0);  // lime
    // At the default percent1 of 100 no segment turns red, as the last one sits at 98.75.
    if (pct >= p1_) c = QColor(255, 0, 0);
    if (p2_ > p1_ && pct >= p2_) c = QColor(255, 255, 0);
    p.fillRect(QRectF(i * w + 1, 1, w - 2, height() - 2), c);
  }
}
