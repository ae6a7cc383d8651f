#include "display/tfextwf.h"

TFExtWF* FExtWF = nullptr;

TFExtWF::TFExtWF(QWidget* parent) : QWidget(parent) {
  setObjectName("FExtWF");
  setWindowTitle("Waterfall");
}
