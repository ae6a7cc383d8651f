/*
 * Sets up a wrapping, notched dial and moves it in steps whose target panelrules works out from
 * the current position and the range.
 */
#include "platform/widgets/knob.h"

#include <QWheelEvent>

#include "display/panelrules.h"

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

// An ignored wheel event passes to the parent, so scrolling over a knob does not turn it.
void Knob::wheelEvent(QWheelEvent* e) { e->ignore(); }
