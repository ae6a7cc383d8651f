#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

// An angular meter: a scale from minimum to maximum over a 90-degree arc, a
// caption under it, and a needle held within the scale. A needle length of
// 0 hides the needle; -1 draws it at its default length.
class Meter : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double position READ position WRITE setPosition)
 public:
  explicit Meter(QWidget* parent = nullptr, const QString& name = {});
  void setRange(double min, double max);
  double minimum() const { return min_; }
  double maximum() const { return max_; }
  // Kept within the scale.
  void setPosition(double p);
  double position() const { return pos_; }
  void setNeedleLength(int length);
  int needleLength() const { return length_; }
  void setNeedleColour(const QColor& c);
  QColor needleColour() const { return colour_; }
  void setCaption(const QString& c);
  QString caption() const { return caption_; }
  QSize sizeHint() const override { return {240, 150}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double min_ = 0, max_ = 100, pos_ = 0;
  int length_ = -1;
  QColor colour_ = Qt::red;
  QString caption_;
};
