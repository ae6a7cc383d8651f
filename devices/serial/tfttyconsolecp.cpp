/*
 * Sets the terminal window's object name and title; nothing else happens here.
 */
#include "devices/serial/tfttyconsolecp.h"

TTTYConsoleCP* TTYConsoleCP = nullptr;

TTTYConsoleCP::TTTYConsoleCP(QWidget* parent) : QWidget(parent) {
  setObjectName("TTYConsoleCP");
  setWindowTitle("Controller Box Terminal");
}
