/*
 * Paints channels of points, then labels, then the title, so that text lies over the curves. Plot
 * coordinates are scaled to the widget's current size at each paint.
 */
#include "platform/widgets/xyplot.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <QPolygonF>

#include "platform/widgets/wincolour.h"

XYPlot::XYPlot(QWidget* parent, const QString& name) : QWidget(parent) {
  setObjectName(name);
  setMinimumSize(100, 100);
}

QPointF XYPlot::toWidget(QPointF p) const {
  // With plotWidth 450 in a widget 900 pixels wide, x = 100 lands at 200. A plot size of zero or
  // less falls back to a scale of 1.
  const double sx = plotWidth > 0 ? width() / plotWidth : 1, sy = plotHeight > 0 ? height() / plotHeight : 1;
  return {p.x() * sx, p.y() * sy};
}

void XYPlot::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.fillRect(rect(), winColour(background));
  for (const Channel& c : channels) {
    if (c.points.empty()) continue;
    QPolygonF poly;
    poly.reserve(static_cast<int>(c.points.size()));
    for (const QPointF& p : c.points) poly << toWidget(p);
    g.setPen(QPen(winColour(c.colour), c.width));
    if (c.dots)
      g.drawPoints(poly);
    else
      g.drawPolyline(poly);
  }
  QFont f = font();
  f.setPointSize(8);
  g.setFont(f);
  const QFontMetrics fm(f);
  for (const Label& l : labels) {
    g.setPen(winColour(l.colour));
    // A label near an edge stays whole inside the plot.
    QPointF at = toWidget(l.at);
    at.setX(std::clamp(at.x(), 0.0, std::max(0.0, width() - 1.0 - fm.horizontalAdvance(l.text))));
    // Text is drawn from its baseline, so y must be at least the ascent. The inner max keeps the
    // upper bound from falling below the lower one in a tiny widget, as std::clamp requires.
    at.setY(std::clamp(at.y(), static_cast<double>(fm.ascent()), std::max<double>(fm.ascent(), height() - 1.0)));
    g.drawText(at, l.text);
  }
  if (!title.isEmpty()) {
    QFont t = font();
    t.setPointSize(titleFontSize);
    g.setFont(t);
    g.setPen(winColour(titleColour));
    g.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignTop | Qt::AlignHCenter, title);
  }
}
