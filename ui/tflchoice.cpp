/*
 * Names and titles a plain dialog; its global pointer starts null.
 */
#include "ui/tflchoice.h"

TFLChoice* FLChoice = nullptr;

TFLChoice::TFLChoice(QWidget* parent) : QDialog(parent) {
  setObjectName("FLChoice");
  setWindowTitle("Choice");
}
