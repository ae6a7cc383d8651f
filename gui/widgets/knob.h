#pragma once
#include <QDial>

// A rotary knob with a position of 0..100 (or the range set), endless: a
// drag may pass from the last position to the first and back.
// positionChanged() reports every change of the position; turned() follows
// with the step that change makes by the half-turn rule (+1, -1, or 0 when
// the knob passed its end), each knob remembering its own last position.
// With plusOneAtOne a jump onto position 1 counts as +1 (level, gain and
// points knobs). Pressing the mouse on the knob gives it the focus; wheel
// events go to the knob's window, which steps the focused knob (stepBy).
class Knob : public QDial {
  Q_OBJECT
  Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
 public:
  explicit Knob(QWidget* parent = nullptr, const QString& name = {});

  int position() const { return value(); }
  // Kept within the range (no wrap: that is a drag's or stepBy's).
  void setPosition(int p);
  // One position up (dir >= 1) or down; near the ends it wraps round.
  void stepBy(int dir);
  void setPlusOneAtOne(bool on) { plusOneAtOne_ = on; }

 signals:
  void positionChanged(int position);
  void turned(int step);

 protected:
  void wheelEvent(QWheelEvent* e) override;

 private:
  int last_ = 0;
  bool plusOneAtOne_ = false;
};
