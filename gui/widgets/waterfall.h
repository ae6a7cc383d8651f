#pragma once
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The palette index (0..255) of a level on a colour scale from lo to hi,
// scale being 255 / (hi - lo): 0 below lo + one step and for no value, 255
// from hi on. The top is tested first, since (hi - lo) * scale may fall a
// hair short of 255.
template <typename T>
inline int paletteIndex(T v, T lo, T hi, T scale) {
  if (v >= hi) return 255;
  const T i = (v - lo) * scale;
  if (!(i >= T(1))) return 0;
  return i >= T(255) ? 255 : static_cast<int>(i);
}

// A colour-coded history display: each pushed line is a row of cells, the
// newest first, drawn through a colour lookup table against a frequency axis
// (along the cells) and a history axis (along the rows), with a level bar,
// time markers, a title, a hold and a data tool tip.
//
// The lines are kept twice: as values (so that a zoom, a resize or a new
// level range can draw them again) and as a ring of pixel rows at the plot's
// width, so that pushing a line costs a walk over the shown cells and the
// plot's width, and drawing costs one scaled copy of the ring.
// Colours are 0x00BBGGRR values (see wincolour.h).
class Waterfall : public QWidget {
  Q_OBJECT
 public:
  explicit Waterfall(QWidget* parent = nullptr);
  ~Waterfall() override;

  // ---- data ----
  // History length in rows and cells per line; either change clears the data.
  void setRows(int rows);
  int rows() const { return rows_; }
  void setCells(int cells);
  int cells() const { return cells_; }
  // A line of n values becomes the newest row (missing cells stay empty,
  // extra values are ignored); the oldest row scrolls out.
  void pushLine(const double* values, int n);
  // Lines pushed since the last clear.
  int64_t linesPushed() const { return pushed_; }
  // The value of a cell of a row (row 0 the newest); NaN outside.
  double valueAt(int row, int cell) const;
  // Data and time markers cleared; rows show the empty colour.
  void clear();

  // ---- level colour scale ----
  void setLevelRange(double mn, double mx);
  double levelMin() const { return levelMin_; }
  double levelMax() const { return levelMax_; }
  bool levelBarVisible = true;
  // The colour of the lowest level (the empty colour) and of the highest.
  void setColourTable(const std::array<uint32_t, 256>& lut);
  uint32_t colourOf(double v) const;
  // Index into the colour table of v on the scale mn..mx: below mn (or not a
  // number) 0, the maximum and above 255, else in proportion.
  static int colourIndex(double v, double mn, double mx) { return paletteIndex(v, mn, mx, 255.0 / (mx - mn)); }

  // ---- frequency axis: cells 0..cells-1 span tickMin..tickMax ----
  void setTickRange(double mn, double mx);
  double tickMin() const { return tickMin_; }
  double tickMax() const { return tickMax_; }
  // Zoom window in tick units (kept inside the tick range).
  void zoomFrequency(double mn, double mx);
  void zoomFrequencyBy(double factor);
  void unzoomFrequency();
  double zoomMin() const { return zoomMin_; }
  double zoomMax() const { return zoomMax_; }
  bool frequencyZoomed() const { return zoomed_; }
  // Set by the owner when the zoom follows another display's zoom.
  bool zoomPinned = false;
  bool frequencyAxisVisible = true;
  bool frequencyLabelsVisible = true;
  QString frequencyCaption;
  uint32_t frequencyCaptionColour = 0xFFFF00;  // aqua
  int frequencyPrecision = 3;

  // ---- history axis: the oldest row stands for historyFirst, the newest
  // for historyLast (by default 1..rows, so row r sits at rows - r) ----
  void setHistoryRange(double oldest, double newest);
  double historyValueOfRow(int row) const;
  void zoomHistoryBy(double factor);
  bool timeAxisVisible = true;
  uint32_t timeAxisColour = 0xFFFFFF;
  // Caption of the history axis (drawn above it).
  QString historyCaption;
  // Custom tick texts of the history axis (empty: the number).
  std::function<void(double value, QString& text)> onHistoryTickLabel;
  // Ticks of the history axis at round values (multiples of a 1, 2 or 5
  // step, a few tens of pixels apart) rather than at evenly spaced rows:
  // for a history axis that is a scale of its own (levels).
  bool historyTicksByValue = false;
  // The step of those ticks at the present size; 0 while they are off.
  double historyTickStep() const;
  // The values the history axis is ticked at, from the newest row's end.
  std::vector<double> historyTickValues() const;

  // ---- layout ----
  // Vertical: rows run down the plot (newest at the top), the frequency
  // across; horizontal: rows run across (newest at the right).
  bool vertical = true;
  // Fixed widths of the strips left and right of the plot (vertical
  // layout), so that the cells can lie under another display's plot; -1
  // lets the widget choose.
  int leftStrip = -1, rightStrip = -1;
  void setStrips(int left, int right);
  // The plot's geometry changed (strips, orientation, axes shown).
  void relayout();
  QString title;
  uint32_t titleColour = 0xFFFF00;
  bool titleVisible = true;
  QFont font{"Arial", 8};
  uint32_t background = 0x000000;
  QRect plotRect() const { return layout().plot; }
  // Pixels of the plot along the frequency axis and along the history.
  int dataWidth() const;
  int historyExtent() const;
  int levelBarWidth() const;
  int timeAxisWidth() const;

  // ---- time markers: a label at the row of a line ----
  struct TimeMarker {
    QString label;
    uint32_t colour = 0xFFFFFF;
    int64_t line = 0;  // linesPushed() when it was added
    double frequency = 0;
  };
  // A marker at the newest row and the lowest frequency.
  void addTimeMarker(const QString& label, uint32_t colour = 0xFFFFFF);
  // The oldest marker is dropped once its row has scrolled out.
  void dropScrolledTimeMarker();
  void moveTimeMarkersTo(double frequency);
  void clearTimeMarkers();
  const std::vector<TimeMarker>& timeMarkers() const { return markers_; }
  int visibleTimeMarkers() const;

  // ---- hold, pictures ----
  // While held the picture stays as it was; lines are still taken.
  void setHold(bool h);
  bool hold() const { return hold_; }
  void render(QImage& image) const;
  QImage picture() const;
  void copyToClipboard() const;
  bool saveImage(const QString& path) const;

  // ---- mouse ----
  // "history:frequency:value" at a widget pixel, with the history and
  // frequency positions; empty outside the plot.
  QString dataHintAt(QPoint p, double* x = nullptr, double* y = nullptr) const;
  std::function<void(QString& hint, double x, double y)> onDataToolTip;
  std::function<void(QMouseEvent*)> onMouseMove;
  std::function<void(QKeyEvent*)> onKeyPress;
  std::function<void()> onZoomChanged;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool event(QEvent* e) override;

 private:
  struct Layout {
    QRect plot, title, freqAxis, timeAxis, levelBar;
  };
  Layout layout() const;
  Layout layoutFor(QSize s) const;
  // The whole picture, or with plotOnly the plot and its time markers alone:
  // a new line dirties only the plot, and the captions and axes around it
  // would be laid out again (the text shaping is most of a repaint) only to
  // be clipped away.
  void paintOn(QPainter& p, QSize size, bool plotOnly = false) const;
  // The pixel row of a stored line at the current width.
  void drawPixelRow(int slot);
  void rebuildPixels();
  void zoomChanged();
  int slotOfRow(int row) const;  // ring slot of row (0 newest)
  double historyTickStepFor(int extent) const;
  struct Tick {
    double value, rowPos;  // rowPos: rows from the newest row's centre
  };
  std::vector<Tick> historyTicks(int extent) const;
  int shownRows() const;

  int rows_ = 256, cells_ = 1024;
  std::vector<float> values_;  // rows_ x cells_, ring
  int head_ = -1;              // slot of the newest line
  int64_t pushed_ = 0;
  QImage pixels_;              // pixelWidth_ x rows_, same ring slots
  int pixelWidth_ = 0;
  std::vector<int> cellEdge_;  // first cell of each pixel column, + end
  std::array<uint32_t, 256> lut_{};
  std::array<QRgb, 256> rgb_{};
  double levelMin_ = -100, levelMax_ = 10, levelScale_ = 255.0 / 110;
  double tickMin_ = 0, tickMax_ = 1, zoomMin_ = 0, zoomMax_ = 1;
  bool zoomed_ = false;
  double histOldest_ = 1, histNewest_ = 256;
  double histZoom_ = 1;
  std::vector<TimeMarker> markers_;
  bool hold_ = false;
  QImage held_;
};
