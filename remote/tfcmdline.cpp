/*
 * Sets up a bare titled Qt widget and its global pointer, initially null.
 */
#include "remote/tfcmdline.h"

TFCMDLine* FCMDLine = nullptr;

TFCMDLine::TFCMDLine(QWidget* parent) : QWidget(parent) {
  setObjectName("FCMDLine");
  setWindowTitle("Command Line");
}
