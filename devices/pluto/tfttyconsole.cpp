/*
 * Defines the console window's titled constructor and its global pointer, initially null.
 */
#include "devices/pluto/tfttyconsole.h"

TTtyConsole* TtyConsole = nullptr;

TTtyConsole::TTtyConsole(QWidget* parent) : QWidget(parent) {
  setObjectName("TtyConsole");
  setWindowTitle("Pluto Console");
}
