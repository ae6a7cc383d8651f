/*
 * Sets the object name and caption of an otherwise plain window.
 */
#include "ui/tfharmoniccalc.h"

TFHarmonicCalc* FHarmonicCalc = nullptr;

TFHarmonicCalc::TFHarmonicCalc(QWidget* parent) : QWidget(parent) {
  setObjectName("FHarmonicCalc");
  setWindowTitle("Harmonic Calculator");
}
