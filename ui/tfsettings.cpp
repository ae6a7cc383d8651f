/*
 * Names and titles the dialog; its global pointer starts null.
 */
#include "ui/tfsettings.h"

TfSettings* fSettings = nullptr;

TfSettings::TfSettings(QWidget* parent) : QDialog(parent) {
  setObjectName("fSettings");
  setWindowTitle("Settings");
}
