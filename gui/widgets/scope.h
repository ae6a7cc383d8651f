#pragma once
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "gui/widgets/scopedecimate.h"

class QPainter;

// The trace display: ordered channels drawn against an X axis whose data
// coordinate is the point index, labelled by the tick values of its two ends;
// an extra X axis and two extra Y axes; a zoom window per axis; cursors,
// cursor links, labels, marker groups and a legend. It draws with QPainter
// into an image, so the same drawing serves the screen, pictures and tests.
// Colours are 0x00BBGGRR values (see wincolour.h).

enum class ScopeAxisId { X, Y, X2, Y1, Y2 };

struct ScopeAxis {
  // Scientific: mantissa with `precision` decimals and an exponent, for
  // values spanning decades (linear power sums far below 1).
  enum class NumberFormat { Floating, Fixed, Scientific };
  enum class TickMode { Auto, Custom };

  bool visible = true;
  // Data range: minimum and maximum ("DataValue") in data units.
  double dataMin = 0, dataMax = 1;
  // Tick values of the two ends (the labels), in tick units.
  double tickMin = 0, tickMax = 1;
  NumberFormat format = NumberFormat::Floating;
  int precision = 3;
  TickMode majorTicks = TickMode::Auto;
  double majorStep = 10;     // tick units, with TickMode::Custom
  TickMode startFrom = TickMode::Auto;
  double startValue = 0;     // first tick, with startFrom Custom
  // Zoom limits: the least width of the zoom window, and whether the window
  // stays inside the tick range.
  double minZoomRange = 1e-7;
  bool zoomInsideRange = true;
  // An extra Y axis locked to the main Y axis shows the main axis's range,
  // zoom and ticks, and zooming it zooms the main axis; its own range and
  // zoom are kept and come back when it is released.
  bool lockedToMain = false;

  QString caption;
  QFont captionFont{"Courier New", 10};
  uint32_t captionColour = 0xFFFFFF;
  QFont numberFont{"Arial", 8};
  uint32_t numberColour = 0xFFFFFF;
  uint32_t axisColour = 0xFFFFFF;
  bool gridVisible = true;
  bool gridDotted = true;
  uint32_t gridColour = 0x008000;
  bool zeroLineVisible = false;
  uint32_t zeroLineColour = 0xFFFFFF;
  // Axis toolbar (zoom off, in, out).
  bool toolbarVisible = true;
  uint32_t buttonColour = 0x000000, glyphColour = 0x00FFFF, hoverColour = 0x008000;

  // Sets data and tick range alike (level axes).
  void setRange(double mn, double mx) {
    dataMin = tickMin = mn;
    dataMax = tickMax = mx;
  }

 private:
  friend class Scope;
  bool zoomed = false;
  double zoomMin = 0, zoomMax = 1;  // tick units
};

struct ScopeChannel {
  enum class Mode { Line, Bar, Points };
  int key = 0;  // identity in the channel collection; never reused
  QString name;
  uint32_t colour = 0xFFFFFF;
  int width = 1;
  Mode mode = Mode::Line;
  int yAxis = 0;  // 0 main, 1 and 2 the extra Y axes
  std::vector<double> data;  // y of point i at x = i
};

struct ScopeCursor {
  QString name;
  uint32_t colour = 0xFFFFFF;
  bool visible = false;
  bool draggable = false;
  double position = 0;  // X tick units
};

struct ScopeCursorLink {
  int first = 0, second = 1;  // cursor indices
  int top = 12;               // pixels from the top of the plot to the line
  bool visible = true;
  QString text;
  QFont font{"Arial", 8};
  uint32_t textColour = 0xFFFFFF;
  uint32_t lineColour = 0x00FFFF;
  bool selectionVisible = false;
  uint32_t selectionColour = 0x808080;
};

struct ScopeLabel {
  QString text;
  double x = 0.02, y = 0.02;  // position as a share of the plot
  QFont font{"Arial", 9};
  uint32_t colour = 0xFFFFFF;
  bool visible = false;
};

struct ScopeMarker {
  double x = 0;  // X tick units
  double y = 0;  // level on the group's Y axis
  QString text;
};

struct ScopeMarkerGroup {
  // Shapes: 0 point, 1 circle, 2 square, 3 diamond, 4 plus, 5 cross, 6 star,
  // 7 triangle up, 8 triangle down, 9 left, 10 right, 11 horizontal line,
  // 12 vertical line. Label anchors: 0 left-top (the text ends at the
  // marker), 3 right-top (it starts there), 6 top-centre.
  enum Shape { Point, Circle, Square, Diamond, Plus, Cross, Star, TriangleUp, TriangleDown, TriangleLeft,
               TriangleRight, HorizontalLine, VerticalLine };
  enum Anchor { LeftTop = 0, RightTop = 3, TopCenter = 6 };
  QString name;
  bool visible = true;
  uint32_t colour = 0x00FFFF;
  uint32_t textColour = 0xFFFFFF;
  QFont font{"Arial", 8};
  int yAxis = 0;
  int shape = TriangleDown;
  int size = 5;
  int anchor = TopCenter;
  int labelOffset = 10;  // pixels between the marker's point and the label's baseline
  std::vector<ScopeMarker> markers;
};

// One marker's shape (ScopeMarkerGroup::Shape) standing on (px, py), size r,
// in the painter's pen and brush (the circle stays hollow).
void paintMarkerShape(QPainter& p, int shape, double px, double py, double r);

class Scope : public QWidget {
  Q_OBJECT
 public:
  enum class Button { Save, XZoomOff, XZoomIn, XZoomOut, YZoomOff, YZoomIn, YZoomOut };

  explicit Scope(QWidget* parent = nullptr);
  ~Scope() override;

  // Channels, in drawing order.
  int channelCount() const { return static_cast<int>(channels_.size()); }
  ScopeChannel& channel(int i) { return channels_[static_cast<size_t>(i)]; }
  const ScopeChannel& channel(int i) const { return channels_[static_cast<size_t>(i)]; }
  int addChannel(const QString& name = QString());  // returns the index
  void deleteChannel(int i);
  int channelIndexOfKey(int key) const;  // -1 when none
  void clearChannel(int i);
  void appendPoint(int i, double y);
  void setChannelData(int i, const double* y, size_t n);

  // Axes.
  ScopeAxis& axis(ScopeAxisId id);
  const ScopeAxis& axis(ScopeAxisId id) const;
  ScopeAxis& xAxis() { return axis(ScopeAxisId::X); }
  ScopeAxis& yAxis() { return axis(ScopeAxisId::Y); }

  // Zoom window per axis, in tick units.
  void ZoomBy(ScopeAxisId id, double factor);
  void ZoomTo(ScopeAxisId id, double min, double max);
  void ZoomOff(ScopeAxisId id);
  void ZoomOff();  // every axis
  double zoomMin(ScopeAxisId id) const;
  double zoomMax(ScopeAxisId id) const;
  bool isZoomed(ScopeAxisId id) const { return axis(rangeAxis(id)).zoomed; }
  // Visible ("current") range in data units.
  double currentMin(ScopeAxisId id) const;
  double currentMax(ScopeAxisId id) const;
  // Width of one division in tick units; nullopt for an empty zoom window.
  std::optional<double> stepProportion(ScopeAxisId id) const;
  // Tick values drawn on the axis for the current window.
  std::vector<double> tickValues(ScopeAxisId id) const;
  QString tickText(ScopeAxisId id, double value) const;

  // Decorations.
  QString title;
  QFont titleFont{"Courier New", 10};
  uint32_t titleColour = 0xFFFF00;
  uint32_t background = 0x000000;
  std::vector<ScopeCursor> cursors;
  std::vector<ScopeCursorLink> cursorLinks;
  std::vector<ScopeLabel> labels;
  std::vector<ScopeMarkerGroup> markerGroups;
  bool legendVisible = false;
  QFont legendFont{"Arial", 8};
  uint32_t legendColour = 0xFFFFFF;
  bool toolbarVisible = true;
  uint32_t toolbarButtonColour = 0x000000, toolbarGlyphColour = 0x00FFFF, toolbarHoverColour = 0x008000;
  // Built-in zoom by mouse drag, wheel and keyboard; the program zooms
  // itself, so all are off.
  bool mouseZoom = false, wheelZoom = false, keyboardZoom = false;
  bool holdOnZoom = false, holdOnPan = true;

  // Hold: while set the picture stays as it is; data may still change.
  void setHold(bool h);
  bool hold() const { return hold_; }

  // Least interval between two repaints (the display refresh time).
  void setMinRepaintInterval(int ms) { minRepaintMs_ = ms < 0 ? 0 : ms; }
  int minRepaintInterval() const { return minRepaintMs_; }
  // Asks for a repaint, at most once per interval; ignored while held.
  void requestRepaint();

  // Geometry for the given widget size (the current size by default).
  QRect plotRect() const { return layoutFor(size()).plot; }
  QRect plotRectFor(QSize s) const { return layoutFor(s).plot; }
  QRect xAxisView() const;  // the strip under the plot, from the left edge
  QRect yAxisView() const;  // the strip left of the plot
  // X (tick units) and Y (data of the given Y axis) at a widget pixel; false
  // outside the plot.
  bool valueAtPoint(QPoint p, double& x, double& y, int yAxis = 0) const;
  // Pixel of a value (plot coordinates of the current size).
  double xToPixel(double tickX) const;
  double yToPixel(double y, int yAxis = 0) const;

  // Draws the whole scope into image (its size decides the layout).
  void render(QImage& image) const;
  // What the scope shows now, as a picture.
  QImage copyToBitmap() const;

  // Where the marker labels stand now (text boxes in widget pixels), in
  // drawing order: a label that would cover one drawn before it (markers on
  // one spike) is lifted above it.
  std::vector<QRectF> markerLabelBoxes() const;

  // Channel under a widget pixel (-1 none) with its sample range.
  int channelAt(QPoint p, int* begin = nullptr, int* end = nullptr) const;
  // The raw data tool tip for a pixel: "X:Y" of the channel point there.
  QString dataToolTipAt(QPoint p) const;

  // Events; in-out flags as references.
  std::function<void(QString& text)> onDataToolTip;
  std::function<void(int channel)> onOverChannel;
  std::function<void()> onLeaveChannel;
  std::function<void(int channel, int begin, int end, double x, double y, bool& handled)> onChannelClick;
  std::function<void(int cursor)> onCursorsPositionChange;
  std::function<void()> onZoomChanged;
  std::function<void(int channel, bool& handled)> onLegendChannelClick;
  std::function<void(int group, int marker)> onMarkerGroupClick;
  // The mouse came to rest on a marker group, or left it (group -1).
  std::function<void(int group)> onMarkerGroupHover;
  std::function<void(Button, bool& handled)> onButtonClick;
  std::function<void(QMouseEvent*)> onMouseDown, onMouseMove, onMouseUp, onDblClick;
  std::function<void()> onClick;
  std::function<void(QKeyEvent*)> onKeyDown, onKeyUp;
  std::function<void(QChar)> onKeyPress;
  std::function<void(QWheelEvent*)> onWheel;
  std::function<void()> onResize;

  // Runs a button as a click would (the handler first, then the built-in
  // action unless handled).
  void clickButton(Button b);
  // Rectangle of a toolbar button for the current size (empty when hidden).
  QRect buttonRect(Button b) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  struct Layout {
    QSize size;
    QRect plot;
    int titleTop = 0, titleHeight = 0;
    int x2Top = 0;         // top of the extra X strip
    int xNumbersTop = 0;   // below the plot
    int xCaptionTop = 0;
    int yNumbersRight = 0; // right edge of the Y numbers
    int extraYLeft[2] = {0, 0};
  };
  Layout layoutFor(QSize s) const;
  // The axis whose range and zoom an axis shows: the main Y axis for an
  // extra Y axis locked to it, else the axis itself.
  ScopeAxisId rangeAxis(ScopeAxisId id) const {
    return (id == ScopeAxisId::Y1 || id == ScopeAxisId::Y2) && axis(id).lockedToMain ? ScopeAxisId::Y : id;
  }
  QRect buttonRectFor(Button b, const Layout& l) const;
  // The toolbar button under a point, if any.
  std::optional<Button> buttonAt(QPoint pt) const;
  // The traces on screen: the held ones while the scope is held.
  const std::vector<ScopeChannel>& shownChannels() const { return hold_ ? held_ : channels_; }
  void zoomChanged();
  void drawChannel(QPainter& p, const Layout& l, const ScopeChannel& ch) const;
  void drawAxes(QPainter& p, const Layout& l) const;
  void drawGrid(QPainter& p, const Layout& l) const;
  void drawCursors(QPainter& p, const Layout& l) const;
  void drawMarkers(QPainter& p, const Layout& l) const;
  struct LabelPlace {
    const ScopeMarkerGroup* group;
    const ScopeMarker* marker;
    QRectF box;  // the text's box; its baseline is box.top() + ascent
  };
  std::vector<LabelPlace> placeMarkerLabels(const Layout& l) const;
  void drawLegend(QPainter& p, const Layout& l, std::vector<QRect>* hits) const;
  void drawButtons(QPainter& p, const Layout& l) const;
  double xPix(const Layout& l, double tick) const;
  double yPix(const Layout& l, double v, int yAxis) const;
  int markerAt(QPoint p, int* group) const;
  int cursorAt(QPoint p) const;

  std::vector<ScopeChannel> channels_;
  int nextKey_ = 0;
  ScopeAxis axes_[5];
  bool hold_ = false;
  // The traces as they were when the hold began: a held scope that is resized
  // draws them again at its new size.
  std::vector<ScopeChannel> held_;
  bool unpainted_ = false;  // a change was asked to be shown and not painted yet
  int minRepaintMs_ = 0;
  QElapsedTimer sinceRepaint_;
  QTimer repaintTimer_;
  QImage cache_;
  bool dirty_ = true;
  int hoverChannel_ = -1;
  int hoverMarkerGroup_ = -1;
  int dragCursor_ = -1;
  mutable std::vector<ScopeColumn> columns_;
  mutable std::vector<QRect> legendHits_;
};
