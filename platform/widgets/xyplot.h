#pragma once
// A plot of point sets in their own X and Y coordinates (the main scope
// plots values over their index): up to four channels drawn as dots or
// lines, text labels at plot coordinates and a title, over a fixed window of
// plot coordinates whose Y axis grows downwards.
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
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
  };
  struct Label {
    QString text;
    QPointF at;
    uint32_t colour = 0xFFFFFF;
  };
  std::array<Channel, 4> channels;
  std::vector<Label> labels;
  QString title;
  int titleFontSize = 9;
  uint32_t titleColour = 0xFFFF00, background = 0x000000;
  // The plot coordinates the widget shows, Y from the top down.
  double plotWidth = 450, plotHeight = 600;
  // A held plot keeps its channels' drawing until released.
  bool hold = false;

  // The widget point of a plot coordinate.
  QPointF toWidget(QPointF p) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
};
