#pragma once
#include <QColor>
#include <QWidget>

// A round indicator lamp: lit in onColor while active, else offColor.
class Led : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool active READ active WRITE setActive)
 public:
  explicit Led(QWidget* parent = nullptr, const QString& name = {});

  bool active() const { return active_; }
  void setActive(bool a);
  QColor onColor = QColor(0, 220, 0);
  QColor offColor = QColor(0, 70, 0);

  QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool active_ = false;
};
