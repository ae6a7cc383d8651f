/*
 * Plots channels of samples against zoomable axes and turns mouse, wheel and key input into zoom
 * steps, cursor drags and callbacks. Changes to data or zoom go through requestRepaint(), which
 * limits how often update() runs; paintEvent() then renders into cache_ and copies that image to
 * the screen. Drawing and hit tests share layoutFor(), xPix() and yPix(), so a click lands on what
 * is seen. X positions are in tick units until currentMin() and currentMax() turn the window into
 * sample indexes. Holding keeps a copy of the channels and the picture while the live channels go
 * on changing.
 */
#include "gui/widgets/scope.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "gui/widgets/wincolour.h"

namespace {

constexpr int kButton = 14;      // toolbar button size
constexpr int kButtonGap = 2;
constexpr double kHitSlack = 4;  // pixels around a trace that count as on it

// The enum value is the position in axes_, so the order of the ids and the size of the array
// belong together.
int axisIndex(ScopeAxisId id) { return static_cast<int>(id); }

// Any number other than 1 or 2 falls back to the left level axis.
ScopeAxisId yAxisId(int yAxis) {
  if (yAxis == 1) return ScopeAxisId::Y1;
  if (yAxis == 2) return ScopeAxisId::Y2;
  return ScopeAxisId::Y;
}

// 1, 2 or 5 times a power of ten, not below raw.
double niceStep(double raw) {
  // Written as a negation so that NaN is caught along with zero and negatives; the logarithm below
  // needs a positive finite number.
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  // Splits raw into a power of ten and a factor from 1 to 10. For raw 0.37, p is 0.1 and m is 3.7,
  // so n becomes 5 and the step 0.5; for raw 7, n stays 10. The 1e-9 slack keeps a rounding error
  // from lifting an exact 2 to 5.
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  double n = 10;
  if (m <= 1.0 + 1e-9)
    n = 1;
  else if (m <= 2.0 + 1e-9)
    n = 2;
  else if (m <= 5.0 + 1e-9)
    n = 5;
  return n * p;
}

QPen pen(uint32_t colour, int width = 1, Qt::PenStyle style = Qt::SolidLine) {
  QPen p(winColour(colour));
  p.setWidth(width);
  p.setStyle(style);
  // A cosmetic pen keeps its width in pixels whatever transform the painter has.
  p.setCosmetic(true);
  return p;
}

// At a deep zoom, points outside the window map to huge coordinates. Limiting them to a million
// pixels either way keeps the later casts to int in range.
double clampPix(double v) { return std::clamp(v, -1e6, 1e6); }

}  // namespace

// Sets the zoom limits and the visibility of the axes, and prepares the timer that
// requestRepaint() uses for delayed repaints.
Scope::Scope(QWidget* parent) : QWidget(parent) {
  // Without tracking, moves arrive just while a button is down, and the hover callbacks and data
  // tips would stay silent.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt then leaves the background unerased, so paintEvent() has to cover the whole widget, which
  // it does with a cache_ of the same size.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(120, 80);
  ScopeAxis& x = axes_[axisIndex(ScopeAxisId::X)];
  x.minZoomRange = 1e-7;
  // The X window is kept inside the tick range by setWindow(); the level axes below may be zoomed
  // out past theirs.
  x.zoomInsideRange = true;
  for (ScopeAxisId id : {ScopeAxisId::Y, ScopeAxisId::Y1, ScopeAxisId::Y2}) {
    ScopeAxis& y = axes_[axisIndex(id)];
    y.setRange(-120, 0);
    y.minZoomRange = 0.001;
    y.zoomInsideRange = false;
  }
  axes_[axisIndex(ScopeAxisId::X2)].visible = false;
  axes_[axisIndex(ScopeAxisId::Y1)].visible = false;
  axes_[axisIndex(ScopeAxisId::Y2)].visible = false;
  axes_[axisIndex(ScopeAxisId::X2)].gridVisible = false;
  axes_[axisIndex(ScopeAxisId::Y1)].gridVisible = false;
  axes_[axisIndex(ScopeAxisId::Y2)].gridVisible = false;
  // The timer fires once for each delay and is armed again by requestRepaint() when another change
  // comes too early.
  repaintTimer_.setSingleShot(true);
  connect(&repaintTimer_, &QTimer::timeout, this, [this] {
    // The clock restarts here too, so the next interval is counted from this delayed repaint and
    // not from the one before it.
    sinceRepaint_.restart();
    update();
  });
}

Scope::~Scope() = default;

// ---- channels ----

int Scope::addChannel(const QString& name) {
  ScopeChannel c;
  // The key stays with the channel when deletions shift the indexes, so a caller that keeps a
  // channel for long should hold the key and look it up with channelIndexOfKey().
  c.key = nextKey_++;
  c.name = name;
  channels_.push_back(std::move(c));
  requestRepaint();
  return channelCount() - 1;
}

// Channels behind the deleted one move down by one index, while their keys stay. An index out of
// range is ignored, as in the other channel methods that take one here.
void Scope::deleteChannel(int i) {
  if (i < 0 || i >= channelCount()) return;
  channels_.erase(channels_.begin() + i);
  if (hoverChannel_ >= channelCount()) hoverChannel_ = -1;
  requestRepaint();
}

// Searches from the front and gives -1 for a key that is not there, for instance after its channel
// was deleted.
int Scope::channelIndexOfKey(int key) const {
  for (int i = 0; i < channelCount(); ++i)
    if (channels_[static_cast<size_t>(i)].key == key) return i;
  return -1;
}

// Drops the samples but keeps the channel itself, with its name, colour and key.
void Scope::clearChannel(int i) {
  if (i < 0 || i >= channelCount()) return;
  channel(i).data.clear();
  requestRepaint();
}

// A sample's X position is its index in data, so a new point lands one index to the right of the
// last.
void Scope::appendPoint(int i, double y) {
  if (i < 0 || i >= channelCount()) return;
  channel(i).data.push_back(y);
  requestRepaint();
}

void Scope::setChannelData(int i, const double* y, size_t n) {
  if (i < 0 || i >= channelCount()) return;
  // The samples are copied, so the caller's buffer may go afterwards. y has to be readable for n
  // values and must not point into this channel's own data, which assign() does not allow.
  channel(i).data.assign(y, y + n);
  requestRepaint();
}

// ---- axes and zoom ----

ScopeAxis& Scope::axis(ScopeAxisId id) { return axes_[axisIndex(id)]; }
const ScopeAxis& Scope::axis(ScopeAxisId id) const { return axes_[axisIndex(id)]; }

// Lower end of the visible window in tick units. rangeAxis() first swaps id for the axis whose
// range counts, as in the other zoom methods. Unzoomed, the smaller tick limit is taken, so a
// range given in reverse still yields zoomMin() not above zoomMax().
double Scope::zoomMin(ScopeAxisId id) const {
  id = rangeAxis(id);
  const ScopeAxis& a = axis(id);
  return a.zoomed ? a.zoomMin : std::min(a.tickMin, a.tickMax);
}

double Scope::zoomMax(ScopeAxisId id) const {
  id = rangeAxis(id);
  const ScopeAxis& a = axis(id);
  return a.zoomed ? a.zoomMax : std::max(a.tickMin, a.tickMax);
}

namespace {
// Stores a window of lo..hi; the three references are the zoom fields of the axis itself. With
// zoomInsideRange the window is shifted, not cut, so its width survives: on a range of 0..100,
// -10..30 becomes 0..40 and 90..110 becomes 80..100.
void setWindow(ScopeAxis& a, double lo, double hi, bool& zoomed, double& zmin, double& zmax) {
  const double fullLo = std::min(a.tickMin, a.tickMax), fullHi = std::max(a.tickMin, a.tickMax);
  if (a.zoomInsideRange) {
    const double w = hi - lo;
    // A window as wide as the range is the same as no zoom. The old zoomMin and zoomMax stay
    // behind, but zoomMin() and zoomMax() ignore them while zoomed is false.
    if (w >= fullHi - fullLo) {
      zoomed = false;
      return;
    }
    // The width is below the full range here, so a shift off one end cannot push the window out at
    // the other.
    if (lo < fullLo) {
      hi += fullLo - lo;
      lo = fullLo;
    }
    if (hi > fullHi) {
      lo -= hi - fullHi;
      hi = fullHi;
    }
  }
  zoomed = true;
  zmin = lo;
  zmax = hi;
}
}  // namespace

// Scales the window about its centre: factor 0.5 turns 0..100 into 25..75, and 2.0 turns that back
// into 0..100, which on the X axis ends the zoom.
void Scope::ZoomBy(ScopeAxisId id, double factor) {
  id = rangeAxis(id);
  ScopeAxis& a = axis(id);
  const double lo = zoomMin(id), hi = zoomMax(id);
  const double c = (lo + hi) / 2;
  double w = (hi - lo) * factor;
  // The floor stops repeated zooming in from shrinking the window to nothing, which would leave
  // the pixel mapping without a width to divide by.
  if (w < a.minZoomRange) w = a.minZoomRange;
  setWindow(a, c - w / 2, c + w / 2, a.zoomed, a.zoomMin, a.zoomMax);
  zoomChanged();
}

void Scope::ZoomTo(ScopeAxisId id, double mn, double mx) {
  id = rangeAxis(id);
  ScopeAxis& a = axis(id);
  // The ends may come in either order, as from a selection drawn right to left.
  if (mx < mn) std::swap(mn, mx);
  if (mx - mn < a.minZoomRange) {
    // A window that is too narrow is widened evenly about its own centre, so the spot asked for
    // stays in the middle.
    const double c = (mn + mx) / 2;
    mn = c - a.minZoomRange / 2;
    mx = c + a.minZoomRange / 2;
  }
  setWindow(a, mn, mx, a.zoomed, a.zoomMin, a.zoomMax);
  zoomChanged();
}

void Scope::ZoomOff(ScopeAxisId id) {
  id = rangeAxis(id);
  axis(id).zoomed = false;
  zoomChanged();
}

// Resets all axes with one onZoomChanged call, where a loop over the other overload would make one
// for each axis.
void Scope::ZoomOff() {
  for (ScopeAxis& a : axes_) a.zoomed = false;
  zoomChanged();
}

// The callback runs before the repaint request, so what it changes is in the picture that follows.
// It also runs while the scope is held, when requestRepaint() does nothing.
void Scope::zoomChanged() {
  if (onZoomChanged) onZoomChanged();
  requestRepaint();
}

// Turns the lower end of the window from tick units into data units by a straight line through
// both ranges. With ticks 0..10 over data 0..1000, a zoomMin() of 2.5 gives 250. On the X axis the
// data units are sample indexes.
double Scope::currentMin(ScopeAxisId id) const {
  id = rangeAxis(id);
  const ScopeAxis& a = axis(id);
  const double t = a.tickMax - a.tickMin;
  // An empty tick range has no slope to divide by, so the data limit stands in.
  if (t == 0) return a.dataMin;
  return a.dataMin + (zoomMin(id) - a.tickMin) * (a.dataMax - a.dataMin) / t;
}

double Scope::currentMax(ScopeAxisId id) const {
  id = rangeAxis(id);
  const ScopeAxis& a = axis(id);
  const double t = a.tickMax - a.tickMin;
  if (t == 0) return a.dataMax;
  return a.dataMin + (zoomMax(id) - a.tickMin) * (a.dataMax - a.dataMin) / t;
}

std::optional<double> Scope::stepProportion(ScopeAxisId id) const {
  id = rangeAxis(id);
  const ScopeAxis& a = axis(id);
  const double w = zoomMax(id) - zoomMin(id);
  if (!(w > 0) || !std::isfinite(w)) return std::nullopt;
  if (a.majorTicks == ScopeAxis::TickMode::Custom && a.majorStep > 0) return a.majorStep;
  return niceStep(w / 10);
}

std::vector<double> Scope::tickValues(ScopeAxisId id) const {
  id = rangeAxis(id);
  std::vector<double> v;
  const auto step = stepProportion(id);
  if (!step) return v;
  const ScopeAxis& a = axis(id);
  const double lo = zoomMin(id), hi = zoomMax(id), s = *step;
  // Ticks are counted from this value, so a custom start shifts the whole grid.
  const double origin = a.startFrom == ScopeAxis::TickMode::Custom ? a.startValue : 0.0;
  // First tick at or above lo: with lo -95, step 10 and origin 0, ceil(-9.5) is -9 and the first
  // tick is -90. The small slack keeps a tick that sits on lo up to rounding.
  double first = origin + std::ceil((lo - origin) / s - 1e-9) * s;
  // The count is capped at 200 because a small custom step on a wide axis could otherwise ask for
  // an enormous number of ticks.
  for (int i = 0; i < 200; ++i) {
    // Multiplying from the first tick avoids the error that would build up by adding s again and
    // again.
    const double t = first + i * s;
    if (t > hi + s * 1e-9) break;
    v.push_back(t);
  }
  return v;
}

// Formats a tick label. In the fixed and scientific formats the precision is limited to 0..12;
// otherwise the decimals follow from the tick step.
QString Scope::tickText(ScopeAxisId id, double value) const {
  id = rangeAxis(id);
  const ScopeAxis& a = axis(id);
  if (a.format == ScopeAxis::NumberFormat::Fixed) return QString::number(value, 'f', std::clamp(a.precision, 0, 12));
  if (a.format == ScopeAxis::NumberFormat::Scientific) {
    if (std::fabs(value) < 1e-300) value = 0;
    return QString::number(value, 'e', std::clamp(a.precision, 0, 12));
  }
  const auto step = stepProportion(id);
  int decimals = 0;
  // Just enough decimals to tell neighbouring ticks apart: step 0.05 gives ceil(1.30), so 2, and
  // step 10 gives -1, raised to 0. The slack keeps a step of 0.1 at one decimal despite rounding.
  if (step) decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(*step) - 1e-9)), 0, 9);
  // Residue such as -1e-17 at the zero tick would otherwise carry its minus sign into the label.
  if (std::fabs(value) < 1e-12) value = 0;
  return QString::number(value, 'f', decimals);
}

// ---- hold and repaint ----

void Scope::setHold(bool h) {
  // A repeated hold must not replace the held channels with newer ones.
  if (hold_ == h) return;
  hold_ = h;
  if (hold_) {
    // The copy is what later redraws of a held scope use, for example after a resize, while
    // channels_ goes on taking data.
    held_ = channels_;
    // Freeze what is on screen; a scope never painted yet, or with a change
    // not painted yet (hidden, or released and held again at once), freezes
    // its present state.
    if (cache_.isNull() || cache_.size() != size() || unpainted_) {
      unpainted_ = false;
      cache_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
      render(cache_);
    }
  } else {
    held_.clear();
    // Requests made during the hold were dropped, so this one brings the screen up to date. hold_
    // is already false here, or it would be dropped as well.
    requestRepaint();
  }
}

void Scope::requestRepaint() {
  // Nothing is queued while held; setHold(false) makes up for it.
  if (hold_) return;
  // Stays set until a painting has taken the change in, which tells setHold() whether the cached
  // picture is behind.
  unpainted_ = true;
  // Paints at once without a limit, on the first request, or when the interval has passed.
  if (minRepaintMs_ <= 0 || !sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= minRepaintMs_) {
    // A delayed repaint still pending would only draw the same state a second time.
    repaintTimer_.stop();
    sinceRepaint_.restart();
    update();
    return;
  }
  // Waits for the rest of the interval: with a limit of 50 ms and 20 ms gone, 30 ms. A running
  // timer is left alone, since restarting it on each call would let a steady stream of samples put
  // the repaint off.
  if (!repaintTimer_.isActive()) repaintTimer_.start(static_cast<int>(minRepaintMs_ - sinceRepaint_.elapsed()));
}

// ---- layout ----

namespace {
// The widest label a level axis is laid out for: an exponent needs more room
// than the usual few digits.
QString numbersSample(const ScopeAxis& a) {
  // A fixed sample, not the labels of the moment, so the plot does not change its width when
  // zooming changes the numbers.
  if (a.format != ScopeAxis::NumberFormat::Scientific) return QStringLiteral("-0000.0");
  // With precision 2, -8.0 prints as "-8.00e+00" and becomes "-0.00e-00": zeros for digits and a
  // minus sign in both places.
  return QString::number(-8.0, 'e', std::clamp(a.precision, 0, 12)).replace('8', '0').replace('+', '-');
}
}  // namespace

// Divides a picture of size s into strips and gives the plot what is left. It depends on the size
// passed in, not on the widget, so render() can use it for an image.
Scope::Layout Scope::layoutFor(QSize s) const {
  Layout l;
  l.size = s;
  const ScopeAxis& x = axis(ScopeAxisId::X);
  const ScopeAxis& y = axis(ScopeAxisId::Y);
  const QFontMetrics tf(titleFont), xn(x.numberFont), xc(x.captionFont), yn(y.numberFont), yc(y.captionFont);

  int top = 2;
  l.titleTop = top;
  // The title shares its row with the save button, so the row is high enough for either.
  l.titleHeight = std::max(tf.height(), toolbarVisible ? kButton : 0) + 2;
  top += l.titleHeight;
  const ScopeAxis& x2 = axis(ScopeAxisId::X2);
  if (x2.visible) {
    const QFontMetrics n2(x2.numberFont), c2(x2.captionFont);
    l.x2Top = top;
    top += (x2.caption.isEmpty() ? 0 : c2.height()) + n2.height() + 4;
  }
  // The X caption and the X zoom buttons share the row under the numbers, and the taller of them
  // sets its height.
  const int bottomStrip = xn.height() + std::max(x.caption.isEmpty() ? 0 : xc.height(), kButton) + 6;
  const int yCaption = y.caption.isEmpty() ? 0 : yc.height();
  const int yNumbers = yn.horizontalAdvance(numbersSample(y));
  // The level caption is drawn turned by 90 degrees, so its height counts as width here. The strip
  // is also kept wide enough for the column of Y zoom buttons.
  const int left = std::max(yCaption + yNumbers + 8, kButton + 6);
  // X labels are centred on their ticks, so the one at the right edge sticks out by half its
  // width.
  int right = std::max(10, xn.horizontalAdvance(QStringLiteral("0000.000")) / 2 + 2);
  int extraWidth[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const ScopeAxis& e = axis(k == 0 ? ScopeAxisId::Y1 : ScopeAxisId::Y2);
    if (!e.visible) continue;
    const QFontMetrics en(e.numberFont), ec(e.captionFont);
    extraWidth[k] = en.horizontalAdvance(numbersSample(e)) + (e.caption.isEmpty() ? 0 : ec.height()) + 8;
  }
  // The strips of the extra level axes take the place of the plain right margin.
  if (extraWidth[0] + extraWidth[1] > 0) right = extraWidth[0] + extraWidth[1] + 2;

  // At least one pixel each way, however small the widget, so the divisions by the plot's width
  // and height hold.
  const int w = std::max(1, s.width() - left - right);
  const int h = std::max(1, s.height() - top - bottomStrip);
  l.plot = QRect(left, top, w, h);
  l.xNumbersTop = l.plot.bottom() + 3;
  l.xCaptionTop = l.xNumbersTop + xn.height() + 1;
  l.yNumbersRight = left - 4;
  l.extraYLeft[0] = l.plot.right() + 1;
  // Y2 stands to the right of Y1. With Y1 hidden its width is 0, and Y2 moves up against the plot.
  l.extraYLeft[1] = l.plot.right() + 1 + extraWidth[0];
  return l;
}

QRect Scope::xAxisView() const {
  const Layout l = layoutFor(size());
  return QRect(0, l.plot.bottom() + 1, l.plot.right() + 1, height() - l.plot.bottom() - 1);
}

QRect Scope::yAxisView() const {
  const Layout l = layoutFor(size());
  return QRect(0, l.plot.top(), l.plot.left(), l.plot.height());
}

// Pixel of an X position in tick units: with a window of 20..40 on a plot 500 wide starting at 60,
// tick 25 maps to 60 + 0.25 * 500 = 185.
double Scope::xPix(const Layout& l, double tick) const {
  const double lo = zoomMin(ScopeAxisId::X), hi = zoomMax(ScopeAxisId::X);
  if (hi == lo) return l.plot.left();
  return clampPix(l.plot.left() + (tick - lo) / (hi - lo) * l.plot.width());
}

// Pixel of a level in data units, with larger levels higher up: on -120..0 and a plot 240 high,
// -30 lies three quarters up, 60 pixels below the top.
double Scope::yPix(const Layout& l, double v, int yAxis) const {
  const ScopeAxisId id = yAxisId(yAxis);
  const double lo = currentMin(id), hi = currentMax(id);
  if (hi == lo) return l.plot.bottom();
  return clampPix(l.plot.top() + l.plot.height() - (v - lo) / (hi - lo) * l.plot.height());
}

double Scope::xToPixel(double tickX) const { return xPix(layoutFor(size()), tickX); }
double Scope::yToPixel(double y, int yAxis) const { return yPix(layoutFor(size()), y, yAxis); }

// The reverse of xPix() and yPix(): x comes back in tick units, y in data units of the chosen
// axis. Outside the plot it returns false and leaves both untouched.
bool Scope::valueAtPoint(QPoint p, double& x, double& y, int yAxis) const {
  const Layout l = layoutFor(size());
  if (!l.plot.contains(p)) return false;
  const double fx = (p.x() - l.plot.left()) / static_cast<double>(l.plot.width());
  const double fy = (l.plot.top() + l.plot.height() - p.y()) / static_cast<double>(l.plot.height());
  x = zoomMin(ScopeAxisId::X) + fx * (zoomMax(ScopeAxisId::X) - zoomMin(ScopeAxisId::X));
  const ScopeAxisId id = yAxisId(yAxis);
  y = currentMin(id) + fy * (currentMax(id) - currentMin(id));
  return true;
}

// ---- drawing ----

void Scope::drawGrid(QPainter& p, const Layout& l) const {
  const ScopeAxis& x = axis(ScopeAxisId::X);
  const ScopeAxis& y = axis(ScopeAxisId::Y);
  if (x.gridVisible) {
    p.setPen(pen(x.gridColour, 1, x.gridDotted ? Qt::DotLine : Qt::SolidLine));
    for (double t : tickValues(ScopeAxisId::X)) {
      const int px = static_cast<int>(std::lround(xPix(l, t)));
      // The grid is drawn before render() sets its clip, so it checks the plot's bounds itself.
      // Lines on the border are left to the frame.
      if (px > l.plot.left() && px < l.plot.right()) p.drawLine(px, l.plot.top(), px, l.plot.bottom());
    }
  }
  for (int k = 0; k < 3; ++k) {
    const ScopeAxisId id = yAxisId(k);
    const ScopeAxis& a = axis(id);
    // The grid of an extra level axis also needs that axis to be visible; the main one depends on
    // gridVisible alone.
    if (!a.gridVisible || (k > 0 && !a.visible)) continue;
    p.setPen(pen(a.gridColour, 1, a.gridDotted ? Qt::DotLine : Qt::SolidLine));
    for (double t : tickValues(id)) {
      // The tick goes into yPix() as a data value, which relies on level axes having equal tick
      // and data ranges. The labels in drawAxes() rely on the same.
      const int py = static_cast<int>(std::lround(yPix(l, t, k)));
      if (py > l.plot.top() && py < l.plot.bottom()) p.drawLine(l.plot.left(), py, l.plot.right(), py);
    }
  }
  // Drawn just when zero is strictly inside the window; a window that starts at zero already has
  // the frame there.
  if (x.zeroLineVisible && zoomMin(ScopeAxisId::X) < 0 && zoomMax(ScopeAxisId::X) > 0) {
    p.setPen(pen(x.zeroLineColour));
    const int px = static_cast<int>(std::lround(xPix(l, 0)));
    p.drawLine(px, l.plot.top(), px, l.plot.bottom());
  }
  if (y.zeroLineVisible && currentMin(ScopeAxisId::Y) < 0 && currentMax(ScopeAxisId::Y) > 0) {
    p.setPen(pen(y.zeroLineColour));
    const int py = static_cast<int>(std::lround(yPix(l, 0, 0)));
    p.drawLine(l.plot.left(), py, l.plot.right(), py);
  }
}

void Scope::drawChannel(QPainter& p, const Layout& l, const ScopeChannel& ch) const {
  // A hidden channel carries the background colour; drawing it would only
  // wipe the grid under it.
  if (ch.data.empty() || ch.colour == background) return;
  // The window in sample indexes, fractions included, since a zoom can begin between two samples.
  const double x0 = currentMin(ScopeAxisId::X), x1 = currentMax(ScopeAxisId::X);
  if (!(x1 > x0)) return;
  const int W = l.plot.width();
  const double left = l.plot.left();
  const double pxPerData = W / (x1 - x0);
  p.setPen(pen(ch.colour, std::max(1, ch.width)));
  const double bottom = l.plot.top() + l.plot.height();

  // Above two samples per pixel column, drawing them all costs time without showing more, so they
  // are first reduced to one summary per column. On a plot 500 wide this starts beyond 1000
  // samples.
  if ((x1 - x0) > 2.0 * W) {
    // columns_ is a work buffer kept between calls to save allocations; its content counts just
    // until the next channel is drawn.
    decimateColumns(ch.data.data(), ch.data.size(), x0, x1, W, columns_);
    if (ch.mode == ScopeChannel::Mode::Bar) {
      std::vector<QLineF> lines;
      lines.reserve(static_cast<size_t>(W));
      for (int c = 0; c < W; ++c) {
        const ScopeColumn& col = columns_[static_cast<size_t>(c)];
        if (!col.valid) continue;
        const double px = left + c + 0.5;
        // Bars in one column overlap, so the highest one covers the rest.
        lines.emplace_back(px, bottom, px, yPix(l, col.max, ch.yAxis));
      }
      p.drawLines(lines.data(), static_cast<int>(lines.size()));
      return;
    }
    QPolygonF poly;
    poly.reserve(4 * W);
    for (int c = 0; c < W; ++c) {
      const ScopeColumn& col = columns_[static_cast<size_t>(c)];
      if (!col.valid) continue;
      const double px = left + c + 0.5;
      // Enter at the first point, span the extremes, leave at the last, so
      // neighbouring columns join where the trace really runs.
      poly << QPointF(px, yPix(l, col.first, ch.yAxis));
      // Goes to the nearer extreme first: from -50 with extremes -52 and -20, it dips to -52 and
      // then climbs to -20.
      if (col.first - col.min < col.max - col.first) {
        poly << QPointF(px, yPix(l, col.min, ch.yAxis)) << QPointF(px, yPix(l, col.max, ch.yAxis));
      } else {
        poly << QPointF(px, yPix(l, col.max, ch.yAxis)) << QPointF(px, yPix(l, col.min, ch.yAxis));
      }
      poly << QPointF(px, yPix(l, col.last, ch.yAxis));
    }
    if (ch.mode == ScopeChannel::Mode::Points)
      p.drawPoints(poly);
    else
      p.drawPolyline(poly);
    return;
  }

  const long n = static_cast<long>(ch.data.size());
  // One extra sample on either side lets the line run on to the plot's edges, where the clip cuts
  // it. For a window of 10.4..20.2 the samples are 9 to 22.
  long b = std::max(0L, static_cast<long>(std::floor(x0)) - 1);
  long e = std::min(n - 1, static_cast<long>(std::ceil(x1)) + 1);
  if (b > e) return;
  if (ch.mode == ScopeChannel::Mode::Bar) {
    // Leaves a gap of one pixel between bars, but keeps a bar at least one pixel wide when samples
    // are close together.
    const double bw = std::max(1.0, pxPerData - 1);
    p.setPen(Qt::NoPen);
    p.setBrush(winColour(ch.colour));
    for (long i = b; i <= e; ++i) {
      const double px = left + (i - x0) * pxPerData - bw / 2;
      const double py = yPix(l, ch.data[static_cast<size_t>(i)], ch.yAxis);
      p.drawRect(QRectF(px, py, bw, bottom - py));
    }
    p.setBrush(Qt::NoBrush);
    return;
  }
  QPolygonF poly;
  poly.reserve(static_cast<int>(e - b + 1));
  for (long i = b; i <= e; ++i)
    poly << QPointF(left + (i - x0) * pxPerData, yPix(l, ch.data[static_cast<size_t>(i)], ch.yAxis));
  if (ch.mode == ScopeChannel::Mode::Points)
    p.drawPoints(poly);
  else
    p.drawPolyline(poly);
}

void Scope::drawAxes(QPainter& p, const Layout& l) const {
  const ScopeAxis& x = axis(ScopeAxisId::X);
  const ScopeAxis& y = axis(ScopeAxisId::Y);
  // Frame of the plot.
  p.setPen(pen(x.axisColour));
  p.drawLine(l.plot.bottomLeft(), l.plot.bottomRight());
  p.setPen(pen(y.axisColour));
  p.drawLine(l.plot.topLeft(), l.plot.bottomLeft());

  if (x.visible) {
    p.setFont(x.numberFont);
    p.setPen(pen(x.numberColour));
    const QFontMetrics fm(x.numberFont);
    // Far enough left that the first label passes the overlap check.
    int lastRight = -100000;
    for (double t : tickValues(ScopeAxisId::X)) {
      const double px = xPix(l, t);
      const QString s = tickText(ScopeAxisId::X, t);
      const int w = fm.horizontalAdvance(s);
      const int lx = static_cast<int>(std::lround(px)) - w / 2;
      if (lx <= lastRight + 4) continue;  // labels never overlap
      p.drawLine(QPointF(px, l.plot.bottom()), QPointF(px, l.plot.bottom() + 3));
      p.drawText(lx, l.xNumbersTop + fm.ascent(), s);
      lastRight = lx + w;
    }
    if (!x.caption.isEmpty()) {
      p.setFont(x.captionFont);
      p.setPen(pen(x.captionColour));
      const QFontMetrics cm(x.captionFont);
      // The width is cut so that the centred caption stays clear of the three zoom buttons at the
      // end of its row.
      p.drawText(QRect(l.plot.left(), l.xCaptionTop, l.plot.width() - 3 * (kButton + kButtonGap), cm.height()),
                 Qt::AlignHCenter | Qt::AlignTop, x.caption);
    }
  }

  for (int k = 0; k < 3; ++k) {
    const ScopeAxisId id = yAxisId(k);
    const ScopeAxis& a = axis(id);
    if (!a.visible) continue;
    const QFontMetrics fm(a.numberFont);
    p.setFont(a.numberFont);
    p.setPen(pen(a.numberColour));
    const int edge = k == 0 ? l.plot.left() : l.extraYLeft[k - 1];
    if (k > 0) {
      // The axis line has its own colour; restoring brings back the number pen for the labels
      // below.
      p.save();
      p.setPen(pen(a.axisColour));
      p.drawLine(edge, l.plot.top(), edge, l.plot.bottom());
      p.restore();
    }
    for (double t : tickValues(id)) {
      const double py = yPix(l, t, k);
      // No clip is active here, so ticks off the plot are dropped by hand, with a pixel of
      // tolerance for those on its edge.
      if (py < l.plot.top() - 1 || py > l.plot.bottom() + 1) continue;
      const QString s = tickText(id, t);
      const int w = fm.horizontalAdvance(s);
      // The baseline is put about half the ascent below the tick, which centres the digits on it.
      const int baseline = static_cast<int>(std::lround(py)) + fm.ascent() / 2 - 1;
      if (k == 0)
        p.drawText(l.yNumbersRight - w, baseline, s);
      else
        p.drawText(edge + 4, baseline, s);
    }
    if (!a.caption.isEmpty()) {
      const QFontMetrics cm(a.captionFont);
      p.save();
      p.setFont(a.captionFont);
      p.setPen(pen(a.captionColour));
      const int cx = k == 0 ? 2 : edge + 4 + fm.horizontalAdvance(numbersSample(a)) + 2;
      // With the origin at the plot's lower end and a turn of -90 degrees, the text runs upwards.
      // The rectangle's width is therefore the plot's height.
      p.translate(cx, l.plot.bottom());
      p.rotate(-90);
      p.drawText(QRect(0, 0, l.plot.height(), cm.height()), Qt::AlignHCenter | Qt::AlignTop, a.caption);
      p.restore();
    }
  }

  const ScopeAxis& x2 = axis(ScopeAxisId::X2);
  if (x2.visible) {
    const QFontMetrics fm(x2.numberFont), cm(x2.captionFont);
    int yText = l.x2Top;
    if (!x2.caption.isEmpty()) {
      p.setFont(x2.captionFont);
      p.setPen(pen(x2.captionColour));
      p.drawText(QRect(l.plot.left(), yText, l.plot.width(), cm.height()), Qt::AlignHCenter | Qt::AlignTop,
                 x2.caption);
      yText += cm.height();
    }
    p.setFont(x2.numberFont);
    p.setPen(pen(x2.numberColour));
    const double lo = zoomMin(ScopeAxisId::X2), hi = zoomMax(ScopeAxisId::X2);
    int lastRight = -100000;
    for (double t : tickValues(ScopeAxisId::X2)) {
      if (hi == lo) break;
      // Mapped by hand because xPix() reads the window of the X axis, while X2 may have its own.
      const double px = l.plot.left() + (t - lo) / (hi - lo) * l.plot.width();
      const QString s = tickText(ScopeAxisId::X2, t);
      const int w = fm.horizontalAdvance(s);
      const int lx = static_cast<int>(std::lround(px)) - w / 2;
      if (lx <= lastRight + 4) continue;
      p.drawText(lx, yText + fm.ascent(), s);
      lastRight = lx + w;
    }
  }

  if (!title.isEmpty()) {
    p.setFont(titleFont);
    p.setPen(pen(titleColour));
    // Keeps the centred title clear of the save button.
    const int leftEdge = toolbarVisible ? kButton + 6 : 2;
    p.drawText(QRect(leftEdge, l.titleTop, l.size.width() - leftEdge - 2, l.titleHeight),
               Qt::AlignHCenter | Qt::AlignVCenter, title);
  }
}

void Scope::drawCursors(QPainter& p, const Layout& l) const {
  for (const ScopeCursorLink& k : cursorLinks) {
    // first and second are indexes into cursors; a link whose cursor is missing or hidden is
    // passed over.
    if (!k.visible || k.first < 0 || k.second < 0 || k.first >= static_cast<int>(cursors.size()) ||
        k.second >= static_cast<int>(cursors.size()))
      continue;
    const ScopeCursor& a = cursors[static_cast<size_t>(k.first)];
    const ScopeCursor& b = cursors[static_cast<size_t>(k.second)];
    if (!a.visible || !b.visible) continue;
    const double pa = xPix(l, a.position), pb = xPix(l, b.position);
    // Either cursor may be the left one, so the band and line are built from the sorted pixels.
    const double lo = std::min(pa, pb), hi = std::max(pa, pb);
    if (k.selectionVisible) {
      QColor c = winColour(k.selectionColour);
      // The traces are already drawn, so the band has to let them show through.
      c.setAlpha(90);
      p.fillRect(QRectF(lo, l.plot.top(), hi - lo, l.plot.height()), c);
    }
    const int ly = l.plot.top() + k.top;
    p.setPen(pen(k.lineColour));
    p.drawLine(QPointF(lo, ly), QPointF(hi, ly));
    if (!k.text.isEmpty()) {
      p.setFont(k.font);
      p.setPen(pen(k.textColour));
      const QFontMetrics fm(k.font);
      const int w = fm.horizontalAdvance(k.text);
      p.drawText(QPointF((lo + hi) / 2 - w / 2.0, ly - 3), k.text);
    }
  }
  // The cursor lines come after the bands so that no selection tints them.
  for (const ScopeCursor& c : cursors) {
    if (!c.visible) continue;
    const double px = xPix(l, c.position);
    if (px < l.plot.left() || px > l.plot.right()) continue;
    p.setPen(pen(c.colour));
    p.drawLine(QPointF(px, l.plot.top()), QPointF(px, l.plot.bottom()));
  }
}

// Draws one marker with the pen and brush of the caller. Most shapes stand on the point: with r 4
// and the point at y 100, a square covers 92 to 100, so the trace under it stays visible.
void paintMarkerShape(QPainter& p, int shape, double px, double py, double r) {
  QPolygonF poly;
  switch (shape) {
    case ScopeMarkerGroup::Point: p.drawPoint(QPointF(px, py)); break;
    case ScopeMarkerGroup::Circle:
      // This changes the caller's painter, so the brush has to be set again before the next
      // marker.
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(px, py - r), r, r);
      break;
    case ScopeMarkerGroup::Square: p.drawRect(QRectF(px - r, py - 2 * r, 2 * r, 2 * r)); break;
    case ScopeMarkerGroup::Diamond:
      poly << QPointF(px, py) << QPointF(px - r, py - r) << QPointF(px, py - 2 * r) << QPointF(px + r, py - r);
      p.drawPolygon(poly);
      break;
    case ScopeMarkerGroup::Plus:
      p.drawLine(QPointF(px - r, py - r), QPointF(px + r, py - r));
      p.drawLine(QPointF(px, py - 2 * r), QPointF(px, py));
      break;
    case ScopeMarkerGroup::Cross:
    case ScopeMarkerGroup::Star:
      p.drawLine(QPointF(px - r, py - 2 * r), QPointF(px + r, py));
      p.drawLine(QPointF(px - r, py), QPointF(px + r, py - 2 * r));
      if (shape == ScopeMarkerGroup::Star) p.drawLine(QPointF(px - r, py - r), QPointF(px + r, py - r));
      break;
    case ScopeMarkerGroup::TriangleUp:
      poly << QPointF(px, py - 2 * r) << QPointF(px - r, py) << QPointF(px + r, py);
      p.drawPolygon(poly);
      break;
    case ScopeMarkerGroup::TriangleLeft:
      poly << QPointF(px - r, py - r) << QPointF(px + r, py - 2 * r) << QPointF(px + r, py);
      p.drawPolygon(poly);
      break;
    case ScopeMarkerGroup::TriangleRight:
      poly << QPointF(px + r, py - r) << QPointF(px - r, py - 2 * r) << QPointF(px - r, py);
      p.drawPolygon(poly);
      break;
    case ScopeMarkerGroup::HorizontalLine: p.drawLine(QPointF(px - 3 * r, py), QPointF(px + 3 * r, py)); break;
    case ScopeMarkerGroup::VerticalLine: p.drawLine(QPointF(px, py - 3 * r), QPointF(px, py)); break;
    // An unlisted shape becomes a triangle pointing down, with its tip on the point.
    default:
      poly << QPointF(px, py) << QPointF(px - r, py - 2 * r) << QPointF(px + r, py - 2 * r);
      p.drawPolygon(poly);
      break;
  }
}

// Works out where marker labels go, in the order of groups and markers. drawMarkers() and
// markerLabelBoxes() both use it, so the reported boxes match the drawn text.
std::vector<Scope::LabelPlace> Scope::placeMarkerLabels(const Layout& l) const {
  std::vector<LabelPlace> out;
  for (const ScopeMarkerGroup& g : markerGroups) {
    if (!g.visible) continue;
    const QFontMetrics fm(g.font);
    // The same radius as in drawMarkers(); the labels would sink into the shapes if the two
    // differed.
    const double r = std::max(2, g.size);
    for (const ScopeMarker& m : g.markers) {
      const double px = xPix(l, m.x), py = yPix(l, m.y, g.yAxis);
      if (m.text.isEmpty() || px < l.plot.left() || px > l.plot.right() || py < l.plot.top() || py > l.plot.bottom())
        continue;
      const double w = fm.horizontalAdvance(m.text);
      double tx = px - w / 2.0;
      if (g.anchor == ScopeMarkerGroup::LeftTop) tx = px - w;
      if (g.anchor == ScopeMarkerGroup::RightTop) tx = px;
      // Keeps the text inside the plot sideways. For a label wider than the plot the upper limit
      // would fall below the lower, which std::clamp does not allow, so it is raised to the left
      // edge.
      tx = std::clamp(tx, double(l.plot.left()), std::max(double(l.plot.left()), l.plot.right() - w));
      // Starts above the shape, which is 2 * r high: with py 100, r 4, offset 6 and ascent 10, the
      // baseline is at 91.
      const double baseline = py - 2 * r - g.labelOffset + fm.ascent() / 2.0;
      QRectF box(tx, baseline - fm.ascent(), w, fm.height());
      // Labels of markers on one spike would print over each other: each
      // one that meets a label placed before it goes up above that one.
      for (bool moved = true; moved;) {
        // A label that went up may now meet one already passed in this round, so the search starts
        // over after a move. It ends because moves go upwards and the placed labels are finite in
        // number.
        moved = false;
        for (const LabelPlace& o : out)
          if (box.intersects(o.box)) {
            box.moveBottom(o.box.top() - 1);
            moved = true;
          }
      }
      // The entry points into markerGroups, so the list is good just until the groups or their
      // markers change.
      out.push_back({&g, &m, box});
    }
  }
  return out;
}

std::vector<QRectF> Scope::markerLabelBoxes() const {
  std::vector<QRectF> boxes;
  for (const LabelPlace& p : placeMarkerLabels(layoutFor(size()))) boxes.push_back(p.box);
  return boxes;
}

void Scope::drawMarkers(QPainter& p, const Layout& l) const {
  p.setRenderHint(QPainter::Antialiasing, false);
  for (const ScopeMarkerGroup& g : markerGroups) {
    if (!g.visible) continue;
    const double r = std::max(2, g.size);
    for (const ScopeMarker& m : g.markers) {
      const double px = xPix(l, m.x), py = yPix(l, m.y, g.yAxis);
      if (px < l.plot.left() || px > l.plot.right() || py < l.plot.top() || py > l.plot.bottom()) continue;
      p.setPen(pen(g.colour));
      // Set again for each marker because the circle shape clears the brush.
      p.setBrush(winColour(g.colour));
      paintMarkerShape(p, g.shape, px, py, r);
    }
  }
  p.setBrush(Qt::NoBrush);
  // A second pass, so that no shape covers a label.
  for (const LabelPlace& lp : placeMarkerLabels(l)) {
    p.setFont(lp.group->font);
    p.setPen(pen(lp.group->textColour));
    p.drawText(QPointF(lp.box.left(), lp.box.top() + QFontMetrics(lp.group->font).ascent()), lp.marker->text);
  }
}

// Draws one row for each named channel, aligned to the right edge. hits, when given, receives one
// rectangle per channel, in the order of channels_; unnamed channels keep an empty one.
void Scope::drawLegend(QPainter& p, const Layout& l, std::vector<QRect>* hits) const {
  // Done before the early return, so that a hidden legend leaves no old rectangles behind.
  if (hits) hits->assign(channels_.size(), QRect());
  if (!legendVisible) return;
  const QFontMetrics fm(legendFont);
  p.setFont(legendFont);
  int y = l.plot.top() + 4;
  for (size_t i = 0; i < channels_.size(); ++i) {
    const ScopeChannel& c = channels_[i];
    if (c.name.isEmpty()) continue;
    const int w = fm.horizontalAdvance(c.name) + 22;
    const QRect r(l.plot.right() - w - 4, y, w, fm.height());
    p.setPen(pen(c.colour, 2));
    p.drawLine(r.left() + 2, r.center().y(), r.left() + 16, r.center().y());
    p.setPen(pen(legendColour));
    p.drawText(r.left() + 20, r.top() + fm.ascent(), c.name);
    if (hits) (*hits)[i] = r;
    y += fm.height() + 1;
  }
}

// An empty rectangle means the button's toolbar is hidden; drawButtons() skips it and buttonAt()
// cannot hit it.
QRect Scope::buttonRectFor(Button b, const Layout& l) const {
  switch (b) {
    case Button::Save:
      if (!toolbarVisible) return {};
      return QRect(2, l.titleTop, kButton, kButton);
    case Button::XZoomOff:
    case Button::XZoomIn:
    case Button::XZoomOut: {
      if (!axis(ScopeAxisId::X).toolbarVisible) return {};
      // The place in the row comes from the enum, so the three X buttons must stay consecutive
      // there, beginning with XZoomOff. The Y buttons follow the same rule.
      const int i = static_cast<int>(b) - static_cast<int>(Button::XZoomOff);
      const int x0 = l.plot.right() - 3 * (kButton + kButtonGap) + 1;
      return QRect(x0 + i * (kButton + kButtonGap), l.xCaptionTop, kButton, kButton);
    }
    case Button::YZoomOff:
    case Button::YZoomIn:
    case Button::YZoomOut: {
      if (!axis(ScopeAxisId::Y).toolbarVisible) return {};
      const int i = static_cast<int>(b) - static_cast<int>(Button::YZoomOff);
      return QRect(2, l.plot.top() + i * (kButton + kButtonGap), kButton, kButton);
    }
  }
  return {};
}

QRect Scope::buttonRect(Button b) const { return buttonRectFor(b, layoutFor(size())); }

std::optional<Scope::Button> Scope::buttonAt(QPoint pt) const {
  const Layout l = layoutFor(size());
  for (Button b : {Button::Save, Button::XZoomOff, Button::XZoomIn, Button::XZoomOut, Button::YZoomOff,
                   Button::YZoomIn, Button::YZoomOut})
    if (buttonRectFor(b, l).contains(pt)) return b;
  return std::nullopt;
}

void Scope::drawButtons(QPainter& p, const Layout& l) const {
  struct B {
    Button b;
    const char* glyph;
    uint32_t face, glyphColour;
  };
  const ScopeAxis& x = axis(ScopeAxisId::X);
  const ScopeAxis& y = axis(ScopeAxisId::Y);
  const B all[] = {
      {Button::Save, "S", toolbarButtonColour, toolbarGlyphColour},
      {Button::XZoomOff, "o", x.buttonColour, x.glyphColour},
      {Button::XZoomIn, "+", x.buttonColour, x.glyphColour},
      {Button::XZoomOut, "-", x.buttonColour, x.glyphColour},
      {Button::YZoomOff, "o", y.buttonColour, y.glyphColour},
      {Button::YZoomIn, "+", y.buttonColour, y.glyphColour},
      {Button::YZoomOut, "-", y.buttonColour, y.glyphColour},
  };
  QFont f("Arial", 8);
  f.setBold(true);
  p.setFont(f);
  for (const B& b : all) {
    const QRect r = buttonRectFor(b.b, l);
    if (r.isEmpty()) continue;
    p.fillRect(r, winColour(b.face));
    p.setPen(pen(b.glyphColour));
    // An outline one pixel wide extends a pixel beyond its rectangle to the right and below, so it
    // is drawn one smaller to stay on the face.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.drawText(r, Qt::AlignCenter, QString::fromLatin1(b.glyph));
  }
}

// Draws the whole picture from back to front at the size of the image. Besides the image it
// updates legendHits_, which mousePressEvent() tests, so the image should have the widget's size.
void Scope::render(QImage& image) const {
  const Layout l = layoutFor(image.size());
  image.fill(winColour(background));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  drawGrid(p, l);
  p.save();
  // The clip keeps traces and markers out of the axis strips; the extra pixel admits lines on the
  // right and bottom edges.
  p.setClipRect(l.plot.adjusted(0, 0, 1, 1));
  for (const ScopeChannel& c : shownChannels()) drawChannel(p, l, c);
  drawCursors(p, l);
  drawMarkers(p, l);
  for (const ScopeLabel& lb : labels) {
    if (!lb.visible || lb.text.isEmpty()) continue;
    p.setFont(lb.font);
    p.setPen(pen(lb.colour));
    const QFontMetrics fm(lb.font);
    // x and y are fractions of the plot, from its top left corner: x 0.5 starts the text in the
    // middle. The ascent makes y the top of the text.
    p.drawText(QPointF(l.plot.left() + lb.x * l.plot.width(), l.plot.top() + lb.y * l.plot.height() + fm.ascent()),
               lb.text);
  }
  p.restore();
  // Needs the clip gone, since numbers and captions lie outside the plot.
  drawAxes(p, l);
  drawLegend(p, l, &legendHits_);
  drawButtons(p, l);
}

QImage Scope::copyToBitmap() const {
  // A held scope hands out its frozen picture. Otherwise the picture is drawn anew, because cache_
  // may be behind while a repaint is delayed.
  if (hold_ && !cache_.isNull() && cache_.size() == size()) return cache_;
  QImage img(size(), QImage::Format_ARGB32_Premultiplied);
  render(img);
  return img;
}

void Scope::paintEvent(QPaintEvent*) {
  // A held scope keeps its picture, but draws it anew at a new size.
  if (!hold_ || cache_.isNull() || cache_.size() != size()) {
    // A new image is allocated just when the size changes; otherwise render() fills over the old
    // one.
    if (cache_.size() != size()) cache_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    render(cache_);
    unpainted_ = false;
  }
  QPainter p(this);
  p.drawImage(0, 0, cache_);
}

// ---- hit tests ----

int Scope::channelAt(QPoint pt, int* begin, int* end) const {
  // Finds the uppermost trace near pt and returns its index, or -1. On a hit, begin and end get
  // the range of samples in that pixel column; on a miss they are left as they were.
  const Layout l = layoutFor(size());
  if (!l.plot.contains(pt)) return -1;
  const double x0 = currentMin(ScopeAxisId::X), x1 = currentMax(ScopeAxisId::X);
  if (!(x1 > x0)) return -1;
  const double per = (x1 - x0) / l.plot.width();
  const int col = pt.x() - l.plot.left();
  const double xs = x0 + col * per, xe = x0 + (col + 1) * per;
  // Samples whose index falls in the column, its right end excluded: at 4 samples per pixel,
  // column 3 covers 12 to 15.
  long b = static_cast<long>(std::ceil(xs)), e = static_cast<long>(std::ceil(xe)) - 1;
  // Zoomed in, a column can fall between two samples; the nearest one is taken, so 0.7..0.8 gives
  // sample 1.
  if (b > e) b = e = static_cast<long>(std::lround((xs + xe) / 2));
  // Hits follow the picture: a held scope is hit on its held traces (only
  // those that still exist).
  const std::vector<ScopeChannel>& shown = shownChannels();
  // Backwards, because later channels are drawn on top. The smaller count keeps the result valid
  // for both the shown and the live channels.
  for (int i = std::min(static_cast<int>(shown.size()), channelCount()) - 1; i >= 0; --i) {
    const ScopeChannel& c = shown[static_cast<size_t>(i)];
    if (c.data.empty() || c.colour == background) continue;
    const long n = static_cast<long>(c.data.size());
    const long cb = std::max(0L, b), ce = std::min(n - 1, e);
    if (cb > ce) continue;
    // The level range drawn within a few pixels of the column: the samples
    // there and the neighbours whose connecting lines cross it, so a click
    // next to a steep edge or a thin peak still lands on the trace.
    const long hb = std::max(0L, std::min(cb, static_cast<long>(std::floor(xs - kHitSlack * per)))),
               he = std::min(n - 1, std::max(ce, static_cast<long>(std::ceil(xe + kHitSlack * per))));
    double mn = c.data[static_cast<size_t>(hb)], mx = mn;
    for (long k = hb + 1; k <= he; ++k) {
      mn = std::min(mn, c.data[static_cast<size_t>(k)]);
      mx = std::max(mx, c.data[static_cast<size_t>(k)]);
    }
    const double top = yPix(l, mx, c.yAxis) - kHitSlack, bottom = yPix(l, mn, c.yAxis) + kHitSlack;
    // A bar reaches down to the plot's bottom, so any point below its top counts.
    const bool hit = c.mode == ScopeChannel::Mode::Bar ? pt.y() >= top : (pt.y() >= top && pt.y() <= bottom);
    if (hit) {
      if (begin) *begin = static_cast<int>(cb);
      if (end) *end = static_cast<int>(ce);
      return i;
    }
  }
  return -1;
}

// Gives the X position under the mouse and the highest sample of that pixel column, for example
// "12.500000:-30.25", or an empty text off the traces.
QString Scope::dataToolTipAt(QPoint pt) const {
  int b = 0, e = 0;
  const int ch = channelAt(pt, &b, &e);
  if (ch < 0) return QString();
  const ScopeChannel& c = shownChannels()[static_cast<size_t>(ch)];
  double v = c.data[static_cast<size_t>(b)];
  for (int k = b + 1; k <= e; ++k) v = std::max(v, c.data[static_cast<size_t>(k)]);
  double x = 0, y = 0;
  valueAtPoint(pt, x, y, c.yAxis);
  return QString::number(x, 'f', 6) + QLatin1Char(':') + QString::number(v, 'f', 2);
}

// Searches the last group first, as it is drawn on top. group must not be null and is written just
// on a hit, so callers set it to -1 beforehand.
int Scope::markerAt(QPoint pt, int* group) const {
  const Layout l = layoutFor(size());
  for (int g = static_cast<int>(markerGroups.size()) - 1; g >= 0; --g) {
    const ScopeMarkerGroup& mg = markerGroups[static_cast<size_t>(g)];
    if (!mg.visible) continue;
    for (int i = 0; i < static_cast<int>(mg.markers.size()); ++i) {
      const ScopeMarker& m = mg.markers[static_cast<size_t>(i)];
      // The target is 12 pixels square whatever the marker's size, from 10 above the point to 2
      // below, as the shapes stand on it.
      const QRectF r(xPix(l, m.x) - 6, yPix(l, m.y, mg.yAxis) - 10, 12, 12);
      if (r.contains(pt)) {
        *group = g;
        return i;
      }
    }
  }
  return -1;
}

int Scope::cursorAt(QPoint pt) const {
  const Layout l = layoutFor(size());
  if (!l.plot.contains(pt)) return -1;
  for (int i = 0; i < static_cast<int>(cursors.size()); ++i) {
    const ScopeCursor& c = cursors[static_cast<size_t>(i)];
    // Three pixels either side make a line one pixel wide easy to grab; among cursors close
    // together the first in the list wins.
    if (c.visible && c.draggable && std::fabs(xPix(l, c.position) - pt.x()) <= 3) return i;
  }
  return -1;
}

// ---- input ----

void Scope::clickButton(Button b) {
  bool handled = false;
  // The handler goes first and can set handled to replace the built-in action.
  if (onButtonClick) onButtonClick(b, handled);
  if (handled) return;
  switch (b) {
    // Saving has no built-in action; it is up to onButtonClick.
    case Button::Save: break;
    case Button::XZoomOff: ZoomOff(ScopeAxisId::X); break;
    case Button::XZoomIn: ZoomBy(ScopeAxisId::X, 0.5); break;
    case Button::XZoomOut: ZoomBy(ScopeAxisId::X, 2.0); break;
    case Button::YZoomOff: ZoomOff(ScopeAxisId::Y); break;
    case Button::YZoomIn: ZoomBy(ScopeAxisId::Y, 0.5); break;
    case Button::YZoomOut: ZoomBy(ScopeAxisId::Y, 2.0); break;
  }
}

// Offers the press to the parts in a fixed order: buttons, legend, markers, cursors, then traces.
// The first that takes it ends the search, so a marker wins over the trace under it.
void Scope::mousePressEvent(QMouseEvent* e) {
  if (onMouseDown) onMouseDown(e);
  const QPoint pt = e->position().toPoint();
  if (const auto b = buttonAt(pt)) {
    clickButton(*b);
    return;
  }
  // The rectangles date from the last rendering, and channels may have come or gone since, so both
  // sizes limit the loop.
  for (size_t i = 0; i < legendHits_.size() && i < channels_.size(); ++i) {
    if (legendVisible && legendHits_[i].contains(pt)) {
      bool handled = false;
      if (onLegendChannelClick) onLegendChannelClick(static_cast<int>(i), handled);
      return;
    }
  }
  int group = -1;
  const int m = markerAt(pt, &group);
  if (m >= 0) {
    if (onMarkerGroupClick) onMarkerGroupClick(group, m);
    return;
  }
  if (e->button() == Qt::LeftButton) {
    // With no cursor near, this is -1, which also clears any earlier drag.
    dragCursor_ = cursorAt(pt);
    if (dragCursor_ >= 0) return;
  }
  int b = 0, en = 0;
  const int ch = channelAt(pt, &b, &en);
  if (ch >= 0 && onChannelClick) {
    double x = 0, y = 0;
    valueAtPoint(pt, x, y, channel(ch).yAxis);
    bool handled = false;
    onChannelClick(ch, b, en, x, y, handled);
  }
}

void Scope::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  // The bound is checked on each move because a callback may have removed cursors during the drag.
  if (dragCursor_ >= 0 && dragCursor_ < static_cast<int>(cursors.size())) {
    double x = 0, y = 0;
    // Off the plot the cursor keeps its last position, and the drag goes on when the mouse
    // returns.
    if (valueAtPoint(pt, x, y)) {
      cursors[static_cast<size_t>(dragCursor_)].position = x;
      if (onCursorsPositionChange) onCursorsPositionChange(dragCursor_);
      requestRepaint();
    }
  } else {
    int group = -1;
    markerAt(pt, &group);
    // Reported on a change, not on each move; -1 says that no marker is under the mouse any more.
    if (group != hoverMarkerGroup_) {
      hoverMarkerGroup_ = group;
      if (onMarkerGroupHover) onMarkerGroupHover(group);
    }
    const int ch = channelAt(pt);
    if (ch != hoverChannel_) {
      hoverChannel_ = ch;
      // Going straight from one trace to another calls onOverChannel alone; onLeaveChannel is for
      // moving off the traces.
      if (ch >= 0) {
        if (onOverChannel) onOverChannel(ch);
      } else if (onLeaveChannel) {
        onLeaveChannel();
      }
    }
    // A marker's own hint wins over the raw data under it.
    if (ch >= 0 && group < 0) {
      QString text = dataToolTipAt(pt);
      if (onDataToolTip) onDataToolTip(text);
      if (!text.isEmpty()) QToolTip::showText(e->globalPosition().toPoint(), text, this);
    }
  }
  if (onMouseMove) onMouseMove(e);
}

void Scope::mouseReleaseEvent(QMouseEvent* e) {
  const bool dragged = dragCursor_ >= 0;
  // Cleared before the callbacks, so the drag is over if they make changes.
  dragCursor_ = -1;
  if (onMouseUp) onMouseUp(e);
  // Grabbing a cursor counts as a drag even if it did not move, so no click is reported for it.
  if (!dragged && onClick) onClick();
}

void Scope::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a quick pair arrives as a double click: on a toolbar
  // button it is one more click, so quick zoom steps are not lost.
  if (const auto b = buttonAt(e->position().toPoint())) {
    clickButton(*b);
    return;
  }
  // A double click does not pass through mousePressEvent(), so onMouseDown is not called for it.
  if (onDblClick) onDblClick(e);
}

void Scope::keyPressEvent(QKeyEvent* e) {
  if (onKeyDown) onKeyDown(e);
  // Keys such as Shift carry no text, and reading its first character would fail.
  if (!e->text().isEmpty() && onKeyPress) onKeyPress(e->text().at(0));
  if (keyboardZoom) {
    if (e->key() == Qt::Key_Plus) ZoomBy(ScopeAxisId::X, 0.5);
    if (e->key() == Qt::Key_Minus) ZoomBy(ScopeAxisId::X, 2.0);
  }
}

void Scope::keyReleaseEvent(QKeyEvent* e) {
  if (onKeyUp) onKeyUp(e);
}

void Scope::wheelEvent(QWheelEvent* e) {
  if (onWheel) onWheel(e);
  // The two factors are not exact opposites: a width of 100 zoomed in and out again ends at 99.
  if (wheelZoom && e->angleDelta().y() != 0) ZoomBy(ScopeAxisId::X, e->angleDelta().y() > 0 ? 0.9 : 1.1);
  // Accepted even with wheelZoom off, so that a scrolling parent does not move under the mouse.
  e->accept();
}

// No more moves arrive once the mouse is outside, so a hover still open is ended here, with the
// callbacks a move off the target would make.
void Scope::leaveEvent(QEvent*) {
  if (hoverMarkerGroup_ >= 0) {
    hoverMarkerGroup_ = -1;
    if (onMarkerGroupHover) onMarkerGroupHover(-1);
  }
  if (hoverChannel_ >= 0) {
    hoverChannel_ = -1;
    if (onLeaveChannel) onLeaveChannel();
  }
}

void Scope::resizeEvent(QResizeEvent*) {
  // No repaint is requested here; paintEvent() notices the new size and draws again, even when
  // held.
  if (onResize) onResize();
  if (onZoomChanged) onZoomChanged();  // the plot width changed
}
