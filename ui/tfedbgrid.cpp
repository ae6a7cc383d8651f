/*
 * Names and titles a plain window; its global pointer starts null.
 */
#include "ui/tfedbgrid.h"

TFedbgrid* Fedbgrid = nullptr;

TFedbgrid::TFedbgrid(QWidget* parent) : QWidget(parent) {
  setObjectName("Fedbgrid");
  setWindowTitle("Table Editor");
}
