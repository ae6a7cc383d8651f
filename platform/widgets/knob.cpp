#include "platform/widgets/knob.h"

Knob::Knob(QWidget* parent, const QString& name) : QDial(parent) {
  if (!name.isEmpty()) setObjectName(name);
  setRange(0, 100);
  setNotchesVisible(true);
  connect(this, &QDial::valueChanged, this, &Knob::positionChanged);
}
