#include "gui/widgets/xyplot.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "gui/widgets/scope.h"
#include "gui/widgets/wincolour.h"

namespace {

// How far from a drawn point or line a press still hits it, in pixels.
constexpr double kPlotHitSlack = 4.0;

double distanceToSegment(QPointF p, QPointF a, QPointF b, double& t) {
  const QPointF d = b - a;
  const double len2 = d.x() * d.x() + d.y() * d.y();
  t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
  const QPointF q = a + t * d - p;
  return std::hypot(q.x(), q.y());
}

}  // namespace

XYPlot::XYPlot(QWidget* parent, const QString& name) : QWidget(parent) {
  setObjectName(name);
  setMinimumSize(100, 100);
  setFocusPolicy(Qt::ClickFocus);
  setMouseTracking(true);
}

int XYPlot::markerAt(QPointF w) const {
  for (int i = static_cast<int>(markers.size()) - 1; i >= 0; --i) {
    const Marker& m = markers[static_cast<size_t>(i)];
    const QPointF at = toWidget(m.at);
    const double r = std::max(2, m.size);
    // The shape stands on its point and rises two sizes above it.
    if (QRectF(at.x() - r - 2, at.y() - 2 * r - 2, 2 * r + 4, 2 * r + 4).contains(w)) return i;
  }
  return -1;
}

int XYPlot::channelAt(QPointF w, int& begin, int& end) const {
  for (int c = static_cast<int>(channels.size()) - 1; c >= 0; --c) {
    const Channel& ch = channels[static_cast<size_t>(c)];
    if (!ch.clickable || ch.points.empty()) continue;
    double best = kPlotHitSlack;
    int bi = -1, be = -1;
    for (size_t k = 0; k < ch.points.size(); ++k) {
      const QPointF a = toWidget(ch.points[k]);
      const double d = std::hypot(a.x() - w.x(), a.y() - w.y());
      if (d <= best) best = d, bi = be = static_cast<int>(k);
    }
    // Off every point: the line between two of them.
    if (bi < 0 && !ch.dots)
      for (size_t k = 0; k + 1 < ch.points.size(); ++k) {
        double t = 0;
        const double d = distanceToSegment(w, toWidget(ch.points[k]), toWidget(ch.points[k + 1]), t);
        if (d <= best) best = d, bi = static_cast<int>(k), be = static_cast<int>(k + 1);
      }
    if (bi >= 0) {
      begin = bi;
      end = be;
      return c;
    }
  }
  return -1;
}

void XYPlot::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  if (const int m = markerAt(e->position()); m >= 0) {
    if (onMarkerClick) onMarkerClick(m);
    return;
  }
  int b = 0, en = 0;
  if (const int c = channelAt(e->position(), b, en); c >= 0 && onChannelClick) onChannelClick(c, b, en);
}

void XYPlot::mouseMoveEvent(QMouseEvent* e) {
  QWidget::mouseMoveEvent(e);
  const int marker = markerAt(e->position());
  hover(marker);
  if (marker >= 0 || !onDataToolTip) return;
  int begin = 0, end = 0;
  const int c = channelAt(e->position(), begin, end);
  // Only a point itself names one; the line between two names none.
  const QString tip = c >= 0 && begin == end ? onDataToolTip(c, channels[static_cast<size_t>(c)].points[static_cast<size_t>(begin)])
                                             : QString();
  if (tip == toolTip()) return;
  setToolTip(tip);
  if (tip.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(e->globalPosition().toPoint(), tip, this);
}

void XYPlot::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  hover(-1);
}

void XYPlot::hover(int marker) {
  if (marker == hoverMarker_) return;
  hoverMarker_ = marker;
  if (onMarkerHover) onMarkerHover(marker);
}

void XYPlot::keyPressEvent(QKeyEvent* e) {
  if (onKey) onKey(e->key(), e->text());
  QWidget::keyPressEvent(e);
}

QPointF XYPlot::toWidget(QPointF p) const {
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
  for (const Marker& m : markers) {
    const QPointF at = toWidget(m.at);
    const double r = std::max(2, m.size);
    g.setPen(QPen(winColour(m.colour), 1));
    g.setBrush(winColour(m.colour));
    paintMarkerShape(g, m.shape, at.x(), at.y(), r);
    g.setBrush(Qt::NoBrush);
    if (m.label.isEmpty()) continue;
    g.setPen(winColour(m.labelColour));
    const double w = fm.horizontalAdvance(m.label);
    const double x = std::clamp(at.x() - w / 2, 0.0, std::max(0.0, width() - 1.0 - w));
    g.drawText(QPointF(x, std::max<double>(fm.ascent(), at.y() - 2 * r - 3)), m.label);
  }
  for (const Label& l : labels) {
    g.setPen(winColour(l.colour));
    // A label near an edge stays whole inside the plot.
    QPointF at = toWidget(l.at);
    at.setX(std::clamp(at.x(), 0.0, std::max(0.0, width() - 1.0 - fm.horizontalAdvance(l.text))));
    at.setY(std::clamp(at.y(), static_cast<double>(fm.ascent()), std::max<double>(fm.ascent(), height() - 1.0)));
    g.drawText(at, l.text);
  }
  if (!caption.isEmpty()) {
    g.setPen(winColour(titleColour));
    g.drawText(rect().adjusted(4, 2, -4, -4), Qt::AlignBottom | Qt::AlignHCenter, caption);
  }
  if (!title.isEmpty()) {
    QFont t = font();
    t.setPointSize(titleFontSize);
    g.setFont(t);
    g.setPen(winColour(titleColour));
    g.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignTop | Qt::AlignHCenter, title);
  }
}
