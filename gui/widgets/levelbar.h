#pragma once
#include <QColor>
#include <QWidget>

// A horizontal LED level bar: segments from minimum to position are lit,
// green below percent1 of the range and red from there on; percent2 (when
// above percent1) starts the top colour band. Unlit segments are black.
class LevelBar : public QWidget {
  Q_OBJECT
 public:
  explicit LevelBar(QWidget* parent = nullptr, const QString& name = {});

  void setRange(int minimum, int maximum);
  void setPosition(int position);
  void setPercent(int percent1, int percent2);
  // Every segment unlit.
  void paintBlack();
  int minimum() const { return min_; }
  int maximum() const { return max_; }
  int position() const { return pos_; }
  int percent1() const { return p1_; }
  int percent2() const { return p2_; }

  QSize sizeHint() const override { return {360, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int min_ = 0, max_ = 100, pos_ = 0, p1_ = 100, p2_ = 0;
};
