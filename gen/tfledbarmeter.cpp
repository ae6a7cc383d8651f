/*
 * Creates the LED Bar Meter window as a bare titled widget.
 */
#include "gen/tfledbarmeter.h"

TfLedBarMeter* fLedBarMeter = nullptr;

TfLedBarMeter::TfLedBarMeter(QWidget* parent) : QWidget(parent) {
  setObjectName("fLedBarMeter");
  setWindowTitle("LED Bar Meter");
}
