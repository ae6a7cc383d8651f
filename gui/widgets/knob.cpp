#include "gui/widgets/knob.h"

#include <QCoreApplication>
#include <QWheelEvent>

#include "platform/panelrules.h"

Knob::Knob(QWidget* parent, const QString& name) : QDial(parent) {
  if (!name.isEmpty()) setObjectName(name);
  setRange(0, 100);
  setWrapping(true);
  setNotchesVisible(true);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QDial::valueChanged, this, [this](int p) {
    emit positionChanged(p);
    emit turned(panelrules::knobTurn(p, last_, maximum(), plusOneAtOne_));
  });
}

void Knob::setPosition(int p) { setValue(p < minimum() ? minimum() : (p > maximum() ? maximum() : p)); }

void Knob::stepBy(int dir) { setPosition(panelrules::knobStepPosition(position(), minimum(), maximum(), dir)); }

// The knob does not turn itself: its window decides which knob the wheel
// steps (the one with the focus, one step per so many wheel events). A knob
// without the focus passes the wheel to what holds it, so a scrolling panel
// scrolls under the pointer instead of turning a knob elsewhere.
void Knob::wheelEvent(QWheelEvent* e) {
  QWidget* w = window();
  if (w == this || !hasFocus()) {
    e->ignore();
    return;
  }
  QCoreApplication::sendEvent(w, e);
  e->accept();
}
