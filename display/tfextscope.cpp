#include "display/tfextscope.h"

#include <QVBoxLayout>

#include "platform/widgets/scope.h"

TFExtScope* FExtScope = nullptr;

TFExtScope::TFExtScope(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("FExtScope");
  setWindowTitle("Scope");
  resize(722, 440);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  display = new Scope(this);
  display->setObjectName("SLScope1");
  display->addChannel("I");
  display->addChannel("Q");
  display->channel(0).colour = 0x00FFFF;
  display->channel(1).colour = 0xFF00FF;
  l->addWidget(display);
}
