#pragma once
// A plot of point sets in their own X and Y coordinates (the main scope
// plots values over their index): up to four channels drawn as dots or
// lines, text labels at plot coordinates and a title, over a fixed window of
// plot coordinates whose Y axis grows downwards.
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class XYPlot : public QWidget {
  Q_OBJECT
 public:
  explicit XYPlot(QWidget* parent = nullptr, const QString& name = {});

  struct Channel {
    std::vector<QPointF> points;
    uint32_t colour = 0xFFFFFF;  // 0x00BBGGRR
    int width = 1;
    bool dots = false;
    // A press near its points reports a channel click.
    bool clickable = false;
  };
  // A marker standing on a plot point (shapes as the scope's marker groups).
  struct Marker {
    QPointF at;
    int shape = 8;
    uint32_t colour = 0x00FFFF;
    int size = 3;
    QString label;
    uint32_t labelColour = 0xFFFFFF;
  };
  struct Label {
    QString text;
    QPointF at;
    uint32_t colour = 0xFFFFFF;
  };
  std::array<Channel, 4> channels;
  std::vector<Label> labels;
  std::vector<Marker> markers;
  QString title;
  // A line under the plot (the readout of the current marker).
  QString caption;
  int titleFontSize = 9;
  uint32_t titleColour = 0xFFFF00, background = 0x000000;
  // The plot coordinates the widget shows, Y from the top down.
  double plotWidth = 450, plotHeight = 600;
  // A held plot keeps its channels' drawing until released.
  bool hold = false;

  // The widget point of a plot coordinate.
  QPointF toWidget(QPointF p) const;

  // A left press: on a marker (its index) first, else near a clickable
  // channel: the channel and the stretch of its points nearest the press
  // (begin = end on a point itself).
  std::function<void(int marker)> onMarkerClick;
  std::function<void(int channel, int begin, int end)> onChannelClick;
  // A key pressed while the plot has the focus: the key code and its text.
  std::function<void(int key, const QString& text)> onKey;
  // The mouse came to rest over another marker (its index), or left the
  // markers (-1).
  std::function<void(int marker)> onMarkerHover;
  // The mouse rests on a point of a clickable channel, off the markers: the
  // point's channel and plot coordinates; the text returned is the tool tip
  // (empty: none).
  std::function<QString(int channel, QPointF at)> onDataToolTip;
  // The marker under a widget point, -1 when none.
  int markerAt(QPointF w) const;
  // The clickable channel within a few pixels of a widget point, -1 when none.
  int channelAt(QPointF w, int& begin, int& end) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void hover(int marker);
  int hoverMarker_ = -1;
};
