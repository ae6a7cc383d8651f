/*
 * Names and titles a plain window; its global pointer starts null.
 */
#include "ui/tfgpspanel.h"

TFGPSpanel* FGPSpanel = nullptr;

TFGPSpanel::TFGPSpanel(QWidget* parent) : QWidget(parent) {
  setObjectName("FGPSpanel");
  setWindowTitle("GPS");
}
