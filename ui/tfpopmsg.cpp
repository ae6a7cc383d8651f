#include "ui/tfpopmsg.h"

TFPopMsg* FPopMsg = nullptr;

TFPopMsg::TFPopMsg(QWidget* parent) : QWidget(parent) {
  setObjectName("FPopMsg");
  setWindowTitle("Message");
}
