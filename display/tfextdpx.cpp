#include "display/tfextdpx.h"

TFExtDPX* FExtDPX = nullptr;

TFExtDPX::TFExtDPX(QWidget* parent) : QWidget(parent) {
  setObjectName("FExtDPX");
  setWindowTitle("Persistence Display");
}
