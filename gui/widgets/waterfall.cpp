/*
 * Draws lines of level values as a scrolling colour map with axes, time markers and a level bar.
 * pushLine() stores each line in a ring of floats and colours it into the same slot of an image,
 * so a repaint only has to scale finished pixels. Levels, colours, frequency zoom and the plot's
 * size along the frequency axis are baked into that image, and changing them goes through
 * rebuildPixels(); the history zoom only selects how many rows are drawn. A hold shows a stored
 * picture while new lines still enter the ring. One layout function serves painting, hints and the
 * pixel width, which keeps them in step.
 */
#include "gui/widgets/waterfall.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "gui/widgets/wincolour.h"

namespace {

// Black through blue, cyan, green and yellow to red and white: quiet cells
// stay dark, strong ones stand out.
std::array<uint32_t, 256> defaultLut() {
  struct Stop {
    double at;
    int r, g, b;
  };
  // The positions must rise from 0 to 1, since the blend below divides by the distance between
  // neighbours.
  static const Stop stops[] = {{0, 0, 0, 0},       {0.15, 0, 0, 140},   {0.35, 0, 160, 255}, {0.5, 0, 220, 90},
                               {0.65, 240, 240, 0}, {0.85, 255, 40, 0}, {1.0, 255, 255, 255}};
  std::array<uint32_t, 256> lut{};
  for (int i = 0; i < 256; ++i) {
    const double t = i / 255.0;
    // The search ends at the last pair, so t = 1 stays inside the table. For i = 64, t is about
    // 0.251, which lies between the stops at 0.15 and 0.35; f is about 0.505 and the colour
    // becomes 0, 80, 198.
    size_t k = 0;
    while (k + 2 < std::size(stops) && t > stops[k + 1].at) ++k;
    const Stop& a = stops[k];
    const Stop& b = stops[k + 1];
    const double f = (t - a.at) / (b.at - a.at);
    const int r = static_cast<int>(a.r + (b.r - a.r) * f);
    const int g = static_cast<int>(a.g + (b.g - a.g) * f);
    const int bl = static_cast<int>(a.b + (b.b - a.b) * f);
    // Red is in the lowest byte, unlike QRgb, so entries pass through winColour() before they are
    // painted.
    lut[static_cast<size_t>(i)] = static_cast<uint32_t>(r | (g << 8) | (bl << 16));
  }
  return lut;
}

constexpr int kTitleHeight = 16;
constexpr int kAxisHeight = 30;
constexpr int kTimeAxisWidth = 60;
constexpr int kLevelBarWidth = 44;

}  // namespace

Waterfall::Waterfall(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not clear the background for such a widget, so painting has to fill its own area.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(60, 40);
  // NaN marks a cell that has no value.
  values_.assign(static_cast<size_t>(rows_) * cells_, std::numeric_limits<float>::quiet_NaN());
  histNewest_ = rows_;
  setColourTable(defaultLut());
}

Waterfall::~Waterfall() = default;

void Waterfall::setColourTable(const std::array<uint32_t, 256>& lut) {
  lut_ = lut;
  // rgb_ holds the same colours in the pixel format of the image, while lut_ keeps the caller's
  // form for colourOf().
  for (size_t i = 0; i < 256; ++i) rgb_[i] = winColour(lut_[i]).rgb();
  rebuildPixels();
}

uint32_t Waterfall::colourOf(double v) const {
  return lut_[static_cast<size_t>(colourIndex(v, levelMin_, levelMax_))];
}

void Waterfall::setRows(int rows) {
  rows = std::clamp(rows, 1, 1 << 16);
  // Tested before rows_ changes: a history range still at its default of 1 to the row count
  // follows the new count, while another range is kept.
  const bool defaultHistory = histOldest_ == 1 && histNewest_ == rows_;
  rows_ = rows;
  if (defaultHistory) histNewest_ = rows_;
  // The ring is sized by rows and cells, so a new size drops the stored lines and the markers.
  clear();
}

void Waterfall::setCells(int cells) {
  cells_ = std::clamp(cells, 1, 1 << 20);
  clear();
}

void Waterfall::clear() {
  values_.assign(static_cast<size_t>(rows_) * cells_, std::numeric_limits<float>::quiet_NaN());
  head_ = 0;
  pushed_ = 0;
  // Markers refer to line numbers counted by pushed_, which mean nothing once that count restarts.
  markers_.clear();
  rebuildPixels();
  update();
}

// Row 0 is the newest and sits at head_. With 4 rows and head_ at 3, row 2 is in slot (3 + 2) % 4
// = 1.
int Waterfall::slotOfRow(int row) const { return (head_ + row) % rows_; }

double Waterfall::valueAt(int row, int cell) const {
  // Rows that no line has reached yet count as outside, like indexes out of range.
  if (row < 0 || row >= rows_ || cell < 0 || cell >= cells_ || pushed_ <= row)
    return std::numeric_limits<double>::quiet_NaN();
  return values_[static_cast<size_t>(slotOfRow(row)) * cells_ + cell];
}

// Makes the line the newest row, overwriting the oldest once the ring is full. Values beyond
// cells_ are dropped, and a short line is filled up with NaN so that nothing of the overwritten
// row remains.
void Waterfall::pushLine(const double* values, int n) {
  // The ring runs backwards so that newest-first is the slot order.
  head_ = (head_ - 1 + rows_) % rows_;
  float* row = values_.data() + static_cast<size_t>(head_) * cells_;
  const int m = std::clamp(n, 0, cells_);
  // A display that replaces its whole picture one line per row (the
  // persistence display) overwrites each slot with the same row of the last
  // picture, most of which has not changed: a slot that keeps its bits keeps
  // its pixels too. Compared bit for bit, so a NaN equals a NaN.
  bool changed = pushed_ < rows_;
  for (int i = 0; i < m; ++i) {
    const float f = static_cast<float>(values[i]);
    changed |= std::bit_cast<uint32_t>(row[i]) != std::bit_cast<uint32_t>(f);
    row[i] = f;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int i = m; i < cells_; ++i) {
    changed |= std::bit_cast<uint32_t>(row[i]) != std::bit_cast<uint32_t>(nan);
    row[i] = nan;
  }
  ++pushed_;
  // Until the ring has been filled once, each line is drawn whether or not its bits differ.
  if (changed) drawPixelRow(head_);
  // A hold withholds only the repaint; values and pixels move on, so the lines that came meanwhile
  // appear when it ends.
  if (!hold_) update(layout().plot);
}

void Waterfall::setLevelRange(double mn, double mx) {
  if (!std::isfinite(mn)) mn = 0;
  // Written as a negated test so that a NaN difference is caught too. A range of 10 to 10 becomes
  // 10 to 11.
  if (!(mx - mn >= 1e-9)) mx = mn + 1;
  levelMin_ = mn;
  levelMax_ = mx;
  // Table steps per unit of level: a range of -100 to -20 gives 255 / 80 = 3.1875.
  levelScale_ = 255.0 / (mx - mn);
  rebuildPixels();
  update();
}

void Waterfall::setTickRange(double mn, double mx) {
  if (!std::isfinite(mn) || !std::isfinite(mx)) return;
  // The width is a divisor in rebuildPixels() and dataHintAt(), so it must stay above zero.
  if (mx <= mn) mx = mn + 1e-9;
  tickMin_ = mn;
  tickMax_ = mx;
  if (!zoomed_) {
    zoomMin_ = mn;
    zoomMax_ = mx;
  } else {
    // The zoom window is cut to the new range. A zoom of 6 to 8 becomes 6 to 7 when the range
    // shrinks to 0 to 7; with 0 to 5 both ends land on 5, nothing is left, and the zoom is given
    // up. Only that last case calls onZoomChanged.
    zoomMin_ = std::clamp(zoomMin_, mn, mx);
    zoomMax_ = std::clamp(zoomMax_, zoomMin_, mx);
    if (zoomMax_ <= zoomMin_) unzoomFrequency();
  }
  rebuildPixels();
  update();
}

void Waterfall::zoomFrequency(double mn, double mx) {
  if (!std::isfinite(mn) || !std::isfinite(mx)) return;
  mn = std::max(mn, tickMin_);
  mx = std::min(mx, tickMax_);
  // A window that is reversed or wholly outside the tick range leaves the present zoom as it is.
  if (mx <= mn) return;
  zoomMin_ = mn;
  zoomMax_ = mx;
  // A window covering the whole range counts as no zoom, so it follows later changes of the tick
  // range.
  zoomed_ = mn > tickMin_ || mx < tickMax_;
  zoomChanged();
}

// Scales the window about its centre; a factor below 1 zooms in. In a range of 0 to 100, the
// window 60 to 100 with factor 1.5 would be 50 to 110 and is shifted to 40 to 100.
void Waterfall::zoomFrequencyBy(double factor) {
  if (!(factor > 0)) return;
  const double c = (zoomMin_ + zoomMax_) / 2;
  const double half = (zoomMax_ - zoomMin_) / 2 * factor;
  double mn = c - half, mx = c + half;
  // A window pushed against one end keeps its width.
  if (mn < tickMin_) {
    mx += tickMin_ - mn;
    mn = tickMin_;
  }
  if (mx > tickMax_) {
    mn -= mx - tickMax_;
    mx = tickMax_;
  }
  // The shift can push the lower end out again when the window is wider than the range; cutting it
  // here leaves the whole range.
  zoomFrequency(std::max(mn, tickMin_), mx);
}

void Waterfall::unzoomFrequency() {
  zoomMin_ = tickMin_;
  zoomMax_ = tickMax_;
  zoomed_ = false;
  zoomChanged();
}

void Waterfall::zoomChanged() {
  // The image holds only the cells of the zoom window, so a new window needs every row coloured
  // again.
  rebuildPixels();
  update();
  if (onZoomChanged) onZoomChanged();
}

void Waterfall::setHistoryRange(double oldest, double newest) {
  histOldest_ = oldest;
  histNewest_ = newest;
  // The range only changes labels and hints, so the pixels stay valid.
  update();
}

double Waterfall::historyValueOfRow(int row) const {
  if (rows_ <= 1) return histNewest_;
  // Linear from the newest at row 0 to the oldest at the last row. With 5 rows and a range of 1 to
  // 5, row 1 stands for 4.
  return histNewest_ - (histNewest_ - histOldest_) * row / (rows_ - 1);
}

void Waterfall::zoomHistoryBy(double factor) {
  if (!(factor > 0)) return;
  // Between one row and the full history. The image keeps all rows, so a repaint is enough.
  histZoom_ = std::clamp(histZoom_ * factor, 1.0 / rows_, 1.0);
  update();
}

Waterfall::Layout Waterfall::layout() const { return layoutFor(size()); }

// Takes the size as an argument so that a picture and the widget are laid out by the same rules.
// Strips below zero mean the default widths. The plot is kept at least one pixel wide and high,
// because other methods divide by its size.
Waterfall::Layout Waterfall::layoutFor(QSize s) const {
  Layout l;
  const int top = titleVisible && !title.isEmpty() ? kTitleHeight : 2;
  const int axis = frequencyAxisVisible ? kAxisHeight : 4;
  const int bar = rightStrip >= 0 ? rightStrip : (levelBarVisible ? kLevelBarWidth : 12);
  if (vertical) {
    const int left = leftStrip >= 0 ? leftStrip : kTimeAxisWidth;
    l.plot = QRect(left, top, std::max(1, s.width() - left - bar), std::max(1, s.height() - top - axis));
    l.timeAxis = QRect(0, top, left, l.plot.height());
    l.freqAxis = QRect(left, l.plot.bottom() + 1, l.plot.width(), axis);
  } else {
    // With time running sideways the frequency axis takes the left strip, and leftStrip has no
    // effect.
    const int left = frequencyAxisVisible ? kTimeAxisWidth : 4;
    l.plot = QRect(left, top, std::max(1, s.width() - left - bar), std::max(1, s.height() - top - kAxisHeight));
    l.freqAxis = QRect(0, top, left, l.plot.height());
    l.timeAxis = QRect(left, l.plot.bottom() + 1, l.plot.width(), kAxisHeight);
  }
  l.levelBar = QRect(l.plot.right() + 1, top, bar, l.plot.height());
  l.title = QRect(0, 0, s.width(), top);
  return l;
}

void Waterfall::setStrips(int left, int right) {
  if (left == leftStrip && right == rightStrip) return;
  leftStrip = left;
  rightStrip = right;
  relayout();
}

void Waterfall::relayout() {
  // Only the size along the frequency axis is fixed in the image; along the history axis the rows
  // are stretched when painted.
  if (dataWidth() != pixelWidth_) rebuildPixels();
  update();
}

int Waterfall::dataWidth() const {
  const QRect p = plotRect();
  return vertical ? p.width() : p.height();
}

int Waterfall::historyExtent() const {
  const QRect p = plotRect();
  return vertical ? p.height() : p.width();
}

int Waterfall::levelBarWidth() const { return layout().levelBar.width(); }
int Waterfall::timeAxisWidth() const { return vertical ? layout().timeAxis.width() : layout().freqAxis.width(); }

void Waterfall::rebuildPixels() {
  pixelWidth_ = std::max(1, dataWidth());
  if (pixels_.width() != pixelWidth_ || pixels_.height() != rows_)
    pixels_ = QImage(pixelWidth_, rows_, QImage::Format_RGB32);
  // The cells under each pixel column of the zoom window.
  const double span = tickMax_ - tickMin_;
  // The zoom window in cells: with ticks 0 to 100, 50 cells and a zoom of 20 to 60, it runs from
  // cell 10 to 30. At 200 pixels, pixel 100 then starts at cell 20.
  const double c0 = (zoomMin_ - tickMin_) / span * cells_;
  const double c1 = (zoomMax_ - tickMin_) / span * cells_;
  // One edge more than there are pixels, since each pixel covers the cells from its own edge up to
  // the next.
  cellEdge_.resize(static_cast<size_t>(pixelWidth_) + 1);
  for (int px = 0; px <= pixelWidth_; ++px) {
    const double c = c0 + (c1 - c0) * px / pixelWidth_;
    cellEdge_[static_cast<size_t>(px)] = static_cast<int>(std::clamp(std::floor(c), 0.0, static_cast<double>(cells_)));
  }
  for (int slot = 0; slot < rows_; ++slot) drawPixelRow(slot);
}

void Waterfall::drawPixelRow(int slot) {
  // The image and the values are resized in separate steps, so a slot must exist in both before it
  // is drawn.
  if (pixels_.isNull() || slot < 0 || slot >= pixels_.height() ||
      values_.size() < static_cast<size_t>(slot + 1) * cells_)
    return;
  const float* v = values_.data() + static_cast<size_t>(slot) * cells_;
  auto* out = reinterpret_cast<QRgb*>(pixels_.scanLine(slot));
  const float lo = static_cast<float>(levelMin_);
  const float hi = static_cast<float>(levelMax_);
  const float scale = static_cast<float>(levelScale_);
  for (int px = 0; px < pixelWidth_; ++px) {
    int a = cellEdge_[static_cast<size_t>(px)];
    // With more pixels than cells, neighbouring edges can be equal; each pixel still gets one
    // cell.
    int b = std::max(a + 1, cellEdge_[static_cast<size_t>(px) + 1]);
    // An edge at the very end equals cells_, one past the last cell, and is pulled back.
    a = std::min(a, cells_ - 1);
    b = std::min(b, cells_);
    // The largest value under the pixel: a narrow peak stays visible.
    float m = -std::numeric_limits<float>::infinity();
    // A NaN fails the comparison and is skipped; when no cell has a value, m stays at minus
    // infinity.
    for (int c = a; c < b; ++c)
      if (v[c] > m) m = v[c];
    out[px] = rgb_[static_cast<size_t>(paletteIndex(m, lo, hi, scale))];
  }
}

// The newest rows that the history zoom leaves: 200 rows at a zoom of 0.25 show 50.
int Waterfall::shownRows() const { return std::clamp(static_cast<int>(std::lround(rows_ * histZoom_)), 1, rows_); }

std::vector<Waterfall::Tick> Waterfall::historyTicks(int extent) const {
  std::vector<Tick> ticks;
  const int shown = shownRows();
  const double step = historyTickStepFor(extent);
  // A step above zero also means that the two ends of the history range differ, so perRow is not
  // zero.
  if (step > 0 && rows_ > 1) {
    // Row r from the newest stands for historyValueOfRow(r): the ticks sit
    // where their values fall between the rows' centres.
    const double perRow = (histNewest_ - histOldest_) / (rows_ - 1);
    // The range may run either way, so the ends are sorted for the loop, while perRow keeps its
    // sign for the row position.
    const double lo = std::min(histOldest_, histNewest_), hi = std::max(histOldest_, histNewest_);
    // Counting whole steps keeps rounding errors from adding up, and the small tolerance keeps a
    // tick that falls exactly on an end.
    for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k += 1) {
      // ceil() can give a negative zero, which would be printed as -0.
      const double v = k == 0 ? 0.0 : k * step;
      // With 101 rows and a range from 0 up to 100 at the newest, the value 80 falls on row 20.
      const double rowPos = (histNewest_ - v) / perRow;
      // Half a row on either side still belongs to the first and last shown rows.
      if (rowPos < -0.5 || rowPos > shown - 0.5) continue;
      ticks.push_back({v, rowPos});
    }
    return ticks;
  }
  // Without a value step, up to six ticks are spread evenly by row: 11 shown rows give rows 0, 2,
  // 4, 6, 8 and 10. At least two keep n - 1 from being zero.
  const int n = std::max(2, std::min(6, shown));
  for (int k = 0; k < n; ++k) {
    const int row = (shown - 1) * k / (n - 1);
    ticks.push_back({historyValueOfRow(row), static_cast<double>(row)});
  }
  return ticks;
}

std::vector<double> Waterfall::historyTickValues() const {
  const QRect plot = plotRect();
  std::vector<double> v;
  for (const Tick& t : historyTicks(vertical ? plot.height() : plot.width())) v.push_back(t.value);
  return v;
}

double Waterfall::historyTickStep() const {
  const QRect plot = plotRect();
  return historyTickStepFor(vertical ? plot.height() : plot.width());
}

double Waterfall::historyTickStepFor(int extent) const {
  if (!historyTicksByValue) return 0;
  // Shown rows only: a history zoom shows the newest part of the range.
  const int shown = shownRows();
  // The part of the range between the newest and the oldest shown row: with 51 of 101 rows shown,
  // half of it.
  const double range = std::fabs(histNewest_ - histOldest_) * (rows_ > 1 ? double(shown - 1) / (rows_ - 1) : 1.0);
  if (!(range > 0) || !std::isfinite(range)) return 0;
  // At most one tick per 40 pixels, and never more than ten divisions.
  const double divisions = std::clamp(extent / 40.0, 1.0, 10.0);
  // The raw step is rounded up to 1, 2, 5 or 10 times a power of ten. For 400 pixels and a range
  // of 73 it is 7.3, so the step becomes 10.
  const double raw = range / divisions;
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * decade >= raw * (1 - 1e-9)) return m * decade;
  return 10 * decade;
}

int Waterfall::visibleTimeMarkers() const {
  int n = 0;
  for (const TimeMarker& m : markers_) n += pushed_ - m.line < rows_;
  return n;
}

void Waterfall::addTimeMarker(const QString& label, uint32_t colour) {
  TimeMarker m;
  m.label = label;
  m.colour = colour;
  // The marker belongs to the newest line; its row follows from how many lines have been pushed
  // since.
  m.line = pushed_ - 1;
  m.frequency = tickMin_;
  markers_.push_back(m);
  if (!hold_) update();
}

void Waterfall::dropScrolledTimeMarker() {
  // Markers are appended in order, so the front one is the oldest. One call removes at most one.
  if (!markers_.empty() && pushed_ - 1 - markers_.front().line >= rows_) markers_.erase(markers_.begin());
}

void Waterfall::moveTimeMarkersTo(double frequency) {
  // Painting does not use a marker's frequency, so no repaint is needed.
  for (TimeMarker& m : markers_) m.frequency = frequency;
}

void Waterfall::clearTimeMarkers() {
  markers_.clear();
  update();
}

void Waterfall::setHold(bool h) {
  if (h == hold_) return;
  hold_ = h;
  // Painting into an image does not look at hold_, so this takes the live state at this moment.
  if (h) held_ = picture();
  else held_ = QImage();
  update();
}

QImage Waterfall::picture() const {
  // An image without any pixels is null and cannot be painted on.
  QImage img(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  render(img);
  return img;
}

void Waterfall::copyToClipboard() const {
  // During a hold the user gets the picture on display, not the newer data behind it; saveImage()
  // does the same.
  if (QClipboard* c = QApplication::clipboard()) c->setImage(hold_ ? held_ : picture());
}

bool Waterfall::saveImage(const QString& path) const { return (hold_ ? held_ : picture()).save(path); }

void Waterfall::render(QImage& image) const {
  QPainter p(&image);
  paintOn(p, image.size());
}

// Paints everything for the given size, or with plotOnly just the plot and its markers, which is
// all that a new line changes.
void Waterfall::paintOn(QPainter& p, QSize size, bool plotOnly) const {
  const Layout l = layoutFor(size);
  const QColor bg = winColour(background);
  p.fillRect(plotOnly ? l.plot : QRect(QPoint(0, 0), size), bg);
  p.setFont(font);

  // The plot: the newest `shown` rows of the ring in order, scaled to it.
  const int shown = std::clamp(static_cast<int>(std::lround(rows_ * histZoom_)), 1, rows_);
  if (!pixels_.isNull()) {
    // Newest-first is the slot order from head_, wrapping once.
    const int firstSeg = std::min(shown, rows_ - head_);
    // With 100 rows, head_ at 90 and 30 shown, the first part is slots 90 to 99 and the second
    // slots 0 to 19.
    const int secondSeg = shown - firstSeg;
    if (vertical) {
      const QRectF plot(l.plot);
      const double rowH = plot.height() / shown;
      p.drawImage(QRectF(plot.left(), plot.top(), plot.width(), rowH * firstSeg), pixels_,
                  QRectF(0, head_, pixels_.width(), firstSeg));
      if (secondSeg > 0)
        p.drawImage(QRectF(plot.left(), plot.top() + rowH * firstSeg, plot.width(), rowH * secondSeg), pixels_,
                    QRectF(0, 0, pixels_.width(), secondSeg));
    } else {
      // The rows are first joined into one image, newest first, so that the turn below is a single
      // draw without a seam at the wrap.
      QImage ordered(pixels_.width(), shown, QImage::Format_RGB32);
      const size_t bpl = static_cast<size_t>(pixels_.bytesPerLine());
      for (int r = 0; r < shown; ++r) {
        const int slot = r < firstSeg ? head_ + r : r - firstSeg;
        // Both images have the same width and format, so their lines have the same length in
        // bytes.
        std::memcpy(ordered.scanLine(r), pixels_.constScanLine(slot), bpl);
      }
      // Frequency upwards, the newest row at the right.
      const QRectF plot(l.plot);
      const double sx = plot.width() / shown, sy = plot.height() / ordered.width();
      p.save();
      // The image's x, the frequency, becomes upward on the screen, and its y, the age, becomes
      // leftward.
      p.setTransform(QTransform(0, -sy, -sx, 0, plot.right() + 1, plot.bottom() + 1));
      p.drawImage(QPointF(0, 0), ordered);
      p.restore();
    }
  }

  // Time markers at their rows.
  for (const TimeMarker& m : markers_) {
    const int64_t age = pushed_ - 1 - m.line;
    // A marker older than the shown rows is skipped but stays in the list, and a wider history
    // zoom can bring it back.
    if (age < 0 || age >= shown) continue;
    p.setPen(winColour(m.colour));
    if (vertical) {
      // The half puts the mark in the middle of its row: at age 10, with 50 rows on 200 pixels, it
      // is 42 pixels below the top.
      const int y = l.plot.top() + static_cast<int>((age + 0.5) * l.plot.height() / shown);
      p.drawLine(l.plot.left(), y, l.plot.left() + 8, y);
      p.drawText(l.plot.left() + 10, y + 4, m.label);
    } else {
      const int x = l.plot.right() - static_cast<int>((age + 0.5) * l.plot.width() / shown);
      p.drawLine(x, l.plot.bottom(), x, l.plot.bottom() - 8);
      p.drawText(x + 2, l.plot.bottom() - 10, m.label);
    }
  }
  // Nothing below draws inside the plot: the areas of the layout do not overlap.
  if (plotOnly) return;

  if (!historyCaption.isEmpty()) {
    p.setPen(Qt::white);
    p.drawText(QRect(2, l.title.top(), l.title.width() / 3, l.title.height()), Qt::AlignLeft | Qt::AlignVCenter,
               historyCaption);
  }
  // Title.
  if (titleVisible && !title.isEmpty()) {
    p.setPen(winColour(titleColour));
    p.drawText(l.title, Qt::AlignCenter, title);
  }

  // Frequency axis: ten divisions of the zoom window.
  if (frequencyAxisVisible) {
    // Hidden labels are drawn in the background colour, ticks included, and so vanish while the
    // layout keeps their space.
    const QColor c = frequencyLabelsVisible ? QColor(Qt::white) : bg;
    p.setPen(c);
    for (int k = 0; k <= 10; ++k) {
      const double v = zoomMin_ + (zoomMax_ - zoomMin_) * k / 10;
      const QString t = QString::number(v, 'f', frequencyPrecision);
      if (vertical) {
        const int x = l.freqAxis.left() + l.freqAxis.width() * k / 10;
        p.drawLine(x, l.freqAxis.top(), x, l.freqAxis.top() + 3);
        // Only every second division gets a number, which leaves room for the texts.
        if (k % 2 == 0) p.drawText(QRect(x - 40, l.freqAxis.top() + 3, 80, 12), Qt::AlignCenter, t);
      } else {
        const int y = l.freqAxis.bottom() - l.freqAxis.height() * k / 10;
        p.drawLine(l.freqAxis.right() - 3, y, l.freqAxis.right(), y);
        if (k % 2 == 0) p.drawText(QRect(0, y - 6, l.freqAxis.width() - 4, 12), Qt::AlignRight | Qt::AlignVCenter, t);
      }
    }
    if (frequencyLabelsVisible && !frequencyCaption.isEmpty()) {
      p.setPen(winColour(frequencyCaptionColour));
      if (vertical) p.drawText(QRect(l.freqAxis.left(), l.freqAxis.top() + 15, l.freqAxis.width(), 14), Qt::AlignCenter,
                               frequencyCaption);
      else p.drawText(QRect(0, l.freqAxis.top(), l.freqAxis.width(), 14), Qt::AlignCenter, frequencyCaption);
    }
  }

  // History axis.
  if (timeAxisVisible && timeAxisColour != background) {
    p.setPen(winColour(timeAxisColour));
    // Uses the same mapping from row to pixel as the time markers, so ticks and markers of one row
    // line up.
    auto tick = [&](double rowPos, const QString& t) {
      if (vertical) {
        const int y = l.plot.top() + static_cast<int>((rowPos + 0.5) * l.plot.height() / shown);
        p.drawLine(l.timeAxis.right() - 3, y, l.timeAxis.right(), y);
        p.drawText(QRect(0, y - 6, l.timeAxis.width() - 4, 12), Qt::AlignRight | Qt::AlignVCenter, t);
      } else {
        const int x = l.plot.right() - static_cast<int>((rowPos + 0.5) * l.plot.width() / shown);
        p.drawLine(x, l.timeAxis.top(), x, l.timeAxis.top() + 3);
        p.drawText(QRect(x - 40, l.timeAxis.top() + 4, 80, 12), Qt::AlignCenter, t);
      }
    };
    for (const Tick& t : historyTicks(vertical ? l.plot.height() : l.plot.width())) {
      QString text = QString::number(t.value, 'g', historyTicksByValue ? 6 : 4);
      // Called for each tick on each full paint, so the handler should be quick.
      if (onHistoryTickLabel) onHistoryTickLabel(t.value, text);
      tick(t.rowPos, text);
    }
  }

  // Level bar: the colour scale with its two ends.
  if (levelBarVisible && l.levelBar.width() > 6) {
    // The bar leaves 14 pixels above and below for the two numbers.
    const QRect bar(l.levelBar.left() + 4, l.levelBar.top() + 14, std::min(10, l.levelBar.width() - 6),
                    std::max(1, l.levelBar.height() - 28));
    // The scale is one column of the lookup table, stretched.
    QImage scale(1, 256, QImage::Format_RGB32);
    // Entry 255 goes to the top line, so the strongest colour is next to the upper limit.
    for (int i = 0; i < 256; ++i) reinterpret_cast<QRgb*>(scale.scanLine(255 - i))[0] = rgb_[static_cast<size_t>(i)];
    p.drawImage(QRectF(bar), scale);
    p.setPen(Qt::white);
    p.drawText(QRect(l.levelBar.left(), l.levelBar.top(), l.levelBar.width(), 12), Qt::AlignCenter,
               QString::number(levelMax_, 'g', 4));
    p.drawText(QRect(l.levelBar.left(), l.levelBar.bottom() - 12, l.levelBar.width(), 12), Qt::AlignCenter,
               QString::number(levelMin_, 'g', 4));
  }
}

void Waterfall::paintEvent(QPaintEvent* e) {
  // Straight onto the widget's own buffer, clipped to what needs painting
  // (a new line repaints the plot only).
  QPainter p(this);
  // The held picture is drawn unscaled and keeps the size the widget had when the hold began.
  if (hold_ && !held_.isNull()) {
    p.drawImage(0, 0, held_);
    return;
  }
  const QSize s = size().expandedTo(QSize(1, 1));
  // When the area to paint lies inside the plot, the axes and the level bar are left out.
  paintOn(p, s, layoutFor(s).plot.contains(e->rect()));
}

void Waterfall::resizeEvent(QResizeEvent*) {
  if (dataWidth() != pixelWidth_) rebuildPixels();
}

// Turns a point of the plot back into history value, frequency and level. The text is empty
// outside the plot and before the first line; x and y are then left untouched.
QString Waterfall::dataHintAt(QPoint pt, double* x, double* y) const {
  const Layout l = layout();
  if (!l.plot.contains(pt) || pushed_ == 0) return QString();
  const int shown = std::clamp(static_cast<int>(std::lround(rows_ * histZoom_)), 1, rows_);
  double along = 0, age = 0;
  if (vertical) {
    along = static_cast<double>(pt.x() - l.plot.left()) / l.plot.width();
    // The reverse of the marker placement: 42 pixels down a 200 pixel plot with 50 rows is 10.5,
    // which is row 10.
    age = static_cast<double>(pt.y() - l.plot.top()) * shown / l.plot.height();
  } else {
    along = static_cast<double>(l.plot.bottom() - pt.y()) / l.plot.height();
    age = static_cast<double>(l.plot.right() - pt.x()) * shown / l.plot.width();
  }
  const int row = std::clamp(static_cast<int>(age), 0, rows_ - 1);
  const double f = zoomMin_ + (zoomMax_ - zoomMin_) * along;
  // The cell is counted over the whole tick range, not the zoom window, because a row stores all
  // cells. With ticks 0 to 100 and 50 cells, 37 falls in cell 18.
  const int cell = static_cast<int>((f - tickMin_) / (tickMax_ - tickMin_) * cells_);
  const double v = valueAt(row, std::clamp(cell, 0, cells_ - 1));
  const double h = historyValueOfRow(row);
  // x is the history value and y the frequency in both orientations.
  if (x) *x = h;
  if (y) *y = f;
  return QString("%1:%2:%3").arg(h, 0, 'f', 2).arg(f, 0, 'f', frequencyPrecision).arg(v, 0, 'f', 2);
}

bool Waterfall::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* he = static_cast<QHelpEvent*>(e);
    double x = 0, y = 0;
    QString hint = dataHintAt(he->pos(), &x, &y);
    if (!hint.isEmpty() && onDataToolTip) onDataToolTip(hint, x, y);
    // An empty hint also removes a tip still showing from an earlier point.
    if (hint.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(he->globalPos(), hint, this);
    return true;
  }
  return QWidget::event(e);
}

void Waterfall::mouseMoveEvent(QMouseEvent* e) {
  // Mouse tracking is on, so this also runs for moves without a button pressed.
  if (onMouseMove) onMouseMove(e);
  QWidget::mouseMoveEvent(e);
}

void Waterfall::keyPressEvent(QKeyEvent* e) {
  if (onKeyPress) onKeyPress(e);
  // The base class ignores ordinary keys, so they go on to the parent widget even after the
  // handler has seen them.
  QWidget::keyPressEvent(e);
}
