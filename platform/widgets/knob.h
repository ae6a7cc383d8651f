#pragma once
#include <QDial>

// A rotary knob with a position of 0..100 (or the range set). With wrap the
// position runs round from the last to the first step and back.
// positionChanged() reports every change of the position.
class Knob : public QDial {
  Q_OBJECT
  Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
 public:
  explicit Knob(QWidget* parent = nullptr, const QString& name = {});

  int position() const { return value(); }
  void setPosition(int p) { setValue(p); }

 signals:
  void positionChanged(int position);
};
