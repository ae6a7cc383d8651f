/*
 * Gives a plain window its object name and caption, nothing more.
 */
#include "ui/tfextmod.h"

TFExtMod* FExtMod = nullptr;

TFExtMod::TFExtMod(QWidget* parent) : QWidget(parent) {
  setObjectName("FExtMod");
  setWindowTitle("External Modulation");
}
