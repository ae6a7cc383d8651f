/*
 * Builds a titled dialog; the global pointer starts null and the constructor leaves it so.
 */
#include "dsp/tfsaveccorr.h"

TfSaveCCorr* fSaveCCorr = nullptr;

TfSaveCCorr::TfSaveCCorr(QWidget* parent) : QDialog(parent) {
  setObjectName("fSaveCCorr");
  setWindowTitle("Export to Correction Table");
}
