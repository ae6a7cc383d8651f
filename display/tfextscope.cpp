#include "display/tfextscope.h"

TFExtScope* FExtScope = nullptr;

TFExtScope::TFExtScope(QWidget* parent) : QWidget(parent) {
  setObjectName("FExtScope");
  setWindowTitle("Scope");
}
