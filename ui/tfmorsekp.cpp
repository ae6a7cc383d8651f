/*
 * Sets up a plain window with an object name and caption.
 */
#include "ui/tfmorsekp.h"

TFMorseKP* FMorseKP = nullptr;

TFMorseKP::TFMorseKP(QWidget* parent) : QWidget(parent) {
  setObjectName("FMorseKP");
  setWindowTitle("Morse Keyer");
}
